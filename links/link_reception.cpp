#include "links/link_reception.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "core/reference_tables.h"
#include "core/report_header.h"
#include "core/small_routines.h"

namespace quorlen {
namespace {

using Kind = ReceptionEvent::Kind;
using StepKind = TLinkRecord::Step::Kind;

constexpr std::size_t kMmcPurgeItems = 400;
constexpr std::int16_t kFramedLoginSeconds = 15;
constexpr std::uint8_t kMmcIdleMinutes = 25;
// A link that read something this recently gets no keep-alive ACK.
constexpr std::int64_t kKeepAliveQuietMs = 1000;
// What the logs show of a report's header at most.
constexpr std::size_t kNamedChars = 80;

// Text as the logs show it: on one line of at most kNamedChars, its
// control characters (report marks among them) as blanks, trimmed.
std::string Printable(std::string_view text) {
  std::string shown(text.substr(0, kNamedChars));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return Trimmed(shown);
}

// How the logs name a report whose items are items[from..to]: its header
// line, else its first text.
std::string ReportName(const StringList& items, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to && i < items.size(); ++i) {
    if (HasHeaderLayout(items[i])) return Printable(items[i]);
  }
  for (std::size_t i = from; i <= to && i < items.size(); ++i) {
    std::string name = Printable(items[i]);
    if (!name.empty()) return name;
  }
  return {};
}

// What items[from..to) hold, in 64 bits (FNV-1a over each item and a line
// end): a part of a report sent again is known by it.
std::uint64_t PartDigest(const StringList& items, std::size_t from, std::size_t to) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (std::size_t i = from; i < to && i < items.size(); ++i) {
    for (const char c : items[i]) add(static_cast<unsigned char>(c));
    add('\n');
  }
  return h;
}

// "n thing" or "n things".
std::string Counted(std::size_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

bool Contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}
bool Contains(std::string_view s, char c) {
  return s.find(c) != std::string_view::npos;
}

// The command that assigns the exchange's report output to the link.
std::string LinkAssignmentCommand(std::string_view ldev, const BannerFields& banner) {
  std::string c = AssignmentCommand(ldev, banner);
  constexpr std::string_view kTail = ",output=1000&xrtio;";
  if (c.size() >= kTail.size()) {
    for (std::size_t i = c.size() - kTail.size(); i < c.size(); ++i) {
      c[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[i])));
    }
  }
  return c;
}

// Cuts text into lines that end with CR, or CR LF when an LF follows; the rest
// after the last CR is the last line. each may return false to stop after
// its line: where the text not cut yet begins is returned.
template <class F>
std::size_t SplitAtCr(std::string_view text, F&& each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cr = text.find('\r', start);
    std::size_t end;
    if (cr == std::string_view::npos) {
      end = text.size();
    } else {
      end = cr + 1;
      if (end < text.size() && text[end] == '\n') ++end;
    }
    const std::string_view line = text.substr(start, end - start);
    start = end;
    if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
      if (!each(line)) break;
    } else {
      each(line);
    }
  }
  return start;
}

}  // namespace

// The assembler's events for one link.
class LinkReception::Events : public ReceptionEvents {
 public:
  Events(LinkReception& m, int n) : m_(m), n_(n) {}
  bool OnEvent(ReceptionEvent& e) override {
    TLinkRecord& l = m_.link(n_);
    switch (e.kind) {
      case Kind::Ack:
        // Owed once the report this ETX ends is safe (QueueAdd marks it).
        l.ackNext = true;
        break;
      case Kind::Send:
        m_.SendAfterAcks(n_, e.text);
        break;
      case Kind::Start: {
        // A report that never got its end is not joined to this one.
        if (l.inReport) m_.EndOpenReport(n_, Cut::kNextStart);
        // Text before a report is dialogue; a framed log-in ends here.
        std::size_t limit = 4;
        if (l.LoginStates == 7) {
          l.LoginStates = 0;
          limit = 20;
        }
        if (l.LinkQueue.size() < limit) m_.ClearQueue(n_);
        l.inReport = true;
        l.reportChars = 0;
        l.partsFiled = 0;
        l.partDigests.clear();
        ++l.reportSerial;
        l.resendMatch = !l.resend.digests.empty();
        l.ackWithheld = false;
        m_.QueueAdd(n_, std::string(e.text), AssembledOrigin(n_));
        break;
      }
      case Kind::Line:
        if (e.text.size() < 2 && l.LinkQueue.empty()) break;
        m_.QueueAdd(n_, std::string(e.text), AssembledOrigin(n_));
        if (l.inReport && l.reportChars > kLinkQueueCap) {
          m_.CutForSize(n_);
        } else if (!l.inReport && l.queueChars > kLinkQueueCap) {
          // Text outside any report, piled up: no report is lost with it.
          m_.log_.Note(n_, " Queue over 1000000 characters emptied ");
          m_.ClearQueue(n_);
          l.assembler->ResetReportFlags();
        }
        break;
      case Kind::End:
        l.inReport = false;
        // The report sent again ended before all the parts kept: no more
        // is sent again.
        if (l.resendMatch && !l.partDigests.empty()) {
          l.resend = TLinkRecord::Resend{};
          m_.SaveResend();
        }
        l.resendMatch = false;
        m_.QueueAdd(n_, std::string(e.text), AssembledOrigin(n_),
                    (e.flags & kEndCrOnly) != 0 ? TLinkRecord::EndKind::kCrOnly
                                                : TLinkRecord::EndKind::kEtx);
        if (l.ReportCounts < kMaxReportCount) ++l.ReportCounts;
        break;
      default:
        break;
    }
    return true;
  }

 private:
  LinkReception& m_;
  int n_;
};

LinkReception::LinkReception(Clock& clock, const SharedState& state, ErrorLog& errors,
                             Settings& settings, LinkTransport& transport, LinkView* const& view,
                             Rows& rows, LinkEventLog& log)
    : clock_(clock),
      state_(state),
      errors_(errors),
      settings_(settings),
      transport_(transport),
      view_(view),
      rows_(rows),
      log_(log) {
  for (int n = 1; n <= kImportLink; ++n) {
    events_[n - 1] = std::make_unique<Events>(*this, n);
    AssemblerConfig config;
    config.mode = AssemblerMode::Link;
    link(n).assembler = std::make_unique<ReportAssembler>(*events_[n - 1], config);
  }
}

LinkReception::~LinkReception() = default;

std::size_t LinkReception::BytesHeld(int n) const {
  const TLinkRecord& l = links_.at(static_cast<std::size_t>(n - 1));
  std::size_t steps = 0;
  for (const auto& s : l.steps) steps += s.bytes.size();
  return l.queueChars + l.LinkQueue.size() * sizeof(std::string) + l.ReceiveBuffer.capacity() +
         l.AccumulationBuffer.capacity() + l.frames.buffered() + steps;
}

void LinkReception::Stop() {
  if (stop_) return;
  stop_ = true;
  for (int n = 1; n <= kLinkRows; ++n) {
    TLinkRecord& l = link(n);
    // An MMC report held back for its end, or one in the queue.
    if (l.OwnReplyPending && !l.AccumulationBuffer.empty()) {
      SayHeld(n,
              "was still arriving when the links closed: not filed, and its exchange has no "
              "ACK for it",
              "Report not complete at the close");
    }
    EndOpenReport(n, Cut::kClose, l.assembler->line());
    transport_.Close(n);
    l.steps.clear();
  }
  EndLineRuns(true);
}

bool LinkReception::MayKeepAlive(int n) const {
  const TLinkRecord& l = links_.at(static_cast<std::size_t>(n - 1));
  if (inboxRefuses_ || l.acksOwed > 0 || l.ackNext || l.inReport || l.ackWithheld) return false;
  if (!l.ReceiveBuffer.empty() || !l.AccumulationBuffer.empty() || l.frames.buffered() > 0 ||
      transport_.HasUnread(n)) {
    return false;
  }
  return l.lastReadMs == TLinkRecord::kNeverRead ||
         clock_.TickMs() - l.lastReadMs >= kKeepAliveQuietMs;
}

// --- what the table and the supervisor ask ------------------------------------

bool LinkReception::StartOpening(int n) {
  TLinkRecord& l = link(n);
  l.assembler->Feed(std::string_view("\n", 1));  // the line being assembled ends
  if (transport_.IsOpen(n)) {
    transport_.Close(n);
    return false;
  }
  if (l.LinkStates != kLinkOpening) log_.LogLink(" Opening Port ", n);
  l.LinkStates = kLinkOpening;
  return true;
}

void LinkReception::CloseLink(int n) {
  TLinkRecord& l = link(n);
  ConnectionEnded(n);
  transport_.Close(n);
  l.steps.clear();
  if (l.LinkStates != kLinkClosed) log_.LogLink(" Closing Port ", n);
  l.LinkStates = kLinkClosed;
}

void LinkReception::Reopen(int n) {
  TLinkRecord& l = link(n);
  if (l.LinkStates == kLinkClosed) {
    log_.LogLink(" Opening Port ", n);
    l.LinkStates = kLinkOpening;
  }
  transport_.Close(n);
  l.steps.clear();
  Schedule(n, clock_.TickMs() + 3 * kLinkTickMs, StepKind::Reopen);
}

// --- timers ----------------------------------------------------------------------

void LinkReception::Pump() {
  for (int n = 1; n <= kLinkRows; ++n) {
    RunDueSteps(n);
    if (setting(n).Active && ReadAllowed(n)) ReadSocket(n);
  }
  for (int n = 1; n <= kImportLink; ++n) TreatQueue(n);
}

void LinkReception::LoginTimeoutTick() {
  for (int n = 1; n <= kLinkRows; ++n) {
    TLinkRecord& l = link(n);
    if (l.LoginTimeouts <= 0) continue;
    if (--l.LoginTimeouts == 0 && l.LoginStates != 0) {
      l.LoginStates = 0;
      l.OwnReplyPending = false;
      SendNow(n, EpgFrame(kFramePrompt));
    }
  }
}

void LinkReception::IdleMinuteTick() {
  for (int n = 1; n <= kLinkRows; ++n) {
    TLinkRecord& l = link(n);
    if (!setting(n).MMC || !transport_.IsConnected(n)) continue;
    if (++l.LinkIdleMinutes >= kMmcIdleMinutes) {
      l.LinkIdleMinutes = 0;
      l.LoginStates = 1;
      SendNow(n, std::string_view("\x1B", 1));
    }
  }
}

// --- the sockets' events -----------------------------------------------------

bool LinkReception::Connected(int n) {
  if (Halted()) return false;
  TLinkRecord& l = link(n);
  LinkRow& r = row(n);
  const LinkSetting& s = setting(n);
  l.LoginStates = 0;
  l.LinkIdleMinutes = 0;
  r.hostColour = r.portColour = r.nameColour = EditColour::Yellow;
  if (l.LinkStates == kLinkOpened) {
    view_->RowChanged(n);
    return false;
  }
  log_.Note(n, " Opened ");
  if (l.OutageReported) {
    view_->WriteTerminal("\r\n" + LinkNumberText(n) + ": Connected again");
    l.OutageReported = false;
  }
  // What the message line said of this link's failure is over.
  if (messageLink_ == n) {
    view_->SetStatusLine2("");
    messageLink_ = 0;
  }
  r.logOnColour = EditColour::Yellow;
  l.LinkStates = kLinkOpened;
  // A new connection: nothing of the last one's report, dialogue or frames
  // goes on (what it brought is treated first, then it ends there).
  ConnectionEnded(n);
  l.steps.clear();
  l.ackWithheld = false;
  // An exchange may send at once on a new connection: a keep-alive waits a
  // quiet second like on a link that reads.
  l.lastReadMs = clock_.TickMs();
  const std::int64_t now = clock_.TickMs();
  if (s.Epg) {
    std::int16_t& process = settings_.multiPort.EPG_Process;
    if (process == 0) process = static_cast<std::int16_t>(ProcessNumberAt(clock_.Now()));
    SendNow(n, OpenFrame(static_cast<std::uint16_t>(process)));
    l.LoginStates = 1;
    l.LoginTimeouts = kFramedLoginSeconds;
  } else if (s.MMC) {
    Schedule(n, now + 9 * kLinkTickMs, StepKind::MmcWake);
  } else if (!r.logOn.empty()) {
    RunScript(n, r.logOn);
  }
  view_->RowChanged(n);
  return true;
}

void LinkReception::RunScript(int n, std::string_view script) {
  std::int64_t due = clock_.TickMs();
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    Schedule(n, due, StepKind::Send, std::move(pending));
    pending.clear();
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '~') {
      flush();
      due += 9 * kLinkTickMs;
    } else if (c == '^' && i + 1 < script.size() &&
               (script[i + 1] == '[' || script[i + 1] == 'M' || script[i + 1] == 'J')) {
      pending += script[i + 1] == '[' ? '\x1B' : (script[i + 1] == 'M' ? '\r' : '\n');
      ++i;
    } else {
      pending += c;
    }
  }
  flush();
  Schedule(n, due, StepKind::ScriptEnd);
}

void LinkReception::DrainSocket(int n) {
  // What arrived before the end is the exchange's: it is read before the
  // socket closes.
  std::string& buffer = link(n).ReceiveBuffer;
  while (transport_.Read(n, buffer, kReadPerTick) > 0) {
  }
}

void LinkReception::ConnectionEnded(int n) {
  TLinkRecord& l = link(n);
  // ACKs and replies owed on the connection that ended would answer reports
  // the exchange sends on the next; it sends these again.
  for (TLinkRecord::End& e : l.ends) {
    e.ack = false;
    e.after.clear();
  }
  l.acksOwed = 0;
  l.ackNext = false;
  // A connection that brought nothing since the last end adds no end.
  if (!l.cuts.empty() && l.cuts.back() == l.ReceiveBuffer.size()) return;
  l.cuts.push_back(l.ReceiveBuffer.size());
}

void LinkReception::ApplyCut(int n) {
  TLinkRecord& l = link(n);
  // MMC text held back for its end: a report that now has none.
  if (l.OwnReplyPending && !l.AccumulationBuffer.empty()) {
    const std::string held = std::move(l.AccumulationBuffer);
    SplitAtCr(held, [&](std::string_view piece) {
      std::string line(piece);
      if (line.size() >= 2 && line.back() == '\r') line += '\n';
      if (!line.empty()) AssembleLines(n, line);
    });
  }
  l.AccumulationBuffer.clear();
  l.OwnReplyPending = false;
  l.heldFate = TLinkRecord::HeldFate::kNone;
  if (l.frames.resyncing()) {
    FrameItem skip = l.frames.skipping();
    skip.skipped += l.frames.buffered();
    SaySkipped(n, skip, true);
  }
  l.frames.Clear();
  // The line that never ended names a report cut inside its first line.
  const std::string unended(l.assembler->line());
  l.assembler->CutShort();
  EndOpenReport(n, Cut::kConnectionEnded, unended);
  for (TLinkRecord::End& e : l.ends) {
    e.ack = false;
    e.after.clear();
  }
  l.acksOwed = 0;
  l.ackNext = false;
}

void LinkReception::SocketError(int n, int code, const std::string& text) {
  if (Halted() || !setting(n).Active) return;
  DrainSocket(n);
  ConnectionEnded(n);
  transport_.Close(n);
  TLinkRecord& l = link(n);
  l.steps.clear();
  LinkRow& r = row(n);
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "%05d", code);
  view_->SetStatusLine2(" Error " + std::string(codeText) + " MultiPort=" + LinkNumberText(n));
  messageLink_ = n;
  // One line per outage: a peer that stays down would fill the terminal
  // with a line every retry.
  if (!l.OutageReported) {
    view_->WriteTerminal("\r\n" + LinkNumberText(n) + ": Winsock Error : (" + codeText + ") " +
                         text);
    l.OutageReported = true;
  }
  r.nameColour = EditColour::Red;
  r.hostColour = r.portColour = r.logOnColour = EditColour::Red;
  view_->RestoreWindow();
  view_->RepaintTerminal();
  if (l.LinkStates == kLinkOpening || l.LinkStates == kLinkOpened) {
    log_.Note(n, " Error ");
    l.LinkStates = kLinkClosed;
  }
  view_->RowChanged(n);
}

bool LinkReception::RemoteClosed(int n) {
  if (Halted() || !setting(n).Active) return false;
  TLinkRecord& l = link(n);
  l.steps.clear();
  DrainSocket(n);
  ConnectionEnded(n);
  transport_.Close(n);
  view_->SetStatusLine2(" Remote Disconnect MultiPort=" + LinkNumberText(n));
  messageLink_ = n;
  view_->WriteTerminal("\r\n" + LinkNumberText(n) + ": Remote Disconnect");
  LinkRow& r = row(n);
  r.nameColour = r.portColour = r.hostColour = EditColour::Red;
  view_->RestoreWindow();
  view_->RepaintTerminal();
  log_.Note(n, " Remote Disconnect ");
  l.LinkStates = kLinkRemoteClosed;
  view_->RowChanged(n);
  return true;
}

// --- timed steps and sending -------------------------------------------------

void LinkReception::Schedule(int n, std::int64_t dueMs, StepKind kind, std::string bytes) {
  if (kind == StepKind::Send && n == endedLink_) return;
  auto& steps = link(n).steps;
  auto at = steps.end();
  while (at != steps.begin() && std::prev(at)->dueMs > dueMs) --at;
  steps.insert(at, TLinkRecord::Step{dueMs, kind, std::move(bytes)});
}

void LinkReception::SendNow(int n, std::string_view bytes) {
  if (n < 1 || n > kLinkRows || n == endedLink_ || !transport_.IsConnected(n)) return;
  transport_.Send(n, bytes);
}

void LinkReception::RunDueSteps(int n) {
  TLinkRecord& l = link(n);
  const std::int64_t now = clock_.TickMs();
  while (!l.steps.empty() && l.steps.front().dueMs <= now) {
    TLinkRecord::Step step = std::move(l.steps.front());
    l.steps.pop_front();
    switch (step.kind) {
      case StepKind::Send:
        SendNow(n, step.bytes);
        break;
      case StepKind::MmcWake:
        l.LoginStates = 1;
        SendNow(n, std::string_view("\x1B", 1));
        break;
      case StepKind::ScriptEnd:
        ClearQueue(n);
        break;
      case StepKind::Reopen: {
        const LinkSetting& s = setting(n);
        if (s.Active) transport_.Open(n, s.Address, s.Epg ? framedPort_ : s.Port);
        break;
      }
    }
  }
}

void LinkReception::EpgSend(int n, const std::string& text) {
  // Each answer waits two ticks after the one before.
  TLinkRecord& l = link(n);
  std::int64_t due = clock_.TickMs();
  if (!l.steps.empty()) due = std::max(due, l.steps.back().dueMs);
  Schedule(n, due + 2 * kLinkTickMs, StepKind::Send, EpgFrame(kFrameSend, text + "\r"));
}

// --- reception ---------------------------------------------------------------

bool LinkReception::ReadAllowed(int n) const {
  const TLinkRecord& l = links_.at(static_cast<std::size_t>(n - 1));
  if (l.ReceiveBuffer.size() >= kReadPerTick) return false;
  // A queue that holds complete reports waits for the mover; one that holds
  // only a report still growing reads on to the cap.
  if (l.queueChars >= kReadQueueBound && l.ReportCounts > 0) return false;
  if (l.AccumulationBuffer.size() >= kReadQueueBound && !l.OwnReplyPending) return false;
  return !inboxRefuses_;
}

void LinkReception::Readable(int n) {
  if (Halted()) return;
  if (ReadAllowed(n)) ReadSocket(n);
}

void LinkReception::ReadSocket(int n) {
  TLinkRecord& l = link(n);
  if (transport_.Read(n, l.ReceiveBuffer, kReadPerTick - l.ReceiveBuffer.size()) > 0) {
    l.LinkIdleMinutes = 0;
    l.lastReadMs = clock_.TickMs();
  }
}

bool LinkReception::FromFile33Read(const StringList& lines) {
  if (Halted()) return false;
  std::string& buffer = link(kImportLink).ReceiveBuffer;
  for (const std::string& line : lines) {
    buffer += line;
    buffer += '\n';
  }
  return true;
}

void LinkReception::AddToImportQueue(const StringList& items) {
  for (const std::string& item : items) {
    const bool end = EndsReport(item);
    QueueAdd(kImportLink, item, ReportOrigin::OwnReport());
    TLinkRecord& l = link(kImportLink);
    if (end && l.ReportCounts < kMaxReportCount) ++l.ReportCounts;
  }
}

void LinkReception::TreatQueue(int n) {
  TLinkRecord& l = link(n);
  // While the store's inbox refuses, nothing more is acknowledged.
  if (inboxRefuses_) return;
  TreatEnded(n);
  if (l.ReceiveBuffer.empty()) return;
  std::string text = std::move(l.ReceiveBuffer);
  l.ReceiveBuffer.clear();
  Decode(n, std::move(text));
  // The decoder gave the connection up (a frame it cannot read).
  TreatEnded(n);
}

void LinkReception::TreatEnded(int n) {
  TLinkRecord& l = link(n);
  while (!l.cuts.empty()) {
    // The bytes an ended connection brought, then its end; the end stays
    // listed while they are decoded (they are an ended connection's).
    // Nothing they call for is sent: the link may be connected again, and
    // an ACK or reply there would answer what the exchange sends now.
    endedLink_ = n;
    const std::size_t at = l.cuts.front();
    if (at > 0) {
      std::string ended = l.ReceiveBuffer.substr(0, at);
      l.ReceiveBuffer.erase(0, at);
      for (std::size_t& c : l.cuts) c -= at;
      Decode(n, std::move(ended));
    }
    l.cuts.pop_front();
    ApplyCut(n);
    endedLink_ = 0;
  }
}

void LinkReception::Decode(int n, std::string text) {
  if (n <= kLinkRows && setting(n).Epg) {
    TreatFramed(n, text);
  } else if (n <= kLinkRows && setting(n).MMC) {
    TreatMmc(n, std::move(text));
  } else {
    AssembleLines(n, text);
  }
}

void LinkReception::AssembleLines(int n, std::string_view text) {
  ReportAssembler& a = *link(n).assembler;
  a.config().replies = n <= kLinkRows && !setting(n).Epg;
  a.config().ackReports = settings_.multiPort.AllowAckn;
  a.Feed(text);
}

void LinkReception::TreatMmc(int n, std::string text) {
  TLinkRecord& l = link(n);
  std::string& acc = l.AccumulationBuffer;
  acc += text;
  l.OwnReplyPending = false;
  std::string pass;  // text for the dialogue and the assembler, in order
  if (l.heldFate != TLinkRecord::HeldFate::kNone) {
    // The rest of a report held back past its bound, up to its ETX.
    const std::size_t etx = acc.find(kEtxChar);
    const std::size_t take = etx == std::string::npos ? acc.size() : etx + 1;
    if (l.heldFate == TLinkRecord::HeldFate::kPass) pass.append(acc, 0, take);
    acc.erase(0, take);
    if (etx != std::string::npos) l.heldFate = TLinkRecord::HeldFate::kNone;
  }
  if (l.heldFate == TLinkRecord::HeldFate::kNone && l.LoginStates == 3) {
    // After the reply to the own command, each report is held from its STX
    // until its ETX: the one that carries the reply's number is the
    // exchange's repetition of it and is dropped, the others go on.
    const std::string key = "    SEQ=" + l.OwnSeq;
    std::size_t at = 0;
    while (l.LoginStates == 3) {
      const std::size_t stx = acc.find(kStxChar, at);
      if (stx == std::string::npos) break;
      const std::size_t etx = acc.find(kEtxChar, stx);
      if (etx == std::string::npos) {
        pass.append(acc, 0, stx);
        acc.erase(0, stx);
        at = 0;
        l.OwnReplyPending = true;
        break;
      }
      const std::string_view report = std::string_view(acc).substr(stx, etx + 1 - stx);
      if (report.find(key) != std::string_view::npos) {
        pass.append(acc, 0, stx);
        acc.erase(0, etx + 1);
        at = 0;
        l.LoginStates = 0;
      } else {
        at = etx + 1;
      }
    }
  }
  if (l.OwnReplyPending) {
    // The report held back (from its STX) grew past the bound. The repeat
    // of the own reply names its number near its top: one that does not is
    // another report, which goes on as any report does (filed in parts)
    // while the repeat is still awaited behind it.
    if (acc.size() > kLinkQueueCap) {
      if (acc.find("    SEQ=" + l.OwnSeq) != std::string::npos) {
        SayHeld(n,
                "was held back past 1000000 characters as the repeat of the link's own reply: "
                "dropped",
                "Held-back repeat over 1000000 characters dropped");
        l.heldFate = TLinkRecord::HeldFate::kDrop;
        l.LoginStates = 0;
      } else {
        l.heldFate = TLinkRecord::HeldFate::kPass;
        pass += acc;
      }
      acc.clear();
      l.OwnReplyPending = false;
    }
  } else {
    pass += acc;
    acc.clear();
  }
  // What follows the end of the reply to the own command (on the reply's
  // last line and after it) is held as state 3 holds reports.
  std::string behindReply;
  const std::size_t stop = SplitAtCr(pass, [&](std::string_view piece) {
    std::string line(piece);
    if (line.size() >= 2 && line.back() == '\r') line += '\n';
    const bool replying = l.LoginStates == 2;
    if (!line.empty()) MmcHandleData(n, line);
    if (!replying || l.LoginStates != 3) return true;
    behindReply = piece.substr(piece.find(kEtxChar) + 1);
    return false;
  });
  if (stop < pass.size() || !behindReply.empty()) {
    acc.insert(0, behindReply.append(pass, stop));
    TreatMmc(n, {});
  }
}

void LinkReception::MmcHandleData(int n, std::string_view line) {
  TLinkRecord& l = link(n);
  const MultiPortSettings& m = settings_.multiPort;
  switch (l.LoginStates) {
    case 1:
      if (ParseBanner(line, l.banner)) {
        row(n).logOn = std::string(Copy(line, 17, 14));
        view_->RowChanged(n);
      }
      if (Contains(line, kEtbChar)) {
        l.LoginStates = 2;
        // Each command gets its own reply's number.
        l.OwnSeq.clear();
        SendNow(n, LinkAssignmentCommand(m.EpgLdev, l.banner));
      }
      if (Contains(line, '<')) {
        if (Contains(line, "USERID ")) {
          SendNow(n, m.EpgUserid + ";");
          l.OwnSeq.clear();
        }
        if (Contains(line, "PASSWORD ")) SendNow(n, m.EpgPassword + ";");
      }
      break;
    case 2:
      if (const std::size_t at = line.find("    SEQ="); at != std::string_view::npos) {
        if (l.OwnSeq.empty()) l.OwnSeq = std::string(line.substr(at + 8, 4));
      }
      if (const std::size_t etx = line.find(kEtxChar); etx != std::string_view::npos) {
        // Without a number there is nothing to tell the repeated report by.
        l.LoginStates = l.OwnSeq.empty() ? 0 : 3;
        // What follows the reply's ETX on its line (the next report's STX,
        // sent at once) is no part of the reply; in state 3 it is held
        // (TreatMmc).
        if (l.LoginStates == 0 && etx + 1 < line.size()) AssembleLines(n, line.substr(etx + 1));
      }
      break;
    default:
      AssembleLines(n, line);
      break;
  }
  // Dialogue text piles up outside reports; complete reports wait for the
  // mover and a report still arriving is left whole.
  if (l.LinkQueue.size() > kMmcPurgeItems && !l.inReport && l.ReportCounts == 0) {
    ClearQueue(n);
    l.assembler->ResetReportFlags();
  }
}

void LinkReception::TreatFramed(int n, std::string_view bytes) {
  TLinkRecord& l = link(n);
  l.frames.Append(bytes);
  FrameItem item;
  while (l.frames.Next(item)) {
    switch (item.kind) {
      case FrameItem::Kind::Plain:
        AssembleLines(n, item.payload);
        break;
      case FrameItem::Kind::Text:
        SplitAtCr(item.payload, [&](std::string_view piece) {
          std::string line = ExpandEpgBlanks(piece);
          if (!line.empty() && line.back() == '\r') line += '\n';
          if (line.empty()) return;
          EpgHandleData(n, line);
          AssembleLines(n, line);
        });
        break;
      case FrameItem::Kind::Poll:
        SendNow(n, EpgFrame(kFramePollAnswer));
        break;
      case FrameItem::Kind::Ignored:
        break;
      case FrameItem::Kind::BadType:
        log_.Note(n, " Frame of type " + std::to_string(item.type) + " skipped ");
        break;
      case FrameItem::Kind::BadLength:
        log_.Note(n, " Bad frame length, skipped to the next frame ");
        break;
      case FrameItem::Kind::Skipped:
        SaySkipped(n, item, false);
        break;
    }
  }
}

bool LinkReception::ParseEpgBanner(int n, std::string_view line) {
  const std::string& user = settings_.multiPort.EpgUserid;
  if (user.empty() || !Contains(line, user)) return false;
  // The framed banner stands two columns left of the MMC one.
  TLinkRecord& l = link(n);
  if (!ParseBanner("  " + std::string(line), l.banner)) return false;
  row(n).logOn = std::string(Copy(line, 15, 14));
  view_->RowChanged(n);
  l.LoginStates = 5;
  return true;
}

void LinkReception::EpgHandleData(int n, std::string_view line) {
  TLinkRecord& l = link(n);
  const MultiPortSettings& m = settings_.multiPort;
  if (Contains(line, "MULTI PROCESSOR TEST MONITOR")) l.LoginStates = 1;
  const std::string etx(1, kEtxChar);
  const bool hasEtx = Contains(line, kEtxChar);
  const bool userPrompt = Contains(line, "USERID:" + etx);
  const std::string command = LinkAssignmentCommand(m.EpgLdev, l.banner);
  switch (l.LoginStates) {
    case 1:
      if (Contains(line, "PASSWORD")) {
        EpgSend(n, m.EpgMonitorPassword);
        l.LoginStates = 2;
      }
      if (Contains(line, "<" + etx) || Contains(line, ">" + etx)) {
        TLinkRecord& rec = l;
        std::int64_t due = clock_.TickMs();
        if (!rec.steps.empty()) due = std::max(due, rec.steps.back().dueMs);
        Schedule(n, due + 2 * kLinkTickMs, StepKind::Send, EpgFrame(kFramePrompt));
        l.LoginStates = 2;
      }
      if (userPrompt) {
        EpgSend(n, m.EpgUserid);
        l.LoginStates = 6;
      }
      break;
    case 6:
      if (hasEtx) {
        EpgSend(n, m.EpgPassword);
        l.LoginStates = 2;
      }
      ParseEpgBanner(n, line);
      break;
    case 2:
      if (hasEtx) {
        EpgSend(n, "MM");
        l.LoginStates = 3;
      }
      ParseEpgBanner(n, line);
      break;
    case 3:
      if (userPrompt) {
        EpgSend(n, m.EpgUserid);
        l.LoginStates = 4;
      } else if (Contains(line, '<')) {
        l.LoginStates = 5;
      } else if (hasEtx) {
        EpgSend(n, command);
        l.LoginStates = 7;
      }
      ParseEpgBanner(n, line);
      break;
    case 4:
      if (hasEtx) {
        EpgSend(n, m.EpgPassword);
        l.LoginStates = 5;
      }
      ParseEpgBanner(n, line);
      break;
    case 5:
      ParseEpgBanner(n, line);
      if (hasEtx) {
        EpgSend(n, LinkAssignmentCommand(m.EpgLdev, l.banner));
        l.LoginStates = 7;
      }
      break;
    default:
      break;
  }
}

// --- the link queue ----------------------------------------------------------

ReportOrigin LinkReception::AssembledOrigin(int n) {
  return n == kImportLink ? ReportOrigin::Imported() : ReportOrigin::FromLink(n);
}

void LinkReception::QueueAdd(int n, std::string item, ReportOrigin origin,
                             TLinkRecord::EndKind kind) {
  TLinkRecord& l = link(n);
  if (EndsReport(item)) {
    // A report that is dropped, or one the exchange did not end, owes none.
    const bool ack = l.ackNext && kind == TLinkRecord::EndKind::kEtx;
    l.ends.push_back(TLinkRecord::End{ack, {}, kind, l.reportSerial, 0, {}});
    if (ack) ++l.acksOwed;
    l.ackNext = false;
  }
  if (l.inReport) l.reportChars += item.size();
  l.queueChars += item.size();
  l.LinkQueue.push_back(std::move(item));
  // Only link 33 mixes origins; any other link's items are all its own.
  if (n == kImportLink) l.origins.Push(origin);
}

void LinkReception::ClearQueue(int n) {
  TLinkRecord& l = link(n);
  // A report dropped with the queue is acknowledged as one a rule dropped,
  // but one whose lines end with CR alone is said (and owes no ACK).
  std::size_t from = 0, k = 0;
  for (std::size_t i = 0; i < l.LinkQueue.size() && k < l.ends.size(); ++i) {
    if (!EndsReport(l.LinkQueue[i])) {
      if (l.LinkQueue[i].find(kStxChar) != std::string::npos) from = i + 1;
      continue;
    }
    if (l.ends[k++].kind == TLinkRecord::EndKind::kCrOnly) SayCrOnly(n, std::min(from, i));
    from = i + 1;
  }
  while (!l.ends.empty()) EndLeaves(n, true);
  l.LinkQueue.clear();
  l.origins.Clear();
  l.queueChars = 0;
  l.ReportCounts = 0;
  l.inReport = false;
  l.reportChars = 0;
}

void LinkReception::QueueDropBack(int n, std::size_t count) {
  TLinkRecord& l = link(n);
  count = std::min(count, l.LinkQueue.size());
  for (std::size_t i = 0; i < count; ++i) {
    l.queueChars -= l.LinkQueue.back().size();
    l.LinkQueue.pop_back();
  }
  if (n == kImportLink) l.origins.PopBack(count);
}

std::size_t LinkReception::OpenReportStart(int n) const {
  const StringList& q = links_.at(static_cast<std::size_t>(n - 1)).LinkQueue;
  for (std::size_t i = q.size(); i-- > 0;) {
    if (EndsReport(q[i])) break;
    if (q[i].find(kStxChar) != std::string::npos) return i;
  }
  return q.size();
}

void LinkReception::SizePartFiled(int n) {
  TLinkRecord& l = link(n);
  if (l.ends.empty() || l.ends.front().kind != TLinkRecord::EndKind::kSizePart) return;
  const TLinkRecord::End& e = l.ends.front();
  if (l.inReport && e.report == l.reportSerial) l.partDigests.push_back(e.digest);
  // Kept on disk at once: a kill from now on leaves this part known.
  if (e.report == l.droppedReport) return;
  if (l.filedReport != e.report) {
    l.filedReport = e.report;
    l.filed = TLinkRecord::Resend{e.header, {}};
  }
  l.filed.digests.push_back(e.digest);
  SaveResend();
}

const TLinkRecord::Resend& LinkReception::Kept(const TLinkRecord& l) {
  // A report sent again that so far matches more parts of the record than
  // it has come: the record holds.
  const bool earlier = l.resendMatch && l.resend.digests.size() > l.filed.digests.size();
  return l.filedReport != 0 && !l.filed.digests.empty() && !earlier ? l.filed : l.resend;
}

void LinkReception::SaveResend() {
  if (!saveResend_) return;
  std::string text = ResendText();
  if (text == resendSaved_) return;
  saveResend_(text);
  resendSaved_ = std::move(text);
}

std::string LinkReception::ResendText() const {
  std::string text;
  for (int n = 1; n <= kLinkRows; ++n) {
    const TLinkRecord::Resend& r = Kept(link(n));
    if (r.digests.empty()) continue;
    text += std::to_string(n) + "\t";
    for (std::size_t i = 0; i < r.digests.size(); ++i) {
      char hex[24];
      std::snprintf(hex, sizeof hex, "%s%016llx", i == 0 ? "" : ",",
                    static_cast<unsigned long long>(r.digests[i]));
      text += hex;
    }
    text += "\t" + r.header + "\r\n";
  }
  return text;
}

void LinkReception::LoadResend(std::string_view text) {
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    int n = 0;
    const std::string_view number = line.substr(0, tab1);
    std::from_chars(number.data(), number.data() + number.size(), n);
    if (n < 1 || n > kLinkRows) continue;
    TLinkRecord::Resend r;
    r.header = std::string(line.substr(tab2 + 1));
    std::string_view list = line.substr(tab1 + 1, tab2 - tab1 - 1);
    bool ok = true;
    while (ok && !list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view hex = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      std::uint64_t v = 0;
      const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
      ok = ec == std::errc() && end == hex.data() + hex.size() && !hex.empty();
      r.digests.push_back(v);
    }
    if (ok && !r.digests.empty()) link(n).resend = std::move(r);
  }
  // What the file holds, as far as it could be read: written again only
  // when that changes.
  resendSaved_ = ResendText();
}

TLinkRecord::EndKind LinkReception::FirstEndKind(int n) const {
  const TLinkRecord& l = links_.at(static_cast<std::size_t>(n - 1));
  return l.ends.empty() ? TLinkRecord::EndKind::kEtx : l.ends.front().kind;
}

void LinkReception::SayReport(int n, std::size_t from, const std::string& what,
                              const std::string& memo, std::string_view unended) {
  const StringList& q = link(n).LinkQueue;
  // The report's header line, else its first text, up to its end item
  // (which holds the text of a last line without an end); else what came
  // of a line that never ended.
  std::size_t to = from;
  while (to < q.size() && !EndsReport(q[to])) ++to;
  std::string name = ReportName(q, from, to);
  if (name.empty()) name = Printable(unended);
  SayFolded(n, memo,
            log_.LinkName(n) +
                (name.empty() ? ": a report with no text after its start (STX) "
                              : ": the report \"" + name + "\" ") +
                what);
  log_.Note(n, " " + memo + " ");
}

void LinkReception::SayHeld(int n, const std::string& what, const std::string& memo) {
  const std::string& held = link(n).AccumulationBuffer;
  // Its first lines, from its STX on.
  const std::size_t stx = held.find(kStxChar);
  StringList lines;
  SplitAtCr(std::string_view(held).substr(
                std::min(held.size(), stx == std::string::npos ? 0 : stx + 1), 4 * kMaxLineLength),
            [&](std::string_view piece) {
              if (lines.size() < 4) lines.emplace_back(piece);
            });
  const std::string name = ReportName(lines, 0, lines.size());
  SayFolded(n, memo, log_.LinkName(n) + ": the report \"" + name + "\" " + what);
  log_.Note(n, " " + memo + " ");
}

void LinkReception::SayFiledOnce(int n, FiledKind kind, std::size_t from) {
  TLinkRecord& l = link(n);
  const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
  if ((l.filedKindsSaid & bit) != 0) return;
  l.filedKindsSaid |= bit;
  static constexpr std::string_view kDateError = "filed with a \"Date-Time Error !!\" line";
  std::string what, memo;
  switch (kind) {
    case FiledKind::kWithoutStart:
      what = "came without its start (STX): filed from its header line";
      memo = "Report without STX filed";
      break;
    case FiledKind::kWithoutStartOrHeader:
      what = "came without its start (STX) and has no header line: " + std::string(kDateError);
      memo = "Report without STX or header line filed";
      break;
    case FiledKind::kWithoutHeader:
      what =
          "has no header line (its date yyyy-mm-dd from column 23, its time hh:mm:ss from "
          "column 35): " +
          std::string(kDateError);
      memo = "Report without header line filed";
      break;
    case FiledKind::kHeaderDate:
      what = "writes the date of its header otherwise than yyyy-mm-dd: " + std::string(kDateError);
      memo = "Report with another header date filed";
      break;
  }
  SayReport(n, from, what + "; the link's further reports like it are filed without a line here",
            memo);
}

void LinkReception::SaySkipped(int n, const FrameItem& skip, bool ended) {
  const std::string text = Printable(skip.payload);
  SayFolded(n, "frame skip",
            log_.LinkName(n) + ": a frame length of " + std::to_string(skip.length) +
                " bytes: the " + Counted(skip.skipped, "byte") + " after its head " +
                (ended ? "up to the end of the connection" : "up to the next frame") + " skipped" +
                (text.empty() ? "" : " (\"" + text + "\")"));
}

void LinkReception::SayFolded(int n, const std::string& key, std::string line) {
  std::vector<LineRun>& runs = lineRuns_.at(static_cast<std::size_t>(n - 1));
  const std::int64_t now = clock_.TickMs();
  for (auto run = runs.begin(); run != runs.end(); ++run) {
    if (run->key != key) continue;
    if (now - run->sinceMs < kFoldMs) {
      ++run->more;
      run->last = std::move(line);
      return;
    }
    EndLineRun(*run);
    runs.erase(run);
    break;
  }
  errors_.NoteEach(std::move(line));
  runs.push_back(LineRun{key, now, clock_.Now(), 0, {}});
}

void LinkReception::EndLineRun(const LineRun& run) {
  if (run.more == 0) return;
  if (run.more == 1) {
    errors_.NoteEach(run.last);
    return;
  }
  char since[8];
  std::snprintf(since, sizeof since, "%02d:%02d", run.since.hour % 100, run.since.minute % 100);
  errors_.NoteEach("(the line of " + std::string(since) + " above came " +
                   std::to_string(run.more) + " more times; the last: " + run.last + ")");
}

void LinkReception::EndLineRuns(bool all) {
  const std::int64_t now = clock_.TickMs();
  for (std::vector<LineRun>& runs : lineRuns_) {
    std::erase_if(runs, [&](const LineRun& run) {
      if (!all && now - run.sinceMs < kFoldMs) return false;
      EndLineRun(run);
      return true;
    });
  }
}

void LinkReception::SayCrOnly(int n, std::size_t from) {
  SayReport(n, from, "ends its lines with CR alone: dropped, not acknowledged",
            "Report with CR line ends dropped");
  link(n).ackWithheld = true;
}

void LinkReception::EndOpenReport(int n, Cut why, std::string_view unended) {
  TLinkRecord& l = link(n);
  if (!l.inReport) return;
  l.inReport = false;
  l.reportChars = 0;
  l.partsFiled = 0;
  const std::size_t start = OpenReportStart(n);
  const StringList& q = l.LinkQueue;
  if (start >= q.size()) return;
  // Its lines as the mover files them.
  bool header = false;
  const std::size_t lines = q.size() - ReportBegins(q, start + 1, q.size(), header);
  // A report cut inside its first line has no text but that line's.
  const bool inFirstLine =
      ReportName(q, start + 1, q.size()).empty() && !Printable(unended).empty();
  const std::string counted =
      inFirstLine ? " (cut inside its first line)" : " (" + Counted(lines, "line") + ")";
  const char* cause = why == Cut::kNextStart ? "was cut short by the start of the next report"
                                             : "was cut short when its connection ended";
  if (why == Cut::kClose) {
    // Parts of it filed for its size stay filed; its exchange sends it whole
    // again, and the next start files only what follows them (a report sent
    // again as far as the parts an earlier close kept is still that one).
    const bool earlier = l.resendMatch && l.resend.digests.size() > l.partDigests.size();
    const std::size_t filedParts = earlier ? l.resend.digests.size() : l.partDigests.size();
    if (filedParts > 0 && !earlier) {
      std::string header;
      for (std::size_t i = start + 1; i < q.size() && header.empty(); ++i) {
        if (HasHeaderLayout(q[i])) header = q[i];
      }
      l.resend = TLinkRecord::Resend{header, l.partDigests};
    }
    const std::string filed =
        filedParts == 0 ? std::string("not filed")
                        : "its first " + Counted(filedParts, "part") +
                              " filed cut short for its size (not filed again when its exchange "
                              "sends it anew), the rest not filed";
    SayReport(n, start + 1,
              "was still arriving when the links closed: " + filed +
                  ", and its exchange has no ACK for it",
              "Report not complete at the close", unended);
  } else if (IsShortReport(lines)) {
    SayReport(n, start + 1, std::string(cause) + ": dropped" + counted, "Cut report dropped",
              unended);
    QueueDropBack(n, q.size() - start);
    // It ends without an end item: nothing of it is kept for a resend.
    l.droppedReport = l.reportSerial;
    if (l.filedReport == l.reportSerial) {
      l.filedReport = 0;
      l.filed = TLinkRecord::Resend{};
      SaveResend();
    }
  } else {
    SayReport(n, start + 1, std::string(cause) + ": filed cut short" + counted, "Cut report filed",
              unended);
    QueueAdd(n, std::string(1, kEtxChar), AssembledOrigin(n), TLinkRecord::EndKind::kCut);
    if (l.ReportCounts < kMaxReportCount) ++l.ReportCounts;
  }
}

void LinkReception::CutForSize(int n) {
  TLinkRecord& l = link(n);
  const std::size_t start = OpenReportStart(n);
  const StringList& q = l.LinkQueue;
  std::string header;
  for (std::size_t i = start + 1; i < q.size() && header.empty(); ++i) {
    if (HasHeaderLayout(q[i])) header = q[i];
  }
  const std::size_t part = l.partsFiled++;
  const std::uint64_t digest = PartDigest(q, start + 1, q.size());
  // The report an earlier close left with its first parts filed, sent again:
  // those parts are not filed twice (nor acknowledged: no part is).
  TLinkRecord::Resend& r = l.resend;
  if (l.resendMatch) {
    l.resendMatch = part < r.digests.size() && header == r.header && digest == r.digests[part];
    // Another report with that header, or that report no more: the parts
    // kept are not sent again.
    if (!l.resendMatch && header == r.header) r = TLinkRecord::Resend{};
  }
  if (l.resendMatch) {
    if (part == 0) {
      SayReport(n, start + 1,
                "was sent again after the close it was still arriving at: its first " +
                    Counted(r.digests.size(), "part") +
                    " filed then are not filed again, the rest is filed in parts",
                "Report sent again: parts filed before not filed again");
    }
    l.partDigests.push_back(digest);
    QueueDropBack(n, q.size() - start);
    // Past the parts kept: the rest is filed as it comes.
    if (l.partDigests.size() == r.digests.size()) {
      r = TLinkRecord::Resend{};
      l.resendMatch = false;
    }
    l.filedReport = l.reportSerial;
    l.filed = TLinkRecord::Resend{header, l.partDigests};
  } else {
    if (part == 0) {
      SayReport(n, start + 1,
                "is over 1000000 characters: filed in parts, all but the last cut short",
                "Report over 1000000 characters filed in parts");
    }
    QueueAdd(n, std::string(1, kEtxChar), AssembledOrigin(n), TLinkRecord::EndKind::kSizePart);
    l.ends.back().digest = digest;
    l.ends.back().header = header;
    if (l.ReportCounts < kMaxReportCount) ++l.ReportCounts;
  }
  SaveResend();
  // The rest of the report goes on under its header, so that each part is
  // found where the report belongs.
  l.reportChars = 0;
  QueueAdd(n, std::string(1, kStxChar), AssembledOrigin(n));
  if (!header.empty()) QueueAdd(n, header, AssembledOrigin(n));
}

void LinkReception::QueueDeleteFront(int n, std::size_t count, bool ack) {
  TLinkRecord& l = link(n);
  count = std::min(count, l.LinkQueue.size());
  for (std::size_t i = 0; i < count; ++i) {
    const bool end = EndsReport(l.LinkQueue.front());
    l.queueChars -= l.LinkQueue.front().size();
    l.LinkQueue.pop_front();
    if (end) EndLeaves(n, ack);
  }
  l.origins.Pop(count);
}

void LinkReception::EndLeaves(int n, bool ack) {
  TLinkRecord& l = link(n);
  if (l.ends.empty()) return;
  TLinkRecord::End e = std::move(l.ends.front());
  l.ends.pop_front();
  if (e.ack) {
    --l.acksOwed;
    if (ack) SendNow(n, std::string_view("\x06", 1));
  }
  if (!e.after.empty()) SendNow(n, e.after);
  // The report whose parts were filed is over (its last part filed and
  // acknowledged, or it was dropped): no part of it is sent again.
  if (e.kind != TLinkRecord::EndKind::kSizePart && e.report == l.filedReport &&
      l.filedReport != 0) {
    l.filedReport = 0;
    l.filed = TLinkRecord::Resend{};
    SaveResend();
  }
}

void LinkReception::SendAfterAcks(int n, std::string_view bytes) {
  TLinkRecord& l = link(n);
  if (l.acksOwed > 0) {
    l.ends.back().after.append(bytes);
  } else {
    SendNow(n, bytes);
  }
}

}  // namespace quorlen
