#pragma once
// The multi-link manager without its window: 32 TCP links to exchanges (plain
// text with a log-on script, an MMC log-in, or the framed protocol) and the
// internal link 33 for imported and generated reports. Bytes come in from a
// LinkTransport, reports go out to the store writer; the supervisor, the log-in
// time-outs and every wait of a dialogue are timed states driven by the
// injected clock through Pump (10 ms), Tick1s and Tick60s.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/program_context.h"
#include "core/report_inbox.h"
#include "core/report_origin.h"
#include "links/link_frame.h"
#include "links/link_table.h"
#include "reception/report_assembler.h"

namespace quorlen {

inline constexpr int kLinkRows = 32;
inline constexpr int kImportLink = 33;

// LinkStates.
inline constexpr std::uint8_t kLinkOpening = 0;
inline constexpr std::uint8_t kLinkOpened = 1;
inline constexpr std::uint8_t kLinkClosed = 2;
inline constexpr std::uint8_t kLinkRemoteClosed = 3;

// One clock tick of the waits of the dialogues.
inline constexpr std::int64_t kLinkTickMs = 55;
// A link queue holding more characters than this is emptied.
inline constexpr std::size_t kLinkQueueCap = 1000000;
// Socket bytes read per link and tick; a link is not read while its queue is
// over its bound, or while the store's inbox refuses reports (TCP holds the
// exchange back).
inline constexpr std::size_t kReadPerTick = 64 * 1024;
inline constexpr std::size_t kReadQueueBound = kLinkQueueCap / 2;
// The event log keeps this many lines.
inline constexpr std::size_t kEventLogLines = 100;

// The sockets of links 1..32 as the manager drives them. The adapter calls
// back Connected, Readable, SocketError and RemoteClosed.
class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  // Starts connecting link n to a literal IP address.
  virtual void Open(int n, const std::string& address, std::uint16_t port) = 0;
  // Closes at once; no event follows.
  virtual void Close(int n) = 0;
  virtual bool IsOpen(int n) const = 0;  // connecting or connected
  virtual bool IsConnected(int n) const = 0;
  virtual void Send(int n, std::string_view bytes) = 0;
  // Appends at most max received bytes to into; returns how many.
  virtual std::size_t Read(int n, std::string& into, std::size_t max) = 0;
};

// What the manager shows: the main window's status line and terminal, and
// the link window (rows, event log).
class LinkView {
 public:
  virtual ~LinkView() = default;
  virtual void SetStatusLine2(const std::string& /*text*/) {}
  virtual void WriteTerminal(std::string_view /*text*/) {}
  virtual void RepaintTerminal() {}
  virtual void RowChanged(int /*n*/) {}
  virtual void EventLogChanged() {}
  virtual void RestoreWindow() {}
  virtual void SupervisorPosition(int /*index*/) {}
  // The delayed restore of the window's height (the third second after
  // creation): the window takes height and the debug box's setting again.
  virtual void RestoreHeight(int /*height*/, bool /*debugWindows*/) {}
};

// Offers one report (STX, its lines, ETX) to the store's inbox with the flag
// byte preset and where it came from (link n, or on link 33 an import or a
// report this program generated). While the inbox refuses, the report stays
// in its link's queue and no link is read or acknowledged.
using LinkStore = ReportOffer;

// The origins of the items of a queue, as runs of items beside it: link 33
// carries imports and the program's own reports in one queue, and the
// hand-over queue carries the reports of every link.
class OriginRuns {
 public:
  void Push(ReportOrigin origin, std::size_t count = 1);
  // The origin of the first item; false when none is known.
  bool Front(ReportOrigin& origin) const;
  // The origin of item index; none when the runs do not reach it.
  ReportOrigin At(std::size_t index, ReportOrigin none) const;
  void Pop(std::size_t count);
  void Clear() { runs_.clear(); }

 private:
  std::deque<std::pair<ReportOrigin, std::size_t>> runs_;
};

struct TLinkRecord {
  // LinkQueue: assembled items; queueChars: the characters they hold.
  StringList LinkQueue;
  std::size_t queueChars = 0;
  std::string ReceiveBuffer;
  std::string AccumulationBuffer;  // MMC text held back
  FrameDecoder frames;             // framed bytes not yet a whole frame
  std::unique_ptr<ReportAssembler> assembler;
  OriginRuns origins;  // of the items of LinkQueue, kept on link 33 only
  // The report ends (items with ETX) in LinkQueue, oldest first: whether the
  // exchange is owed an ACK for it, and what the link had to send after that
  // ETX. The ACK goes when the item leaves the queue (the store's inbox took
  // the report, or a rule dropped it), never while the inbox refuses it; what
  // followed it goes after it, so the exchange sees the order it always did.
  struct End {
    bool ack = false;
    std::string after;
  };
  std::deque<End> ends;
  std::size_t acksOwed = 0;  // ends with ack set
  bool ackNext = false;      // the assembler acknowledged the end it queues next

  std::uint8_t LinkStates = kLinkClosed;
  std::uint8_t LoginStates = 0;
  std::uint8_t LinkIdleMinutes = 0;
  std::int16_t LoginTimeouts = 0;
  BannerFields banner;  // f17 = F3, f22 = F2, f27 = F1
  std::string OwnSeq;
  bool OwnReplyPending = false;
  bool inReport = false;  // a start item came and its end not yet
  // The terminal said that the link failed; its retries say so in the link
  // table and the message line only, until the link opens again.
  bool OutageReported = false;
  std::int16_t ReportCounts = 0;

  // Timed sends and steps of the dialogues, in due order.
  struct Step {
    std::int64_t dueMs;
    enum class Kind : std::uint8_t { Send, MmcWake, ScriptEnd, Reopen } kind;
    std::string bytes;
  };
  std::deque<Step> steps;
};

class LinkManager {
 public:
  LinkManager(ProgramContext& ctx, LinkTransport& transport, LinkStore store);
  ~LinkManager();
  LinkManager(const LinkManager&) = delete;
  LinkManager& operator=(const LinkManager&) = delete;

  void SetView(LinkView* view) { view_ = view != nullptr ? view : &nullView_; }
  // The port framed links connect to (tests use their own).
  void SetFramedPort(std::uint16_t port) { framedPort_ = port; }

  // --- the table and Apply ---
  LinkRow& row(int n) { return rows_.at(static_cast<std::size_t>(n - 1)); }
  CredentialEdits& credentials() { return credentials_; }
  // The rows and the "MMC" box from the settings (the window's creation).
  void FillRows();
  // Apply: the credentials, every row, the settings written, and one
  // supervisor step.
  void Apply();
  // A mode box of row n clicked (the box already shows its new state).
  void ToggleEpg(int n);
  void ToggleMmc(int n);
  void UpdateExchangeName();
  // The window's height changed: stored once the delayed restore is over.
  void WindowResized(int height);
  bool sizeLocked() const { return sizeLocked_; }

  // --- the sockets' events ---
  void Connected(int n);
  void Readable(int n);
  // code: the Windows number of the error; text: its description.
  void SocketError(int n, int code, const std::string& text);
  void RemoteClosed(int n);

  // --- link 33 ---
  // One imported or generated report, each line followed by LF; false while
  // the manager is stopped.
  bool FromFile33Read(const StringList& lines);
  // Adds items straight to link 33's queue (the report server's reports).
  void AddToImportQueue(const StringList& items);

  // Stage 2 of the pump for link n: what was read goes through the link's
  // decoder and assembler into its queue.
  void TreatQueue(int n);

  // --- timers ---
  // The 10 ms pump: due dialogue steps, socket reads, treatment, the report
  // mover and the hand-over.
  void Pump();
  // The supervisor and the framed log-in time-outs.
  void Tick1s();
  // The MMC idle count.
  void Tick60s();

  // Reports received in full are filed now (before the program sets
  // Closing); then the links stop and every socket closes.
  void FileReceived();
  void Stop();
  bool stopped() const { return stop_; }

  // --- state ---
  TLinkRecord& link(int n) { return links_.at(static_cast<std::size_t>(n - 1)); }
  const std::deque<std::string>& eventLog() const { return eventLog_; }
  int reconnectFactor() const { return reconnectFactor_; }
  int supervisorIndex() const { return supervisorIndex_; }
  int supervisorWait() const { return supervisorWait_; }
  bool applyPending() const { return applyPending_; }
  // Reports of link 33 not yet handed on (the import's end holds for them).
  int ImportItemsWaiting() const {
    const TLinkRecord& l = links_[kImportLink - 1];
    return l.ReportCounts + (l.ReceiveBuffer.empty() ? 0 : 1);
  }
  // Complete reports the links hold that the store has not taken yet.
  int ReportsWaiting() const {
    int n = 0;
    for (const TLinkRecord& l : links_) n += l.ReportCounts;
    return n;
  }
  // Memory the link holds in buffers (the benchmark's figure).
  std::size_t BytesHeld(int n) const;

  // The event-log time stamp "yy/mm/dd-hh:nn:ss".
  static std::string DateTimeText(const DateTime& t);

 private:
  class Events;
  LinkSetting& setting(int n) { return ctx_.settings.multiPort.Link(n); }
  bool Halted() const;
  std::string NN(int n) const;
  std::string& ExchangeName(int n);
  void Log(const std::string& text);
  void LogLink(const char* what, int n);
  // An event-log line " Port NN" + what + the exchange's name.
  void Note(int n, const std::string& what);

  void ApplyLink(int n);
  void ReopenLink(int n);
  void Tick1sSupervisor();
  void AdvanceSizeCountdown();

  void Schedule(int n, std::int64_t dueMs, TLinkRecord::Step::Kind kind, std::string bytes = {});
  void SendNow(int n, std::string_view bytes);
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
  void ClearQueue(int n);

  void QueueAdd(int n, std::string item, ReportOrigin origin);
  // What link n's assembler queues: link n, or an import on link 33.
  static ReportOrigin AssembledOrigin(int n);
  // ack false: the ACKs owed for the ends removed are not sent (the report
  // is not safe yet).
  void QueueDeleteFront(int n, std::size_t count, bool ack = true);
  // The end at the front of ends leaves the queue.
  void EndLeaves(int n, bool ack);
  // Bytes for the exchange, behind any ACK the link still owes.
  void SendAfterAcks(int n, std::string_view bytes);
  void PutRep(int n);
  void ShowItem(const std::string& item, int p, std::string& digest, int& shown);

  ProgramContext& ctx_;
  LinkTransport& transport_;
  LinkStore store_;
  LinkView nullView_;
  LinkView* view_ = &nullView_;
  std::array<LinkRow, kLinkRows> rows_{};
  CredentialEdits credentials_;
  std::array<TLinkRecord, kImportLink> links_{};
  std::array<std::unique_ptr<Events>, kImportLink> events_;
  std::deque<std::string> eventLog_;

  std::uint16_t framedPort_ = kFramedPort;
  bool stop_ = false;
  bool applyPending_ = false;
  int reconnectFactor_ = 1;
  int supervisorIndex_ = 0;
  int supervisorWait_ = 0;
  bool supervisorBusy_ = false;
  bool supervisorDone_ = false;
  // The window keeps its first height until the supervisor's third second
  // restores the stored one; resizes are stored from the second after.
  int sizeCountdown_ = 3;
  bool sizeLocked_ = true;
  bool putRepGuard_ = false;
  bool pumpBusy_ = false;
  // The store's inbox refused the last report offered: the links wait.
  bool refused_ = false;
  // A report the inbox only keeps is acknowledged (false at the end of
  // reception, where what the inbox keeps may find no room at the close).
  bool ackKept_ = true;
  // The link whose failure the message line shows (0: none); it is cleared
  // when that link opens again.
  int messageLink_ = 0;
};

}  // namespace quorlen
