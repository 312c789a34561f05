#pragma once
// The report assembler: one receiver's way from the exchange's bytes to
// reports. Bytes go in through Receive (as they arrive) and Feed (when the
// receiver is ready to hand reports on); what the rules find comes out as
// events to one callback: bytes to send to the exchange, and the report marks,
// lines and finished reports. The assembler owns every buffer it needs, so a
// program can run one per port or link; it knows nothing of ports, windows,
// settings files or the store.
//
// Two sets of rules:
// - MainPort: arrival drops shift-out sequences and queues the bytes by
//   lines; the feed frames reports between STX and ETX, conducts the log-in
//   dialogue, answers the terminal identification request and collects each
//   report's lines, handing the report over as a whole (Report) with its flag
//   byte. An ETX the exchange sent is acknowledged as the feed meets it: one
//   that ends a report with the report (the receiver sends ACK once the
//   report is taken), any other at once.
// - Link: the feed marks report starts and ends (Start, End) and passes every
//   kept line (Line); the link keeps its own queue of them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "core/own_reply.h"
#include "core/thread_string_list.h"
#include "reception/line_rules.h"

namespace quorlen {

enum class AssemblerMode : std::uint8_t { MainPort, Link };

// Flag bytes of a report handed over (the index record's flags).
inline constexpr std::uint8_t kReportEnded = 0;      // ended by ETX
inline constexpr std::uint8_t kReportCutShort = 2;   // cut by STX, a close or its size
inline constexpr std::uint8_t kReportTimedOut = 16;  // ended by the Nortel time-out

struct AssemblerConfig {
  AssemblerMode mode = AssemblerMode::MainPort;
  // Main port.
  bool serviceLink = false;    // the service link: no ACK, its own shift-out rule
  bool loginDialogue = false;  // banner, log-in prompts and ETB are answered
  bool nortel = false;         // an unindented line ends the report before it
  std::string user, password, ldev;
  // Link.
  bool replies = true;     // ACK and the answer-back go out (a socket, not framed)
  bool ackReports = true;  // each report end is acknowledged
};

struct ReceptionEvent {
  enum class Kind : std::uint8_t {
    Ack,           // put ACK on the line now
    Send,          // text: bytes for the exchange
    ServiceReply,  // main port, service link: its reply (SO ETX) came
    EndMark,       // main port: an ETX was handled
    Report,        // main port: lines hold a report, flags its flag byte
    Start,         // link: start item (text: the pending line and STX)
    Line,          // link: text is a kept line
    End,           // link: end item (text: the pending line and ETX)
  };
  Kind kind;
  std::string_view text;
  std::uint8_t flags = 0;
  // Report: the receiver takes what it hands on and leaves what stays
  // collected (the assembler goes on with whatever is left).
  StringList* lines = nullptr;
  // Report: it ended at an ETX the exchange sent, which is owed its ACK.
  bool ack = false;
};

class ReceptionEvents {
 public:
  virtual ~ReceptionEvents() = default;
  // False stops the feed right after the byte that caused the event (a report
  // the receiver cannot take now); the next Feed goes on from there.
  virtual bool OnEvent(ReceptionEvent& event) = 0;
};

class ReportAssembler {
 public:
  explicit ReportAssembler(ReceptionEvents& events, AssemblerConfig config = {});

  AssemblerConfig& config() { return config_; }

  // Bytes just received. Main port: ACK events and the shift-out rule now;
  // the bytes wait by lines for Feed. Link: they wait, as one text, for Feed.
  void Receive(std::string_view bytes);
  // Feeds what waits. Main port: the lines complete when called, until an
  // event stops the feed. Link: all of it, as one text. True when nothing
  // stopped it.
  bool Feed() { return FeedLines(SIZE_MAX); }
  // Main port: at most maxLines of the lines waiting (a slice of a long
  // backlog); link: as Feed.
  bool FeedLines(std::size_t maxLines);
  bool Feed(std::string_view bytes) {
    Receive(bytes);
    return Feed();
  }
  // Main port: lines waiting for the feed; the characters after the last
  // line end do not count.
  std::size_t backlog() const { return itemEnds_.size(); }
  // Main port: an ETX after the lines waiting now, as if it had arrived (not
  // acknowledged, since the exchange never sent it): the silence time-out.
  void QueueEnd();
  // Main port: the lines collected hand over as a report with flags (the
  // Nortel time-out); nothing when none are collected.
  bool EndReport(std::uint8_t flags);
  // Main port, the connection ended: everything waiting is fed, then a
  // report of at least 4 lines still collected is handed over cut short and
  // fewer lines are dropped. False when a report could not be taken (the
  // rest waits as before).
  bool CutShort();

  // Link: the link's queue was emptied for its size; the report marks start
  // afresh.
  void ResetReportFlags();

  // Main port state the receiver reads or sets.
  std::size_t lineCount() const { return lines_.size(); }
  const StringList& lines() const { return lines_; }
  bool headerPending() const { return headerPending_; }
  bool loginPending() const { return loginPending_; }
  void SetLoginPending(bool on) { loginPending_ = on; }
  // ESC went to the exchange since the last ETX: ETB gets the assignment.
  bool escSent() const { return escSent_; }
  void SetEscSent(bool on) { escSent_ = on; }
  const BannerFields& banner() const { return banner_; }
  OwnReplyCheck& ownReply() { return ownReply_; }
  // The line being assembled.
  std::string_view line() const { return line_; }
  // Bytes received and not yet fed, the line being queued included.
  std::size_t waitingBytes() const { return queued_.size() - fedAt_; }

 private:
  bool Emit(ReceptionEvent::Kind kind, std::string_view text = {});
  bool EmitReport(std::uint8_t flags, bool ack = false);
  void QueueItem();
  void Compact();
  // Main port.
  bool Communicate(char c);
  bool ReportStart();
  bool ReportEnd();
  bool LineEnd();
  void EndOfBlock();
  void LoginPrompt();
  void ClearLines();
  // Link.
  void AssembleLines(std::string_view text);
  void LinkLineEnd();
  bool LinkMark(char mark, ReceptionEvent::Kind kind);

  ReceptionEvents& events_;
  AssemblerConfig config_;

  // Received bytes: queued_[fedAt_..] waits for the feed; on the main port the
  // lines complete at arrival end at the offsets in itemEnds_, and what
  // follows the last of them (from openAt_) is the line still arriving.
  std::string queued_;
  std::size_t fedAt_ = 0;
  std::size_t openAt_ = 0;
  std::deque<std::size_t> itemEnds_;
  // Offsets in queued_ of the ends the silence time-out put in.
  std::deque<std::size_t> injectedEnds_;
  std::uint8_t lastRxChar_ = 0;
  // The ETX being fed came from the exchange.
  bool etxReceived_ = false;

  // The feed.
  std::string line_;
  StringList lines_;
  std::size_t pieces_ = 0;  // stored lines lines_ makes up
  bool headerPending_ = false;
  bool loginPending_ = false;
  bool escSent_ = false;
  BannerFields banner_;
  OwnReplyCheck ownReply_;
  bool outsideReport_ = false;
  bool firstLinePending_ = false;
};

}  // namespace quorlen
