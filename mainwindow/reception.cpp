#include "mainwindow/reception.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {
namespace {

// Prefixes of terminal control sequences that some exchanges put before a
// line; tested once each, in this order.
constexpr std::string_view kEscapePrefixes[] = {std::string_view("\x1B[s", 3),
                                                std::string_view("\x1B[1w", 4),
                                                std::string_view("\x1BP\x12", 3)};
// What is kept of a line after such a prefix.
constexpr std::size_t kAfterPrefixKept = 200;
// Lines shorter than this are dropped after STX or ETX until a longer one.
constexpr std::size_t kHeaderMinLength = 16;
// The silence time-out: ticks of 100 ms without a character.
constexpr std::int16_t kSilenceTicks = 50;
constexpr std::int16_t kNortelTicks = 5;

}  // namespace

std::size_t StoredPieces(std::size_t length) {
  return length == 0 ? 1 : (length + 254) / 255;
}

Reception::Reception(ProgramContext& ctx, MainPortState& ps, ReceptionHost& host,
                     bool& MainStoreDeferred)
    : ctx_(ctx), ps_(ps), host_(host), deferred_(MainStoreDeferred) {}

bool Reception::IsServiceLink() const {
  return ctx_.settings.port.ComPort1 == "COMC";
}
bool Reception::IsNoPort() const {
  return ctx_.settings.port.ComPort1 == "COMB";
}

void Reception::ComPort1TriggerAvail1(std::string_view chars) {
  SharedState& st = ctx_.state;
  if (st.Closing) return;
  ps_.RxSilenceTicks = 0;
  ps_.RxSilenceSeconds = 0;
  Guarded(st, "ComPort1TriggerAvail1", [&] {
    const bool service = IsServiceLink();
    for (const char RxChar : chars) {
      ps_.NortelCountdown = kNortelTicks;
      if (RxChar == kEtxChar && !service && !st.PortDisconnected && host_.OutFree() > 1) {
        host_.PutChar(kAckChar);
      }
      const bool afterSo = ps_.LastRxChar == static_cast<std::uint8_t>(kSoChar);
      const bool dropped =
          RxChar == kSoChar || (afterSo && RxChar != kStxChar && RxChar != kEtxChar);
      if (!dropped && st.SharedListsCreated && ctx_.lists.ComList && RxChar != kLfChar) {
        if (RxChar == kCrChar) {
          ps_.ComLine += "\r\n";
        } else {
          ps_.ComLine += RxChar;
        }
        // ESC ENQ waits for no line end: the exchange wants its answer now.
        const std::size_t n = ps_.ComLine.size();
        const bool enquiry = RxChar == kEnqChar && n >= 2 && ps_.ComLine[n - 2] == kEscChar;
        const bool lineEnd = RxChar == kCrChar || RxChar == kEtxChar || RxChar == '<' ||
                             RxChar == kEtbChar || enquiry;
        // A line without an end is passed on in pieces, so memory stays bounded.
        if (lineEnd || ps_.ComLine.size() >= kMaxLineLength) {
          ctx_.lists.ComList->push_back(std::move(ps_.ComLine));
          ps_.ComLine.clear();
        }
      }
      if (afterSo && RxChar == kEtxChar && ps_.PortConnected && service) {
        ps_.ServiceReplyWait = false;
      }
      if (afterSo && RxChar == kSoChar) {
        ps_.LastRxChar = 0;
      } else if (service || (RxChar != kStxChar && RxChar != kEtxChar)) {
        ps_.LastRxChar = static_cast<std::uint8_t>(RxChar);
      }
    }
  });
}

void Reception::EmptyComList() {
  SharedState& st = ctx_.state;
  if (st.Closing || st.ModemTaken) return;
  Guarded(st, "EmptyComList", [&] {
    // A report put off waits for the idle handler; nothing may join it.
    if (deferred_) return;
    ReleaseHeldLine();
    StringList* list = ctx_.lists.ComList.get();
    if (list == nullptr) return;
    for (std::size_t n = list->size(); n > 0 && !list->empty(); --n) {
      std::string item = std::move(list->front());
      list->pop_front();
      for (std::size_t i = 0; i < item.size(); ++i) {
        Communicate(item[i]);
        if (deferred_) {
          if (i + 1 < item.size()) list->push_front(item.substr(i + 1));
          return;
        }
      }
    }
  });
}

void Reception::Communicate(char Ch) {
  SharedState& st = ctx_.state;
  if (st.Closing) return;
  ps_.RxSilenceTicks = 0;
  if (Ch == '\xFF') return;
  Guarded(st, "Communicate", [&] {
    if (!ctx_.lists.ReceivedLines) return;
    const bool viaIp = ctx_.settings.port.NVXReportsViaIp;
    switch (Ch) {
      case kNul:
      case kLfChar:
        break;
      case kStxChar:
        ReportStart();
        break;
      case kEtxChar:
        ReportEnd();
        break;
      case kCrChar:
        LineEnd();
        break;
      case kEtbChar:
        if (viaIp) EndOfBlock();
        break;
      case '<':
        if (viaIp) LoginPrompt();
        break;
      default:
        ps_.PortLine += Ch;
        // ESC ENQ can only appear at the end, since the line only grows here.
        if (ps_.PortLine.size() >= 2 && ps_.PortLine[ps_.PortLine.size() - 2] == kEscChar &&
            ps_.PortLine.back() == kEnqChar) {
          host_.Putstring1(ps_.AnswerBackString);
          ps_.PortLine.clear();
        } else if (ps_.PortLine.size() >= kMaxLineLength) {
          LineEnd();  // a line without end is filed in pieces
        }
        break;
    }
  });
}

bool Reception::HandOver(std::uint8_t flag) {
  if (ctx_.state.StoreBusy) {
    deferred_ = true;
    return false;
  }
  host_.PutReportInFile(*ctx_.lists.ReceivedLines, flag);
  return true;
}

void Reception::ReleaseHeldLine() {
  if (!ps_.HeldLinePending || deferred_ || !ctx_.lists.ReceivedLines) return;
  ps_.HeldLinePending = false;
  AddReceivedLine(std::move(ps_.HeldLine));
  ps_.HeldLine.clear();
}

void Reception::ReportStart() {
  TThreadStringList& lines = *ctx_.lists.ReceivedLines;
  if (lines.Count() < 4) {
    lines.Clear();
  } else if (HandOver(2)) {
    host_.UpdateTerminal();
  }
  ps_.HeaderPending = true;
  ps_.PortLine.clear();
}

void Reception::ReportEnd() {
  TThreadStringList& lines = *ctx_.lists.ReceivedLines;
  ps_.EscMinutes = 0;
  ps_.EscSent = false;
  if (ps_.LoginPending) {
    // The end of the log-in dialogue: nothing of it is a report.
    ps_.LoginPending = false;
    ctx_.state.PortOwnSeqCheck = true;
  } else if (lines.Count() > 3) {
    if (HandOver(0)) lines.Clear();
  }
  ps_.HeaderPending = true;
  ps_.PortLine.clear();
}

void Reception::LineEnd() {
  SharedState& st = ctx_.state;
  std::string& line = ps_.PortLine;
  const bool viaIp = ctx_.settings.port.NVXReportsViaIp;

  // The exchange's banner: its fields go into the assignment command.
  if (viaIp && line.size() >= 26 && line[20] == '/' && line[25] == '/') {
    ps_.PortBanner27 = Copy(line, 27, 4);
    ps_.PortBanner22 = Copy(line, 22, 4);
    ps_.PortBanner17 = Copy(line, 17, 4);
  }
  // The first sequence number after a log-in is the exchange's reply to it.
  if (st.PortOwnSeqCheck && st.PortOwnSeq == 0) {
    const std::size_t at = line.find("    SEQ=");
    if (at != std::string::npos) {
      st.PortOwnSeq = static_cast<std::int16_t>(StrToWord(Copy(line, static_cast<int>(at) + 9, 4)));
    }
  }

  bool keep = true;
  for (std::string_view prefix : kEscapePrefixes) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      line = line.substr(prefix.size(), kAfterPrefixKept);
      if (line.empty()) keep = false;
    }
  }
  if (ps_.HeaderPending) {
    if (line.size() < kHeaderMinLength) {
      keep = false;
    } else {
      ps_.HeaderPending = false;
    }
  }

  if (keep) {
    TThreadStringList& lines = *ctx_.lists.ReceivedLines;
    bool held = false;
    // With the Nortel setting a report has no ETX: a line that is not indented
    // starts the next one.
    if (ctx_.settings.preferences.Nortel && line.size() > 8 &&
        line.compare(0, 8, "        ") != 0 && lines.Count() > 0) {
      held = !HandOver(0);
      ps_.HeaderPending = true;
    } else if (lines.Count() > 0 &&
               ReportStoredLines() + StoredPieces(line.size()) > kMaxReportStoredLines) {
      // A report that never ends is filed in parts, each marked as cut short.
      held = !HandOver(2);
    }
    if (held) {
      // The store waits for the idle handler; this line belongs to the next
      // report, so it waits too.
      ps_.HeldLine = std::move(line);
      ps_.HeldLinePending = true;
    } else if (lines.Count() > 0 || line.size() >= 2) {
      AddReceivedLine(std::move(line));
    }
  }
  line.clear();
}

void Reception::EndOfBlock() {
  if (ps_.EscSent) {
    host_.Putstring1(AssignmentCommand());
  } else {
    host_.Putstring1(";");
    ps_.LoginPending = false;
  }
}

void Reception::LoginPrompt() {
  const PortSettings& port = ctx_.settings.port;
  if (ps_.PortLine.find("USERID ") != std::string::npos) {
    ps_.LoginPending = true;
    host_.Putstring1(port.IpUsername + ";");
    ctx_.state.PortOwnSeq = 0;
  }
  if (ps_.PortLine.find("PASSWORD ") != std::string::npos) {
    host_.Putstring1(port.IpUserpassword + ";");
  }
}

std::string Reception::AssignmentCommand() const {
  return "397:1=" + ctx_.settings.port.IpUserLDEV + ",2=-1,3=H" + "'" + ps_.PortBanner22 +
         ",4=0,5=" + ps_.PortBanner27 + ",6=0,7=" + ps_.PortBanner17 + ",8=0,9=2,10" +
         ",output=1000&xrtio;";
}

std::size_t Reception::ReportStoredLines() {
  TThreadStringList& list = *ctx_.lists.ReceivedLines;
  LockedList lines(list);
  if (lines->size() != trackedLines_) {
    // Someone else changed the list (the store writer emptied it): count anew.
    trackedLines_ = lines->size();
    trackedPieces_ = 0;
    for (const std::string& l : *lines) trackedPieces_ += StoredPieces(l.size());
  }
  return trackedPieces_;
}

void Reception::AddReceivedLine(std::string line) {
  const std::size_t pieces = StoredPieces(line.size());
  ReportStoredLines();  // brings the count up to date
  ctx_.lists.ReceivedLines->Add(std::move(line));
  ++trackedLines_;
  trackedPieces_ += pieces;
}

void Reception::SilenceTimeout() {
  SharedState& st = ctx_.state;
  if (st.Closing || ctx_.settings.preferences.UseMulti || !ctx_.lists.ReceivedLines) return;
  if (ctx_.lists.ReceivedLines->Count() <= 4) return;
  if (ps_.RxSilenceTicks < INT16_MAX) ++ps_.RxSilenceTicks;
  if (ps_.RxSilenceTicks > kSilenceTicks && st.SharedListsCreated && ctx_.lists.ComList) {
    ctx_.lists.ComList->push_back(std::string(1, kEtxChar));
  }
}

void Reception::NortelTimeout() {
  SharedState& st = ctx_.state;
  if (st.Closing || !ctx_.settings.preferences.Nortel || !ctx_.lists.ReceivedLines) return;
  if (ps_.NortelCountdown <= 0) return;
  if (--ps_.NortelCountdown > 0) return;
  if (ctx_.lists.ReceivedLines->Count() == 0) return;
  Guarded(st, "Timer100MsecTimer", [&] {
    HandOver(16);
    ps_.HeaderPending = true;
  });
}

}  // namespace quorlen
