// The behaviour window's day reload: index records per second over a day the
// store writer filed itself, one third behaviour reports (RRN 35 with the
// 42-counter block), one third VLR reports, one third other reports of ten
// exchanges. With the overview file, every behaviour report also writes its
// 42 counters and their shares.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_subsystem.h"
#include "analysis/behaviour_values.h"
#include "core/program_context.h"
#include "core/rrn_table.h"
#include "core/store_writer.h"
#include "platform/file_io.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

// The three report kinds alternate on i % 3, giving 1,000 of each, and Reload checks for exactly
// 1,000 behaviour entries; the minutes run from 0 to 1,499, so the later reports wrap past
// midnight in Header.
constexpr int kDayReports = 3000;

using testing::At;

std::string Header(int exchange, int minute) {
  std::string name = "EXCH" + std::to_string(exchange);
  // The exchange name is padded to 18 characters, so the date always follows at the same place
  // whatever the exchange number.
  name.resize(18, ' ');
  char time[16];
  // The hour wraps: minute 1,499 (report 2,999) prints as 00:59:00.
  std::snprintf(time, sizeof time, "%02d:%02d:00", minute / 60 % 24, minute % 60);
  return "    " + name + "2004-03-16  " + time;
}

Lines Behaviour(int exchange, int minute) {
  Lines l(17);
  l[0] = Header(exchange, minute);
  l[1] = "    SEQ=0001+  35 STATISTICS";
  At(l, 12, 8, "OUTPERD");
  At(l, 12, 27, "15");
  std::size_t n = 17;
  for (std::size_t k = 0; k < kBhiCounters.size(); ++k, ++n) {
    const int c = kBhiCounters[k];
    // The first kGoodCounters counters carry 10 plus the exchange number (13 for exchange 3); the
    // others carry 3, except counter 645, which carries 400.
    const std::int64_t v = k < kGoodCounters ? 10 + exchange : c == 645 ? 400 : 3;
    const std::string digits = std::to_string(c);
    // The position given drops by the digit count, as the value's does below: counter 645 gives
    // 10, and its value 400 gives 107.
    At(l, n, 13 - static_cast<int>(digits.size()), digits + (c == 883 ? " CS MORTR MSC" : " CNT"));
    const std::string value = std::to_string(v);
    At(l, n, 110 - static_cast<int>(value.size()), value);
    At(l, n, 112, "x");
  }
  l.push_back("END OF REPORT");
  return l;
}

Lines Vlr(int exchange, int minute) {
  Lines l(16);
  l[0] = Header(exchange, minute);
  l[1] = "    SEQ=0001+  6080 VLR";
  At(l, 11, 29, "2004-03-16  10:00");
  At(l, 12, 8, "TOTAL NUMBER SUB");
  At(l, 12, 32, " 123456");
  l.push_back("END OF REPORT");
  return l;
}

Lines Other(int exchange, int minute) {
  Lines l{Header(exchange, minute), "    SEQ=0001+  100 ALARM"};
  for (int i = 0; i < 12; ++i) l.push_back("    ALARM TEXT LINE " + std::to_string(i));
  return l;
}

class Day {
 public:
  Day() : ctx_(clock_), analysis_(ctx_, ctx_.registry) {
    ctx_.state.WorkDir = dir_.path();
    CreateStartupLists(ctx_);
    InitScrollBuffer(ctx_);
    // The list names 0 and the three report numbers the generators use (35, 6080 and 100); it is
    // written before ReadRrnLstFromFile reads it.
    WriteFileAtomic(dir_.path() + "Quorlen.Rrn",
                    " 00000 00 00 N\r\n 00035 05 00 N\r\n 06080 05 00 N\r\n 00100 01 00 N\r\n");
    ReadRrnLstFromFile(ctx_.state, ctx_.tables);
    for (int e = 1; e <= 10; ++e) ctx_.tables.ExchangeNames[e] = "EXCH" + std::to_string(e);
    // The preference is set before ApplyBehaviourSetting reads it, and the clock stands at the end
    // of the reports' own day.
    ctx_.settings.preferences.BehaviorValues = true;
    clock_.Set({2004, 3, 16, 23, 59, 0});
    analysis_.ApplyBehaviourSetting();
    writer_ = std::make_unique<StoreWriter>(ctx_);
    for (int i = 0; i < kDayReports; ++i) {
      const int exchange = 1 + i % 10;
      // Two reports share each minute, so the day's 3,000 reports span 1,500 minutes.
      const int minute = i / 2;
      Store(i % 3 == 0   ? Behaviour(exchange, minute)
            : i % 3 == 1 ? Vlr(exchange, minute)
                         : Other(exchange, minute));
    }
  }

  // One whole reload of the day; the number of index records read.
  std::int32_t Reload(bool overview) {
    BehaviourReload& r = *analysis_.behaviourReload();
    // The date is the headers' day; a failed start aborts the benchmark rather than timing
    // nothing.
    if (!r.Start("20040316", 0, overview)) std::abort();
    // The reload runs in repeated steps of 50 until Step returns false.
    while (r.Step(50)) {
    }
    if (analysis_.behaviourLists()->ReloadBox.Count() != kDayReports / 3) std::abort();
    return r.Done();
  }

 private:
  void Store(const Lines& report) {
    TThreadStringList list;
    list.Add("\x02");
    for (const std::string& line : report) list.Add(line);
    writer_->PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    // Every line must have been taken from the list and nothing left waiting, so each report is
    // filed before the next is made.
    if (list.Count() != 0 || ctx_.state.ReportsWaiting != 0) std::abort();
  }

  testing::TempDir dir_;
  FakeClock clock_;
  ProgramContext ctx_;
  AnalysisSubsystem analysis_;
  std::unique_ptr<StoreWriter> writer_;
};

void BM_BehaviourDayReload(benchmark::State& state) {
  Day day;
  const bool overview = state.range(0) == 1;
  std::int64_t records = 0;
  // Records add up over all iterations, so SetItemsProcessed yields index records per second.
  for (auto _ : state) records += day.Reload(overview);
  state.SetItemsProcessed(records);
  state.SetLabel(overview ? "with the overview file" : "lines only");
}
BENCHMARK(BM_BehaviourDayReload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
