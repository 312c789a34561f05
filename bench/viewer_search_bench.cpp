// Reports examined per second by the viewer's search step: each step moves
// one report back through the store, reads its body, and finds that it does
// not hold the search text, as the idle handler drives a search through the
// whole store. The store holds two days of 25,000 twenty-line reports in the
// form given; a busy exchange's year of 5 million reports needs about
// 5,000,000 / (items per second) seconds.
//
// The second benchmark measures one F8 step that passes over 10,000 reports
// the filter rejects (index records only) before it shows the one it passes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/day_index.h"
#include "core/folders.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "mainwindow/viewer_controller.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

class QuietWindow : public ViewerWindow {
 public:
  void ScreenChanged() override {}
  void WriteLine(const std::string&) override {}
  void MessageBeep(std::uint32_t) override {}
  void Status() override {}
  void ShowViewerFace() override {}
  void ShowLiveFace() override {}
  void ScheduleContinuation() override {}
  std::pair<std::string, std::string> SearchBoxTexts() override { return {"NOWHERE", ""}; }
};

std::vector<std::string> ReportLines(int n) {
  std::vector<std::string> lines = {
      "    STR24             2024-01-10  12:39:49  MO " + std::to_string(n),
      "  * SEQ=0042+  4711 TRAFFIC MEASUREMENT", "",
      "    TRUNK GROUP      OFFERED   CARRIED   LOST      OCCUPANCY",
      "    ---------------- --------- --------- --------- ---------"};
  for (int k = 0; k < 13; ++k) {
    lines.push_back("    TG-" + std::to_string(1000 + k) + "          " +
                    std::to_string(120 + n % 97) + "       " + std::to_string(118 + k) +
                    "       2         " + std::to_string(40 + k) + "%");
  }
  lines.push_back("");
  lines.push_back("    END OF REPORT");
  return lines;
}

// A day of count reports, the data file and the index written in one piece.
// Every reject-th report is of RRN 100 (group 5), the others of RRN 200
// (group 7); with reject 1 all are of RRN 100.
void WriteDay(const std::string& WorkDir, const std::string& day, int count, BodyForm form,
              int reject) {
  const std::string folder = DayFolder(WorkDir, day);
  CreateQuorlenPath(folder);
  std::string data5, data7, index;
  for (int n = 0; n < count; ++n) {
    const bool passes = n % reject == 0;
    TDayIndexRecord rec;
    rec.Date = day;
    char t[8];
    std::snprintf(t, sizeof t, "%02d%02d%02d", n / 3600 % 24, n / 60 % 60, n % 60);
    rec.Time = t;
    rec.Rrn = passes ? 100 : 200;
    rec.Group = passes ? 5 : 7;
    EncodedBody body;
    const std::vector<std::string> lines = ReportLines(n);
    if (!EncodeReportBody(lines, 0, form, body).ok()) std::abort();
    std::string& data = passes ? data5 : data7;
    rec.Flags = body.Flags;
    rec.LineCount = body.LineCount;
    rec.DataPos = form == BodyForm::kDeflated ? static_cast<std::int32_t>(data.size())
                                              : static_cast<std::int32_t>(data.size() / kBlockSize);
    data += body.bytes;
    index += EncodeDayIndexRecord(rec);
  }
  std::ofstream(folder + DayDataFileName(day, 5), std::ios::binary) << data5;
  std::ofstream(folder + DayDataFileName(day, 7), std::ios::binary) << data7;
  std::ofstream(folder + DayIndexFileName(day), std::ios::binary) << index;
}

struct Rig {
  explicit Rig(Clock& clock) : ctx(clock), viewer(ctx, window) {
    ctx.state.WorkDir = dir.path();
    InitScrollBuffer(ctx);
    std::ofstream(dir.path() + kRrnFileName) << " 00000 00 00 N\r\n 00100 05 00 N\r\n"
                                                " 00200 07 00 N\r\n";
    ReadRrnLstFromFile(ctx);
    SetSystemDefaults(ctx);
    RefreshActiveFilterMask(ctx.tables);
  }
  ~Rig() { ReleaseScrollBuffer(ctx); }

  testing::TempDir dir;
  ProgramContext ctx;
  QuietWindow window;
  ViewerController viewer;
};

void BM_SearchStep(benchmark::State& state) {
  const auto form = static_cast<BodyForm>(state.range(0));
  FakeClock clock({2024, 1, 11, 23, 0, 0, 0});
  Rig rig(clock);
  WriteDay(rig.dir.path(), "20240110", 25000, form, 1);
  WriteDay(rig.dir.path(), "20240111", 25000, form, 1);
  ViewerController& viewer = rig.viewer;
  viewer.F8prior2Click();
  viewer.OkBtnClick("NOWHERE", "", 0);
  std::int64_t examined = 0;
  for (auto _ : state) {
    if (!viewer.SearchStepAllowed()) {
      // The store's start: search again from the latest report.
      state.PauseTiming();
      viewer.Esc1Click();
      viewer.OkBtnClick("NOWHERE", "", 0);
      state.ResumeTiming();
    }
    viewer.SearchStep();
    ++examined;
  }
  state.SetItemsProcessed(examined);
}
BENCHMARK(BM_SearchStep)
    ->Arg(static_cast<int>(BodyForm::kCoded))
    ->Arg(static_cast<int>(BodyForm::kDeflated))
    ->Unit(benchmark::kMicrosecond);

void BM_FilteredStep(benchmark::State& state) {
  FakeClock clock({2024, 1, 10, 23, 0, 0, 0});
  Rig rig(clock);
  WriteDay(rig.dir.path(), "20240110", 60001, BodyForm::kDeflated, 10000);
  rig.ctx.tables.FilterTable[41].Flags = "0000100000000000000000000000000000000000";
  SelectFilter(rig.ctx.tables, 41);
  ViewerController& viewer = rig.viewer;
  viewer.F8prior2Click();  // the last report, number 60000, passes
  std::int64_t records = 0;
  for (auto _ : state) {
    viewer.F8prior2Click();
    viewer.FinishSteps();
    if (rig.ctx.viewer.AtFirstReport) {
      state.PauseTiming();
      rig.ctx.state.ViewingMode = false;
      rig.ctx.viewer.AtFirstReport = false;
      viewer.F8prior2Click();
      state.ResumeTiming();
    } else {
      records += 10000;
    }
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_FilteredStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
