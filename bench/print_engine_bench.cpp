// Speed of the print-queue engine: 10,000 typical reports of one day queued
// and printed into a print file (through the copy target's buffer) and into
// a PDF document through QPrinter; reports per second.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "core/day_index.h"
#include "core/print_queue.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "printing/print_engine.h"
#include "printing/print_surface.h"
#include "printing/qt/qt_printer.h"
#include "printing/raw_print_sink.h"
#include "support/temp_dir.h"
#include "support/typical_report.h"

namespace {

using namespace quorlen;

constexpr int kReports = 10'000;
constexpr const char* kDay = "20240312";

// Host with no user interface: every notice is dropped and free space is reported as 1,000,000,000
// kB.
class QuietHost : public PrintHost {
 public:
  std::string Title() override { return "Quorlen"; }
  void MessageBeep(std::uint32_t) override {}
  std::int64_t MeasureFreeKB() override { return 1'000'000'000; }
  void ShowChangeDisk(const std::string&, bool) override {}
  void PrintProgress(const std::string&) override {}
  void PrintEnded(const std::string&) override {}
};

// Raw sink that takes every character and is always writable, so nothing reaches a device.
class NoDevice : public RawPrintSink {
 public:
  Result Put(char) override { return Result::Taken; }
  bool Writable() override { return true; }
  void Reset() override {}
};

// One day of kReports coded reports with their index; Queue() writes a fresh
// queue of all of them.
struct Store {
  // Builds the day once: each report is encoded in coded form, appended to the one data file, and
  // given an index record and a queue entry with the same number n.
  Store() {
    TDayIndexRecord r;
    r.Date = kDay;
    r.Group = 7;
    const std::string path = DayDataFilePath(dir.path(), r, {});
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string file, index;
    for (int n = 0; n < kReports; ++n) {
      EncodedBody body;
      EncodeReportBody(testing::TypicalReport(n), 0x01, BodyForm::kCoded, body);
      r.Time = "100000";
      r.Flags = body.Flags;
      r.LineCount = body.LineCount;
      // DataPos is taken before the body is appended, so it is the start of this report in
      // kBlockSize units.
      r.DataPos = static_cast<std::int32_t>(file.size() / kBlockSize);
      r.PrintFlags = kPrintQueuedFlag;
      r.PrintQueuePos = n;
      file += body.bytes;
      index += EncodeDayIndexRecord(r);
      queue += EncodePrintQueueEntry({kDay, n, r.Flags, r.Exchange, 0});
    }
    WriteFileAtomic(path, file);
    WriteFileAtomic(DayIndexPath(dir.path(), kDay), index);
  }
  // Rewrites the queue file and resets the positions, so all kReports entries, from position 0,
  // are waiting again.
  void Queue(ProgramContext& ctx) const {
    WriteFileAtomic(dir.path() + kPrintQueueFileName, queue);
    ctx.printQueue.PrintQueueActive = true;
    ctx.printQueue.PrintQueueState = 1;
    ctx.printQueue.PrintQueueReadPos = 0;
    ctx.printQueue.PrintQueueWritePos = kReports;
  }
  testing::TempDir dir;
  std::string queue;
};

const Store& TheStore() {
  // Built on the first call, which comes before either timing loop, and shared by both benchmarks.
  static Store store;
  return store;
}

void PrintAll(benchmark::State& state, bool toFile) {
  const Store& store = TheStore();
  // Each iteration builds its context, surfaces and engine anew.
  for (auto _ : state) {
    FakeClock clock;
    ProgramContext ctx(clock);
    ctx.state.WorkDir = store.dir.path();
    ctx.settings.printer.DirectPrint = false;
    ctx.settings.printer.PrinterName = kPdfPrinterName;
    store.Queue(ctx);
    if (toFile) {
      ctx.printQueue.PrintToFile = true;
      ctx.copyQueue.CopyTargetFile.Create(store.dir.path() + "print.txt");
      ctx.copyQueue.CopyTargetFile.FreeKB = 1'000'000'000;
    }
    PrinterPage page;
    QtPrintSurface surface(ctx.state, ctx.clock);
    NoDevice device;
    QuietHost host;
    PrintEngine engine(ctx, page, surface, device, host);
    // CheckPrintQueue is called until it returns true; EndDocument and the copy target's
    // FlushAndClose then end the output.
    while (!engine.CheckPrintQueue()) {
    }
    engine.EndDocument();
    ctx.copyQueue.CopyTargetFile.FlushAndClose();
    // A read position short of kReports means that some queued report was not printed.
    if (ctx.printQueue.PrintQueueReadPos != kReports)
      state.SkipWithError("not every report printed");
  }
  state.counters["reports/s"] =
      benchmark::Counter(static_cast<double>(kReports) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_PrintToFile(benchmark::State& state) {
  PrintAll(state, true);
}
void BM_PrintToPdf(benchmark::State& state) {
  PrintAll(state, false);
}
// One iteration each, since a single run prints all 10,000 reports.
BENCHMARK(BM_PrintToFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Qt is told to use the offscreen platform unless QT_QPA_PLATFORM is already set, and the
  // QGuiApplication is made before any benchmark runs.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
