// The viewer's date-and-time jump (GotoHour) and a copy's start
// (GotoHourFromStart) on a big day: the time of one search of a day index of
// n records for a time of day, the records spread over the day. Cases: the
// index in time order; one record's Time flipped out of order (the reading
// judges it damaged and the search steps over it); late records waiting at
// the index's end, listed by the store writer (the jump then reads the day
// from its start too, as it does only in the moment before the writer puts
// them in place). A copy always reads the day from its start.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/day_index_writer.h"
#include "core/day_navigation.h"
#include "core/program_context.h"
#include "core/store_paths.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

enum Layout { kInOrder = 0, kFlipped = 1, kTailWaiting = 2 };

std::string Hhmmss(std::int64_t second) {
  const auto two = [](std::int64_t n) {
    return std::string(n < 10 ? "0" : "") + std::to_string(n);
  };
  return two(second / 3600) + two(second / 60 % 60) + two(second % 60);
}

void BM_TimeJump(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto layout = static_cast<Layout>(state.range(1));
  const bool fromStart = state.range(2) != 0;
  const std::string day = "20240610";
  testing::TempDir dir;
  std::vector<TDayIndexRecord> records;
  records.reserve(static_cast<std::size_t>(n) + 2);
  // Spread over the day's 86,400 seconds (several records a second on a
  // day of more).
  for (std::int32_t i = 0; i < n; ++i) {
    records.push_back(testing::IndexRecord(day, Hhmmss(std::int64_t{i} * 86400 / n)));
  }
  if (layout == kFlipped) records[static_cast<std::size_t>(n / 2)].Time = "014000";
  if (layout == kTailWaiting) {
    records.push_back(testing::IndexRecord(day, "070000"));
    records.push_back(testing::IndexRecord(day, "060000"));
  }
  testing::WriteDay(dir.path(), day, records);
  if (layout == kTailWaiting) {
    dir.WriteFile(kOrderTailsFileName, DayIndexPath(dir.path(), day) + "\n");
  }
  FakeClock clock({2024, 6, 15, 12, 0, 0, 0});
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.viewer.ViewDay = day;
  ctx.viewer.CurrentDayDir = DayFolder(dir.path(), day);
  std::int64_t second = 0;
  for (auto _ : state) {
    second = (second + 7919) % 86400;
    const std::string time = Hhmmss(second);
    benchmark::DoNotOptimize(fromStart ? GotoHourFromStart(ctx.state, ctx.viewer, time)
                                       : GotoHour(ctx.state, ctx.viewer, time));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeJump)
    ->ArgNames({"records", "layout", "fromStart"})
    ->ArgsProduct({{100000, 1000000}, {kInOrder, kFlipped, kTailWaiting}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
