// Reports examined per second by the viewer's search, for a text that no
// report holds, as the idle handler drives it: one search step per idle
// pass, each examining reports for a few milliseconds, from the latest report
// back to the store's start. The store holds two days of 25,000 twenty-line
// reports in the coded or the deflated form; each is searched on the
// window's thread alone and with the helper threads the program takes on
// this machine (the second argument). In the same run ripgrep
// searches the same reports written out as plain text (one file), and the
// ratios to it are printed at the end; a busy exchange's year of 5 million
// reports needs about 5,000,000 / (reports per second) seconds. On a shared
// machine the ratios are steadier with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (the medians are used then).
//
// The last benchmark measures one F8 step that passes over 10,000 reports
// the filter rejects (index records only) before it shows the one it passes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/rate_reporter.h"
#include "core/day_index.h"
#include "core/day_navigation.h"
#include "core/folders.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "support/post_queue.h"
#include "support/temp_dir.h"
#include "support/typical_report.h"
#include "viewer/viewer_controller.h"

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
  std::pair<std::string, std::string> SearchBoxTexts() override { return {"NOWHERE", ""}; }
  void ResetViewIdleCountdown() override {}
  void PausePort(bool) override {}
  bool PrinterFound() override { return false; }
  void ShowBottomLine() override {}
  void HideBottomLine() override {}
};

// A day of count reports, the data file and the index written in one piece.
// Every reject-th report is of RRN 100 (group 5), the others of RRN 200
// (group 7); with reject 1 all are of RRN 100.
// With text, the same reports are appended to it as plain text.
void WriteDay(const std::string& WorkDir, const std::string& day, int count, BodyForm form,
              int reject, std::string* text = nullptr) {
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
    const std::vector<std::string> lines = testing::TypicalReport(n);
    if (!EncodeReportBody(lines, 0, form, body).ok()) std::abort();
    std::string& data = passes ? data5 : data7;
    rec.Flags = body.Flags;
    rec.LineCount = body.LineCount;
    rec.DataPos = form == BodyForm::kDeflated ? static_cast<std::int32_t>(data.size())
                                              : static_cast<std::int32_t>(data.size() / kBlockSize);
    data += body.bytes;
    index += EncodeDayIndexRecord(rec);
  }
  if (text != nullptr) {
    for (int n = 0; n < count; ++n) {
      for (const std::string& line : testing::TypicalReport(n)) *text += line + "\n";
    }
  }
  std::ofstream(folder + DayDataFileName(day, 5), std::ios::binary) << data5;
  std::ofstream(folder + DayDataFileName(day, 7), std::ios::binary) << data7;
  std::ofstream(folder + DayIndexFileName(day), std::ios::binary) << index;
}

struct Rig {
  explicit Rig(Clock& clock) : ctx(clock), viewer(ctx, window, posted) {
    ctx.state.WorkDir = dir.path();
    InitScrollBuffer(ctx);
    std::ofstream(dir.path() + kRrnFileName) << " 00000 00 00 N\r\n 00100 05 00 N\r\n"
                                                " 00200 07 00 N\r\n";
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    SetSystemDefaults(ctx.state, ctx.tables);
    RefreshActiveFilterMask(ctx.tables);
  }
  ~Rig() { ReleaseScrollBuffer(ctx); }

  testing::TempDir dir;
  ProgramContext ctx;
  QuietWindow window;
  // A step's slices run by hand (FinishSteps): nothing drains this.
  testing::PostQueue posted;
  ViewerController viewer;
};

constexpr int kReportsPerDay = 25000;
constexpr const char* kAbsent = "NOWHERE";

// The whole store searched back from the latest report, idle pass by idle pass.
void BM_SearchStore(benchmark::State& state) {
  const auto form = static_cast<BodyForm>(state.range(0));
  SystemClock clock;
  Rig rig(clock);
  // The second argument: 0 searches on the window's thread alone, 1 with the
  // helper threads the program takes on this machine.
  if (state.range(1) == 0) rig.viewer.SetSearchHelpers(0);
  const std::string today = TodayStr(clock);
  const std::string yesterday = PreviousDayS(rig.ctx.state, today);
  WriteDay(rig.dir.path(), yesterday, kReportsPerDay, form, 1);
  WriteDay(rig.dir.path(), today, kReportsPerDay, form, 1);
  ViewerController& viewer = rig.viewer;
  std::int64_t passes = 0;
  for (auto _ : state) {
    // From the live view: the viewer opens at the latest report.
    viewer.Esc1Click();
    viewer.FinishSteps();
    viewer.Esc1Click();
    viewer.OkBtnClick(kAbsent, "", 0);
    viewer.FinishSteps();  // the event loop runs a step's slices
    while (viewer.SearchStepAllowed()) {
      viewer.SearchStep();
      viewer.FinishSteps();
      ++passes;
    }
    if (rig.ctx.viewer.SearchRunning || rig.ctx.viewer.ViewDay != yesterday) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * 2 * kReportsPerDay);
  state.counters["idle passes"] =
      benchmark::Counter(static_cast<double>(passes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SearchStore)
    ->ArgNames({"form", "helpers"})
    ->ArgsProduct({{static_cast<int>(BodyForm::kCoded), static_cast<int>(BodyForm::kDeflated)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ripgrep over the same reports as one plain text file.
void BM_Ripgrep(benchmark::State& state) {
  testing::TempDir dir;
  std::string text;
  FakeClock clock({2024, 1, 11, 23, 0, 0, 0});
  Rig rig(clock);
  WriteDay(rig.dir.path(), "20240110", kReportsPerDay, BodyForm::kCoded, 1, &text);
  WriteDay(rig.dir.path(), "20240111", kReportsPerDay, BodyForm::kCoded, 1, &text);
  const std::string path = dir.path() + "reports.txt";
  std::ofstream(path, std::ios::binary) << text;
  std::string rg = "rg";
  char arg1[] = "--no-config";
  char arg2[] = "-c";
  std::string pattern = kAbsent;
  std::vector<char*> argv{rg.data(), arg1, arg2, pattern.data(), const_cast<char*>(path.c_str()),
                          nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rg", &quiet, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("ripgrep (rg) is not installed");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 1: no line matched, as intended.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
      state.SkipWithError("ripgrep failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  state.SetItemsProcessed(state.iterations() * 2 * kReportsPerDay);
}
BENCHMARK(BM_Ripgrep)->Unit(benchmark::kMillisecond)->UseRealTime();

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
      rig.ctx.viewer.ViewingMode = false;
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

// Prints like the console reporter and then each search's ratio to ripgrep.
class RatioReporter : public RateReporter {
 public:
  void PrintRatios() const {
    const double rg = Rate("BM_Ripgrep");
    std::printf("\nreports/s examined for an absent text, and the ratio to ripgrep (%.0f/s):\n",
                rg);
    for (const auto& [name, arg] :
         {std::pair{"coded", BodyForm::kCoded}, std::pair{"deflated", BodyForm::kDeflated}}) {
      for (const int helpers : {0, 1}) {
        const double rate = Rate("BM_SearchStore/form:" + std::to_string(static_cast<int>(arg)) +
                                 "/helpers:" + std::to_string(helpers));
        std::printf("  %-9s %-18s %10.0f reports/s  ratio %.2f\n", name,
                    helpers != 0 ? "with helpers" : "window thread only", rate,
                    rg > 0 ? rate / rg : 0.0);
      }
    }
  }

 private:
  double Rate(const std::string& name) const {
    for (const auto& [run, rate] : rates_) {
      if (run.find(name) != std::string::npos) return rate;
    }
    return 0.0;
  }
};

}  // namespace
}  // namespace quorlen

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorlen::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
