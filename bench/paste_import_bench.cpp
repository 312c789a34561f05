// A 10 MB clipboard written as the import file "rep.lll": the throughput in
// bytes per second, and the growth of the process's peak memory over the
// text itself (the text is written as it is and reformatted line by line,
// keeping no second copy).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "mainport/paste_import.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

std::string Clipboard(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  int n = 0;
  while (text.size() < bytes) {
    text += "    EXCHA             2024-03-05  12:39:49\r\n";
    for (int i = 0; i < 18; ++i)
      text += "  LINE " + std::to_string(n++) + " OF A PASTED REPORT\r\n";
  }
  return text;
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_PasteImport10MB(benchmark::State& state) {
  const std::string text = Clipboard(10u << 20);
  testing::TempDir dir;
  const std::string path = dir / "rep.lll";
  const long before = PeakKb();
  for (auto _ : state) {
    if (!WritePasteImport(path, text).error.empty()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_growth_kB"] = static_cast<double>(PeakKb() - before);
}
BENCHMARK(BM_PasteImport10MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
