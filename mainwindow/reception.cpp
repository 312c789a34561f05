/*
 * Reception sits between the main port and an assembler that turns received bytes into reports,
 * and it carries out what the assembler asks for. ComPort1TriggerAvail1 gives it fresh characters.
 * FeedLines, EmptyComList and FeedSlice push collected lines into it. ConnectionEnded,
 * SilenceTimeout and NortelTimeout end a report early. OnEvent answers the assembler's events: it
 * sends ACK or text to the exchange, clears waits, or hands a report to the store writer through
 * HandOver. The shared deferred_ flag links these paths: once HandOver puts a store off, every
 * feed does nothing until the idle handler clears the flag.
 */
#include "mainwindow/reception.h"

#include <utility>

#include "core/small_routines.h"

namespace quorlen {
namespace {

// The silence time-out: ticks of 100 ms without a character.
constexpr std::int16_t kSilenceTicks = 50;
// Five 100-ms ticks: NortelTimeout ends the report 0.5 s after the last non-empty delivery.
constexpr std::int16_t kNortelTicks = 5;

}  // namespace

// deferredFlags and deferredOrigin may be null; HandOver then skips writing them and only sets
// deferred_.
Reception::Reception(ProgramContext& ctx, MainPortState& ps, ReceptionHost& host,
                     bool& MainStoreDeferred, std::uint8_t* deferredFlags,
                     ReportOrigin* deferredOrigin)
    : ctx_(ctx),
      ps_(ps),
      host_(host),
      deferred_(MainStoreDeferred),
      deferredFlags_(deferredFlags),
      deferredOrigin_(deferredOrigin),
      assembler_(*this) {}

// Runs before each assembler call, so a settings change takes effect on the next delivery or feed
// without a restart; serviceLink is true only when ComPort1 is exactly "COMC".
void Reception::TakeSettings() {
  const PortSettings& port = ctx_.settings.port;
  AssemblerConfig& c = assembler_.config();
  c.serviceLink = port.ComPort1 == "COMC";
  c.loginDialogue = port.NVXReportsViaIp;
  c.nortel = ctx_.settings.preferences.Nortel;
  c.user = port.IpUsername;
  c.password = port.IpUserpassword;
  c.ldev = port.IpUserLDEV;
  assembler_.SetEscSent(ps_.EscSent);
}

bool Reception::OnEvent(ReceptionEvent& e) {
  SharedState& st = ctx_.state;
  switch (e.kind) {
    case ReceptionEvent::Kind::Ack:
      // The ACK is dropped silently when the port is disconnected or at most one byte is free, yet
      // the event still counts as handled.
      if (!st.PortDisconnected && host_.OutFree() > 1) host_.PutChar(kAckChar);
      return true;
    case ReceptionEvent::Kind::Send:
      host_.Putstring1(e.text);
      return true;
    case ReceptionEvent::Kind::ServiceReply:
      if (ps_.PortConnected) ps_.ServiceReplyWait = false;
      return true;
    case ReceptionEvent::Kind::EndMark:
      ps_.EscMinutes = 0;
      ps_.EscSent = false;
      return true;
    case ReceptionEvent::Kind::Report:
      // The report result is HandOver's: false means the store was put off.
      return HandOver(*e.lines, e.flags);
    default:
      return true;
  }
}

// When the store writer is busy, the lines join ReceivedLines under its lock (swapped in whole
// when it is empty, moved one by one otherwise), the flags and origin are noted, and false tells
// the caller the store is put off. Otherwise two swaps lend ReceivedLines to PutReportInFile, so
// that afterwards lines holds only what the writer left behind, for example a list too short to
// file.
bool Reception::HandOver(StringList& lines, std::uint8_t flags) {
  TThreadStringList& received = *ctx_.lists.ReceivedLines;
  if (ctx_.state.StoreBusy) {
    // The report waits in ReceivedLines for the idle handler; the feed stops.
    LockedList waiting(received);
    if (waiting->empty()) {
      waiting->swap(lines);
    } else {
      for (std::string& l : lines) waiting->push_back(std::move(l));
      lines.clear();
    }
    deferred_ = true;
    if (deferredFlags_ != nullptr) *deferredFlags_ = flags;
    if (deferredOrigin_ != nullptr) *deferredOrigin_ = host_.Origin();
    return false;
  }
  {
    LockedList handed(received);
    handed->swap(lines);
  }
  host_.PutReportInFile(received, flags);
  {
    // What the store writer kept (a list too short to file) stays collected.
    LockedList kept(received);
    kept->swap(lines);
  }
  // Only a report cut short refreshes the live terminal here.
  if (flags == kReportCutShort) host_.UpdateTerminal();
  return true;
}

void Reception::ComPort1TriggerAvail1(std::string_view chars) {
  SharedState& st = ctx_.state;
  if (st.Closing) return;
  // Even an empty delivery resets the silence counters, while only real characters restart the
  // Nortel countdown.
  ps_.RxSilenceTicks = 0;
  ps_.RxSilenceSeconds = 0;
  if (chars.empty()) return;
  ps_.NortelCountdown = kNortelTicks;
  Guarded(st, "ComPort1TriggerAvail1", [&] {
    TakeSettings();
    assembler_.Receive(chars);
  });
}

void Reception::EmptyComList() {
  // SIZE_MAX sets no limit, so every collected line is fed; FeedSlice stops after
  // kArrivalSliceLines.
  FeedLines(SIZE_MAX);
}

void Reception::FeedSlice() {
  FeedLines(kArrivalSliceLines);
}

void Reception::FeedLines(std::size_t maxLines) {
  SharedState& st = ctx_.state;
  if (st.Closing || st.ModemTaken) return;
  Guarded(st, "EmptyComList", [&] {
    // A report put off waits for the idle handler; nothing may follow it.
    if (deferred_ || !ctx_.lists.ReceivedLines) return;
    TakeSettings();
    const std::size_t waiting = assembler_.waitingBytes();
    assembler_.FeedLines(maxLines);
    // Silence ticks restart only when the feed used up waiting bytes, so a stalled feed still
    // counts toward the silence time-out.
    if (assembler_.waitingBytes() != waiting) ps_.RxSilenceTicks = 0;
  });
}

void Reception::ConnectionEnded() {
  SharedState& st = ctx_.state;
  if (st.Closing) return;
  Guarded(st, "EmptyComList", [&] {
    if (deferred_ || !ctx_.lists.ReceivedLines) return;
    TakeSettings();
    assembler_.CutShort();
  });
}

void Reception::SilenceTimeout() {
  SharedState& st = ctx_.state;
  if (st.Closing || ctx_.settings.preferences.UseMulti || !ctx_.lists.ReceivedLines) return;
  // Reports of four lines or fewer are never closed by silence.
  if (assembler_.lineCount() <= 4) return;
  // The counter stops at INT16_MAX instead of wrapping to a negative value.
  if (ps_.RxSilenceTicks < INT16_MAX) ++ps_.RxSilenceTicks;
  // This fires on the 51st quiet tick, about 5.1 s, and only once the shared lists exist.
  if (ps_.RxSilenceTicks > kSilenceTicks && st.SharedListsCreated) assembler_.QueueEnd();
}

void Reception::NortelTimeout() {
  SharedState& st = ctx_.state;
  if (st.Closing || !ctx_.settings.preferences.Nortel || !ctx_.lists.ReceivedLines) return;
  // Zero means no countdown is running. After a delivery sets it to 5, the fifth tick brings it to
  // 0 and ends the report once, with kReportTimedOut, provided lines were collected.
  if (ps_.NortelCountdown <= 0) return;
  if (--ps_.NortelCountdown > 0) return;
  if (assembler_.lineCount() == 0) return;
  Guarded(st, "Timer100MsecTimer", [&] {
    TakeSettings();
    assembler_.EndReport(kReportTimedOut);
  });
}

}  // namespace quorlen
