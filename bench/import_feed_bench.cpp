// The import of a file of garbage through the whole program (without its
// windows): 16 MB of random bytes, whose "reports" between two chance
// headers run to megabytes, reformatted as "rep.lll" and fed by the idle
// passes until the file ends. How long the import holds the event loop is
// the longest single slice: max_slice_ms for the reformatting (a posted step
// each) and max_pass_ms for an idle pass of the feed, which files what the
// last pass fed as well. The feed's rate is in bytes per second.
//
// The main port is served only between two slices or passes, so those two
// figures are what it waits at most while a file is imported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "mainport/report_import.h"
#include "program/program.h"
#include "support/post_queue.h"
#include "support/quiet_host.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ImportGarbage(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::mt19937 random(73);
  std::string garbage(size, '\0');
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  double maxSlice = 0, maxPass = 0, fed = 0;
  long passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir shipped, data;
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) shipped.WriteFile(f, "");
    data.WriteFile("Quorlenc.INI", "[Port]\r\nComPort1=COMB\r\n");
    FakeClock clock{{2024, 3, 10, 12, 0, 0, 0}};
    testing::IdlePort port;  // nothing arrives
    testing::QuietHost host;
    ProgramContext ctx(clock);
    Program program(ctx, port, host.posted);
    program.AttachHost(&host.host);
    StartupArgs args;
    args.args = {data.path()};
    args.ProgramDir = shipped.path();
    if (program.Startup(args) != StartupOutcome::Complete) {
      state.SkipWithError("start-up failed");
      return;
    }
    host.posted.RunWaiting();
    data.WriteFile(kImportFileName, garbage);
    state.ResumeTiming();

    Rep_lllReformat reformat;
    reformat.Begin(data / kImportFileName, ctx.tables.ExchangeNames);
    for (bool done = false; !done;) {
      const auto t = std::chrono::steady_clock::now();
      done = reformat.Step();
      maxSlice = std::max(maxSlice, Ms(std::chrono::steady_clock::now() - t));
    }
    ReportImport& import = program.portEngine().import();
    import.Start();
    const auto feedStart = std::chrono::steady_clock::now();
    while (ctx.mainPort.ImportEndCountdown == 0) {
      const auto t = std::chrono::steady_clock::now();
      program.Idle();
      host.posted.RunWaiting();
      maxPass = std::max(maxPass, Ms(std::chrono::steady_clock::now() - t));
      ++passes;
    }
    // What the last pass fed is filed.
    while (program.Idle()) host.posted.RunWaiting();
    fed += std::chrono::duration<double>(std::chrono::steady_clock::now() - feedStart).count();

    state.PauseTiming();
    program.Destroy();
    program.AttachHost(nullptr);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["max_slice_ms"] = maxSlice;
  state.counters["max_pass_ms"] = maxPass;
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  state.counters["feed_MB_per_s"] =
      static_cast<double>(state.iterations() * size) / 1e6 / std::max(fed, 1e-9);
}
BENCHMARK(BM_ImportGarbage)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
