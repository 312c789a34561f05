// Reports per second through the store writer, for each body form, with
// reports arriving in time order and with every tenth report late (10 s
// behind, so it overtakes ten records). The baseline appends the same bytes
// (the body and the 40-byte record) with a plain open, write and close per
// report; the ratios of the store writer to it are printed at the end. On a
// shared machine the ratios are steadier with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// (the medians are used then).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "core/store_writer.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

constexpr std::size_t kReportLines = 20;

// The lines after the header of a typical 20-line report.
std::vector<std::string> TypicalBody() {
  std::vector<std::string> body;
  body.push_back("  * SEQ=0042+  4711 TRAFFIC MEASUREMENT");
  body.push_back("");
  body.push_back("    TRUNK GROUP      OFFERED   CARRIED   LOST      OCCUPANCY");
  body.push_back("    ---------------  --------  --------  --------  ---------");
  for (int i = 0; body.size() < kReportLines - 2; ++i) {
    body.push_back("    TG" + std::to_string(1000 + i) + "           " +
                   std::to_string(100 + i * 7) + "       " + std::to_string(90 + i * 5) +
                   "        " + std::to_string(i % 4) + "         " + std::to_string(40 + i) +
                   " %");
  }
  body.push_back("    END OF REPORT");
  return body;
}

std::string HeaderLine(const DateTime& t) {
  const std::string date = DateStr(t);
  const std::string time = TimeStr(t);
  return "    NORTH             " + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
         date.substr(6, 2) + "  " + time.substr(0, 2) + ":" + time.substr(2, 2) + ":" +
         time.substr(4, 2);
}

struct FormArgs {
  bool zipped;
  bool compress;
};
constexpr FormArgs kForms[] = {{false, true}, {false, false}, {true, true}};
const char* const kFormNames[] = {"coded", "plain", "deflated"};

class Bench {
 public:
  explicit Bench(FormArgs form) : ctx_(clock_) {
    ctx_.state.WorkDir = dir_.path();
    CreateStartupLists(ctx_);
    InitScrollBuffer(ctx_);
    WriteFileAtomic(dir_.path() + "Quorlen.Rrn", " 00000 00 00 N\r\n 04711 05 00 N\r\n");
    ReadRrnLstFromFile(ctx_.state, ctx_.tables);
    ctx_.tables.ExchangeNames[1] = "NORTH";
    ctx_.settings.preferences.ZippedReports = form.zipped;
    ctx_.settings.preferences.Compress = form.compress;
    writer_ = std::make_unique<StoreWriter>(ctx_);
  }

  // Stores one report stamped with the given second of the run (days roll on).
  void Store(std::int64_t second) {
    const DateTime t = FromSerialSeconds(ToSerialSeconds({2024, 3, 10, 0, 0, 0}) + second);
    clock_.Set(t);
    TThreadStringList list;
    list.Add("\x02");
    list.Add(HeaderLine(t));
    for (const std::string& line : body_) list.Add(line);
    writer_->PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    if (list.Count() != 0 || writer_->KeptReportCount() != 0) std::abort();
  }

 private:
  FakeClock clock_;
  ProgramContext ctx_;
  testing::TempDir dir_;
  std::unique_ptr<StoreWriter> writer_;
  std::vector<std::string> body_ = TypicalBody();
};

void BM_StoreInOrder(benchmark::State& state) {
  Bench b(kForms[state.range(0)]);
  std::int64_t second = 0;
  for (auto _ : state) b.Store(second++);
  state.SetItemsProcessed(state.iterations());
}

void BM_StoreTenPercentLate(benchmark::State& state) {
  Bench b(kForms[state.range(0)]);
  std::int64_t second = 100;
  std::int64_t n = 0;
  for (auto _ : state) {
    if (++n % 10 == 0) {
      b.Store(second - 10);  // behind the last ten reports
    } else {
      b.Store(second++);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void Append(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  ::close(fd);
}

// The bytes the store writer appends for one report, appended with a plain
// open, write and close per report: range(1) 2 puts body and record into
// their two files as the store does, 1 puts both into one file.
void BM_PlainAppendBaseline(benchmark::State& state) {
  const FormArgs form = kForms[state.range(0)];
  const bool twoFiles = state.range(1) == 2;
  testing::TempDir dir;
  std::vector<std::string> lines{HeaderLine({2024, 3, 10, 0, 0, 0})};
  for (const std::string& l : TypicalBody()) lines.push_back(l);
  EncodedBody body;
  EncodeReportBody(lines, 0x01, BodyFormFor(form.zipped, form.compress), body);
  const std::string record(kDayIndexRecordSize, '\0');
  const std::string both = body.bytes + record;
  const std::string data = dir.path() + "20240310.05";
  const std::string index = dir.path() + "20240310.IDX";
  for (auto _ : state) {
    if (twoFiles) {
      Append(data, body.bytes);
      Append(index, record);
    } else {
      Append(data, both);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Prints like the console reporter and keeps each run's rate for the ratios.
class RatioReporter : public RateReporter {
 public:
  void PrintRatios() const {
    std::printf(
        "\nreports/s, and the ratio to appending the same bytes with plain open/write/close\n"
        "per report into two files (body, record) / into one file:\n");
    for (int f = 0; f < 3; ++f) {
      const std::string arg = "/" + std::to_string(f);
      const double two = Rate("BM_PlainAppendBaseline" + arg + "/2");
      const double one = Rate("BM_PlainAppendBaseline" + arg + "/1");
      for (const char* name : {"BM_StoreInOrder", "BM_StoreTenPercentLate"}) {
        const double rate = Rate(name + arg);
        std::printf("  %-9s %-23s %8.0f reports/s  ratio %.2f / %.2f\n", kFormNames[f], name, rate,
                    two > 0 ? rate / two : 0.0, one > 0 ? rate / one : 0.0);
      }
      std::printf("  %-9s %-23s %8.0f / %.0f appends/s\n", kFormNames[f], "baseline two/one", two,
                  one);
    }
  }

 private:
  double Rate(const std::string& name) const {
    auto it = rates_.find("quorlen::" + name);
    return it == rates_.end() ? 0.0 : it->second;
  }
};

}  // namespace
}  // namespace quorlen

BENCHMARK(quorlen::BM_StoreInOrder)->DenseRange(0, 2);
BENCHMARK(quorlen::BM_StoreTenPercentLate)->DenseRange(0, 2);
BENCHMARK(quorlen::BM_PlainAppendBaseline)->ArgsProduct({{0, 1, 2}, {2, 1}});

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorlen::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
