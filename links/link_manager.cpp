#include "links/link_manager.h"

#include <algorithm>
#include <cstdio>

#include "core/reference_tables.h"
#include "core/small_routines.h"

namespace quorlen {
namespace {

using Kind = ReceptionEvent::Kind;
using StepKind = TLinkRecord::Step::Kind;

constexpr std::int16_t kMaxReportCount = 32766;
constexpr std::size_t kMmcPurgeItems = 400;
constexpr std::int16_t kFramedLoginSeconds = 15;
constexpr std::uint8_t kMmcIdleMinutes = 25;
constexpr int kReconnectFactorLimit = 20;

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
// after the last CR is the last line.
template <class F>
void SplitAtCr(std::string_view text, F&& each) {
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
    each(text.substr(start, end - start));
    start = end;
  }
}

}  // namespace

// The assembler's events for one link.
class LinkManager::Events : public ReceptionEvents {
 public:
  Events(LinkManager& m, int n) : m_(m), n_(n) {}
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
        // Text before a report is dialogue; a framed log-in ends here.
        std::size_t limit = 4;
        if (l.LoginStates == 7) {
          l.LoginStates = 0;
          limit = 20;
        }
        if (l.LinkQueue.size() < limit) m_.ClearQueue(n_);
        l.inReport = true;
        m_.QueueAdd(n_, std::string(e.text), AssembledOrigin(n_));
        break;
      }
      case Kind::Line:
        if (e.text.size() < 2 && l.LinkQueue.empty()) break;
        m_.QueueAdd(n_, std::string(e.text), AssembledOrigin(n_));
        if (l.queueChars > kLinkQueueCap) {
          m_.Note(n_, " Queue over 1000000 characters emptied ");
          m_.ClearQueue(n_);
          l.inReport = false;
          l.assembler->ResetReportFlags();
        }
        break;
      case Kind::End:
        l.inReport = false;
        m_.QueueAdd(n_, std::string(e.text), AssembledOrigin(n_));
        if (l.ReportCounts < kMaxReportCount) ++l.ReportCounts;
        break;
      default:
        break;
    }
    return true;
  }

 private:
  LinkManager& m_;
  int n_;
};

LinkManager::LinkManager(ProgramContext& ctx, LinkTransport& transport, LinkStore store)
    : ctx_(ctx), transport_(transport), store_(std::move(store)) {
  for (int n = 1; n <= kImportLink; ++n) {
    events_[n - 1] = std::make_unique<Events>(*this, n);
    AssemblerConfig config;
    config.mode = AssemblerMode::Link;
    link(n).assembler = std::make_unique<ReportAssembler>(*events_[n - 1], config);
  }
  FillRows();
}

LinkManager::~LinkManager() {
  Stop();
}

// --- helpers -------------------------------------------------------------------

bool LinkManager::Halted() const {
  return stop_ || ctx_.state.Closing;
}

std::string LinkManager::NN(int n) const {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

std::string& LinkManager::ExchangeName(int n) {
  return ctx_.tables.ExchangeNames.at(static_cast<std::size_t>(n));
}

std::string LinkManager::DateTimeText(const DateTime& t) {
  char b[32];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d-%02d:%02d:%02d", t.year % 100, t.month, t.day, t.hour,
                t.minute, t.second);
  return b;
}

void LinkManager::Log(const std::string& text) {
  eventLog_.push_back(DateTimeText(ctx_.clock.Now()) + text);
  while (eventLog_.size() > kEventLogLines) eventLog_.pop_front();
  view_->EventLogChanged();
}

void LinkManager::LogLink(const char* what, int n) {
  Log(std::string(what) + NN(n) + " " + ExchangeName(n));
}

void LinkManager::Note(int n, const std::string& what) {
  Log(" Port " + NN(n) + what + ExchangeName(n));
}

std::size_t LinkManager::BytesHeld(int n) const {
  const TLinkRecord& l = links_.at(static_cast<std::size_t>(n - 1));
  std::size_t steps = 0;
  for (const auto& s : l.steps) steps += s.bytes.size();
  return l.queueChars + l.LinkQueue.size() * sizeof(std::string) + l.ReceiveBuffer.capacity() +
         l.AccumulationBuffer.capacity() + l.frames.buffered() + steps;
}

// --- the table -----------------------------------------------------------------

void LinkManager::FillRows() {
  const MultiPortSettings& m = ctx_.settings.multiPort;
  credentials_.user = m.EpgUserid;
  credentials_.password = PasswordShown(m.EpgPassword);
  credentials_.ldev = m.EpgLdev;
  credentials_.monitorPassword = PasswordShown(m.EpgMonitorPassword);
  credentials_.debugWindows = m.CreateDebugWindows;
  for (int n = 1; n <= kLinkRows; ++n) {
    const LinkSetting& s = m.Link(n);
    LinkRow& r = row(n);
    r.active = s.Active;
    r.host = s.Address;
    r.port = PortShown(s.Port);
    r.logOn = s.LogOn;
    r.epg = s.Epg;
    r.mmc = s.MMC;
  }
  UpdateExchangeName();
}

void LinkManager::UpdateExchangeName() {
  for (int n = 1; n <= kLinkRows; ++n) {
    row(n).name = ExchangeName(n);
    view_->RowChanged(n);
  }
}

void LinkManager::WindowResized(int height) {
  if (sizeLocked_) return;
  ctx_.settings.multiPort.MultiPortHeight = static_cast<std::int16_t>(std::clamp(height, 0, 32767));
}

void LinkManager::AdvanceSizeCountdown() {
  if (sizeCountdown_ > 0) {
    if (--sizeCountdown_ == 0) {
      const MultiPortSettings& m = ctx_.settings.multiPort;
      view_->RestoreHeight(m.MultiPortHeight, m.CreateDebugWindows);
    }
  } else {
    sizeLocked_ = false;
  }
}

void LinkManager::Apply() {
  MultiPortSettings& m = ctx_.settings.multiPort;
  reconnectFactor_ = 1;
  // A pause that the old factor began ends with it.
  supervisorWait_ = 0;
  m.EpgUserid = CredentialText(credentials_.user);
  credentials_.user = m.EpgUserid;
  TakePassword(credentials_.password, m.EpgPassword);
  TakePassword(credentials_.monitorPassword, m.EpgMonitorPassword);
  m.CreateDebugWindows = credentials_.debugWindows;
  m.EpgLdev = CredentialText(credentials_.ldev);
  credentials_.ldev = m.EpgLdev;
  WriteMultiPortSettings(ctx_);
  for (int n = 1; n <= kLinkRows; ++n) ApplyLink(n);
  WriteMultiPortSettings(ctx_);
  supervisorIndex_ = 0;
  if (!stop_) Tick1sSupervisor();
}

void LinkManager::ApplyLink(int n) {
  LinkRow& r = row(n);
  LinkSetting& s = setting(n);
  TLinkRecord& l = link(n);
  if (Trimmed(r.port).empty()) r.port = "23";
  const std::string name = Trimmed(r.name).substr(0, kRowNameLength);
  bool changed = r.host != s.Address || ExchangeName(n) != r.name;
  const bool takesLogOn = !Contains(r.logOn, '/');
  if (takesLogOn) changed = changed || r.logOn != s.LogOn;
  const std::optional<std::uint16_t> port = RowPort(r.port);
  if (!port) {
    // Only this row is refused (nothing of it is taken); the rows after it
    // are applied.
    r.portColour = EditColour::Red;
    Log(" Port " + NN(n) + " refused: port \"" + r.port + "\" is not 1 to 65535 " + name);
    view_->RowChanged(n);
    return;
  }
  // The name follows the Exchange List's rule: it names a folder too.
  if (const std::string why = ExchangeNameRefusal(n, name); !why.empty()) {
    r.nameColour = EditColour::Red;
    Log(" Port " + NN(n) + " refused: " + why);
    view_->RowChanged(n);
    return;
  }
  if (changed) applyPending_ = true;
  if (takesLogOn) s.LogOn = r.logOn;
  s.Address = r.host;
  ExchangeName(n) = name;
  r.name = name;
  s.Port = *port;
  if (stop_) {
    transport_.Close(n);
    return;
  }
  if (!s.Active && r.active) {
    l.assembler->Feed(std::string_view("\n", 1));  // the line being assembled ends
    if (transport_.IsOpen(n)) {
      transport_.Close(n);
      return;
    }
    if (l.LinkStates != kLinkOpening) LogLink(" Opening Port ", n);
    l.LinkStates = kLinkOpening;
    s.Active = true;
  } else if (!r.active || (changed && r.active)) {
    transport_.Close(n);
    l.steps.clear();
    s.Active = false;
    if (l.LinkStates != kLinkClosed) LogLink(" Closing Port ", n);
    l.LinkStates = kLinkClosed;
    r.hostColour = r.portColour = r.nameColour = r.logOnColour = EditColour::Normal;
  }
  view_->RowChanged(n);
}

void LinkManager::ToggleEpg(int n) {
  LinkRow& r = row(n);
  applyPending_ = true;
  setting(n).Epg = r.epg;
  if (r.epg) {
    r.mmc = false;
    setting(n).MMC = false;
  }
  const bool wasActive = r.active;
  r.active = false;
  view_->RowChanged(n);
  if (wasActive) Apply();
}

void LinkManager::ToggleMmc(int n) {
  LinkRow& r = row(n);
  applyPending_ = true;
  setting(n).MMC = r.mmc;
  if (r.mmc) {
    r.epg = false;
    setting(n).Epg = false;
  }
  const bool wasActive = r.active;
  r.active = false;
  view_->RowChanged(n);
  if (wasActive) Apply();
}

// --- supervision ---------------------------------------------------------------

void LinkManager::Tick1s() {
  Tick1sSupervisor();
  // The framed log-in time.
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

void LinkManager::Tick1sSupervisor() {
  if (Halted()) return;
  if (!supervisorBusy_) {
    supervisorBusy_ = true;
    view_->SupervisorPosition(supervisorIndex_);
    AdvanceSizeCountdown();
    if (supervisorWait_ > 0) {
      --supervisorWait_;
    } else {
      supervisorDone_ = false;
      do {
        ++supervisorIndex_;
        if (supervisorIndex_ >= 1 && supervisorIndex_ <= kLinkRows) {
          if (setting(supervisorIndex_).Active) ReopenLink(supervisorIndex_);
        } else {
          supervisorDone_ = true;
        }
      } while (!supervisorDone_);
    }
    if (supervisorIndex_ > kLinkRows) supervisorIndex_ = 0;
    supervisorBusy_ = false;
  }
  if (applyPending_) {
    applyPending_ = false;
    Apply();
    supervisorIndex_ = 0;
  }
}

void LinkManager::ReopenLink(int n) {
  const LinkSetting& s = setting(n);
  TLinkRecord& l = link(n);
  if (transport_.IsConnected(n)) {
    // The exchange may take any ACK for its last report: none while the
    // store's inbox refuses what the links hold, nor while this link owes
    // one for a report not yet taken.
    if (!s.Epg && ctx_.settings.multiPort.AllowAckn && !refused_ && l.acksOwed == 0) {
      SendNow(n, std::string_view("\x06", 1));
    }
    return;
  }
  supervisorDone_ = true;
  row(n).hostColour = EditColour::Normal;
  if (l.LinkStates == kLinkClosed) {
    LogLink(" Opening Port ", n);
    l.LinkStates = kLinkOpening;
  }
  transport_.Close(n);
  l.steps.clear();
  Schedule(n, ctx_.clock.TickMs() + 3 * kLinkTickMs, StepKind::Reopen);
  const int per = s.Epg ? 10 : (s.MMC ? 5 : 1);
  supervisorWait_ = reconnectFactor_ * per;
  view_->RowChanged(n);
}

void LinkManager::Tick60s() {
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

// --- socket events -------------------------------------------------------------

void LinkManager::Connected(int n) {
  if (Halted()) return;
  TLinkRecord& l = link(n);
  LinkRow& r = row(n);
  const LinkSetting& s = setting(n);
  l.LoginStates = 0;
  l.LinkIdleMinutes = 0;
  r.hostColour = r.portColour = r.nameColour = EditColour::Yellow;
  if (l.LinkStates == kLinkOpened) {
    view_->RowChanged(n);
    return;
  }
  reconnectFactor_ = 1;
  Log(" Port " + NN(n) + " Opened " + ExchangeName(n));
  if (l.OutageReported) {
    view_->WriteTerminal("\r\n" + NN(n) + ": Connected again");
    l.OutageReported = false;
  }
  // What the message line said of this link's failure is over.
  if (messageLink_ == n) {
    view_->SetStatusLine2("");
    messageLink_ = 0;
  }
  r.logOnColour = EditColour::Yellow;
  l.LinkStates = kLinkOpened;
  // A new connection: nothing of the last one's dialogue or frames goes on.
  l.frames.Clear();
  l.AccumulationBuffer.clear();
  l.OwnReplyPending = false;
  l.steps.clear();
  // ACKs and replies owed on the last connection would answer reports the
  // exchange sends on this one.
  for (TLinkRecord::End& e : l.ends) {
    e.ack = false;
    e.after.clear();
  }
  l.acksOwed = 0;
  l.ackNext = false;
  const std::int64_t now = ctx_.clock.TickMs();
  if (s.Epg) {
    std::int16_t& process = ctx_.settings.multiPort.EPG_Process;
    if (process == 0) process = static_cast<std::int16_t>(ProcessNumberAt(ctx_.clock.Now()));
    SendNow(n, OpenFrame(static_cast<std::uint16_t>(process)));
    l.LoginStates = 1;
    l.LoginTimeouts = kFramedLoginSeconds;
  } else if (s.MMC) {
    Schedule(n, now + 9 * kLinkTickMs, StepKind::MmcWake);
  } else if (!r.logOn.empty()) {
    RunScript(n, r.logOn);
  }
  view_->RowChanged(n);
}

void LinkManager::RunScript(int n, std::string_view script) {
  std::int64_t due = ctx_.clock.TickMs();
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

void LinkManager::DrainSocket(int n) {
  // What arrived before the end is the exchange's: it is read before the
  // socket closes.
  std::string& buffer = link(n).ReceiveBuffer;
  while (transport_.Read(n, buffer, kReadPerTick) > 0) {
  }
}

void LinkManager::SocketError(int n, int code, const std::string& text) {
  if (Halted() || !setting(n).Active) return;
  DrainSocket(n);
  transport_.Close(n);
  TLinkRecord& l = link(n);
  l.steps.clear();
  LinkRow& r = row(n);
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "%05d", code);
  view_->SetStatusLine2(" Error " + std::string(codeText) + " MultiPort=" + NN(n));
  messageLink_ = n;
  // One line per outage: a peer that stays down would fill the terminal
  // with a line every retry.
  if (!l.OutageReported) {
    view_->WriteTerminal("\r\n" + NN(n) + ": Winsock Error : (" + codeText + ") " + text);
    l.OutageReported = true;
  }
  r.nameColour = EditColour::Red;
  r.hostColour = r.portColour = r.logOnColour = EditColour::Red;
  view_->RestoreWindow();
  view_->RepaintTerminal();
  if (l.LinkStates == kLinkOpening || l.LinkStates == kLinkOpened) {
    Log(" Port " + NN(n) + " Error " + ExchangeName(n));
    l.LinkStates = kLinkClosed;
  }
  view_->RowChanged(n);
}

void LinkManager::RemoteClosed(int n) {
  if (Halted() || !setting(n).Active) return;
  TLinkRecord& l = link(n);
  l.steps.clear();
  DrainSocket(n);
  transport_.Close(n);
  if (reconnectFactor_ < kReconnectFactorLimit) reconnectFactor_ += 2;
  view_->SetStatusLine2(" Remote Disconnect MultiPort=" + NN(n));
  messageLink_ = n;
  view_->WriteTerminal("\r\n" + NN(n) + ": Remote Disconnect");
  LinkRow& r = row(n);
  r.nameColour = r.portColour = r.hostColour = EditColour::Red;
  view_->RestoreWindow();
  view_->RepaintTerminal();
  Log(" Port " + NN(n) + " Remote Disconnect " + ExchangeName(n));
  l.LinkStates = kLinkRemoteClosed;
  view_->RowChanged(n);
}

// --- timed steps and sending ---------------------------------------------------

void LinkManager::Schedule(int n, std::int64_t dueMs, StepKind kind, std::string bytes) {
  auto& steps = link(n).steps;
  auto at = steps.end();
  while (at != steps.begin() && std::prev(at)->dueMs > dueMs) --at;
  steps.insert(at, TLinkRecord::Step{dueMs, kind, std::move(bytes)});
}

void LinkManager::SendNow(int n, std::string_view bytes) {
  if (n < 1 || n > kLinkRows || !transport_.IsConnected(n)) return;
  transport_.Send(n, bytes);
}

void LinkManager::RunDueSteps(int n) {
  TLinkRecord& l = link(n);
  const std::int64_t now = ctx_.clock.TickMs();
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

void LinkManager::EpgSend(int n, const std::string& text) {
  // Each answer waits two ticks after the one before.
  TLinkRecord& l = link(n);
  std::int64_t due = ctx_.clock.TickMs();
  if (!l.steps.empty()) due = std::max(due, l.steps.back().dueMs);
  Schedule(n, due + 2 * kLinkTickMs, StepKind::Send, EpgFrame(kFrameSend, text + "\r"));
}

// --- reception -----------------------------------------------------------------

bool LinkManager::ReadAllowed(int n) const {
  const TLinkRecord& l = links_.at(static_cast<std::size_t>(n - 1));
  if (l.ReceiveBuffer.size() >= kReadPerTick) return false;
  // A queue that holds complete reports waits for the mover; one that holds
  // only a report still growing reads on to the cap.
  if (l.queueChars >= kReadQueueBound && l.ReportCounts > 0) return false;
  if (l.AccumulationBuffer.size() >= kReadQueueBound && !l.OwnReplyPending) return false;
  return !refused_;
}

void LinkManager::Readable(int n) {
  if (Halted()) return;
  if (ReadAllowed(n)) ReadSocket(n);
}

void LinkManager::ReadSocket(int n) {
  TLinkRecord& l = link(n);
  if (transport_.Read(n, l.ReceiveBuffer, kReadPerTick - l.ReceiveBuffer.size()) > 0) {
    l.LinkIdleMinutes = 0;
  }
}

bool LinkManager::FromFile33Read(const StringList& lines) {
  if (Halted()) return false;
  std::string& buffer = link(kImportLink).ReceiveBuffer;
  for (const std::string& line : lines) {
    buffer += line;
    buffer += '\n';
  }
  return true;
}

void LinkManager::AddToImportQueue(const StringList& items) {
  for (const std::string& item : items) {
    const bool end = Contains(item, kEtxChar);
    QueueAdd(kImportLink, item, ReportOrigin::OwnReport());
    TLinkRecord& l = link(kImportLink);
    if (end && l.ReportCounts < kMaxReportCount) ++l.ReportCounts;
  }
}

void LinkManager::TreatQueue(int n) {
  TLinkRecord& l = link(n);
  // While the store's inbox refuses, nothing more is acknowledged.
  if (l.ReceiveBuffer.empty() || refused_) return;
  std::string text = std::move(l.ReceiveBuffer);
  l.ReceiveBuffer.clear();
  if (n <= kLinkRows && setting(n).Epg) {
    TreatFramed(n, text);
  } else if (n <= kLinkRows && setting(n).MMC) {
    TreatMmc(n, std::move(text));
  } else {
    AssembleLines(n, text);
  }
}

void LinkManager::AssembleLines(int n, std::string_view text) {
  ReportAssembler& a = *link(n).assembler;
  a.config().replies = n <= kLinkRows && !setting(n).Epg;
  a.config().ackReports = ctx_.settings.multiPort.AllowAckn;
  a.Feed(text);
}

void LinkManager::TreatMmc(int n, std::string text) {
  TLinkRecord& l = link(n);
  std::string& acc = l.AccumulationBuffer;
  acc += text;
  l.OwnReplyPending = false;
  std::string pass;  // text for the dialogue and the assembler, in order
  if (l.LoginStates == 3) {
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
    if (acc.size() > kLinkQueueCap) {
      Note(n, " Held-back report over 1000000 characters dropped ");
      acc.clear();
      l.OwnReplyPending = false;
      l.LoginStates = 0;
    }
  } else {
    pass += acc;
    acc.clear();
  }
  SplitAtCr(pass, [&](std::string_view piece) {
    std::string line(piece);
    if (line.size() >= 2 && line.back() == '\r') line += '\n';
    if (!line.empty()) MmcHandleData(n, line);
  });
}

void LinkManager::MmcHandleData(int n, std::string_view line) {
  TLinkRecord& l = link(n);
  const MultiPortSettings& m = ctx_.settings.multiPort;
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
      if (Contains(line, kEtxChar)) {
        // Without a number there is nothing to tell the repeated report by.
        l.LoginStates = l.OwnSeq.empty() ? 0 : 3;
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

void LinkManager::TreatFramed(int n, std::string_view bytes) {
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
        Note(n, " Frame of type " + std::to_string(item.type) + " skipped ");
        break;
      case FrameItem::Kind::BadLength:
        // Nothing tells where the next frame begins: the link starts afresh.
        Note(n, " Bad frame length, link closed ");
        transport_.Close(n);
        l.steps.clear();
        l.LinkStates = kLinkClosed;
        view_->RowChanged(n);
        return;
    }
  }
}

bool LinkManager::ParseEpgBanner(int n, std::string_view line) {
  const std::string& user = ctx_.settings.multiPort.EpgUserid;
  if (user.empty() || !Contains(line, user)) return false;
  // The framed banner stands two columns left of the MMC one.
  TLinkRecord& l = link(n);
  if (!ParseBanner("  " + std::string(line), l.banner)) return false;
  row(n).logOn = std::string(Copy(line, 15, 14));
  view_->RowChanged(n);
  l.LoginStates = 5;
  return true;
}

void LinkManager::EpgHandleData(int n, std::string_view line) {
  TLinkRecord& l = link(n);
  const MultiPortSettings& m = ctx_.settings.multiPort;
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
        std::int64_t due = ctx_.clock.TickMs();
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

// --- the link queue and the report mover ---------------------------------------

void OriginRuns::Push(ReportOrigin origin, std::size_t count) {
  if (count == 0) return;
  if (!runs_.empty() && runs_.back().first == origin) {
    runs_.back().second += count;
  } else {
    runs_.emplace_back(origin, count);
  }
}

bool OriginRuns::Front(ReportOrigin& origin) const {
  if (runs_.empty()) return false;
  origin = runs_.front().first;
  return true;
}

ReportOrigin OriginRuns::At(std::size_t index, ReportOrigin none) const {
  for (const auto& [origin, count] : runs_) {
    if (index < count) return origin;
    index -= count;
  }
  return none;
}

void OriginRuns::Pop(std::size_t count) {
  while (count > 0 && !runs_.empty()) {
    const std::size_t n = std::min(count, runs_.front().second);
    runs_.front().second -= n;
    count -= n;
    if (runs_.front().second == 0) runs_.pop_front();
  }
}

ReportOrigin LinkManager::AssembledOrigin(int n) {
  return n == kImportLink ? ReportOrigin::Imported() : ReportOrigin::FromLink(n);
}

void LinkManager::QueueAdd(int n, std::string item, ReportOrigin origin) {
  TLinkRecord& l = link(n);
  if (Contains(item, kEtxChar)) {
    l.ends.push_back(TLinkRecord::End{l.ackNext, {}});
    if (l.ackNext) ++l.acksOwed;
    l.ackNext = false;
  }
  l.queueChars += item.size();
  l.LinkQueue.push_back(std::move(item));
  // Only link 33 mixes origins; any other link's items are all its own.
  if (n == kImportLink) l.origins.Push(origin);
}

void LinkManager::ClearQueue(int n) {
  TLinkRecord& l = link(n);
  // A report dropped with the queue is acknowledged as one a rule dropped.
  while (!l.ends.empty()) EndLeaves(n, true);
  l.LinkQueue.clear();
  l.origins.Clear();
  l.queueChars = 0;
  l.ReportCounts = 0;
}

void LinkManager::QueueDeleteFront(int n, std::size_t count, bool ack) {
  TLinkRecord& l = link(n);
  count = std::min(count, l.LinkQueue.size());
  for (std::size_t i = 0; i < count; ++i) {
    const bool end = Contains(l.LinkQueue.front(), kEtxChar);
    l.queueChars -= l.LinkQueue.front().size();
    l.LinkQueue.pop_front();
    if (end) EndLeaves(n, ack);
  }
  l.origins.Pop(count);
}

void LinkManager::EndLeaves(int n, bool ack) {
  TLinkRecord& l = link(n);
  if (l.ends.empty()) return;
  TLinkRecord::End e = std::move(l.ends.front());
  l.ends.pop_front();
  if (e.ack) {
    --l.acksOwed;
    if (ack) SendNow(n, std::string_view("\x06", 1));
  }
  if (!e.after.empty()) SendNow(n, e.after);
}

void LinkManager::SendAfterAcks(int n, std::string_view bytes) {
  TLinkRecord& l = link(n);
  if (l.acksOwed > 0) {
    l.ends.back().after.append(bytes);
  } else {
    SendNow(n, bytes);
  }
}

void LinkManager::ShowItem(const std::string& item, int p, std::string& digest, int& shown) {
  if (!ctx_.settings.preferences.ShortDisplayInOnline) {
    view_->WriteTerminal(item + "\r\n");
  } else {
    switch (p) {
      case 1:
        digest = Copy(item, 5, 18) + " " + Copy(item, 35, 8) + " ";
        break;
      case 2:
        view_->WriteTerminal(digest + Copy(item, 5, 10) + "\r\n");
        break;
      case 4:
        digest = "  " + Copy(item, 5, 18) + " ";
        break;
      case 6:
        view_->WriteTerminal(digest + Trimmed(Copy(item, 5, 30)) + "\r\n");
        break;
      case 7:
        view_->WriteTerminal(std::string(44, '-') + "\r\n");
        break;
      default:
        break;
    }
  }
  if (++shown % 6 == 0) view_->RepaintTerminal();
}

void LinkManager::PutRep(int n) {
  if (putRepGuard_) return;
  putRepGuard_ = true;
  TLinkRecord& l = link(n);
  auto moved = [&] {
    if (!Halted()) l.ReportCounts = l.ReportCounts > 0 ? l.ReportCounts - 1 : 0;
  };
  do {
    StringList& q = l.LinkQueue;
    if (q.empty()) {
      l.ReportCounts = 0;
      break;
    }
    const std::size_t count = q.size();
    const std::size_t lastScan = count >= 2 ? count - 2 : 0;
    std::size_t i = 0;
    bool endFirst = false;
    for (;; ++i) {
      if (Contains(q[i], kEtxChar)) {
        endFirst = true;
        break;
      }
      if (Contains(q[i], kStxChar) || i >= lastScan) break;
    }
    if (endFirst) {
      // The remains of a report whose beginning was missed.
      QueueDeleteFront(n, i + 1);
      moved();
      continue;
    }
    // The header line: ':' in column 40 and '-' in column 27.
    std::size_t first = count >= 2 ? count - 2 : count;
    for (std::size_t j = i; j + 2 < count; ++j) {
      if (q[j].size() >= 40 && q[j][39] == ':' && q[j][26] == '-') {
        first = j;
        break;
      }
    }
    std::size_t last = i;
    // The items of the report offered, from offeredFrom to last, and whether
    // its end is acknowledged; those before it are dropped by the rules.
    std::size_t offeredFrom = count;
    bool ackOffered = true;
    if (first < count) {
      // The report's origin: that of its header item.
      const ReportOrigin origin =
          n == kImportLink ? l.origins.At(first, AssembledOrigin(n)) : ReportOrigin::FromLink(n);
      StringList report{std::string(1, kStxChar)};
      for (last = first; last < count; ++last) {
        report.push_back(q[last]);
        if (Contains(q[last], kEtxChar)) break;
      }
      last = std::min(last, count - 1);
      const Offered offered = store_ ? store_(report, kReportEnded, origin) : Offered::kFiled;
      if (offered == Offered::kRefused) {
        // The report stays in the queue, unacknowledged, and the links wait
        // for the inbox.
        refused_ = true;
        break;
      }
      refused_ = false;
      offeredFrom = first;
      ackOffered = offered != Offered::kKept || ackKept_;
      std::string digest;
      int shown = 0;
      for (std::size_t j = first; j <= last; ++j) {
        ShowItem(q[j], static_cast<int>(j - first + 1), digest, shown);
      }
    }
    offeredFrom = std::min(offeredFrom, last + 1);
    QueueDeleteFront(n, offeredFrom);
    QueueDeleteFront(n, last + 1 - offeredFrom, ackOffered);
    if (q.size() == 1 && Contains(q.front(), kEtxChar)) QueueDeleteFront(n, 1);
    moved();
    view_->RepaintTerminal();
  } while (l.LinkQueue.size() >= 1000);
  putRepGuard_ = false;
}

void LinkManager::Pump() {
  if (Halted() || pumpBusy_) return;
  pumpBusy_ = true;
  for (int n = 1; n <= kLinkRows; ++n) {
    RunDueSteps(n);
    if (setting(n).Active && ReadAllowed(n)) ReadSocket(n);
  }
  for (int n = 1; n <= kImportLink; ++n) TreatQueue(n);
  for (int n = 1; n <= kImportLink; ++n) {
    if (link(n).ReportCounts > 0) PutRep(n);
  }
  pumpBusy_ = false;
}

void LinkManager::FileReceived() {
  if (Halted()) return;
  // What is already read is treated; every complete report is offered while
  // the store's inbox takes them (at the close it takes them all).
  // A report the inbox only keeps now is not acknowledged: at the program's
  // close it goes to the store last, and may find no room there.
  refused_ = false;
  ackKept_ = false;
  for (int n = 1; n <= kImportLink; ++n) TreatQueue(n);
  for (int n = 1; n <= kImportLink; ++n) {
    for (int guard = 0; link(n).ReportCounts > 0 && guard < kMaxReportCount && !refused_; ++guard) {
      PutRep(n);
    }
  }
  ackKept_ = true;
}

void LinkManager::Stop() {
  if (stop_) return;
  stop_ = true;
  for (int n = 1; n <= kLinkRows; ++n) {
    transport_.Close(n);
    link(n).steps.clear();
  }
}

}  // namespace quorlen
