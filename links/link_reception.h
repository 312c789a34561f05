#pragma once
// Reception of the 33 links: the sockets' events, the log-on dialogues and
// their timed steps, and the decoding of what a link reads (plain lines, MMC
// text, frames) into its queue of items, with the ACKs the link owes for the
// report ends it holds. It owns the links' records; the hand-over takes the
// reports out of the queues, the supervisor reopens what failed.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_log.h"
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
  // state: the program's Closing halts the links. errors: where a link says
  // what became of a report it cut or dropped, and a framing it gave up on.
  LinkReception(Clock& clock, const SharedState& state, ErrorLog& errors, Settings& settings,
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
  // Every socket closes, for good. A report still arriving is not filed (its
  // exchange has no ACK for it and sends it again): the error log says so.
  void Stop();
  // The store writer is at work: what the inbox took now it would only keep,
  // and a link acknowledges only what is filed.
  bool StoreBusy() const { return state_.StoreBusy; }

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
  // The exchange of link n may be sent a keep-alive ACK: it may take any ACK
  // for the report it sends, so none goes from a report's STX until it is
  // acknowledged, nor while bytes wait to be read or treated (a report may
  // be on its way); only once the link has read nothing for a second (or
  // since it connected a second ago).
  bool MayKeepAlive(int n) const;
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
  // How the first end item of link n's queue came.
  TLinkRecord::EndKind FirstEndKind(int n) const;
  // The report ended by the first end item of link n's queue, a part cut for
  // its size, was filed.
  void SizePartFiled(int n);
  // What the next start needs of the reports still arriving at the close
  // whose first parts were filed (TLinkRecord::resend), as a text of one
  // line a link; LoadResend reads it back (lines it cannot read are passed
  // over).
  std::string ResendText() const;
  void LoadResend(std::string_view text);
  // Called with the new ResendText each time it changes (an empty text: no
  // such report any more), so that a kill loses no record: right after the
  // store took a part, and when such a report ends or its record is
  // forgotten.
  void OnResendChange(std::function<void(const std::string&)> save) {
    saveResend_ = std::move(save);
  }
  // The error log and the event log say what became of a report of link n:
  // its header (or its first text, from item `from` of the queue on), then
  // what.
  // unended: the text of a line that never ended, which names a report
  // that has no other text.
  void SayReport(int n, std::size_t from, const std::string& what, const std::string& memo,
                 std::string_view unended = {});
  // A report whose lines end with CR alone (from item `from` on) is
  // dropped: the logs say so, and no keep-alive ACK goes until the exchange
  // starts another report (it would take that ACK for this report's).
  void SayCrOnly(int n, std::size_t from);
  // How the mover filed a report that lacked its start (STX) or a header
  // line: from its header line on; whole, without either; whole, without a
  // header line; whole, its header's date written otherwise than
  // yyyy-mm-dd. (The store writer puts a date error line before one without
  // a header.)
  enum class FiledKind : std::uint8_t {
    kWithoutStart,
    kWithoutStartOrHeader,
    kWithoutHeader,
    kHeaderDate
  };
  // The error log names the first report of each kind link n files so (its
  // items from `from` on); the later ones are filed without a line.
  void SayFiledOnce(int n, FiledKind kind, std::size_t from);
  // The error log's lines about a link come in runs of one kind: the first
  // line of a run is written, the same kind again within kFoldMs only
  // counted, and once the run is that old (or the links stop) one line says
  // how many more came and gives the last. Line noise on a link writes a
  // bounded number of lines so.
  static constexpr std::int64_t kFoldMs = 10 * 60 * 1000;
  // Runs kFoldMs old end (every second); all of them with all.
  void EndLineRuns(bool all);

  std::size_t BytesHeld(int n) const;

 private:
  class Events;
  LinkSetting& setting(int n) { return settings_.multiPort.Link(n); }
  LinkRow& row(int n) { return rows_.at(static_cast<std::size_t>(n - 1)); }

  void Schedule(int n, std::int64_t dueMs, TLinkRecord::Step::Kind kind, std::string bytes = {});
  void RunDueSteps(int n);
  void RunScript(int n, std::string_view script);
  // What the record of link l's report filed in parts says now (see
  // OnResendChange); SaveResend hands ResendText on when it changed.
  static const TLinkRecord::Resend& Kept(const TLinkRecord& l);
  void SaveResend();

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

  // The decoders of link n's mode with text read on it.
  void Decode(int n, std::string text);
  void QueueAdd(int n, std::string item, ReportOrigin origin,
                TLinkRecord::EndKind kind = TLinkRecord::EndKind::kEtx);
  void ClearQueue(int n);
  // Removes the last count items (none of them an end).
  void QueueDropBack(int n, std::size_t count);
  // The connection of link n ended: what it brought and was not yet treated
  // is treated first, then the report it left open is cut (ApplyCut). No ACK
  // owed on it is sent on the next.
  void ConnectionEnded(int n);
  // The bytes of each connection of link n that ended are treated, then
  // its end (ApplyCut).
  void TreatEnded(int n);
  void ApplyCut(int n);
  // Why a report of link n ends before its ETX.
  enum class Cut : std::uint8_t { kConnectionEnded, kNextStart, kClose };
  // The open report ends: with at least 4 lines it is filed cut short,
  // with fewer it is dropped (at the close it stays unfiled); the logs say
  // so. unended: the text of its last line, which never ended (it names a
  // report cut inside its first line).
  void EndOpenReport(int n, Cut why, std::string_view unended = {});
  // The open report passed kLinkQueueCap characters: what came is filed cut
  // short and the rest goes on as a report of its own under the same header.
  void CutForSize(int n);
  // Where the open report's start item is in the queue (its size when none).
  std::size_t OpenReportStart(int n) const;
  // The end at the front of ends leaves the queue.
  void EndLeaves(int n, bool ack);
  // Bytes for the exchange, behind any ACK the link still owes.
  void SendAfterAcks(int n, std::string_view bytes);
  // An MMC report held back in AccumulationBuffer, named in the logs.
  void SayHeld(int n, const std::string& what, const std::string& memo);
  // The bytes skipped after a frame of a bad length (ended: the connection
  // ended before the next frame came).
  void SaySkipped(int n, const FrameItem& skip, bool ended);
  // A line of the error log about link n, of a kind (key), in its run.
  void SayFolded(int n, const std::string& key, std::string line);
  struct LineRun {
    std::string key;
    std::int64_t sinceMs = 0;
    DateTime since;
    std::size_t more = 0;  // lines of the kind counted since the first
    std::string last;
  };
  void EndLineRun(const LineRun& run);

  Clock& clock_;
  const SharedState& state_;
  ErrorLog& errors_;
  Settings& settings_;
  LinkTransport& transport_;
  LinkView* const& view_;
  Rows& rows_;
  LinkEventLog& log_;
  std::array<TLinkRecord, kImportLink> links_{};
  std::array<std::unique_ptr<Events>, kImportLink> events_;
  std::array<std::vector<LineRun>, kImportLink> lineRuns_;
  std::uint16_t framedPort_ = kFramedPort;
  bool stop_ = false;
  bool inboxRefuses_ = false;
  // The link whose ended connection's bytes are being treated (0: none):
  // nothing is sent or scheduled to send on it meanwhile.
  int endedLink_ = 0;
  // The link whose failure the message line shows (0: none); it is cleared
  // when that link opens again.
  int messageLink_ = 0;
  std::function<void(const std::string&)> saveResend_;
  std::string resendSaved_;  // the ResendText last handed on or loaded
};

}  // namespace quorlen
