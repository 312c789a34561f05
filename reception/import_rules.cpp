/*
 * Turns an imported file's queued bytes into reports. FeedLines hands each byte to Communicate,
 * which grows the current line, ends it at CR or at kMaxLineLength, and treats STX and ETX as
 * report marks. LineEnd filters each ended line and files it in core_.lines behind a leading STX
 * item. ReportMark hands those lines over as a report, or drops them when too few.
 */
#include "reception/import_rules.h"

#include <string>

namespace quorlen {

bool ImportRules::FeedLines(std::size_t) {
  bool go = true;
  while (go && core_.fedAt < core_.queued.size()) go = Communicate(core_.queued[core_.fedAt++]);
  // The queue is cleared only once all of it was fed; after a false result the rest stays, with
  // fedAt at the next byte.
  if (core_.fedAt == core_.queued.size()) {
    core_.queued.clear();
    core_.fedAt = 0;
  }
  return go;
}

bool ImportRules::Communicate(char c) {
  switch (c) {
    case kLfChar:
    case '\xFF':
      return true;
    case kStxChar:
    case kEtxChar:
      return ReportMark(c);
    case kCrChar:
      return LineEnd();
    default:
      core_.line += c;
      if (core_.line.size() >= kMaxLineLength) return LineEnd();  // filed in pieces
      return true;
  }
}

bool ImportRules::ReportMark(char mark) {
  bool go = true;
  // The leading STX item counts, so STX plus three lines make a report.
  if (IsShortReport(core_.lines.size())) {
    core_.ClearLines();
  } else {
    // An STX ends the collected lines before their ETX, so they go over as cut short.
    go = core_.EmitReport(mark == kStxChar ? kReportCutShort : kReportEnded, false,
                          std::string_view(&mark, 1));
  }
  headerPending_ = true;
  core_.line.clear();
  return go;
}

bool ImportRules::LineEnd() {
  std::string& line = core_.line;
  StringList& lines = core_.lines;
  bool keep = StripEscapePrefixes(line, kAfterPrefixKept);
  if (!PassesHeaderFilter(line.size(), headerPending_)) keep = false;
  bool go = true;
  if (keep) {
    // A file without report ends is filed in parts, so memory stays bounded.
    if (!lines.empty() && core_.pieces + StoredPieces(line.size()) > kMaxReportStoredLines) {
      go = core_.EmitReport(kReportCutShort);
    }
    if (lines.empty()) {
      lines.emplace_back(1, kStxChar);
      core_.pieces = 0;
    }
    // Right after the STX item, a line must have 2 or more characters to start the report; later
    // lines of any length join.
    if (lines.size() > 1 || line.size() >= 2) {
      core_.pieces += StoredPieces(line.size());
      lines.push_back(std::move(line));
    }
  }
  line.clear();
  return go;
}

}  // namespace quorlen
