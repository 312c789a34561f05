#pragma once
// The reception of the main port, in three stages:
//
// 1. The data event (ComPort1TriggerAvail1) takes the characters the port just
//    delivered, answers each ETX with ACK at once, drops shift-out sequences
//    and collects the characters into lines in ComList.
// 2. The feed (EmptyComList), run by the 100-ms timer, passes the lines one
//    character at a time to the state machine.
// 3. The state machine (Communicate) frames reports between STX and ETX,
//    answers the exchange's log-in prompts, report-output request and
//    terminal identification request, and hands each report to the store
//    writer through ReceivedLines.
//
// Bytes go in, and what comes out goes through ReceptionHost: texts for the
// exchange, reports for the store writer. Time enters only through the
// 100-ms ticks of the stall time-outs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/program_context.h"
#include "mainwindow/port_state.h"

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
  // Files lines with the flag byte preset into the report's index record
  // (0 normal end, 2 cut short, 16 closed by the Nortel time-out). The store
  // writer empties the list, or keeps it while it is busy or closing.
  virtual void PutReportInFile(TThreadStringList& lines, std::uint8_t flagByte) = 0;
  // The live terminal shows everything received up to now.
  virtual void UpdateTerminal() {}
};

class Reception {
 public:
  // MainStoreDeferred: the flag through which the idle handler learns that a
  // report waits for the store writer; it hands ReceivedLines over and clears
  // the flag.
  Reception(ProgramContext& ctx, MainPortState& ps, ReceptionHost& host, bool& MainStoreDeferred);

  // The data event: chars were just read from the port.
  void ComPort1TriggerAvail1(std::string_view chars);
  // The feed of the 100-ms timer. Pauses while the modem is lent or a store
  // waits for the store writer; a store put off stops the feed right after
  // the character that caused it, so no later character joins that report.
  void EmptyComList();
  // One character into the state machine.
  void Communicate(char Ch);

  // Stall time-outs, in the 100-ms tick after the feed. Silence: a report of
  // more than 4 lines that has had no character for 5 seconds is ended as if
  // ETX had come (not in multi-link mode). Nortel: with that setting, the
  // lines are handed over 0.5 seconds after the last character.
  void SilenceTimeout();
  void NortelTimeout();

  // The report-output assignment command for the exchange's banner fields.
  std::string AssignmentCommand() const;

 private:
  bool IsServiceLink() const;
  bool IsNoPort() const;
  void ReportStart();
  void ReportEnd();
  void LineEnd();
  void EndOfBlock();
  void LoginPrompt();
  // Hands ReceivedLines over with flag, or puts the store off while the store
  // writer is busy. Returns false when put off.
  bool HandOver(std::uint8_t flag);
  // The line that waited for a deferred store opens the next report.
  void ReleaseHeldLine();
  // Stored lines (255 characters each) ReceivedLines makes up.
  std::size_t ReportStoredLines();
  void AddReceivedLine(std::string line);

  ProgramContext& ctx_;
  MainPortState& ps_;
  ReceptionHost& host_;
  bool& deferred_;
  std::size_t trackedLines_ = 0;
  std::size_t trackedPieces_ = 0;
};

// Stored lines of 255 characters a received line becomes (at least one).
std::size_t StoredPieces(std::size_t length);

}  // namespace quorlen
