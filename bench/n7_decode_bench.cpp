// Messages per second of the N7 expansion: one report of 10,000 mixed ISUP
// messages (the message types of a call and of circuit maintenance, new and
// old trace layouts) expanded with the shipped texts, read from disk once per
// expansion as the viewer's command does.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "n7/expansion.h"
#include "support/n7_traces.h"

namespace quorlen {
namespace {

constexpr int kMessages = 10000;

void BM_ExpandMixedMessages(benchmark::State& state) {
  const std::vector<std::string> report = testing::N7SampleTrace(kMessages);
  const std::string folder = std::string(QUORLEN_DATA_DIR) + "n7/";
  std::size_t lines = 0;
  for (auto _ : state) {
    const std::vector<std::string> out = ExpandN7Messages(report, 121, folder);
    lines = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["lines_out"] = static_cast<double>(lines);
}
BENCHMARK(BM_ExpandMixedMessages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
