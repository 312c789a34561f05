// Speed of the copy engine: 100,000 typical reports of one day copied from
// the copy queue into a target file, as plain text and in coded form, from a
// store in the coded block form and one in the deflated form (MB/s of the
// target written); and the ZIP step of a flat-file export over the plain
// copy of them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "copying/copy_engine.h"
#include "copying/zip_archive.h"
#include "core/copy_queue.h"
#include "core/program_context.h"
#include "core/record_file.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "support/typical_report.h"

namespace {

using namespace quorlen;

constexpr int kReports = 100'000;
constexpr const char* kDay = "20240312";

// One day of kReports reports in one data file, in the given form, and the
// copy queue entries for them.
struct Store {
  testing::TempDir dir;
  std::vector<std::string> entries;
};

const Store& StoreOf(BodyForm form) {
  static std::map<BodyForm, std::unique_ptr<Store>> stores;
  auto& s = stores[form];
  if (s) return *s;
  s = std::make_unique<Store>();
  TDayIndexRecord r;
  r.Date = kDay;
  r.Group = 7;
  const std::string path = DayDataFilePath(s->dir.path(), r, {});
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string file;
  for (int n = 0; n < kReports; ++n) {
    if (form != BodyForm::kDeflated && file.size() % kBlockSize != 0) {
      file.append(AlignmentFillerLength(static_cast<std::int64_t>(file.size())), kAlignFiller);
    }
    EncodedBody body;
    EncodeReportBody(testing::TypicalReport(n), 0x01, form, body);
    r.Flags = body.Flags;
    r.LineCount = body.LineCount;
    r.DataPos = static_cast<std::int32_t>(form == BodyForm::kDeflated ? file.size()
                                                                      : file.size() / kBlockSize);
    file += body.bytes;
    s->entries.push_back(EncodeCopyQueueEntry(CopyQueueEntryFor(kDay, r)));
  }
  WriteFileAtomic(path, file);
  return *s;
}

// Copies the whole store once; the size of the target.
std::int64_t CopyAll(const Store& store, bool coded, const std::string& target) {
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = store.dir.path();
  NoCopyWindows host;
  FlatFileState flat;
  CopyEngine engine(ctx, flat, host);
  RecordFile queue(kCopyQueueEntrySize);
  queue.Open(CopyQueuePath(ctx.state.WorkDir), RecordFile::Mode::kCreate);
  for (std::size_t i = 0; i < store.entries.size(); ++i) {
    queue.Write(static_cast<std::int32_t>(i), store.entries[i]);
  }
  queue.Close();
  CopyQueue& q = ctx.copyQueue;
  ctx.copyQueue.CopyTargetName = target;
  q.CopyTargetFile.Create(target);
  q.CopyTargetFile.FreeKB = host.MeasureFreeKB();
  q.CopyCompressed = coded;
  q.CopyQueueActive = true;
  q.CopyQueueCount = static_cast<std::int32_t>(store.entries.size());
  q.CopyState = 1;
  while (q.CopyQueueActive) engine.CheckCopyQueue();
  return static_cast<std::int64_t>(std::filesystem::file_size(target));
}

void BM_Copy(benchmark::State& state) {
  const bool coded = state.range(0) != 0;
  const auto form = static_cast<BodyForm>(state.range(1));
  const Store& store = StoreOf(form);
  testing::TempDir out;
  std::int64_t bytes = 0;
  for (auto _ : state) bytes += CopyAll(store, coded, out / "copy.txt");
  state.SetBytesProcessed(bytes);
  state.counters["reports/s"] =
      benchmark::Counter(static_cast<double>(kReports) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
// {plain 0 / coded 1} x {stored coded, stored deflated}
BENCHMARK(BM_Copy)
    ->ArgNames({"coded", "form"})
    ->Args({0, static_cast<int>(BodyForm::kCoded)})
    ->Args({1, static_cast<int>(BodyForm::kCoded)})
    ->Args({0, static_cast<int>(BodyForm::kDeflated)})
    ->Args({1, static_cast<int>(BodyForm::kDeflated)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ZipPlainCopy(benchmark::State& state) {
  const Store& store = StoreOf(BodyForm::kCoded);
  testing::TempDir out;
  const std::int64_t size = CopyAll(store, false, out / "flat.txt");
  for (auto _ : state) {
    if (ZipOneFile(out / "flat.txt", out / "flat.zip") != 0) state.SkipWithError("zip failed");
  }
  state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ZipPlainCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
