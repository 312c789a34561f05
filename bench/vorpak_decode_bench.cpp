// Speed of Vorpak's decoder: MB/s of text turned out of a day data file in
// the coded block form (substituted) and of one in the deflated form, file
// to file as the window runs it; and, in the same run, zcat (gzip) on the
// same text gzipped, file to file, as the yardstick. x_zcat is the decoder's
// speed over zcat's best of five runs made before the benchmarks.
//
// BM_VorpakWindowRun: the window's run over 10,000 small files of one
// report each (on the offscreen platform unless a display is asked for),
// as the user starts it: "Add All", OK, and the event loop running until
// the run has ended. It gives the files per second over the first 500
// files (first500_per_s) and over the last 500 (last500_per_s), timed by
// the rows the result list takes, so a cost growing with the length of the
// result list shows as the ratio between them (last_over_first).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/windows_main.h"
#include "core/day_index.h"
#include "core/line_code.h"
#include "core/report_body.h"
#include "decompressor/decode_report_file.h"
#include "decompressor/decoder_fixtures.h"
#include "decompressor/ui/tvorpak2.h"
#include "support/temp_dir.h"
#include "support/typical_report.h"

extern char** environ;

namespace quorlen {
namespace {

constexpr int kReportsPerDay = 6000;

// Runs program (found on the search path) with stdout going to the file out;
// true when it exited with 0.
bool Run(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return err == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The two day files, the text they hold, and that text gzipped.
struct Day {
  testing::TempDir dir;
  std::string coded = dir / "20030604.07";
  std::string deflated = dir / "20030604.05";
  std::string gzipped = dir / "text.gz";
  std::string out = dir / "out.txt";
  std::int64_t text_bytes = 0;
  double zcat_seconds = 0;  // the best of a few runs

  Day() {
    for (int i = 0; i < kReportsPerDay; ++i) {
      for (const auto& [path, form] :
           {std::pair{coded, BodyForm::kCoded}, std::pair{deflated, BodyForm::kDeflated}}) {
        TDayIndexRecord record;
        record.Flags = kSubstitutionFlag;
        if (!StoreReportBody(path, testing::TypicalReport(i), form, record).ok()) std::abort();
      }
    }
    ReportFileDecoder decoder;
    if (!decoder.DecodeReportFile(coded, out, false).ok()) std::abort();
    text_bytes = static_cast<std::int64_t>(std::filesystem::file_size(out));
    if (!Run({"gzip", "-6", "-c", out}, gzipped)) std::abort();
    zcat_seconds = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!Run({"zcat", gzipped}, out)) std::abort();
      zcat_seconds =
          std::min(zcat_seconds,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
};

Day& TheDay() {
  static Day day;
  return day;
}

void BM_VorpakDecode(benchmark::State& state) {
  Day& day = TheDay();
  const bool deflated = state.range(0) != 0;
  ReportFileDecoder decoder;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const DecodeResult result =
        decoder.DecodeReportFile(deflated ? day.deflated : day.coded, day.out, false);
    if (!result.ok()) state.SkipWithError(result.message.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(state.iterations() * day.text_bytes);
  state.counters["x_zcat"] = day.zcat_seconds * static_cast<double>(state.iterations()) / seconds;
  state.SetLabel(std::string(deflated ? "deflated" : "coded") + " day file of " +
                 std::to_string(std::filesystem::file_size(deflated ? day.deflated : day.coded)) +
                 " bytes, " + std::to_string(day.text_bytes) + " bytes of text");
}
BENCHMARK(BM_VorpakDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zcat(benchmark::State& state) {
  Day& day = TheDay();
  for (auto _ : state) {
    if (!Run({"zcat", day.gzipped}, day.out)) state.SkipWithError("zcat failed");
  }
  state.SetBytesProcessed(state.iterations() * day.text_bytes);
  state.SetLabel(std::to_string(std::filesystem::file_size(day.gzipped)) + " bytes gzipped");
}
BENCHMARK(BM_Zcat)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kWindowFiles = 10'000;
constexpr int kRateFiles = 500;

void BM_VorpakWindowRun(benchmark::State& state) {
  testing::TempDir dir;
  const std::string in = dir / "in";
  std::filesystem::create_directories(in);
  for (int i = 0; i < kWindowFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05d.07", i);
    dir.WriteFile(std::string("in") + name, testing::CodedBlock());
  }
  double first = 0;
  double last = 0;
  double seconds = 0;
  for (auto _ : state) {
    TVorpak2 window(QString::fromStdString(in));
    window.show();
    // As the user sees it: on screen before OK is pressed.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::vector<qint64> rowAt;  // ns from OK to each result row
    rowAt.reserve(kWindowFiles);
    QElapsedTimer clock;
    QObject::connect(window.mmoInfo->model(), &QAbstractItemModel::rowsInserted, &window,
                     [&](const QModelIndex&, int from, int to) {
                       for (int i = from; i <= to; ++i) rowAt.push_back(clock.nsecsElapsed());
                     });
    // The user sees the files listed before picking them.
    while (window.FileList->model()->rowCount(window.FileList->rootIndex()) < kWindowFiles) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    window.BitBtn1Click();
    if (window.workList().items().size() != kWindowFiles) {
      state.SkipWithError("the work list does not hold the files");
      return;
    }
    clock.start();
    window.OkBtnClick();
    while (!window.workList().empty() || !window.OkBtn->isEnabled()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (rowAt.size() != kWindowFiles) {
      state.SkipWithError("not one result row per file");
      return;
    }
    first = kRateFiles * 1e9 / static_cast<double>(rowAt[kRateFiles - 1]);
    last = kRateFiles * 1e9 /
           static_cast<double>(rowAt[kWindowFiles - 1] - rowAt[kWindowFiles - 1 - kRateFiles]);
  }
  state.counters["first500_per_s"] = first;
  state.counters["last500_per_s"] = last;
  state.counters["last_over_first"] = last / first;
  state.counters["files_per_s"] = kWindowFiles / seconds;
}
BENCHMARK(BM_VorpakWindowRun)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quorlen

QUORLEN_BENCHMARK_WITH_WINDOWS_MAIN()
