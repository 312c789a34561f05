#pragma once
// Reception of the 33 links: the sockets' events, the log-on dialogues and
// their timed steps, and the decoding of what a link reads (plain lines, MMC
// text, frames) into its queue of items, with the ACKs the link owes for the
// report ends it holds. It owns the links' records; the hand-over takes the
// reports out of the queues, the supervisor reopens what failed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "core/shared_state.h"
#include "links/link_event_log.h"
#include "links/link_record.h"
#include "links/link_table.h"
#include "platform/clock.h"

namespace quorlen {

class LinkReception {
 public:
  using Rows = std::array<LinkRow, kLinkRows>;
  // view: the manager's current view; rows: the link table, whose colours
  // and log-on texts show what the links do.
  // state: the program's Closing halts the links.
  LinkReception(Clock& clock, const SharedState& state, Settings& settings,
                LinkTransport& transport, LinkView* const& view, Rows& rows, LinkEventLog& log);
  ~LinkReception();
  LinkReception(const LinkReception&) = delete;
  LinkReception& operator=(const LinkReception&) = delete;

  TLinkRecord& link(int n) { return links_.at(static_cast<std::size_t>(n - 1)); }
  const TLinkRecord& link(int n) const { return links_.at(static_cast<std::size_t>(n - 1)); }
  void SetFramedPort(std::uint16_t port) { framedPort_ = port; }

  // The links stopped, or the program closes: nothing is read or sent.
  bool Halted() const { return stop_ || state_.Closing; }
  bool stopped() const { return stop_; }
  // Every socket closes, for good.
  void Stop();

  // The store's inbox refused the last report offered: no link is read or
  // treated, and none acknowledges anything, until it takes one again.
  void SetInboxRefuses(bool refuses) { inboxRefuses_ = refuses; }
  bool inboxRefuses() const { return inboxRefuses_; }

  // --- the sockets' events ---
  // True when link n opened anew (not a second report of an open link).
  bool Connected(int n);
  void Readable(int n);
  void SocketError(int n, int code, const std::string& text);
  // True when the remote end's close was taken (the link was active).
  bool RemoteClosed(int n);

  // --- what the table and the supervisor ask of a link ---
  bool IsConnected(int n) const { return transport_.IsConnected(n); }
  // The socket closes; nothing else changes (the links have stopped).
  void CloseSocket(int n) { transport_.Close(n); }
  // Link n is switched on: the line being assembled ends and the link is
  // opening. False when its socket was still open: it is closed now and the
  // link stays off until the next Apply.
  bool StartOpening(int n);
  // Link n is switched off: its socket closes and its timed steps go.
  void CloseLink(int n);
  // Link n failed: its socket closes and opens again three ticks later.
  void Reopen(int n);
  void SendNow(int n, std::string_view bytes);

  // --- timers ---
  // The 10 ms pump's reception: due dialogue steps, socket reads, and what
  // was read through each link's decoder into its queue.
  void Pump();
  // The framed log-in time-out (every second).
  void LoginTimeoutTick();
  // The MMC idle count (every minute).
  void IdleMinuteTick();

  // --- link 33 ---
  bool FromFile33Read(const StringList& lines);
  void AddToImportQueue(const StringList& items);

  // What was read on link n goes through its decoder and assembler into its
  // queue.
  void TreatQueue(int n);

  // --- the queue ---
  // What link n's assembler queues: link n, or an import on link 33.
  static ReportOrigin AssembledOrigin(int n);
  // ack false: the ACKs owed for the ends removed are not sent (the report
  // is not safe yet).
  void QueueDeleteFront(int n, std::size_t count, bool ack = true);

  std::size_t BytesHeld(int n) const;

 private:
  class Events;
  LinkSetting& setting(int n) { return settings_.multiPort.Link(n); }
  LinkRow& row(int n) { return rows_.at(static_cast<std::size_t>(n - 1)); }

  void Schedule(int n, std::int64_t dueMs, TLinkRecord::Step::Kind kind, std::string bytes = {});
  void RunDueSteps(int n);
  void RunScript(int n, std::string_view script);

  bool ReadAllowed(int n) const;
  void DrainSocket(int n);
  void ReadSocket(int n);
  void TreatMmc(int n, std::string text);
  void TreatFramed(int n, std::string_view bytes);
  void MmcHandleData(int n, std::string_view line);
  void EpgHandleData(int n, std::string_view line);
  bool ParseEpgBanner(int n, std::string_view line);
  void EpgSend(int n, const std::string& text);
  void AssembleLines(int n, std::string_view text);

  void QueueAdd(int n, std::string item, ReportOrigin origin);
  void ClearQueue(int n);
  // The end at the front of ends leaves the queue.
  void EndLeaves(int n, bool ack);
  // Bytes for the exchange, behind any ACK the link still owes.
  void SendAfterAcks(int n, std::string_view bytes);

  Clock& clock_;
  const SharedState& state_;
  Settings& settings_;
  LinkTransport& transport_;
  LinkView* const& view_;
  Rows& rows_;
  LinkEventLog& log_;
  std::array<TLinkRecord, kImportLink> links_{};
  std::array<std::unique_ptr<Events>, kImportLink> events_;
  std::uint16_t framedPort_ = kFramedPort;
  bool stop_ = false;
  bool inboxRefuses_ = false;
  // The link whose failure the message line shows (0: none); it is cleared
  // when that link opens again.
  int messageLink_ = 0;
};

}  // namespace quorlen
