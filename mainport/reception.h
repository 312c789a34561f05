#pragma once
// The reception of the main port: one report assembler fed from the port,
// wired to the port, the store writer and the program's flags.
//
// 1. The data event (ComPort1TriggerAvail1) passes the characters the port
//    just delivered to the assembler, which drops shift-out sequences and
//    queues the characters by lines.
// 2. The feed (EmptyComList), run by the 100-ms timer and as bytes arrive,
//    lets the assembler frame the queued lines into reports; each report is
//    offered to the store's inbox, and the exchange gets the ACK for it once
//    the inbox took it. A report the inbox refuses is held here: the feed
//    stops before its ACK, the port is not read, and the report is offered
//    again at the next feed.
//
// Time enters only through the 100-ms ticks of the stall time-outs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/report_inbox.h"
#include "core/report_origin.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "mainport/port_state.h"
#include "reception/report_assembler.h"

namespace quorlen {

// What the reception needs of the port, the store writer and the terminal.
class ReceptionHost {
 public:
  virtual ~ReceptionHost() = default;
  // Sends a text to the exchange (with the port's parity rule); nothing is
  // added to it.
  virtual void Putstring1(std::string_view S) = 0;
  // Bytes free in the port's output buffer, and one character put on the port
  // as it is.
  virtual int OutFree() = 0;
  virtual void PutChar(char c) = 0;
  // Offers a report to the store's inbox with its flag byte (0 normal end,
  // 2 cut short, 16 closed by the Nortel time-out); lines is emptied unless
  // the offer is refused.
  virtual Offered OfferReport(StringList& lines, std::uint8_t flagByte) = 0;
  // The port the reports come from now: a serial line or a TCP connection.
  virtual ReportOrigin Origin() const = 0;
  // The live terminal shows everything received up to now.
  virtual void UpdateTerminal() = 0;
};

class Reception : private ReceptionEvents {
 public:
  // The reception follows the settings as they are at each feed. modemTaken:
  // true while the modem-sharing program holds the modem (the program's flag;
  // null when nothing ever lends it).
  Reception(SharedState& state, const Settings& settings, MainPortState& ps, ReceptionHost& host,
            const bool* modemTaken);

  // The data event: chars were just read from the port.
  void ComPort1TriggerAvail1(std::string_view chars);
  // The feed of the 100-ms timer. Pauses while the modem is lent; a report
  // the inbox refuses stops the feed right after the character that ended
  // it, and is offered again first at the next feed.
  void EmptyComList();
  // The feed as bytes arrive, in slices: at most this many lines, the same
  // rules as EmptyComList otherwise.
  static constexpr std::size_t kArrivalSliceLines = 2000;
  void FeedSlice();
  // A report the inbox refused waits here: nothing is fed, and the port is
  // not read, until the inbox takes it.
  bool HoldsReport() const { return held_.present; }
  // The connection ended (the exchange hung up, or the port was closed):
  // what was received is fed, and a report still in reception with at least
  // 4 lines is filed cut short; its end will never come.
  void ConnectionEnded();

  // Stall time-outs, in the 100-ms tick after the feed. Silence: a report of
  // more than 4 lines that has had no character for 5 seconds is ended as if
  // ETX had come (not in multi-link mode). Nortel: with that setting, the
  // lines are handed over 0.5 seconds after the last character.
  void SilenceTimeout();
  void NortelTimeout();

  // Lines received and waiting for the feed.
  std::size_t Backlog() const { return assembler_.backlog(); }
  // Lines received since the start, and the lines of those fed.
  std::uint64_t LinesReceived() const { return assembler_.itemsQueued(); }
  std::uint64_t LinesFed() const { return assembler_.itemsFed(); }
  // The log-in reply check the store writer applies.
  OwnReplyCheck& ownReply() { return assembler_.ownReply(); }
  const ReportAssembler& assembler() const { return assembler_; }

 private:
  bool OnEvent(ReceptionEvent& e) override;
  bool HandOver(StringList& lines, std::uint8_t flags, bool ack);
  // Offers the report held; false while the inbox still refuses it.
  bool OfferHeld();
  void Acknowledge();
  // The assembler follows the settings as they are now.
  void TakeSettings();
  void FeedLines(std::size_t maxLines);

  SharedState& state_;
  const Settings& settings_;
  MainPortState& ps_;
  ReceptionHost& host_;
  const bool* modemTaken_;
  struct Held {
    bool present = false;
    StringList lines;
    std::uint8_t flags = 0;
    bool ack = false;  // owed its ACK once taken
  } held_;
  ReportAssembler assembler_;
};

}  // namespace quorlen
