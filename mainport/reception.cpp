/*
 * Connects the report assembler to the port and the store's inbox: characters from the data event
 * go into the assembler, the feed lets it frame lines into reports, and each report it hands over
 * through OnEvent moves into held_ and is offered to the host. A report stays in held_ until the
 * host takes it, and each later feed and the connection's end offer it again before anything else,
 * so reports leave in order and the ACK follows the inbox's taking. Most entries re-read the
 * settings and run inside Guarded; all public entries return at once while the program closes.
 */
#include "mainport/reception.h"

#include <utility>

#include "core/small_routines.h"

namespace quorlen {
namespace {

// The silence time-out: ticks of 100 ms without a character.
constexpr std::int16_t kSilenceTicks = 50;
// Ticks of 100 ms after the last character, so 5 is half a second.
constexpr std::int16_t kNortelTicks = 5;

}  // namespace

Reception::Reception(SharedState& state, const Settings& settings, MainPortState& ps,
                     ReceptionHost& host, const bool* modemTaken)
    : state_(state),
      settings_(settings),
      ps_(ps),
      host_(host),
      modemTaken_(modemTaken),
      assembler_(*this) {}

void Reception::TakeSettings() {
  const PortSettings& port = settings_.port;
  AssemblerConfig& c = assembler_.config();
  // The serial-port name "COMC" marks the service link.
  c.serviceLink = port.ComPort1 == "COMC";
  c.loginDialogue = port.NVXReportsViaIp;
  c.nortel = settings_.preferences.Nortel;
  c.user = port.IpUsername;
  c.password = port.IpUserpassword;
  c.ldev = port.IpUserLDEV;
  // The assembler's ESC flag follows ps_.EscSent at each entry, since that flag changes outside
  // the assembler, e.g. in the EndMark case below.
  assembler_.SetEscSent(ps_.EscSent);
}

// Every kind but Report returns true; Report returns false when the inbox refused it, which stops
// the feed right after that report.
bool Reception::OnEvent(ReceptionEvent& e) {
  switch (e.kind) {
    case ReceptionEvent::Kind::Ack:
      Acknowledge();
      return true;
    case ReceptionEvent::Kind::Send:
      host_.Putstring1(e.text);
      return true;
    case ReceptionEvent::Kind::ServiceReply:
      // A service reply counts only while connected; otherwise the wait flag is left as it is.
      if (ps_.PortConnected) ps_.ServiceReplyWait = false;
      return true;
    case ReceptionEvent::Kind::EndMark:
      ps_.EscMinutes = 0;
      ps_.EscSent = false;
      return true;
    case ReceptionEvent::Kind::Report:
      return HandOver(*e.lines, e.flags, e.ack);
    default:
      return true;
  }
}

void Reception::Acknowledge() {
  // No ACK while the connection is down, and none unless more than one byte is free; an ACK
  // skipped here is not sent later.
  if (!ps_.PortDisconnected && host_.OutFree() > 1) host_.PutChar(kAckChar);
}

bool Reception::HandOver(StringList& lines, std::uint8_t flags, bool ack) {
  // The report leaves the assembler at once, taken or not.
  held_.present = true;
  // swap moves the lines out without copying, and clear leaves the caller's list empty whatever
  // held_.lines had before.
  held_.lines.swap(lines);
  lines.clear();
  held_.flags = flags;
  held_.ack = ack;
  return OfferHeld();
}

bool Reception::OfferHeld() {
  if (!held_.present) return true;
  // On refusal held_ keeps the lines, flags and owed ACK, and the next feed or connection end
  // offers them again.
  if (host_.OfferReport(held_.lines, held_.flags) == Offered::kRefused) return false;
  held_.present = false;
  held_.lines.clear();
  // Only now, with the report safe, does the exchange learn it arrived.
  if (held_.ack) Acknowledge();
  if (held_.flags == kReportCutShort) host_.UpdateTerminal();
  return true;
}

void Reception::ComPort1TriggerAvail1(std::string_view chars) {
  SharedState& st = state_;
  if (st.Closing) return;
  // Any call, even with no characters, resets the silence counters; only real characters restart
  // the Nortel countdown.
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
  FeedLines(SIZE_MAX);
}

void Reception::FeedSlice() {
  FeedLines(kArrivalSliceLines);
}

void Reception::FeedLines(std::size_t maxLines) {
  SharedState& st = state_;
  // While the modem is lent nothing is fed, not even the held report.
  if (st.Closing || (modemTaken_ != nullptr && *modemTaken_)) return;
  Guarded(st, "EmptyComList", [&] {
    // A report the inbox refused goes first; nothing may follow it before.
    if (!OfferHeld()) return;
    TakeSettings();
    const std::size_t waiting = assembler_.waitingBytes();
    assembler_.FeedLines(maxLines);
    // The silence count restarts only when the feed took bytes, so a feed that finds nothing
    // leaves the time-out running.
    if (assembler_.waitingBytes() != waiting) ps_.RxSilenceTicks = 0;
  });
}

void Reception::ConnectionEnded() {
  SharedState& st = state_;
  if (st.Closing) return;
  Guarded(st, "EmptyComList", [&] {
    if (!OfferHeld()) return;
    TakeSettings();
    assembler_.CutShort();
  });
}

void Reception::SilenceTimeout() {
  SharedState& st = state_;
  if (st.Closing || settings_.preferences.UseMulti) return;
  // Four lines or fewer never time out; e.g. a 5-line report silent for 51 ticks is queued to end.
  if (assembler_.lineCount() <= 4) return;
  if (ps_.RxSilenceTicks < INT16_MAX) ++ps_.RxSilenceTicks;
  if (ps_.RxSilenceTicks > kSilenceTicks && st.SharedListsCreated) assembler_.QueueEnd();
}

void Reception::NortelTimeout() {
  SharedState& st = state_;
  if (st.Closing || !settings_.preferences.Nortel) return;
  // Nothing to count when no character came since the countdown last ran out, or while a refused
  // report waits.
  if (ps_.NortelCountdown <= 0 || held_.present) return;
  // From 5 the fifth tick reaches 0, and the report ends there if lines are waiting.
  if (--ps_.NortelCountdown > 0) return;
  if (assembler_.lineCount() == 0) return;
  Guarded(st, "Timer100MsecTimer", [&] {
    TakeSettings();
    assembler_.EndReport(kReportTimedOut);
  });
}

}  // namespace quorlen
