#pragma once
// The store writer on a temporary data folder with a small RRN table and
// exchange names, the main window's requests and the print queue recorded:
// the base of the tests of the store writer's own rules and of the tests of
// what the subsystems do with the reports it hands on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/day_index.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/service_registry.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "support/temp_dir.h"

namespace quorlen::testing {

// The main window's requests and the subsystems' fakes write their calls
// here.
struct Recorder {
  std::vector<std::string> calls;
  std::string failOn;  // a call of this name throws
  void Hit(const std::string& name) {
    calls.push_back(name);
    if (name == failOn) throw std::runtime_error(name + " failed");
  }
  bool Has(const std::string& name) const {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
};

struct FakeWindow : MainWindowRequests {
  Recorder& r;
  explicit FakeWindow(Recorder& rec) : r(rec) {}
  void RaiseMainWindow() override { r.Hit("raise"); }
  void PlayWave(const std::string& path) override { r.Hit("wave " + path); }
  void MessageBeep(std::uint32_t kind) override { r.Hit("beep " + std::to_string(kind)); }
  void Status() override { r.Hit("status"); }
};

struct FakePrintQueue : PrintQueueLinks {
  bool active = false;
  bool fail = false;  // asking whether it prints throws
  std::vector<std::tuple<std::int32_t, std::string, std::int32_t, std::int32_t>> moves;
  bool PrintQueueActive() const override {
    if (fail) throw std::runtime_error("print queue unreadable");
    return active;
  }
  void RecordMoved(std::int32_t pos, const std::string& day, std::int32_t from,
                   std::int32_t to) override {
    moves.emplace_back(pos, day, from, to);
  }
};

// A header line: exchange name in columns 5-21, date 23-32, time 35-42.
inline std::string Header(std::string name, std::string date, std::string time) {
  name.resize(17, ' ');
  return "    " + name + " " + date + "  " + time;
}

inline constexpr char kDay[] = "2024-03-10";
inline constexpr char kDayDigits[] = "20240310";

class StoreWriterRig : public ::testing::Test {
 protected:
  StoreWriterRig() : ctx(clock), writer(ctx) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    dir.WriteFile("Quorlen.Rrn",
                  " 00000 00 00 N\r\n"
                  " 00011 01 00 N\r\n"
                  " 00035 05 00 N\r\n"
                  " 00100 03 00 N\r\n"
                  " 00200 07 02 Y\r\n"
                  " 00300 08 06 N\r\n");
    dir.WriteFile("Quorlen.Snd", "06 alarm.wav\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[0] = "All Exchanges";
    ctx.tables.ExchangeNames[1] = "NORTH";
    ctx.tables.ExchangeNames[2] = "SOUTH";
    ctx.tables.ExchangeNames[3] = "../UP";  // no folder can carry this name
    for (int i = 4; i < 64; ++i) ctx.tables.ExchangeNames[i] = "X" + std::to_string(i);
    clock.Set({2024, 3, 10, 12, 0, 0});
    ctx.registry.mainWindow = &window;
    ctx.registry.printQueue = &printQueue;
  }

  // A report as a receiver hands it over: STX, header, urgency line, body.
  StringList Report(std::string time, std::string line2 = "  * SEQ=0001+  100 TEST",
                    std::string exchange = "NORTH", int body = 3, std::string date = kDay) {
    StringList lines{"\x02", Header(exchange, date, time), line2};
    for (int i = 0; i < body; ++i) lines.push_back("    BODY LINE " + std::to_string(i));
    return lines;
  }

  // Stores the lines; returns what is left in the list.
  int Put(const StringList& lines, std::uint8_t presetFlags = 0) {
    TThreadStringList list;
    for (const std::string& l : lines) list.Add(l);
    writer.PutReportInFile(list, presetFlags, ReportOrigin::MainPort(false));
    return list.Count();
  }

  std::string IndexPath(const std::string& date = kDayDigits) const {
    return DayIndexPath(ctx.state.WorkDir, date);
  }
  std::vector<TDayIndexRecord> Index(const std::string& date = kDayDigits) const {
    std::vector<TDayIndexRecord> records;
    ReadDayIndex(IndexPath(date), records);
    return records;
  }
  std::vector<std::string> Body(const TDayIndexRecord& rec) const {
    ReportBody body = ReadStoredReport(ctx.state.WorkDir, rec, ctx.tables.ExchangeNames);
    EXPECT_TRUE(body.ok()) << body.message;
    return body.lines;
  }
  std::vector<std::string> Times() const {
    std::vector<std::string> t;
    for (const TDayIndexRecord& r : Index()) t.push_back(r.Time);
    return t;
  }
  void SetIndexRecord(std::int32_t n, const TDayIndexRecord& rec) {
    DayIndexFile f;
    ASSERT_EQ(f.Open(IndexPath(), DayIndexFile::Mode::kReadWrite), 0);
    ASSERT_EQ(f.Write(n, rec), 0);
  }
  PreferencesSettings& pref() { return ctx.settings.preferences; }
  // A line noted for the error log holds what.
  bool Logged(std::string_view what) const {
    for (const std::string& line : ctx.state.errorLog.Pending()) {
      if (line.find(what) != std::string::npos) return true;
    }
    return false;
  }

  TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  StoreWriter writer;
  Recorder rec;
  FakeWindow window{rec};
  FakePrintQueue printQueue;
};

}  // namespace quorlen::testing
