#pragma once
// What the parts of the link manager share: the links' numbers and bounds,
// the sockets and the view they drive, and the record each link keeps (its
// queue of assembled items, the ACKs it owes, its dialogue and timed steps).

#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/reference_tables.h"
#include "core/report_inbox.h"
#include "core/report_origin.h"
#include "links/link_frame.h"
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
  // Bytes arrived on link n that no Read took yet (the socket's own buffers
  // included).
  virtual bool HasUnread(int n) const = 0;
};

// What the manager shows: the main window's status line and terminal, and
// the link window (rows, event log).
class LinkView {
 public:
  virtual ~LinkView() = default;
  virtual void SetStatusLine2(const std::string& text) = 0;
  virtual void WriteTerminal(std::string_view text) = 0;
  virtual void RepaintTerminal() = 0;
  virtual void RowChanged(int n) = 0;
  virtual void EventLogChanged() = 0;
  virtual void RestoreWindow() = 0;
  virtual void SupervisorPosition(int index) = 0;
  // The delayed restore of the window's height (the third second after
  // creation): the window takes height and the debug box's setting again.
  virtual void RestoreHeight(int height, bool debugWindows) = 0;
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
  // The last count items leave.
  void PopBack(std::size_t count);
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
  // How an end came: the exchange's ETX; put in by the link where a report
  // was cut (its connection ended, the next report began, it grew too
  // long), so that what came is filed cut short; or an ETX ending a report
  // whose lines ended with CR alone, which is dropped and not acknowledged.
  // kSizePart: a part of a report cut for its size, the rest following.
  enum class EndKind : std::uint8_t { kEtx, kCut, kCrOnly, kSizePart };
  struct End {
    bool ack = false;
    std::string after;
    EndKind kind = EndKind::kEtx;
    // The report this end item ends or follows (reportSerial then); for a
    // part cut for its size also what the part holds (PartDigest) and its
    // report's header line.
    std::uint32_t report = 0;
    std::uint64_t digest = 0;
    std::string header;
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
  bool inReport = false;           // a start item came and its end not yet
  std::size_t reportChars = 0;     // the characters of that report so far
  std::size_t partsFiled = 0;      // parts of that report cut for its size
  std::uint32_t reportSerial = 0;  // counts the reports started
  // The parts of that report the store filed (or filed at an earlier run,
  // see resend), by their digests, in order.
  std::vector<std::uint64_t> partDigests;
  // A report of this link that was still arriving when the links last
  // closed, its first parts filed for its size: its header line and the
  // digests of those parts. Its exchange, which had no ACK for it, sends it
  // whole again; those parts are then not filed a second time. resendMatch:
  // the report now arriving is that one, as far as its parts have come.
  struct Resend {
    std::string header;
    std::vector<std::uint64_t> digests;
  };
  Resend resend;
  bool resendMatch = false;
  // The report (by reportSerial; 0: none) whose first parts the store filed
  // (or an earlier run filed, the report being sent again) while its end has
  // not yet left the queue, and those parts: what a kill now would leave
  // filed of it, kept on disk as it changes.
  std::uint32_t filedReport = 0;
  Resend filed;
  std::uint32_t droppedReport = 0;  // the last report dropped unended
  // An MMC report held back past kLinkQueueCap characters while the repeat
  // of the link's own reply was awaited: none; it was not that repeat and
  // goes on, up to its ETX, as any report does; or it was, and is dropped
  // up to its ETX.
  enum class HeldFate : std::uint8_t { kNone, kPass, kDrop };
  HeldFate heldFate = HeldFate::kNone;
  // The kinds of report the mover filed in a way of its own (without its
  // STX, without a header line) that the error log has named: one bit each,
  // so each kind is named once per link.
  std::uint8_t filedKindsSaid = 0;
  // A report was dropped unacknowledged: its exchange waits for an ACK that
  // must not come, so no keep-alive goes until the next STX.
  bool ackWithheld = false;
  // Where connections ended in ReceiveBuffer, oldest first: the bytes before
  // each came on a connection that ended there; once they are treated, the
  // report they leave open ends. (While the inbox refuses, nothing is
  // treated, and an exchange may connect and hang up more than once.)
  std::deque<std::size_t> cuts;
  // When the link last connected or read a byte (kNeverRead: neither yet).
  static constexpr std::int64_t kNeverRead = INT64_MIN;
  std::int64_t lastReadMs = kNeverRead;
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

// In the data folder: the reports still arriving on links at the last close
// whose first parts were filed (LinkReception::ResendText).
inline constexpr const char* kResendFileName = "LinkPartsFiled.txt";

// A link counts at most this many complete reports.
inline constexpr std::int16_t kMaxReportCount = 32766;

// An item holding ETX ends a report.
inline bool EndsReport(std::string_view item) {
  return item.find(kEtxChar) != std::string_view::npos;
}

// Where the lines of the report in items [from, to) begin as the mover files
// it: at its header line (header set); without one, as the main port takes a
// report, at its first line of 16 characters or more; `to` when there is
// none.
std::size_t ReportBegins(const StringList& items, std::size_t from, std::size_t to, bool& header);

// Link n as the event log and the messages name it: two digits.
std::string LinkNumberText(int n);

// The name of the exchange of link n (1..32).
inline std::string& ExchangeNameOf(ReferenceTables& tables, int n) {
  return tables.ExchangeNames.at(static_cast<std::size_t>(n));
}
inline const std::string& ExchangeNameOf(const ReferenceTables& tables, int n) {
  return tables.ExchangeNames.at(static_cast<std::size_t>(n));
}

}  // namespace quorlen
