#include "callout/popup_model.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "callout/alarm_line.h"
#include "core/program_context.h"
#include "core/store_paths.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;
using Box = PopUpModel::Box;

struct FakeHost : PopUpHost {
  void OpenViewer() override { ++opened; }
  void DisplayReport(const TDayIndexRecord& r) override { shown.push_back(r); }
  void StopSound() override { ++stopped; }
  void ToggleImport() override {}
  void OtherKey(int, int) override {}
  int opened = 0, stopped = 0;
  std::vector<TDayIndexRecord> shown;
};

TDayIndexRecord Record(std::uint8_t stars, std::uint16_t rrn = 11, const char* time = "093015") {
  TDayIndexRecord r;
  r.Time = time;
  r.Date = "20240310";
  r.Rrn = rrn;
  r.Group = 5;
  r.Stars = stars;
  return r;
}

struct PopUpRig {
  PopUpRig() : ctx(clock), model(ctx.clock, ctx.settings, ctx.state, ctx.viewer, state) {
    ctx.state.WorkDir = dir.path();
    model.FormCreate();
    model.beep = [this] { ++beeps; };
  }
  // Writes the day index of 2024-03-10 with these records.
  void WriteIndex(const std::vector<TDayIndexRecord>& records) {
    const std::string folder = DayFolder(dir.path(), "20240310");
    std::filesystem::create_directories(folder);
    DayIndexFile f;
    ASSERT_EQ(f.Open(folder + DayIndexFileName("20240310"), DayIndexFile::Mode::kCreate), 0);
    for (const TDayIndexRecord& r : records) {
      std::int32_t n = 0;
      ASSERT_EQ(f.Append(r, n), 0);
    }
  }
  void Reload(const std::string& day) {
    model.DateInput = day;
    ASSERT_TRUE(model.ReloadBtnClick());
    while (model.ReloadSlice()) {
    }
  }

  TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  CallOutState state;
  PopUpModel model;
  int beeps = 0;
};

TEST(PopUpModel, ReloadListsTheDaysAlarmsByClass) {
  PopUpRig t;
  t.ctx.settings.preferences.NonUrgentFlag = false;
  t.ctx.settings.preferences.LowUrgentFlag = true;
  t.WriteIndex({Record(3), Record(2, 12), Record(1, 13, "101010"), Record(0, 14, "111111")});
  t.Reload("20240310");
  EXPECT_EQ(t.state.ReloadDay, "20240310");
  EXPECT_EQ(t.model.Lines(Box::Reload).lines(),
            (std::vector<std::string>{"#09:30:15 2024:03:10 00011      (05 0000000)",
                                      "~10:10:10 2024:03:10 00013      (05 0000002)"}));
  // A day without an index: an empty list.
  t.Reload("20240309");
  EXPECT_TRUE(t.model.Lines(Box::Reload).empty());
}

TEST(PopUpModel, ReloadRunsInSlicesAndStartsOverAfterARenumbering) {
  PopUpRig t;
  const std::int32_t n = PopUpModel::kReloadSlice + 500;
  t.WriteIndex(std::vector<TDayIndexRecord>(static_cast<std::size_t>(n), Record(3)));
  t.model.DateInput = "20240310";
  ASSERT_TRUE(t.model.ReloadBtnClick());
  EXPECT_TRUE(t.model.ReloadSlice());
  EXPECT_EQ(t.model.Lines(Box::Reload).size(), static_cast<std::size_t>(PopUpModel::kReloadSlice));
  t.state.ReloadRestart = true;  // records of the day moved meanwhile
  EXPECT_TRUE(t.model.ReloadSlice());
  EXPECT_EQ(t.model.Lines(Box::Reload).size(), static_cast<std::size_t>(PopUpModel::kReloadSlice));
  EXPECT_FALSE(t.model.ReloadSlice());
  const auto& lines = t.model.Lines(Box::Reload);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(lines.back().substr(36, 7), "0002499");  // one line per record, numbered in order
}

TEST(PopUpModel, BadDaysBeepAndLeaveTheListAlone) {
  PopUpRig t;
  t.WriteIndex({Record(3)});
  t.Reload("20240310");
  for (const char* bad : {"20240230", "2024031", "2024-3-1", "", "abcdefgh", "20241301"}) {
    t.model.DateInput = bad;
    EXPECT_FALSE(t.model.ReloadBtnClick()) << bad;
    EXPECT_EQ(t.model.Lines(Box::Reload).size(), 1u) << bad;
  }
  EXPECT_EQ(t.beeps, 6);
  EXPECT_EQ(t.state.ReloadDay, "20240310");
}

TEST(PopUpModel, SpinStopsAtTomorrowAndRestoresTheLastValidDay) {
  PopUpRig t;
  EXPECT_EQ(t.model.DateInput, "20240310");
  t.model.SpinButton1UpClick();
  EXPECT_EQ(t.model.DateInput, "20240311");
  t.model.SpinButton1UpClick();
  EXPECT_EQ(t.model.DateInput, "20240311");
  t.model.DateInput = "20240299";
  t.model.SpinButton1DownClick();
  EXPECT_EQ(t.model.DateInput, "20240311");  // the bad entry is replaced
  t.model.DateInput = "20240301";
  t.model.SpinButton1DownClick();
  EXPECT_EQ(t.model.DateInput, "20240229");
  EXPECT_EQ(t.state.ReloadDay, "20240229");
}

TEST(PopUpModel, ALineShowsItsReportOnlyWhenTheIndexHoldsIt) {
  PopUpRig t;
  std::vector<TDayIndexRecord> records(42, Record(3));
  records[5].Rrn = 555;
  t.WriteIndex(records);
  for (Box box : {Box::Alarm, Box::Reload}) {
    FakeHost host;
    t.model.Lines(box).Assign({AlarmLine(Record(3), 42), AlarmLine(Record(3), 5), "#short"});
    t.ctx.viewer.ViewRecordNo = 0;
    t.model.ShowLine(box, 0, host);  // record 42 of a 42-record index
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(t.ctx.viewer.ViewRecordNo, 41);
    EXPECT_EQ(t.ctx.viewer.ViewLastRecordNo, 41);
    t.model.ShowLine(box, 1, host);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].Rrn, 555);
    EXPECT_EQ(t.ctx.viewer.ViewRecordNo, 5);
    EXPECT_EQ(t.ctx.viewer.ViewDay, "20240310");
    EXPECT_EQ(t.ctx.viewer.CurrentDayDir, DayFolder(t.dir.path(), "20240310"));
    t.model.ShowLine(box, 2, host);  // a line too short to locate a report
    t.model.ShowLine(box, 9, host);
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.opened, 2);
  }
  // Record numbers beyond 16 bits are read whole.
  EXPECT_EQ(AlarmLine(Record(3), 70000).substr(36, 7), "0070000");
}

TEST(PopUpModel, DeleteKeepsThePlaceOrMovesUpAtTheEnd) {
  PopUpRig t;
  t.model.Lines(Box::Alarm).Assign({"a", "b", "c"});
  EXPECT_EQ(t.model.DeleteLine(Box::Alarm, 1), 1);
  EXPECT_EQ(t.model.DeleteLine(Box::Alarm, 1), 0);
  EXPECT_EQ(t.model.DeleteLine(Box::Alarm, 0), -1);
  EXPECT_EQ(t.model.DeleteLine(Box::Alarm, 0), -1);
  t.state.PopUpBlink = true;
  t.state.PopUpBlinkColour = 3;
  t.model.Acknowledge();
  EXPECT_FALSE(t.state.PopUpBlink);
  EXPECT_EQ(t.state.PopUpBlinkColour, 0);
}

// The current list keeps a bound: past it the oldest lines go in one step,
// counted until Clear; the lines kept still follow their records when a
// late report is sorted in before them, and a day no kept line names is
// forgotten.
TEST(PopUpModel, TheCurrentListKeepsItsBoundAndItsLinesFollowTheirRecords) {
  PopUpRig t;
  EXPECT_EQ(t.model.currentLimit(), PopUpModel::kCurrentLimit);
  t.model.SetCurrentLimit(10, 4);
  std::vector<std::size_t> drops;
  t.model.droppingFirst = [&](std::size_t n, const std::function<void()>& erase) {
    drops.push_back(n);
    erase();
  };
  // Two lines of the 9th, then records 0 to 11 of the 10th.
  for (int i = 0; i < 2; ++i) {
    TDayIndexRecord r = Record(3);
    r.Date = "20240309";
    t.model.AddCurrentLine(AlarmLine(r, i));
  }
  for (int i = 0; i < 12; ++i) t.model.AddCurrentLine(AlarmLine(Record(3), i));
  const AlarmLineList& lines = t.model.Lines(Box::Alarm);
  EXPECT_EQ(drops, (std::vector<std::size_t>{4}));
  EXPECT_EQ(t.model.droppedLines(), 4u);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].substr(36, 7), "0000002");
  EXPECT_EQ(lines[9].substr(36, 7), "0000011");

  // A report sorted in at record 5 of the 10th: the kept lines from it on
  // take the next number; lines of the 9th are gone.
  std::size_t lo = 0, hi = 0;
  AlarmLineList& current = t.model.Lines(Box::Alarm);
  EXPECT_TRUE(current.Renumber(
      "20240310", 5, [](std::int32_t n) { return n + 1; }, lo, hi));
  EXPECT_EQ(lo, 3u);
  EXPECT_EQ(hi, 9u);
  EXPECT_EQ(lines[2].substr(36, 7), "0000004");
  EXPECT_EQ(lines[3].substr(36, 7), "0000006");
  EXPECT_EQ(lines[9].substr(36, 7), "0000012");
  EXPECT_FALSE(current.Renumber(
      "20240309", 0, [](std::int32_t n) { return n + 1; }, lo, hi));

  // Without a window the lines go all the same.
  t.model.droppingFirst = nullptr;
  t.model.AddCurrentLine(AlarmLine(Record(3), 20));
  EXPECT_EQ(lines.size(), 7u);
  EXPECT_EQ(t.model.droppedLines(), 8u);
  t.model.ClearCurrent();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(t.model.droppedLines(), 0u);
}

}  // namespace
}  // namespace quorlen
