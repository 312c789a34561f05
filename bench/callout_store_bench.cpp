// Speed of the call-out day files: GetFirstReport over a day of 10,000
// records of which only the last is pending (the whole index read), and
// SetRecordsAsPlayed clearing a bit in every record of the day that
// PendingRecords found (read twice and rewritten); records per second.

#include <benchmark/benchmark.h>

#include "callout/callout_store.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace {

using namespace quorlen;

constexpr int kRecords = 10'000;

struct Day {
  Day() : store(dir.path(), clock) {
    store.MakeFolder();
    CallOutRecord r;
    r.Date = "20240310";
    r.Time = "093015";
    r.LineCount = 5;
    for (int i = 0; i < kRecords; ++i) {
      r.PendingMask = i == kRecords - 1 ? kMaskAll : kMaskSendToPc;
      store.WriteRecord("20240310", i, r);
    }
  }
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 12, 0, 0, 0}};
  CallOutStore store;
};

void BM_GetFirstReport(benchmark::State& state) {
  Day day;
  for (auto _ : state) benchmark::DoNotOptimize(day.store.GetFirstReport(kMaskVoice));
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GetFirstReport)->Unit(benchmark::kMillisecond);

void BM_SetRecordsAsPlayed(benchmark::State& state) {
  Day day;
  std::string pending;
  ReadWholeFile(day.store.IndexPath("20240310"), pending);
  bool closing = true;  // no log lines: the file work alone
  CallOutStore quiet(day.dir.path(), day.clock, &closing);
  for (auto _ : state) {
    // Every record rewritten.
    quiet.SetRecordsAsPlayed(quiet.PendingRecords(kMaskSendToPc), kMaskSendToPc,
                             RecordOutcome::Sent);
    state.PauseTiming();
    WriteFileAtomic(day.store.IndexPath("20240310"), pending);
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SetRecordsAsPlayed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
