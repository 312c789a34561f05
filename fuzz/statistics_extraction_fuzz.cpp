// Feeds arbitrary line lists to the six statistics steps. Whatever a report
// holds (any bytes, missing lines, fields past a line's end, thousands of
// lines without a closing line), a step throws nothing, names only a folder
// made of a calendar date below the data folder, builds whole lines only and
// corrects only lines the report has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/statistics_extraction.h"
#include "core/day_navigation.h"

namespace {

using namespace quorlen;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

void CheckOutput(const StatisticsOutput& out, std::size_t lineCount) {
  for (const auto& [index, text] : out.corrections) Check(index < lineCount);
  if (out.folder.empty()) {
    Check(out.lines.empty());
    return;
  }
  Check(!out.lines.empty());
  // "Myyyymm/" or "Myyyymm/Daydd/", the file "yyyymmdd.Kxx" of that day.
  const std::string& f = out.folder;
  Check(f.size() == 8 || f.size() == 14);
  Check(f[0] == 'M' && Digits(f.substr(1, 6)) && f[7] == '/');
  if (f.size() == 14) Check(f.substr(8, 3) == "Day" && Digits(f.substr(11, 2)) && f[13] == '/');
  const std::string& n = out.fileName;
  Check(n.size() == 12 && n[8] == '.' && Digits(n.substr(10, 2)));
  Check(n[9] == 'H' || n[9] == 'T' || n[9] == 'B');
  std::string day;
  Check(ShiftDay(n.substr(0, 8), 0, day) && day == n.substr(0, 8));
  Check(n.substr(0, 6) == f.substr(1, 6));
  for (const std::string& line : out.lines) Check(line.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t step = data[0] % 6;
  const std::uint8_t flags = data[1];
  const std::size_t repeat = static_cast<std::size_t>(data[2]) * 63;  // up to 16,000 lines
  std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  const std::size_t header = flags & 1;
  if (flags & 2) {
    // A header that passes the check, so the fuzzer reaches the bodies.
    if (lines.size() <= header) lines.resize(header + 1);
    std::string h = "    EXCH5             2004-03-16  10:15:00";
    if (flags & 4) h.replace(22, 10, lines[header].substr(0, 10) + std::string(10, '0'), 0, 10);
    h[26] = '-';
    h[39] = ':';
    lines[header] = h;
  }
  if (!lines.empty() && repeat > 0) {
    lines.insert(lines.end(), repeat, lines.back().substr(0, 200));
  }

  static StatisticsOutput (*const steps[])(const StatisticsReport&) = {
      &ExtractHourlyReport,   &ExtractGermanHourlyReport, &ExtractHourlyReportGMH,
      &ExtractSwissTKGReport, &ExtractTKG7403Report,      &ExtractBSC8361Report};
  const StatisticsReport report{lines, header, static_cast<std::uint8_t>((flags >> 3) % 65)};
  CheckOutput(steps[step](report), lines.size());
  return 0;
}
