// Speed of the report store format: the line code alone (MB/s of report
// text), and a day of 20-line reports written to and read back from a data
// file in each body form (reports/s), the way the store writer and the viewer
// do it: one open, append or read, close per report.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/line_code.h"
#include "core/report_body.h"
#include "support/typical_report.h"

namespace {

using namespace quorlen;
using testing::TypicalReport;

// Counts the characters of all lines; no line ends are included, so the MB/s figures are of bare
// text.
std::size_t TextBytes(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.size();
  return n;
}

void BM_CompressLine(benchmark::State& state) {
  // range(0) is the flag byte: 0, or kSubstitutionFlag for the second run.
  const auto flags = static_cast<std::uint8_t>(state.range(0));
  const std::vector<std::string> lines = TypicalReport(1);
  std::string out;
  for (auto _ : state) {
    for (const auto& line : lines) {
      // out is cleared for each line, so every call appends into an empty string.
      out.clear();
      AppendCompressedLine(out, line, flags, true);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(lines)));
}
BENCHMARK(BM_CompressLine)->Arg(0)->Arg(kSubstitutionFlag);

void BM_DecompressLine(benchmark::State& state) {
  const auto flags = static_cast<std::uint8_t>(state.range(0));
  const std::vector<std::string> lines = TypicalReport(1);
  std::vector<std::string> pieces;
  // Each line is coded once before timing with the same flags; the timed loop only decodes, yet
  // the rate is measured against the length of the uncoded text.
  for (const auto& line : lines) pieces.push_back(Compress_NVX_Report_Line(line, flags, true));
  std::string out;
  for (auto _ : state) {
    for (const auto& piece : pieces) {
      out.clear();
      AppendDecompressedPiece(out, piece, flags);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(lines)));
}
BENCHMARK(BM_DecompressLine)->Arg(0)->Arg(kSubstitutionFlag);

const char* FormName(BodyForm form) {
  switch (form) {
    case BodyForm::kCoded:
      return "coded";
    case BodyForm::kPlain:
      return "plain";
    case BodyForm::kDeflated:
      return "deflated";
  }
  // Reached only for a value outside the three named forms.
  return "?";
}

// Encoding and decoding of one report in memory, without the file.
void BM_EncodeReport(benchmark::State& state) {
  // DenseRange(0, 2) passes 0, 1 and 2, each cast to a BodyForm.
  const auto form = static_cast<BodyForm>(state.range(0));
  const std::vector<std::string> lines = TypicalReport(1);
  EncodedBody body;
  for (auto _ : state) {
    EncodeReportBody(lines, kSubstitutionFlag, form, body);
    benchmark::DoNotOptimize(body.bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
  // The label is built after the loop from the last encoding, giving the body size next to the
  // text size.
  state.SetLabel(std::string(FormName(form)) + ", " + std::to_string(body.bytes.size()) +
                 " bytes from " + std::to_string(TextBytes(lines)));
}
BENCHMARK(BM_EncodeReport)->DenseRange(0, 2);

void BM_DecodeReport(benchmark::State& state) {
  const auto form = static_cast<BodyForm>(state.range(0));
  EncodedBody body;
  EncodeReportBody(TypicalReport(1), kSubstitutionFlag, form, body);
  TDayIndexRecord record;
  // The record carries the Flags and LineCount that the encoding produced, which is all
  // DecodeReportBody gets besides the bytes.
  record.Flags = body.Flags;
  record.LineCount = body.LineCount;
  for (auto _ : state) {
    ReportBody back = DecodeReportBody(body.bytes, record);
    benchmark::DoNotOptimize(back.lines.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(FormName(form));
}
BENCHMARK(BM_DecodeReport)->DenseRange(0, 2);

// Unique scratch folder made by mkdtemp from the template, aborting if that fails; the destructor
// removes it with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/quorlen-bench-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

constexpr int kReportsPerDay = 2000;

// A day of reports appended one by one to a data file, each with its own
// open and close.
void BM_WriteDay(benchmark::State& state) {
  const auto form = static_cast<BodyForm>(state.range(0));
  std::vector<std::vector<std::string>> reports;
  for (int i = 0; i < kReportsPerDay; ++i) reports.push_back(TypicalReport(i));
  TempFolder dir;
  // Named like a day data file; each benchmark uses its own TempFolder.
  const std::string path = dir.File("20030604.07");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // The previous iteration's file is deleted outside the timed part, so each iteration writes
    // the whole day into a new file.
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
    for (const auto& lines : reports) {
      TDayIndexRecord record;
      record.Flags = kSubstitutionFlag;
      // A failed store marks the run as an error, but the loop still goes on.
      if (!StoreReportBody(path, lines, form, record).ok()) state.SkipWithError("write failed");
    }
    state.PauseTiming();
    // The size is read untimed and divided below by kReportsPerDay to give the average bytes per
    // report in the label.
    bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kReportsPerDay);
  state.SetLabel(std::string(FormName(form)) + ", " + std::to_string(bytes / kReportsPerDay) +
                 " bytes/report");
}
BENCHMARK(BM_WriteDay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same day read back report by report through the index records.
void BM_ReadDay(benchmark::State& state) {
  const auto form = static_cast<BodyForm>(state.range(0));
  TempFolder dir;
  const std::string path = dir.File("20030604.07");
  std::vector<TDayIndexRecord> records;
  // The day is written once before timing; each record is kept after StoreReportBody so that the
  // reads can locate its report.
  for (int i = 0; i < kReportsPerDay; ++i) {
    TDayIndexRecord record;
    record.Flags = kSubstitutionFlag;
    if (!StoreReportBody(path, TypicalReport(i), form, record).ok()) std::abort();
    records.push_back(record);
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    for (const auto& record : records) {
      ReportBody back = ReadReportBody(path, record);
      if (!back.ok()) state.SkipWithError("read failed");
      // The line count is summed over every read and passed to DoNotOptimize after the loop, so
      // that the reads are not optimized away.
      lines += back.lines.size();
    }
  }
  benchmark::DoNotOptimize(lines);
  state.SetItemsProcessed(state.iterations() * kReportsPerDay);
  state.SetLabel(FormName(form));
}
BENCHMARK(BM_ReadDay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
