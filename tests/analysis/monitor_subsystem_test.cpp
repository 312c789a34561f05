#include "analysis/monitor_subsystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "analysis/live_report.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

constexpr char kToday[] = "20240310";

struct Beeps : MainWindowRequests {
  void RaiseMainWindow() override {}
  void PlayWave(const std::string&) override {}
  void MessageBeep(std::uint32_t) override {}
  void Status() override {}
};

// What became of the windows the factory made.
struct WindowLog {
  int made = 0;
  int freed = 0;
  bool shown = false;
};

struct FakeHandle : MonitorWindowHandle {
  explicit FakeHandle(WindowLog& log) : log(log) { ++log.made; }
  ~FakeHandle() override { ++log.freed; }
  void SetShown(bool shown) override { log.shown = shown; }
  WindowLog& log;
};

// The monitor in a program without a main window: analysis, monitor and the
// real store writer on a temporary data folder.
class MonitorSwitchTest : public ::testing::Test {
 protected:
  MonitorSwitchTest()
      : ctx(clock),
        analysis(ctx, ctx.registry),
        subsystem(ctx, ctx.registry, analysis),
        writer(ctx) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    dir.WriteFile(kRrnFileName, " 00000 00 00 N\r\n 00100 05 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[1] = "NORTH";
    ctx.registry.mainWindow = &beeps;
    clock.Set({2024, 3, 10, 12, 0, 0, 0});
    dir.WriteFile("Quorlen.Mon",
                  "| 00 | 03 | CRTE | 00 | 01 | RESULT | 00 | 01 | 06 | 00 | 00 | 00|+\r\n");
    subsystem.SetWindowFactory([this](ReportMonitor&) -> std::unique_ptr<MonitorWindowHandle> {
      return std::make_unique<FakeHandle>(windows);
    });
  }
  ~MonitorSwitchTest() override {
    subsystem.Destroy();
    ctx.registry.mainWindow = nullptr;
    ReleaseScrollBuffer(ctx);
  }

  void Put(const std::string& time, const std::string& line) {
    testing::PutLiveReport(ctx, writer, time, line);
  }
  // The Preferences dialog changed the setting and calls the switch.
  void Prefer(bool on) {
    ctx.settings.preferences.RepmonActive = on;
    ASSERT_TRUE(ctx.registry.SwitchService(kMonitorService, on));
  }
  // The registry's 100-ms ticks up to the monitor's first 300-ms tick, then
  // idle passes until no work is left.
  void RunTimersAndIdle() {
    for (int i = 0; i < 3; ++i) {
      for (const PeriodicWork* w : ctx.registry.InOrder(Period::Tick100ms, {})) w->run();
    }
    for (int pass = 0; pass < 1000 && IdlePass(); ++pass) {
    }
  }
  bool IdlePass() {
    bool left = false;
    for (const PeriodicWork* w : ctx.registry.InOrder(Period::Idle, {})) left = w->run() || left;
    return left;
  }
  std::size_t IdmSize() const {
    const std::string path = DayFolder(dir.path(), kToday) + kToday + ".IDM";
    return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
  }
  // Files of the data folder this process holds open (the store writer keeps
  // its latest files open).
  std::multiset<std::string> OpenStoreFiles() const {
    std::multiset<std::string> open;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      if (!ec && target.rfind(dir.path(), 0) == 0) open.insert(target);
    }
    return open;
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  AnalysisSubsystem analysis;
  MonitorSubsystem subsystem;
  StoreWriter writer;
  Beeps beeps;
  WindowLog windows;
};

TEST_F(MonitorSwitchTest, OffFreesMonitorAndWindowMidRebuildOnRebuildsTheDayShown) {
  ctx.settings.preferences.RepmonActive = true;
  ctx.registry.ForEachSubsystem([](Subsystem& s) { s.Startup(StartupPhase::DataSettingsRead); });
  ASSERT_NE(subsystem.monitor(), nullptr);
  EXPECT_FALSE(windows.shown);  // made hidden at start-up
  RunTimersAndIdle();
  for (const char* t : {"10:00:00", "10:01:00", "10:02:00"}) Put(t, "CRTE-SUB X");
  EXPECT_EQ(IdmSize(), 120u);

  // Off while a rebuild of the day runs.
  const std::multiset<std::string> writerFiles = OpenStoreFiles();
  subsystem.monitor()->batch = 1;
  subsystem.monitor()->ExtractAllMonRecordsOfDay();
  ASSERT_TRUE(IdlePass());
  Prefer(false);
  EXPECT_EQ(subsystem.monitor(), nullptr);
  EXPECT_EQ(windows.freed, 1);
  EXPECT_FALSE(ctx.registry.HasMenuCommand("ReportMonitor1"));
  EXPECT_EQ(OpenStoreFiles(), writerFiles);
  EXPECT_FALSE(IdlePass());
  RunTimersAndIdle();  // the timers find nothing to drive

  // Reports go on being filed without it.
  Put("10:03:00", "CRTE-SUB X");
  Put("10:04:00", "NOTHING");
  EXPECT_EQ(testing::ReadDay(dir.path(), kToday).size(), 5u);
  const std::size_t idmWhileOff = IdmSize();
  Put("10:05:00", "CRTE");
  EXPECT_EQ(IdmSize(), idmWhileOff);

  // On: a shown window, definitions read at once, and the day rebuilt with
  // the reports filed meanwhile.
  Prefer(true);
  ASSERT_NE(subsystem.monitor(), nullptr);
  EXPECT_EQ(windows.made, 2);
  EXPECT_TRUE(windows.shown);
  EXPECT_FALSE(subsystem.monitor()->MonitorHidden);
  EXPECT_EQ(subsystem.monitor()->definitions.entries.size(), 1u);
  EXPECT_TRUE(ctx.registry.HasMenuCommand("ReportMonitor1"));
  RunTimersAndIdle();
  EXPECT_EQ(IdmSize(), 5u * 40u);
  EXPECT_EQ(subsystem.monitor()->grids[kTodayAll].lastRow(), 5);
  Put("10:06:00", "CRTE");
  EXPECT_EQ(IdmSize(), 6u * 40u);
  EXPECT_EQ(subsystem.monitor()->grids[kTodayAll].lastRow(), 6);

  // Switching on again keeps the one monitor and its window.
  ReportMonitor* running = subsystem.monitor();
  Prefer(true);
  EXPECT_EQ(subsystem.monitor(), running);
  EXPECT_EQ(windows.made, 2);
}

TEST_F(MonitorSwitchTest, OnWithoutWindowsStillRecordsAndTheMenuEntryToggles) {
  subsystem.SetWindowFactory({});
  ctx.registry.ForEachSubsystem([](Subsystem& s) { s.Startup(StartupPhase::DataSettingsRead); });
  EXPECT_EQ(subsystem.monitor(), nullptr);  // the setting is off
  Put("09:00:00", "CRTE");
  Prefer(true);
  RunTimersAndIdle();
  EXPECT_EQ(IdmSize(), 40u);
  ASSERT_TRUE(ctx.registry.RunMenuCommand("ReportMonitor1"));
  EXPECT_TRUE(subsystem.monitor()->MonitorHidden);
  Prefer(false);
  EXPECT_FALSE(ctx.registry.RunMenuCommand("ReportMonitor1"));
  Prefer(false);  // off twice does no harm
}

}  // namespace
}  // namespace quorlen
