// The report monitor against a full table of 51 definitions:
// - reports per second matched (the matching alone), when no definition
//   matches (every window searched) and when the last one does;
// - live reports per second examined and, on a match, recorded: the 40-byte
//   record appended to the day's monitor file and a row added;
// - index records per second of a day list rebuilt from the store (each body
//   re-read up to the last line any definition looks at, one report in ten
//   matching), for block-coded and deflated bodies.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis_subsystem.h"
#include "analysis/report_monitor.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "support/temp_dir.h"
#include "support/typical_report.h"
#include "viewer/store_fixture.h"

namespace quorlen {
namespace {

constexpr char kDay[] = "20240310";
constexpr int kDayReports = 5000;

// 50 definitions that look for texts the reports do not hold, then one for
// the alarm line of the typical report; every command window spans lines 0
// to 12.
std::string DefinitionsText() {
  std::string text;
  char line[160];
  for (int i = 0; i < 50; ++i) {
    std::snprintf(line, sizeof line,
                  "| 00 | 12 | NO SUCH COMMAND %02d | 00 | 12 | VERIFY %02d | 00 | 01 | 10 | 01 "
                  "| 05 | 08|+\r\n",
                  i, i);
    text += line;
  }
  text += "| 00 | 12 | TRUNK GROUP FAULT | 00 | 12 | WORKING | 01 | 05 | 08 | 00 | 05 | 10|+\r\n";
  return text;
}

MonitorDefinitions Table() {
  MonitorDefinitions table = ParseMonitorDefinitions(DefinitionsText()).table;
  if (table.entries.size() != kMaxMonitorDefinitions) std::abort();
  return table;
}

// The typical report, its alarm line matching only when match is set.
std::vector<std::string> Report(int n, bool match) {
  std::vector<std::string> lines = testing::TypicalReport(n);
  if (!match) lines[1].replace(lines[1].find("TRUNK GROUP FAULT"), 17, "TRUNK GROUP CLEAR");
  return lines;
}

void BM_MatchAgainst51(benchmark::State& state) {
  const MonitorDefinitions table = Table();
  const bool match = state.range(0) != 0;
  std::vector<std::vector<std::string>> reports;
  for (int i = 0; i < 64; ++i) reports.push_back(Report(i, match));
  std::size_t n = 0;
  for (auto _ : state) {
    const MonitorMatch m = MatchReport(reports[n++ % reports.size()], table);
    if (m.MonitorMatchFound != match) std::abort();
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(match ? "last definition matches" : "no definition matches");
}
BENCHMARK(BM_MatchAgainst51)->Arg(0)->Arg(1);

// A data folder with the RRN table, the definitions and a monitor on it.
struct MonitorRig {
  MonitorRig() : ctx(clock), analysis(ctx, ctx.registry), monitor(ctx, analysis.state()) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    dir.WriteFile(kRrnFileName, testing::kFixtureRrnTable);
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[1] = "OSLO-01";
    clock.Set({2024, 3, 10, 12, 0, 0, 0});
    dir.WriteFile(kMonitorDefinitionsFile, DefinitionsText());
    monitor.ReadTriggerStrings();
    ctx.viewer.MonitorDay = kDay;
    dayFolder = DayFolder(dir.path(), kDay);
  }
  ~MonitorRig() { ReleaseScrollBuffer(ctx); }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  AnalysisSubsystem analysis;
  ReportMonitor monitor;
  std::string dayFolder;
};

void BM_LiveReportRecorded(benchmark::State& state) {
  MonitorRig rig;
  // One filed report gives the day its folder and the record its fields.
  testing::FixtureReport fixture;
  fixture.date = kDay;
  fixture.exchange = 1;
  fixture.lines = Report(0, true);
  const TDayIndexRecord record =
      testing::FileFixtureReport(rig.dir.path(), rig.ctx.tables.ExchangeNames, fixture);
  const std::string idm = rig.dayFolder + kDay + ".IDM";
  const bool match = state.range(0) != 0;
  const std::vector<std::string> lines = Report(1, match);
  std::int64_t n = 0;
  for (auto _ : state) {
    if (rig.monitor.PutReportInMonitor(std::span<const std::string>(lines), record, kDay,
                                       rig.dayFolder) != match) {
      std::abort();
    }
    // Keep the file and the grid to a day's size.
    if (++n % 4096 == 0) {
      state.PauseTiming();
      std::filesystem::remove(idm);
      rig.monitor.grids[kTodayAll].Clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(match ? "matched and recorded" : "examined, no match");
}
BENCHMARK(BM_LiveReportRecorded)->Arg(0)->Arg(1);

void BM_DayRebuild(benchmark::State& state) {
  MonitorRig rig;
  const auto form = static_cast<BodyForm>(state.range(0));
  for (int i = 0; i < kDayReports; ++i) {
    testing::FixtureReport r;
    r.date = kDay;
    char time[8];
    std::snprintf(time, sizeof time, "%02d%02d%02d", i / 3600, i / 60 % 60, i % 60);
    r.time = time;
    r.exchange = 1;
    r.form = form;
    r.lines = Report(i, i % 10 == 0);
    testing::FileFixtureReport(rig.dir.path(), rig.ctx.tables.ExchangeNames, r);
  }
  for (auto _ : state) {
    rig.monitor.ExtractAllMonRecordsOfDay();
    while (rig.monitor.IdleStep()) {
    }
    if (rig.monitor.grids[kTodayAll].lastRow() != kDayReports / 10) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kDayReports);
  state.SetLabel(form == BodyForm::kDeflated ? "deflated bodies" : "coded bodies");
}
BENCHMARK(BM_DayRebuild)
    ->Arg(static_cast<int>(BodyForm::kCoded))
    ->Arg(static_cast<int>(BodyForm::kDeflated))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
