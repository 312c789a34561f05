/*
 * Feeds a link's queued text whole: FeedLines passes everything from fedAt to AssembleLines and
 * then empties the queue, ignoring maxLines. AssembleLines walks the text byte by byte, raising
 * Start and End at STX and ETX, Line at LF, and the answer-back at ESC ENQ. outsideReport_ and
 * firstLinePending_ last across calls and decide whether LineEnd cuts prefixes and applies the
 * header filter. crSeen_ and lfSeen_ decide the End flag.
 */
#include "reception/link_rules.h"

namespace quorlen {

using Kind = ReceptionEvent::Kind;

bool LinkRules::FeedLines(std::size_t) {
  const std::string_view text = std::string_view(core_.queued).substr(core_.fedAt);
  AssembleLines(text);
  core_.queued.clear();
  core_.fedAt = core_.openAt = 0;
  return true;
}

void LinkRules::ResetReportFlags() {
  outsideReport_ = false;
  firstLinePending_ = false;
}

bool LinkRules::CutShort() {
  core_.queued.clear();
  core_.fedAt = core_.openAt = 0;
  core_.line.clear();
  ResetReportFlags();
  return true;
}

bool LinkRules::Mark(char mark, Kind kind, std::uint8_t flags) {
  std::string& line = core_.line;
  line += mark;
  ReceptionEvent e{kind, line, flags};
  const bool go = core_.events.OnEvent(e);
  line.clear();
  return go;
}

void LinkRules::AssembleLines(std::string_view text) {
  // A chunk holding the notice is dropped whole, marks in it included.
  if (IsNotConnectedNotice(text)) return;
  const AssemblerConfig& config = core_.config;
  std::string& line = core_.line;
  char before = '\0';
  for (const char c : text) {
    switch (c) {
      case kCrChar:
        crSeen_ = true;
        break;
      case kNul:
      case kEtbChar:
      case '\xFF':
        break;
      case kStxChar:
        outsideReport_ = false;
        firstLinePending_ = true;
        crSeen_ = lfSeen_ = false;
        // Mark appends the mark to any unfinished line, so that partial text travels in the event.
        Mark(kStxChar, Kind::Start);
        break;
      case kEtxChar:
        // before starts afresh each call, so '>' ending the previous chunk does not count.
        if (before == '>') break;  // part of a prompt, not a report end
        if (config.replies && config.ackReports) core_.Emit(Kind::Ack);
        outsideReport_ = true;
        // kEndCrOnly is set when a CR came but no LF since the last mark.
        Mark(kEtxChar, Kind::End, crSeen_ && !lfSeen_ ? kEndCrOnly : 0);
        crSeen_ = lfSeen_ = false;
        break;
      case kLfChar:
        lfSeen_ = true;
        LineEnd();
        break;
      default:
        line += c;
        // Only ESC ENQ as a line's first two characters is answered.
        if (line.size() == 2 && line[0] == kEscChar && line[1] == kEnqChar) {
          line.clear();
          if (config.replies) core_.Emit(Kind::Send, kAnswerBackString);
        } else if (line.size() >= kMaxLineLength) {
          LineEnd();  // a line without end goes on in pieces
        }
        break;
    }
    before = c;
  }
}

void LinkRules::LineEnd() {
  std::string& line = core_.line;
  bool keep = true;
  // Only inside a report, and only for a line that begins with ESC.
  if (!outsideReport_ && !line.empty() && line[0] == kEscChar) {
    keep = StripEscapePrefixes(line, kKeepAll);
    if (!PassesHeaderFilter(line.size(), firstLinePending_)) keep = false;
  }
  if (keep) core_.Emit(Kind::Line, line);
  line.clear();
}

}  // namespace quorlen
