// Statistics reports per second through the store writer and its hand-on:
// RRN 168, 480, 7403 and 8361 in turn, each filed and extracted into its
// statistics day file. The same reports with the statistics programs absent
// (filed, not extracted) give the cost of the extraction itself.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_subsystem.h"
#include "core/program_context.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "core/store_writer.h"
#include "platform/file_io.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

using testing::At;

Lines Report(const std::string& rrn, std::size_t count) {
  Lines l(count);
  l[0] = "    NORTH             2024-03-10  12:00:00";
  l[1] = "    SEQ=0001+  " + rrn + " STATISTICS";
  return l;
}

Lines Hourly168() {
  Lines l = Report("168", 40);
  At(l, 8, 25, "12");
  At(l, 8, 30, "00");
  At(l, 8, 38, "13");
  At(l, 8, 43, "00");
  At(l, 15, 34, "        12");
  At(l, 27, 8, "      1234");
  At(l, 37, 8, "        42");
  return l;
}

Lines Swiss480() {
  Lines l = Report("480", 17);
  At(l, 9, 5, "JOBNBR 1");
  At(l, 10, 38, "12");
  At(l, 10, 57, "13");
  // i runs 17, 19, ..., 55, so there are 20 row pairs; for i = 21, 31, 41 and 51 the second field
  // reads BW OG1 instead of TGRP01.
  for (std::size_t i = 17; i < 57; i += 2) {
    At(l, i, 11, "TG" + std::to_string(i));
    At(l, i, 21, i % 10 == 1 ? "BW OG1" : "TGRP01");
    At(l, i, 30, "            11");
    At(l, i, 80, "x");
    At(l, i + 1, 30, "            22");
  }
  At(l, 57, 9, "--------");
  return l;
}

Lines Tkg7403() {
  Lines l = Report("7403", 15);
  At(l, 9, 20, "12");
  At(l, 9, 32, "13");
  // Thirty rows, with i from 15 to 44.
  for (std::size_t i = 15; i < 45; ++i) {
    At(l, i, 3, "TRUNK " + std::to_string(i));
    At(l, i, 21, "    12");
    At(l, i, 52, "123456789");
    At(l, i, 62, "  abc");
  }
  At(l, 45, 10, "--------");
  return l;
}

Lines Bsc8361() {
  Lines l = Report("8361", 22);
  At(l, 14, 25, "12");
  At(l, 14, 33, "13");
  // Ten row pairs, with i = 22, 24, ..., 40.
  for (std::size_t i = 22; i < 42; i += 2) {
    At(l, i, 9, "BLK" + std::to_string(i));
    At(l, i, 26, "      12,5");
    At(l, i, 90, "x");
    At(l, i + 1, 74, "        3");
  }
  At(l, 42, 9, "========");
  At(l, 43, 10, "SUMM");
  At(l, 43, 90, "x");
  At(l, 44, 1, "end");
  return l;
}

// A store writer over a scratch work folder, with an RRN list holding the four statistics RRNs,
// exchange 1 named NORTH as in the headers, and the clock at the reports' time.
class Bench {
 public:
  // Members are built in declaration order, so clock_ exists before ctx_ is given it, and ctx_
  // exists before analysis_.
  explicit Bench(bool programs) : ctx_(clock_), analysis_(ctx_, ctx_.registry) {
    ctx_.state.WorkDir = dir_.path();
    CreateStartupLists(ctx_);
    InitScrollBuffer(ctx_);
    WriteFileAtomic(dir_.path() + "Quorlen.Rrn",
                    " 00000 00 00 N\r\n 00168 05 00 N\r\n 00480 05 00 N\r\n 07403 05 00 N\r\n"
                    " 08361 05 00 N\r\n");
    ReadRrnLstFromFile(ctx_.state, ctx_.tables);
    ctx_.tables.ExchangeNames[1] = "NORTH";
    clock_.Set({2024, 3, 10, 12, 0, 0});
    AnalysisState& a = analysis_.state();
    // One switch sets all four presence flags at once.
    a.VemraPresent = a.VemraCHPresent = a.VemraTkgPresent = a.VemraBscPresent = programs;
    // The writer is made last, after the RRN table and the exchange names are in place.
    writer_ = std::make_unique<StoreWriter>(ctx_);
  }

  void Store(const Lines& report) {
    TThreadStringList list;
    // The list begins with the \x02 line, ahead of the report's own lines.
    list.Add("\x02");
    for (const std::string& line : report) list.Add(line);
    writer_->PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    // The writer must have taken every line and left no report waiting; anything else stops the
    // run.
    if (list.Count() != 0 || ctx_.state.ReportsWaiting != 0) std::abort();
  }

 private:
  FakeClock clock_;
  ProgramContext ctx_;
  AnalysisSubsystem analysis_;
  testing::TempDir dir_;
  std::unique_ptr<StoreWriter> writer_;
};

void BM_StatisticsReportsMixed(benchmark::State& state) {
  Bench b(state.range(0) == 1);
  const Lines reports[] = {Hourly168(), Swiss480(), Tkg7403(), Bsc8361()};
  std::size_t n = 0;
  // The four reports are stored in turn, as n % 4 runs 0, 1, 2, 3, 0, ...
  for (auto _ : state) b.Store(reports[n++ % 4]);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 1 ? "filed and extracted" : "filed only");
}

}  // namespace
}  // namespace quorlen

// Arg 1 runs with the programs present, and Arg 0 runs without them.
BENCHMARK(quorlen::BM_StatisticsReportsMixed)->Arg(1)->Arg(0);
BENCHMARK_MAIN();
