/*
 * Tests the analysis subsystem through a rig that fires its registered periodic work by hand. It
 * covers the alarm beep cycle, the viewer hold during a behaviour reload, the preferences switch
 * that makes and frees the behaviour window, KPI slots written to the day's file when their delay
 * runs out, and what start-up empties. The KPI record line's fixed columns are checked on their
 * own. Each test builds its own rig, so no state passes from one test to the next.
 */
#include "analysis/analysis_subsystem.h"

#include <gtest/gtest.h>

#include "analysis/kpi_file.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// Records every MessageBeep kind in order; the other window requests do nothing, so the beep test
// sees only beeps.
class BeepRecorder : public MainWindowRequests {
 public:
  std::vector<std::uint32_t> beeps;
  void RaiseMainWindow() override {}
  void PlayWave(const std::string&) override {}
  void MessageBeep(std::uint32_t kind) override { beeps.push_back(kind); }
  void Status() override {}
};

struct AnalysisRig {
  // Members are built in declaration order: the clock before the context that takes it, and the
  // context before the subsystem that takes it and its registry.
  AnalysisRig() : ctx(clock), analysis(ctx, ctx.registry) {
    ctx.state.WorkDir = dir.path();
    // The beep cycle reaches this recorder only through the registry's window pointer.
    ctx.registry.mainWindow = &window;
  }
  // Runs the registered work of a period, as the timers do.
  void Tick(Period period) {
    // Each work of the period runs once per call, in the registry's order, so one call stands for
    // one firing of that timer.
    for (const PeriodicWork* w : ctx.registry.InOrder(period, {})) w->run();
  }
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  ProgramContext ctx;
  BeepRecorder window;
  AnalysisSubsystem analysis;
};

TEST(AnalysisSubsystem, BeepCycleOfTwelveSecondsUntilAKeyStopsIt) {
  AnalysisRig t;
  t.analysis.state().AlarmBeepCycle = 1;
  // 48 half-second ticks are 24 seconds: two cycles of five beeps, one cycle per 24 ticks.
  for (int i = 0; i < 48; ++i) t.Tick(Period::Tick500ms);
  const std::vector<std::uint32_t> cycle = {0x40, 0x30, 0x10, 0x20, 0};
  std::vector<std::uint32_t> twice = cycle;
  twice.insert(twice.end(), cycle.begin(), cycle.end());
  EXPECT_EQ(t.window.beeps, twice);
  // After the key, one more tick adds no beep: the count stays at the ten of the two cycles.
  t.ctx.registry.AnyKeyPressed();  // any key
  t.Tick(Period::Tick500ms);
  EXPECT_EQ(t.window.beeps.size(), 10u);
}

TEST(AnalysisSubsystem, TheBehaviourReloadHoldsTheViewerAndACompactionRestartsTheMonitor) {
  AnalysisRig t;
  EXPECT_FALSE(t.ctx.registry.ViewerHeld());
  t.analysis.state().BehaviorReloadRunning = true;
  EXPECT_TRUE(t.ctx.registry.ViewerHeld());
  // Ending a compaction sets the monitor's start countdown to 10.
  t.ctx.registry.CompactionEnded();
  EXPECT_EQ(t.analysis.state().MonitorStartCountdown, 10);
}

struct FakeBehaviourWindow : BehaviourWindow {
  explicit FakeBehaviourWindow(std::vector<std::string>& log) : log(log) { log.push_back("made"); }
  ~FakeBehaviourWindow() override { log.push_back("freed"); }
  void ShowAndRaise() override { log.push_back("shown"); }
  void ReloadProgress() override {}
  std::vector<std::string>& log;
};

TEST(AnalysisSubsystem, ThePreferencesSwitchMakesAndFreesTheBehaviourWindow) {
  AnalysisRig t;
  std::vector<std::string> log;
  // The factory lets the log count the windows made and freed, with no real window.
  t.analysis.SetBehaviourWindowFactory([&](BehaviourLists&, BehaviourReload&) {
    return std::make_unique<FakeBehaviourWindow>(log);
  });
  ServiceRegistry& r = t.ctx.registry;
  // With the setting off, start-up after the data settings makes no lists and registers no menu
  // command.
  t.ctx.registry.ForEachSubsystem(
      [](Subsystem& s) { s.Startup(StartupPhase::DataSettingsRead); });  // setting off
  EXPECT_EQ(t.analysis.behaviourLists(), nullptr);
  EXPECT_FALSE(r.HasMenuCommand("Behavior1"));

  ASSERT_TRUE(r.SwitchService("BehaviorValues", true));
  r.SwitchService("BehaviorValues", true);  // a second "on" keeps the window
  ASSERT_NE(t.analysis.behaviourLists(), nullptr);
  EXPECT_TRUE(r.RunMenuCommand("Behavior1"));
  EXPECT_EQ(log, (std::vector<std::string>{"made", "shown"}));

  AnalysisState& a = t.analysis.state();
  // A running slot with delay 3 and a text, so switching off can be seen to empty the text and
  // leave the slot active.
  a.KpiTimers[4] = T_KpiTimer{true, 3, "20240302:1400;CATT=         1;"};
  a.BehaviorReloadRunning = true;
  r.SwitchService("BehaviorValues", false);
  EXPECT_EQ(log.back(), "freed");
  EXPECT_EQ(t.analysis.behaviourLists(), nullptr);
  EXPECT_EQ(t.analysis.behaviourWindow(), nullptr);
  EXPECT_FALSE(r.HasMenuCommand("Behavior1"));
  EXPECT_EQ(a.KpiTimers[4].Text, "");  // the slot still runs, without its texts
  EXPECT_TRUE(a.KpiTimers[4].Active);
  EXPECT_FALSE(a.BehaviorReloadRunning);
  EXPECT_FALSE(r.ViewerHeld());
}

TEST(KpiFile, RecordLineColumns) {
  const std::string text = "20240302:1415;CATT=0000012345;BHI=0000000042;C3759=0000000007;";
  // A 20-character exchange name: the record keeps its first 16 characters, then a semicolon.
  const std::string line = KpiRecordLine("STOCKHOLM-CENTRAL-1", text);
  EXPECT_EQ(line.substr(0, 17), "STOCKHOLM-CENTRA;");  // 20 characters cut to 16
  EXPECT_EQ(line.substr(17, 14), "20240302:1415;");
  EXPECT_EQ(line.substr(31, 11), "0000012345;");            // CATT
  EXPECT_EQ(line.substr(42, 11), "0000000042;");            // BHI
  EXPECT_EQ(line.substr(53, 11), "9999999999;");            // VLROCC missing
  EXPECT_EQ(line.substr(31 + 10 * 11, 11), "0000000007;");  // C3759
  EXPECT_EQ(line.substr(31 + 11 * 11, 11), "9999999999;");  // C759 is not C3759
  // 17 for the name, 14 for the time field and 14 counter columns of 11: 185 characters.
  EXPECT_EQ(line.size(), 17u + 14u + 14u * 11u);
  EXPECT_EQ(KpiRecordLine("ABCDE", text).substr(0, 17), "ABCDE           ;");
  // A first field that is no date gives back the day passed as the second argument.
  EXPECT_EQ(KpiFileDay("../../etc:00;", "20240302"), "20240302");
}

TEST(AnalysisSubsystem, KpiSlotsAreWrittenWhenTheirDelayRunsOut) {
  AnalysisRig t;
  auto& slots = t.analysis.state().KpiTimers;
  // A slot writes under the name of the exchange with its index: slot 3 as LUND, slot 4, unnamed,
  // with an empty name.
  t.ctx.tables.ExchangeNames[3] = "LUND";
  slots[3] = {true, 2, "20240302:1400;CATT=0000000001;"};
  t.Tick(Period::Tick60s);
  // With delay 2 the first tick only counts down to 1; nothing is written yet.
  EXPECT_FALSE(t.dir.ReadFile("BHI/Kpi_20240302.TXT").size() > 0);
  EXPECT_EQ(slots[3].Delay, 1);
  t.Tick(Period::Tick60s);
  // At the end of its delay the slot is written, then goes inactive with its text emptied.
  EXPECT_FALSE(slots[3].Active);
  EXPECT_EQ(slots[3].Text, "");
  slots[4] = {true, 1, "20240302:1400;BHI=0000000002;"};
  t.Tick(Period::Tick60s);
  const std::string file = t.dir.ReadFile("BHI/Kpi_20240302.TXT");
  // The header appears once, then the two records in the order written, each ending in CR LF.
  EXPECT_EQ(file, std::string(kKpiHeader) + "\r\n" +
                      KpiRecordLine("LUND", "20240302:1400;CATT=0000000001;") + "\r\n" +
                      KpiRecordLine("", "20240302:1400;BHI=0000000002;") + "\r\n");
}

TEST(AnalysisSubsystem, StartUpEmptiesSlotsTablesAndBeeps) {
  AnalysisRig t;
  AnalysisState& a = t.analysis.state();
  a.KpiTimers[7] = T_KpiTimer{true, 4, "x"};
  a.VlrOccupancyTable[2].Date = "12";
  a.AlarmBeepCycle = 5;
  // The reference-files phase empties the KPI slots, the VLR occupancy dates and the beep cycle.
  t.ctx.registry.ForEachSubsystem(
      [](Subsystem& s) { s.Startup(StartupPhase::ReferenceFilesFound); });
  EXPECT_FALSE(a.KpiTimers[7].Active);
  EXPECT_EQ(a.KpiTimers[7].Text, "");
  EXPECT_EQ(a.VlrOccupancyTable[2].Date, "");
  EXPECT_EQ(a.AlarmBeepCycle, 0);
}

}  // namespace
}  // namespace quorlen
