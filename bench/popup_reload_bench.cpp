// Speed of the pop-up window's reload: the alarm lines of a day of 100,000
// records rebuilt from its index, slice by slice as the window's zero timer
// runs them (records per second).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "callout/popup_model.h"
#include "core/program_context.h"
#include "core/store_paths.h"
#include "support/temp_dir.h"

namespace {

using namespace quorlen;

constexpr std::int32_t kRecords = 100000;

// Writes one day index of kRecords records into a scratch folder, then times a full reload of that
// day per iteration: the click starts it and ReloadSlice is called until it returns false.
void BM_PopUpReload(benchmark::State& state) {
  testing::TempDir dir;
  const std::string folder = DayFolder(dir.path(), "20240310");
  std::filesystem::create_directories(folder);
  {
    DayIndexFile f;
    f.Open(folder + DayIndexFileName("20240310"), DayIndexFile::Mode::kCreate);
    TDayIndexRecord r;
    r.Date = "20240310";
    r.Time = "093015";
    r.Group = 5;
    for (std::int32_t i = 0; i < kRecords; ++i) {
      // Rrn repeats every 2000 records, and Stars cycles 1, 2, 3, 1, ...
      r.Rrn = static_cast<std::uint16_t>(i % 2000);
      r.Stars = static_cast<std::uint8_t>(1 + i % 3);  // every class listed
      std::int32_t n = 0;
      // n receives a value from Append that is not used here.
      f.Append(r, n);
    }
  }
  // The clock stands at noon on the same day that the index holds.
  FakeClock clock{{2024, 3, 10, 12, 0, 0, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.settings.preferences.NonUrgentFlag = ctx.settings.preferences.LowUrgentFlag = true;
  CallOutState shared;
  PopUpModel model(ctx.clock, ctx.settings, ctx.state, ctx.viewer, shared);
  model.FormCreate();
  std::int64_t slices = 0;
  for (auto _ : state) {
    model.DateInput = "20240310";
    model.ReloadBtnClick();
    while (model.ReloadSlice()) ++slices;
    benchmark::DoNotOptimize(model.Lines(PopUpModel::Box::Reload).size());
  }
  // kIsIterationInvariantRate multiplies kRecords by the iteration count and divides by the
  // elapsed time, giving records per second.
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.counters["slices"] = static_cast<double>(slices) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PopUpReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
