#include "reception/main_port_rules.h"

#include <algorithm>

namespace quorlen {
namespace {

using Kind = ReceptionEvent::Kind;

// Characters no rule of the main port's arrival looks at: neither a control
// character nor '<'.
constexpr bool IsPlainArrival(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && c != '<';
}

// Characters the feed only adds to the line being collected (ESC ENQ asks
// for the answer-back: ENQ is no such character, nor are the others the
// feed acts on).
constexpr bool IsPlainFeed(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && c != '<' && c != '\xFF';
}

}  // namespace

// --- arrival -----------------------------------------------------------------

void MainPortRules::Receive(std::string_view bytes) {
  std::string& queued = core_.queued;
  const bool service = core_.config.serviceLink;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // A run of plain characters (none of the rules below looks at them)
    // outside a shift-out sequence is queued as it is, in one piece.
    if (lastRxChar_ != static_cast<std::uint8_t>(kSoChar) && IsPlainArrival(*p)) {
      const char* run = p;
      while (run < end && IsPlainArrival(*run)) ++run;
      while (p < run) {
        const std::size_t open = queued.size() - core_.openAt;
        const std::size_t room = open < kMaxLineLength ? kMaxLineLength - open : 1;
        const std::size_t n = std::min(room, static_cast<std::size_t>(run - p));
        queued.append(p, n);
        p += n;
        if (queued.size() - core_.openAt >= kMaxLineLength) core_.QueueItem();
      }
      lastRxChar_ = static_cast<std::uint8_t>(run[-1]);
      continue;
    }
    const char c = *p++;
    const bool afterSo = lastRxChar_ == static_cast<std::uint8_t>(kSoChar);
    const bool dropped = c == kSoChar || (afterSo && c != kStxChar && c != kEtxChar);
    if (!dropped && c != kLfChar) {
      if (c == kCrChar) {
        queued += "\r\n";
      } else {
        queued += c;
      }
      // ESC ENQ waits for no line end: the exchange wants its answer now.
      const bool enquiry =
          c == kEnqChar && EndsWithEscEnq(queued) && queued.size() - core_.openAt >= 2;
      const bool lineEnd = c == kCrChar || c == kEtxChar || c == '<' || c == kEtbChar || enquiry;
      // A line without an end is passed on in pieces, so memory stays bounded.
      if (lineEnd || queued.size() - core_.openAt >= kMaxLineLength) core_.QueueItem();
    }
    if (afterSo && c == kEtxChar && service) core_.Emit(Kind::ServiceReply);
    if (afterSo && c == kSoChar) {
      lastRxChar_ = 0;
    } else if (service || (c != kStxChar && c != kEtxChar)) {
      lastRxChar_ = static_cast<std::uint8_t>(c);
    }
  }
}

void MainPortRules::QueueEnd() {
  // Before the line still arriving, which belongs after the end.
  core_.queued.insert(core_.openAt, 1, kEtxChar);
  core_.injectedEnds.push_back(core_.openAt);
  ++core_.openAt;
  core_.itemEnds.push_back(core_.openAt);
  ++core_.itemsQueued;
}

// --- the feed ----------------------------------------------------------------

bool MainPortRules::FeedLines(std::size_t maxLines) {
  AssemblerCore& c = core_;
  bool go = true;
  for (std::size_t n = std::min(c.itemEnds.size(), maxLines); n > 0 && go; --n) {
    const std::size_t end = c.itemEnds.front();
    while (c.fedAt < end && go) {
      // A run of plain characters joins the line in one piece, up to the
      // length at which Communicate would end the line.
      std::size_t run = c.fedAt;
      while (run < end && IsPlainFeed(c.queued[run])) ++run;
      if (run == c.fedAt) {
        if (c.queued[c.fedAt] == kEtxChar) {
          etxReceived_ = c.injectedEnds.empty() || c.injectedEnds.front() != c.fedAt;
          if (!etxReceived_) c.injectedEnds.pop_front();
        }
        go = Communicate(c.queued[c.fedAt++]);
        continue;
      }
      const std::size_t room = c.line.size() < kMaxLineLength ? kMaxLineLength - c.line.size() : 1;
      const std::size_t n = std::min(room, run - c.fedAt);
      c.line.append(c.queued, c.fedAt, n);
      c.fedAt += n;
      if (c.line.size() >= kMaxLineLength) go = LineEnd();
    }
    if (c.fedAt == end) c.itemEnds.pop_front();
  }
  c.Compact();
  return go;
}

bool MainPortRules::CutShort() {
  while (!core_.itemEnds.empty()) {
    if (!FeedLines(SIZE_MAX)) return false;
  }
  // A line without its end is no part of a report.
  core_.queued.clear();
  core_.injectedEnds.clear();
  core_.fedAt = core_.openAt = 0;
  lastRxChar_ = 0;
  bool go = true;
  if (IsShortReport(core_.lines.size())) {
    core_.ClearLines();
  } else {
    go = core_.EmitReport(kReportCutShort);
  }
  headerPending_ = true;
  core_.line.clear();
  return go;
}

bool MainPortRules::EndReport(std::uint8_t flags) {
  if (core_.lines.empty()) return true;
  const bool go = core_.EmitReport(flags);
  headerPending_ = true;
  return go;
}

bool MainPortRules::Communicate(char c) {
  std::string& line = core_.line;
  switch (c) {
    case kNul:
    case kLfChar:
    case '\xFF':
      return true;
    case kStxChar:
      return ReportStart();
    case kEtxChar:
      return ReportEnd();
    case kCrChar:
      return LineEnd();
    case kEtbChar:
      if (core_.config.loginDialogue) EndOfBlock();
      return true;
    case '<':
      if (core_.config.loginDialogue) LoginPrompt();
      return true;
    default:
      line += c;
      // ESC ENQ can only appear at the end, since the line only grows here.
      if (EndsWithEscEnq(line)) {
        line.clear();
        return core_.Emit(Kind::Send, kAnswerBackString);
      }
      if (line.size() >= kMaxLineLength) return LineEnd();  // filed in pieces
      return true;
  }
}

bool MainPortRules::ReportStart() {
  bool go = true;
  if (IsShortReport(core_.lines.size())) {
    core_.ClearLines();
  } else {
    go = core_.EmitReport(kReportCutShort);
  }
  headerPending_ = true;
  core_.line.clear();
  return go;
}

bool MainPortRules::ReportEnd() {
  escSent_ = false;
  // The service link gets no ACK; an end the silence time-out put in was
  // never sent.
  const bool ack = etxReceived_ && !core_.config.serviceLink;
  etxReceived_ = false;
  bool go = core_.Emit(Kind::EndMark);
  if (loginPending_) {
    // The end of the log-in dialogue: nothing of it is a report.
    loginPending_ = false;
    ownReply_.PortOwnSeqCheck = true;
    if (ack) core_.Emit(Kind::Ack);
  } else if (!IsShortReport(core_.lines.size())) {
    // Its ACK waits until the receiver has the report safe.
    go = core_.EmitReport(kReportEnded, ack) && go;
    if (go) core_.ClearLines();
  } else if (ack) {
    core_.Emit(Kind::Ack);
  }
  headerPending_ = true;
  core_.line.clear();
  return go;
}

bool MainPortRules::LineEnd() {
  std::string& line = core_.line;
  StringList& lines = core_.lines;
  if (core_.config.loginDialogue) ParseBanner(line, banner_);
  // The first sequence number after a log-in is the exchange's reply to it.
  if (ownReply_.PortOwnSeqCheck && ownReply_.PortOwnSeq == 0) {
    FindSequenceNumber(line, ownReply_.PortOwnSeq);
  }
  bool keep = StripEscapePrefixes(line, kAfterPrefixKept);
  if (!PassesHeaderFilter(line.size(), headerPending_)) keep = false;
  bool go = true;
  if (keep) {
    if (core_.config.nortel && line.size() > 8 && !line.starts_with("        ") && !lines.empty()) {
      // Nortel reports have no ETX: a line that is not indented starts the next one.
      go = core_.EmitReport(kReportEnded);
      headerPending_ = true;
    } else if (!lines.empty() && core_.pieces + StoredPieces(line.size()) > kMaxReportStoredLines) {
      // A report that never ends is filed in parts, each marked as cut short.
      go = core_.EmitReport(kReportCutShort);
    }
    if (!lines.empty() || line.size() >= 2) {
      core_.pieces += StoredPieces(line.size());
      lines.push_back(std::move(line));
    }
  }
  line.clear();
  return go;
}

void MainPortRules::EndOfBlock() {
  if (escSent_) {
    core_.Emit(Kind::Send, AssignmentCommand(core_.config.ldev, banner_));
  } else {
    core_.Emit(Kind::Send, ";");
    loginPending_ = false;
  }
}

void MainPortRules::LoginPrompt() {
  const std::string& line = core_.line;
  if (line.find("USERID ") != std::string::npos) {
    loginPending_ = true;
    core_.Emit(Kind::Send, core_.config.user + ";");
    ownReply_.PortOwnSeq = 0;
  }
  if (line.find("PASSWORD ") != std::string::npos) {
    core_.Emit(Kind::Send, core_.config.password + ";");
  }
}

}  // namespace quorlen
