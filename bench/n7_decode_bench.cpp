// Messages per second of the N7 expansion: one report of 10,000 mixed ISUP
// messages (the message types of a call and of circuit maintenance, new and
// old trace layouts) expanded with the shipped texts, read from disk once per
// expansion as the viewer's command does.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "n7/expansion.h"

namespace quorlen {
namespace {

constexpr int kMessages = 10000;

std::vector<std::string> MixedReport() {
  const std::string h = "85 12 34 56 78 3F 0A ";
  struct Message {
    const char* mnemonic;  // nullptr: old layout
    std::string dump;
  };
  const Message messages[] = {
      {"IAM", h + "01 00 20 01 0A 00 02 08 06 83 10 21 43 65 07 0A 06 83 13 21 43 65 07 08 01 00 "
                  "1D 05 88 10 80 21 C8 00"},
      {"ACM", h + "06 16 14 01 29 01 01 37 01 00 00"},
      {nullptr, h + "2C 01 01 29 01 01 00"},
      {"ANM", h + "09 01 11 02 16 14 21 05 03 13 21 43 65 00"},
      {"REL", h + "0C 02 04 02 80 90 2A 01 00 03 04 7D 02 91 81 00"},
      {"RLC", h + "10 00"},
      {nullptr, h + "17 01 01 07"},
      {nullptr, h + "18 00 01 02 07 81"},
      {"SUS", h + "0D 00 00"},
  };
  std::vector<std::string> report = {"N7-SIGNALLING"};
  for (int i = 0; i < kMessages; ++i) {
    const Message& m = messages[i % std::size(messages)];
    if (m.mnemonic) {
      report.insert(report.end(),
                    {"N7 MESSAGE", std::string("  TIME = 10:15:00  MSG = ") + m.mnemonic,
                     "        DETAIL = " + m.dump, ""});
    } else {
      report.insert(report.end(), {"MESSAGE RECEIVED", "LINK 1", "", m.dump, ""});
    }
  }
  return report;
}

void BM_ExpandMixedMessages(benchmark::State& state) {
  const std::vector<std::string> report = MixedReport();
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
