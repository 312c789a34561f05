#include "reception/report_assembler.h"

#include <algorithm>

namespace quorlen {
namespace {

using Kind = ReceptionEvent::Kind;

// A paused feed gives back the room of what it fed once this much is done.
constexpr std::size_t kCompactAt = 64 * 1024;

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

ReportAssembler::ReportAssembler(ReceptionEvents& events, AssemblerConfig config)
    : events_(events), config_(std::move(config)) {}

bool ReportAssembler::Emit(Kind kind, std::string_view text) {
  ReceptionEvent e{kind, text};
  return events_.OnEvent(e);
}

bool ReportAssembler::EmitReport(std::uint8_t flags, bool ack) {
  ReceptionEvent e{Kind::Report, {}, flags, &lines_, ack};
  const bool go = events_.OnEvent(e);
  // The receiver may have left lines (a store that keeps a short list).
  pieces_ = 0;
  for (const std::string& l : lines_) pieces_ += StoredPieces(l.size());
  return go;
}

void ReportAssembler::ClearLines() {
  lines_.clear();
  pieces_ = 0;
}

// --- arrival -----------------------------------------------------------------

void ReportAssembler::Receive(std::string_view bytes) {
  if (config_.mode == AssemblerMode::Link) {
    queued_.append(bytes);
    return;
  }
  const bool service = config_.serviceLink;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    // A run of plain characters (none of the rules below looks at them)
    // outside a shift-out sequence is queued as it is, in one piece.
    if (lastRxChar_ != static_cast<std::uint8_t>(kSoChar) && IsPlainArrival(*p)) {
      const char* run = p;
      while (run < end && IsPlainArrival(*run)) ++run;
      while (p < run) {
        const std::size_t open = queued_.size() - openAt_;
        const std::size_t room = open < kMaxLineLength ? kMaxLineLength - open : 1;
        const std::size_t n = std::min(room, static_cast<std::size_t>(run - p));
        queued_.append(p, n);
        p += n;
        if (queued_.size() - openAt_ >= kMaxLineLength) QueueItem();
      }
      lastRxChar_ = static_cast<std::uint8_t>(run[-1]);
      continue;
    }
    const char c = *p++;
    const bool afterSo = lastRxChar_ == static_cast<std::uint8_t>(kSoChar);
    const bool dropped = c == kSoChar || (afterSo && c != kStxChar && c != kEtxChar);
    if (!dropped && c != kLfChar) {
      if (c == kCrChar) {
        queued_ += "\r\n";
      } else {
        queued_ += c;
      }
      // ESC ENQ waits for no line end: the exchange wants its answer now.
      const bool enquiry =
          c == kEnqChar && EndsWithEscEnq(queued_) && queued_.size() - openAt_ >= 2;
      const bool lineEnd = c == kCrChar || c == kEtxChar || c == '<' || c == kEtbChar || enquiry;
      // A line without an end is passed on in pieces, so memory stays bounded.
      if (lineEnd || queued_.size() - openAt_ >= kMaxLineLength) QueueItem();
    }
    if (afterSo && c == kEtxChar && service) Emit(Kind::ServiceReply);
    if (afterSo && c == kSoChar) {
      lastRxChar_ = 0;
    } else if (service || (c != kStxChar && c != kEtxChar)) {
      lastRxChar_ = static_cast<std::uint8_t>(c);
    }
  }
}

void ReportAssembler::QueueItem() {
  openAt_ = queued_.size();
  itemEnds_.push_back(openAt_);
}

void ReportAssembler::QueueEnd() {
  // A link's text waits whole, without items: an end put into it would be a
  // byte the exchange never sent, and an item Feed never takes away.
  if (config_.mode == AssemblerMode::Link) return;
  // Before the line still arriving, which belongs after the end.
  queued_.insert(openAt_, 1, kEtxChar);
  injectedEnds_.push_back(openAt_);
  ++openAt_;
  itemEnds_.push_back(openAt_);
}

void ReportAssembler::Compact() {
  if (fedAt_ == 0) return;
  if (!itemEnds_.empty() && fedAt_ < kCompactAt) return;
  queued_.erase(0, fedAt_);
  for (std::size_t& end : itemEnds_) end -= fedAt_;
  for (std::size_t& end : injectedEnds_) end -= fedAt_;
  openAt_ -= fedAt_;
  fedAt_ = 0;
}

// --- the feed ----------------------------------------------------------------

bool ReportAssembler::FeedLines(std::size_t maxLines) {
  if (config_.mode == AssemblerMode::Link) {
    const std::string_view text = std::string_view(queued_).substr(fedAt_);
    AssembleLines(text);
    queued_.clear();
    fedAt_ = openAt_ = 0;
    return true;
  }
  bool go = true;
  for (std::size_t n = std::min(itemEnds_.size(), maxLines); n > 0 && go; --n) {
    const std::size_t end = itemEnds_.front();
    while (fedAt_ < end && go) {
      // A run of plain characters joins the line in one piece, up to the
      // length at which Communicate would end the line.
      std::size_t run = fedAt_;
      while (run < end && IsPlainFeed(queued_[run])) ++run;
      if (run == fedAt_) {
        if (queued_[fedAt_] == kEtxChar) {
          etxReceived_ = injectedEnds_.empty() || injectedEnds_.front() != fedAt_;
          if (!etxReceived_) injectedEnds_.pop_front();
        }
        go = Communicate(queued_[fedAt_++]);
        continue;
      }
      const std::size_t room = line_.size() < kMaxLineLength ? kMaxLineLength - line_.size() : 1;
      const std::size_t n = std::min(room, run - fedAt_);
      line_.append(queued_, fedAt_, n);
      fedAt_ += n;
      if (line_.size() >= kMaxLineLength) go = LineEnd();
    }
    if (fedAt_ == end) itemEnds_.pop_front();
  }
  Compact();
  return go;
}

bool ReportAssembler::CutShort() {
  if (config_.mode == AssemblerMode::Link) return true;
  while (!itemEnds_.empty()) {
    if (!Feed()) return false;
  }
  // A line without its end is no part of a report.
  queued_.clear();
  injectedEnds_.clear();
  fedAt_ = openAt_ = 0;
  lastRxChar_ = 0;
  bool go = true;
  if (lines_.size() >= 4) {
    go = EmitReport(kReportCutShort);
  } else {
    ClearLines();
  }
  headerPending_ = true;
  line_.clear();
  return go;
}

bool ReportAssembler::EndReport(std::uint8_t flags) {
  if (lines_.empty()) return true;
  const bool go = EmitReport(flags);
  headerPending_ = true;
  return go;
}

bool ReportAssembler::Communicate(char c) {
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
      if (config_.loginDialogue) EndOfBlock();
      return true;
    case '<':
      if (config_.loginDialogue) LoginPrompt();
      return true;
    default:
      line_ += c;
      // ESC ENQ can only appear at the end, since the line only grows here.
      if (EndsWithEscEnq(line_)) {
        line_.clear();
        return Emit(Kind::Send, kAnswerBackString);
      }
      if (line_.size() >= kMaxLineLength) return LineEnd();  // filed in pieces
      return true;
  }
}

bool ReportAssembler::ReportStart() {
  bool go = true;
  if (lines_.size() < 4) {
    ClearLines();
  } else {
    go = EmitReport(kReportCutShort);
  }
  headerPending_ = true;
  line_.clear();
  return go;
}

bool ReportAssembler::ReportEnd() {
  escSent_ = false;
  // The service link gets no ACK; an end the silence time-out put in was
  // never sent.
  const bool ack = etxReceived_ && !config_.serviceLink;
  etxReceived_ = false;
  bool go = Emit(Kind::EndMark);
  if (loginPending_) {
    // The end of the log-in dialogue: nothing of it is a report.
    loginPending_ = false;
    ownReply_.PortOwnSeqCheck = true;
    if (ack) Emit(Kind::Ack);
  } else if (lines_.size() > 3) {
    // Its ACK waits until the receiver has the report safe.
    go = EmitReport(kReportEnded, ack) && go;
    if (go) ClearLines();
  } else if (ack) {
    Emit(Kind::Ack);
  }
  headerPending_ = true;
  line_.clear();
  return go;
}

bool ReportAssembler::LineEnd() {
  if (config_.loginDialogue) ParseBanner(line_, banner_);
  // The first sequence number after a log-in is the exchange's reply to it.
  if (ownReply_.PortOwnSeqCheck && ownReply_.PortOwnSeq == 0) {
    FindSequenceNumber(line_, ownReply_.PortOwnSeq);
  }
  bool keep = StripEscapePrefixes(line_, kAfterPrefixKept);
  if (!PassesHeaderFilter(line_.size(), headerPending_)) keep = false;
  bool go = true;
  if (keep) {
    if (config_.nortel && line_.size() > 8 && !line_.starts_with("        ") && !lines_.empty()) {
      // Nortel reports have no ETX: a line that is not indented starts the next one.
      go = EmitReport(kReportEnded);
      headerPending_ = true;
    } else if (!lines_.empty() && pieces_ + StoredPieces(line_.size()) > kMaxReportStoredLines) {
      // A report that never ends is filed in parts, each marked as cut short.
      go = EmitReport(kReportCutShort);
    }
    if (!lines_.empty() || line_.size() >= 2) {
      pieces_ += StoredPieces(line_.size());
      lines_.push_back(std::move(line_));
    }
  }
  line_.clear();
  return go;
}

void ReportAssembler::EndOfBlock() {
  if (escSent_) {
    Emit(Kind::Send, AssignmentCommand(config_.ldev, banner_));
  } else {
    Emit(Kind::Send, ";");
    loginPending_ = false;
  }
}

void ReportAssembler::LoginPrompt() {
  if (line_.find("USERID ") != std::string::npos) {
    loginPending_ = true;
    Emit(Kind::Send, config_.user + ";");
    ownReply_.PortOwnSeq = 0;
  }
  if (line_.find("PASSWORD ") != std::string::npos) Emit(Kind::Send, config_.password + ";");
}

// --- links -------------------------------------------------------------------

void ReportAssembler::ResetReportFlags() {
  outsideReport_ = false;
  firstLinePending_ = false;
}

bool ReportAssembler::LinkMark(char mark, Kind kind) {
  line_ += mark;
  const bool go = Emit(kind, line_);
  line_.clear();
  return go;
}

void ReportAssembler::AssembleLines(std::string_view text) {
  if (IsNotConnectedNotice(text)) return;
  char before = '\0';
  for (const char c : text) {
    switch (c) {
      case kNul:
      case kCrChar:
      case kEtbChar:
      case '\xFF':
        break;
      case kStxChar:
        outsideReport_ = false;
        firstLinePending_ = true;
        LinkMark(kStxChar, Kind::Start);
        break;
      case kEtxChar:
        if (before == '>') break;  // part of a prompt, not a report end
        if (config_.replies && config_.ackReports) Emit(Kind::Ack);
        outsideReport_ = true;
        LinkMark(kEtxChar, Kind::End);
        break;
      case kLfChar:
        LinkLineEnd();
        break;
      default:
        line_ += c;
        if (line_.size() == 2 && line_[0] == kEscChar && line_[1] == kEnqChar) {
          line_.clear();
          if (config_.replies) Emit(Kind::Send, kAnswerBackString);
        } else if (line_.size() >= kMaxLineLength) {
          LinkLineEnd();  // a line without end goes on in pieces
        }
        break;
    }
    before = c;
  }
}

void ReportAssembler::LinkLineEnd() {
  bool keep = true;
  // Only inside a report, and only for a line that begins with ESC.
  if (!outsideReport_ && !line_.empty() && line_[0] == kEscChar) {
    keep = StripEscapePrefixes(line_, kKeepAll);
    if (!PassesHeaderFilter(line_.size(), firstLinePending_)) keep = false;
  }
  if (keep) Emit(Kind::Line, line_);
  line_.clear();
}

}  // namespace quorlen
