#pragma once
// The report monitor's matching: the lines of one report (line 0 the header
// line, the line after STX) against the definition table. The first
// definition in table order whose command text occurs within its window of
// lines matches; the command word and the two extracts come from the last
// line of the window that holds the command text and the last verify hit
// below it.

#include <span>
#include <string>

#include "analysis/monitor_definitions.h"

namespace quorlen {

struct MonitorMatch {
  bool MonitorMatchFound = false;
  std::string MonitorCommand;
  std::string MonitorExtract3;
  std::string MonitorExtract4;

  friend bool operator==(const MonitorMatch&, const MonitorMatch&) = default;
};

// Longest command word taken from a line.
inline constexpr int kMaxCommandWord = 200;

MonitorMatch MatchReport(std::span<const std::string> lines, const MonitorDefinitions& table);

// The report's own lines of a list as the store writer holds it: without a
// first item holding STX and a last item holding ETX.
std::span<const std::string> ReportLinesOf(std::span<const std::string> storeWriterLines);

}  // namespace quorlen
