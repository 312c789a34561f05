// The store writer and what it hands on, seen by a recording hand-on instead
// of the program's subsystems: which steps come, in which order, with which
// report, record position and call-out decision.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/service_registry.h"
#include "core/store_writer.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// Every step as one line: its name, the report's time and what it was told.
struct RecordingHandOn : ReportHandOn {
  std::vector<std::string> steps;
  bool fires = false;  // the call-out decision it answers

  static std::string Time(const ReportInHand& r) { return r.record.Time; }
  void NewDay() override { steps.push_back("NewDay"); }
  void IndexRecordAppended(const ReportInHand& r, const std::string&) override {
    steps.push_back("Appended " + Time(r));
  }
  void Filed(const ReportInHand& r, std::int32_t position, bool) override {
    steps.push_back("Filed " + Time(r) + " at " + std::to_string(position));
  }
  void RecordsRenumbered(const std::string& Date, std::int32_t first,
                         const std::function<std::int32_t(std::int32_t)>& newNumber) override {
    steps.push_back("Renumbered " + Date + " from " + std::to_string(first) + ": " +
                    std::to_string(first) + " to " + std::to_string(newNumber(first)));
  }
  bool CallOut(const ReportInHand& r) override {
    steps.push_back("CallOut " + Time(r));
    return fires;
  }
  void Forward(const ReportInHand& r, bool fired) override {
    steps.push_back("Forward " + Time(r) + (fired ? " fired" : ""));
  }
};

StringList Report(const std::string& time, const std::string& exchange = "NORTH") {
  std::string header = "    " + exchange;
  header.resize(22, ' ');
  return {"\x02", header + "2024-03-10  " + time, "  * SEQ=0001+  100 TEST", "    BODY"};
}

struct HandOnRig {
  HandOnRig() {
    testing::PrepareStore(ctx, dir.path());
    ctx.registry.AddHandOn(handOn);
  }
  std::vector<std::string> Put(const StringList& report) {
    handOn.steps.clear();
    StringList lines = report;
    writer.PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    writer.FinishTimeOrder(true);
    return handOn.steps;
  }

  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 12, 0, 0}};
  ProgramContext ctx{clock};
  StoreWriter writer{ctx};
  RecordingHandOn handOn;
};

TEST(StoreWriterHandOn, StepsComeInOrderWithTheFiledRecord) {
  using Steps = std::vector<std::string>;
  HandOnRig r;
  EXPECT_EQ(r.Put(Report("11:00:00")), (Steps{"NewDay", "Appended 110000", "Filed 110000 at 0",
                                              "CallOut 110000", "Forward 110000"}));
  // The same day: no new day, the next position.
  r.handOn.fires = true;
  EXPECT_EQ(r.Put(Report("11:30:00")), (Steps{"Appended 113000", "Filed 113000 at 1",
                                              "CallOut 113000", "Forward 113000 fired"}));
  // A report older than the last goes before it: the holders hear of the
  // later record's move before the new record is filed in its place.
  r.handOn.fires = false;
  EXPECT_EQ(r.Put(Report("11:10:00")),
            (Steps{"Renumbered 20240310 from 1: 1 to 2", "Appended 111000", "Filed 111000 at 1",
                   "CallOut 111000", "Forward 111000"}));
}

// A report server's status answer is not filed, but the call-out decides on
// it and it goes on; being the day's first report, it starts the new day.
TEST(StoreWriterHandOn, AReportKeptOutOfTheStoreIsStillHandedOn) {
  HandOnRig r;
  const StringList status{"\x02", "    QUORLEN STATUS    2024-03-10  12:00:00",
                          "     SEQ=0001+  11", "    EXCH01 = 1", "end"};
  EXPECT_EQ(r.Put(status),
            (std::vector<std::string>{"NewDay", "CallOut 120000", "Forward 120000"}));
}

}  // namespace
}  // namespace quorlen
