/*
 * Matches the lines of one report against the definition table. MatchReport tries the definitions
 * in table order through MatchOne and stops at the first that matches. MatchOne scans the
 * definition's command window and, below each command hit, its verify window, and takes the two
 * extracts through Extract. ReportLinesOf trims a store writer's list down to the report's own
 * lines before matching.
 */
#include "analysis/monitor_match.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {

namespace {

std::string Extract(std::span<const std::string> L, std::size_t verifyLine, int offset, int start,
                    int length) {
  // The offset counts from the line that holds the verify text, so an offset of 0 extracts from
  // that line itself.
  const std::size_t line = verifyLine + static_cast<std::size_t>(offset);
  // Line 0 is the header line: an extract never comes from it.
  if (line == 0 || line >= L.size()) return {};
  return Copy(L[line], start, length);
}

// One definition against the report; true when its command text occurs.
bool MatchOne(std::span<const std::string> L, const MonitorDefinition& d, MonitorMatch& m) {
  // A window that ends before it starts, or an empty command text, never matches.
  if (d.EndLine < d.BeginLine || d.CommandText.empty()) return false;
  bool found = false;
  const std::size_t last = std::min<std::size_t>(d.EndLine, L.empty() ? 0 : L.size() - 1);
  for (std::size_t j = d.BeginLine; j < L.size() && j <= last; ++j) {
    const std::string& line = L[j];
    const std::size_t at = line.find(d.CommandText);
    if (at == std::string::npos) continue;
    found = true;
    // The command word starts at the beginning of the word the text is in.
    std::size_t p = at + 1;  // from 1
    while (p > 1 && line[p - 1] != ' ') --p;
    // p stops on the blank before the word, or at position 1, and stepping past the blank gives
    // the word's first position. For example, "YZ" in "AB XYZQ" is found at position 5, walks back
    // to the blank at 3, so p is 4 and the word is "XYZQ".
    if (line[p - 1] == ' ') ++p;
    const std::string s = Copy(line, static_cast<int>(p), kMaxCommandWord);
    const std::size_t blank = s.find(' ');
    if (blank == std::string::npos) {
      m.MonitorCommand = s;
    } else {
      // The word ends at its first blank but is never shorter than the command text, so a text
      // with a blank stays whole. For example, with "LOG ON" in "  LOG ON X", blank is 3 and
      // length is 6, giving "LOG ON".
      const std::size_t length = std::max(blank, d.CommandText.size());
      m.MonitorCommand = Copy(line, static_cast<int>(p), static_cast<int>(length));
    }
    if (d.VerifyText.empty()) continue;
    // The verify window counts from the command line j. Each verify hit overwrites both extracts,
    // so the last hit found wins.
    for (std::size_t k = j + d.BeginLine2; k <= j + d.EndLine2 && k < L.size(); ++k) {
      if (L[k].find(d.VerifyText) == std::string::npos) continue;
      m.MonitorExtract3 = Extract(L, k, d.ExtractLineOffs3, d.TextStart3, d.TextLength3);
      m.MonitorExtract4 = Extract(L, k, d.ExtractLineOffs4, d.TextStart4, d.TextLength4);
    }
  }
  m.MonitorMatchFound = found;
  return found;
}

}  // namespace

MonitorMatch MatchReport(std::span<const std::string> lines, const MonitorDefinitions& table) {
  MonitorMatch m;
  for (const MonitorDefinition& d : table.entries) {
    if (MatchOne(lines, d, m)) return m;
    // A definition that does not match leaves found false in m, and the reset hands the next
    // definition an empty result.
    m = MonitorMatch{};
  }
  return m;
}

std::span<const std::string> ReportLinesOf(std::span<const std::string> l) {
  // Only a first item starting with STX and a last item starting with ETX are dropped. A list
  // without them comes back whole.
  if (!l.empty() && l.front().starts_with('\x02')) l = l.subspan(1);
  if (!l.empty() && l.back().starts_with('\x03')) l = l.subspan(0, l.size() - 1);
  return l;
}

}  // namespace quorlen
