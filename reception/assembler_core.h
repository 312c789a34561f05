#pragma once
// What the report assembler's two sets of rules share: the settings, the
// events they send out, the bytes waiting for the feed, the line being
// assembled and a report's lines, and the few steps both take on them. The
// rules themselves are main_port_rules.h and link_rules.h; a receiver uses
// them through report_assembler.h.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "core/thread_string_list.h"
#include "reception/line_rules.h"

namespace quorlen {

enum class AssemblerMode : std::uint8_t { MainPort, Link, Import };

// Flag bytes of a report handed over (the index record's flags).
inline constexpr std::uint8_t kReportEnded = 0;      // ended by ETX
inline constexpr std::uint8_t kReportCutShort = 2;   // cut by STX, a close or its size
inline constexpr std::uint8_t kReportTimedOut = 16;  // ended by the Nortel time-out
// A link's End event: every line of the report since its STX ended with CR
// alone, never with LF, so the link's lines (ended by LF) never came apart.
inline constexpr std::uint8_t kEndCrOnly = 1;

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
    Report,        // main port, import: lines hold a report, flags its flag byte
                   // (import: text is the mark that ended it, empty for a size cut)
    Start,         // link: start item (text: the pending line and STX)
    Line,          // link: text is a kept line
    End,           // link: end item (text: the pending line and ETX; flags
                   // kEndCrOnly or 0)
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

// The state both sets of rules work on; the assembler owns it.
struct AssemblerCore {
  AssemblerCore(ReceptionEvents& to, AssemblerConfig with) : events(to), config(std::move(with)) {}

  bool Emit(ReceptionEvent::Kind kind, std::string_view text = {}) {
    ReceptionEvent e{kind, text};
    return events.OnEvent(e);
  }
  // Hands the lines over as a report with its flag byte (and, for an
  // import, the mark that ended it).
  bool EmitReport(std::uint8_t flags, bool ack = false, std::string_view mark = {});
  void ClearLines() {
    lines.clear();
    pieces = 0;
  }
  // The bytes queued so far make an item the feed takes whole (inline: it
  // runs once a line on the storm's road).
  void QueueItem() {
    openAt = queued.size();
    itemEnds.push_back(openAt);
    ++itemsQueued;
  }
  // Gives back the room of the bytes fed.
  void Compact();

  ReceptionEvents& events;
  AssemblerConfig config;

  // Received bytes: queued[fedAt..] waits for the feed; on the main port the
  // lines complete at arrival end at the offsets in itemEnds, and what
  // follows the last of them (from openAt) is the line still arriving.
  std::string queued;
  std::size_t fedAt = 0;
  std::size_t openAt = 0;
  std::deque<std::size_t> itemEnds;
  // Items queued since the start; those not in itemEnds have been fed.
  std::uint64_t itemsQueued = 0;
  // Offsets in queued of the ends the silence time-out put in.
  std::deque<std::size_t> injectedEnds;

  // The line being assembled, and the lines of the report being collected.
  std::string line;
  StringList lines;
  std::size_t pieces = 0;  // stored lines `lines` makes up
};

// One set of rules: what arrival and the feed make of the bytes. The
// assembler's calls of the same names come here (report_assembler.h says
// what each does).
class AssemblerRules {
 public:
  virtual void Receive(std::string_view bytes) = 0;
  virtual bool FeedLines(std::size_t maxLines) = 0;
  virtual void QueueEnd() = 0;
  virtual bool CutShort() = 0;

 protected:
  ~AssemblerRules() = default;
};

}  // namespace quorlen
