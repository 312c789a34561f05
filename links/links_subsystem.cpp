/*
 * Owns the links side of the program and registers with the service registry when constructed. It
 * creates and frees the link manager, the report server and the server filter as their services
 * switch, and drives them from 10 ms, 1 s and 60 s periodic callbacks. A freed server waits in
 * stopping_ until it has stopped. Forward puts reports the store hands on into the server queue,
 * and two extraction steps pass 7703 and 1692 reports to steps_. The manager's resend text is kept
 * in a file in WorkDir.
 */
#include "links/links_subsystem.h"

#include <cstdio>

#include "core/day_index.h"
#include "core/error_log.h"
#include "core/line_code.h"
#include "core/menu_items.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "links/access_list.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

// The one LinkView the manager is given, and it stays valid while windows come and go. Each call
// goes first to the matching callback set on the subsystem, where that call has one, then to
// windowView_ while a window is attached.
class LinksSubsystem::FanOut : public LinkView {
 public:
  explicit FanOut(LinksSubsystem& s) : s_(s) {}
  template <class F>
  void Each(F&& f) {
    if (s_.windowView_ != nullptr) f(*s_.windowView_);
  }
  void SetStatusLine2(const std::string& t) override {
    if (s_.statusLine2_) s_.statusLine2_(t);
    Each([&](LinkView& v) { v.SetStatusLine2(t); });
  }
  void WriteTerminal(std::string_view t) override {
    if (s_.terminal_) s_.terminal_(t);
    Each([&](LinkView& v) { v.WriteTerminal(t); });
  }
  void RepaintTerminal() override {
    if (s_.repaintTerminal_) s_.repaintTerminal_();
    Each([](LinkView& v) { v.RepaintTerminal(); });
  }
  void RowChanged(int n) override {
    Each([n](LinkView& v) { v.RowChanged(n); });
  }
  void EventLogChanged() override {
    Each([](LinkView& v) { v.EventLogChanged(); });
  }
  void RestoreWindow() override {
    Each([](LinkView& v) { v.RestoreWindow(); });
  }
  void SupervisorPosition(int i) override {
    Each([i](LinkView& v) { v.SupervisorPosition(i); });
  }
  void RestoreHeight(int height, bool debugWindows) override {
    Each([=](LinkView& v) { v.RestoreHeight(height, debugWindows); });
  }

 private:
  LinksSubsystem& s_;
};

// The commands get a getter instead of the pointer, so they reach whichever manager exists at call
// time, since manager_ is created and freed long after construction.
LinksSubsystem::LinksSubsystem(ProgramContext& ctx, ServiceRegistry& registry)
    : ctx_(ctx),
      fanOut_(std::make_unique<FanOut>(*this)),
      commands_(ctx.clock, ctx.settings, ctx.tables, state_, [this] { return manager_.get(); }) {
  registry.AddSubsystem(*this);
  registry.AddHandOn(*this);
  registry.serverStatus = this;
  registry.importQueue = this;
  registry.multiLink = this;
  registry.AddPeriodic(Period::Tick10ms, "links.pump", "LinksPump", [this] {
    if (manager_) manager_->Pump();
    if (server_) server_->Pump();
    // A server being stopped is pumped until stopped() turns true, and is then ended here.
    if (stopping_) {
      stopping_->Pump();
      if (stopping_->stopped()) EndStoppingServer();
    }
    if (filter_) filter_->Tick();
    return false;
  });
  registry.AddServiceSwitch(kMultiLinkService, [this](bool on) { SwitchMultiLink(on); });
  registry.AddServiceSwitch(kServerService,
                            [this](bool on) { on ? CreateServer() : FreeServer(); });
  // F2 (the key map runs it only while SupportServer is on and UseMulti off).
  registry.AddMenuCommand(menu_item::ServerFilter, [this] { ShowServerFilter(); });
  registry.AddPeriodic(Period::Tick1s, "links.supervisor", "Timer01secTimer", [this] {
    if (manager_) manager_->Tick1s();
    return false;
  });
  registry.AddPeriodic(Period::Tick60s, "links.mmc-idle", "Timer1Minute1Timer", [this] {
    if (manager_) manager_->Tick60s();
    return false;
  });
  // A step whose test holds ends the chain, also while its engine is not there.
  registry.AddExtraction(ExtractionStep{"ExtractCallOverFlow",
                                        [this](const ReportInHand& r) {
                                          return r.record.Rrn == 7703 &&
                                                 state_.CallOverFlowActive && r.lines.size() > 21;
                                        },
                                        [this](const ReportInHand& r) {
                                          if (steps_ != nullptr) steps_->ExtractCallOverFlow(r);
                                        }});
  registry.AddExtraction(ExtractionStep{"ExtractDisplayConn",
                                        [this](const ReportInHand& r) {
                                          return r.record.Rrn == 1692 &&
                                                 ctx_.settings.multiPort.ReleaseSLIFConn &&
                                                 r.lines.size() > 21;
                                        },
                                        [this](const ReportInHand& r) {
                                          if (steps_ != nullptr) steps_->ExtractDisplayConn(r);
                                        }});
}

LinksSubsystem::~LinksSubsystem() {
  // Only entries that still point here are cleared, so an entry that another object has since
  // taken over is left alone.
  if (ctx_.registry.serverStatus == this) ctx_.registry.serverStatus = nullptr;
  if (ctx_.registry.importQueue == this) ctx_.registry.importQueue = nullptr;
  if (ctx_.registry.multiLink == this) ctx_.registry.multiLink = nullptr;
  // FreeServer moves a running server into stopping_, and the EndStoppingServer right after closes
  // its connections at once instead of waiting for the pump.
  FreeServer();
  EndStoppingServer();
  FreeManager();
  FreeFilter();
}

void LinksSubsystem::SetPlatform(LinkPlatform* platform) {
  // A server still stopping is ended before the platform changes, because its driver was made by
  // the previous platform.
  if (platform != platform_) EndStoppingServer();
  platform_ = platform;
}

void LinksSubsystem::ExchangeNamesChanged() {
  if (manager_) manager_->UpdateExchangeName();
}

void LinksSubsystem::ShowServerFilter() {
  // The filter is made once and kept; later calls only refresh its names and states and show its
  // window again.
  if (!filter_) {
    filter_ = std::make_unique<ServerFilter>(ctx_.clock, ctx_.tables, state_, commandPort_);
    if (platform_ != nullptr) platform_->MakeFilterWindow(*filter_);
    UpdateFastTick();
  }
  filter_->GetNamesAndStates();
  if (platform_ != nullptr) platform_->ShowFilterWindow();
}

void LinksSubsystem::ServerStatusArrived() {
  if (filter_) filter_->StatusArrived();
}

void LinksSubsystem::SetExchangeFlag(int exchange, bool on) {
  // An out-of-range index is ignored: exchanges run 0..64 and groups 0..40.
  if (exchange >= 0 && static_cast<std::size_t>(exchange) < state_.ExchangeFlags.size()) {
    state_.ExchangeFlags[static_cast<std::size_t>(exchange)] = on ? 1 : 0;
  }
}

void LinksSubsystem::SetGroupFlag(int group, bool on) {
  if (group >= 0 && static_cast<std::size_t>(group) < state_.GroupFlags.size()) {
    state_.GroupFlags[static_cast<std::size_t>(group)] = on ? 1 : 0;
  }
}

void LinksSubsystem::FreeFilter() {
  if (!filter_) return;
  if (platform_ != nullptr) platform_->FreeFilterWindow();
  filter_.reset();
  UpdateFastTick();
}

void LinksSubsystem::UpdateFastTick() {
  // The fast tick is wanted while any of the four objects exists. Every create and free calls this
  // after changing them.
  ctx_.registry.WantFastTick("links", manager_ || server_ || stopping_ || filter_);
}

void LinksSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::DataSettingsRead:
      if (ctx_.settings.preferences.ServerActive) CreateServer();
      break;
    case StartupPhase::ReferenceFilesFound: {
      LinksState& s = state_;
      // From start-up on, every exchange and every group is forwarded.
      s.ExchangeFlags.fill(1);
      s.GroupFlags.fill(1);
      s.DoublePagingOn = true;
      break;
    }
    case StartupPhase::LoadOwnFiles:
      LoadFiles();
      break;
    case StartupPhase::Ending:
      LoadIpAddressList(ctx_.settings, ctx_.state, state_.AccessList);
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void LinksSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    // At ReceptionEnds, what the links acknowledged is filed. At Closing, the server is ended at
    // once and the manager is stopped but kept until FreeWindows frees it together with the
    // windows.
    case ClosePhase::ReceptionEnds:
      if (manager_) manager_->FileReceived();
      break;
    case ClosePhase::Closing:
      FreeServer();
      EndStoppingServer();
      if (manager_) manager_->Stop();
      state_.Cmd7703List.clear();
      break;
    case ClosePhase::FreeWindows:
      FreeManager();
      FreeFilter();
      break;
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::StoreLayout:
    case ClosePhase::BeforePortClose:
    case ClosePhase::CloseTargets:
      break;
  }
}

void LinksSubsystem::CreateServer() {
  if (server_) return;
  // An old server still stopping is ended first, so it never runs beside the new one.
  EndStoppingServer();
  serverDriver_ = platform_ != nullptr ? platform_->MakeServerDriver() : nullptr;
  // Without a platform, or when the platform makes no driver, the server runs on NoServerSockets.
  if (!serverDriver_) serverDriver_ = std::make_unique<NoServerSockets>();
  server_ = std::make_unique<ReportServer>(ctx_.clock, ctx_.state, ctx_.settings, state_,
                                           *serverDriver_, commands_);
  serverDriver_->Attach(server_.get());
  server_->SetStatusLine2([this](const std::string& text) {
    if (statusLine2_) statusLine2_(text);
  });
  if (platform_ != nullptr) platform_->MakeServerWindow(*server_, ctx_.settings, ctx_.state);
  server_->Start();
  UpdateFastTick();
  // The Server11 menu command exists only while a server does, and FreeServer removes it.
  ctx_.registry.AddMenuCommand(menu_item::Server11, [this] {
    if (platform_ != nullptr && ctx_.settings.preferences.ServerActive)
      platform_->ShowServerWindow();
  });
}

void LinksSubsystem::FreeServer() {
  if (!server_) return;
  ctx_.registry.RemoveMenuCommand(menu_item::Server11);
  if (platform_ != nullptr) platform_->FreeServerWindow();
  // The server hears of the clients that go while it stops.
  server_->Stop();
  stopping_ = std::move(server_);
  stoppingDriver_ = std::move(serverDriver_);
  // A server that stops at once is ended now; otherwise the 10 ms pump ends it once stopped() is
  // true.
  if (stopping_->stopped()) {
    EndStoppingServer();
  } else {
    UpdateFastTick();
  }
}

void LinksSubsystem::EndStoppingServer() {
  if (!stopping_) return;
  // The driver is detached before the server and driver are destroyed, so it holds no pointer to a
  // freed server.
  stopping_->CloseConnections();
  stoppingDriver_->Attach(nullptr);
  stopping_.reset();
  stoppingDriver_.reset();
  UpdateFastTick();
}

void LinksSubsystem::CreateManager() {
  if (manager_) return;
  driver_ = platform_ != nullptr ? platform_->MakeDriver() : nullptr;
  if (!driver_) driver_ = std::make_unique<NoLinkSockets>();
  LinkStore store = [this](StringList& lines, std::uint8_t flags, ReportOrigin origin) {
    return OfferTo(store_, lines, flags, origin);
  };
  manager_ = std::make_unique<LinkManager>(ctx_.clock, ctx_.state, ctx_.settings, ctx_.tables,
                                           *driver_, std::move(store));
  manager_->SetView(fanOut_.get());
  std::string resend;
  // The resend text from an earlier run is loaded only when WorkDir is set and the read returns 0.
  // Any other result leaves the manager without one.
  if (!ctx_.state.WorkDir.empty() && ReadWholeFile(JoinPath(ctx_.state.WorkDir, kResendFileName),
                                                   resend, kTextFileMaxBytes) == 0) {
    manager_->LoadResend(resend);
  }
  // Kept on disk as it changes, so that a kill or a power cut finds it too.
  manager_->OnResendChange([this](const std::string& text) { SaveResend(text); });
  driver_->Attach(manager_.get());
  if (platform_ != nullptr) platform_->MakeLinkWindow(*manager_, *this);
  UpdateFastTick();
}

void LinksSubsystem::SwitchMultiLink(bool on) {
  if (on) {
    // The Parameters item in multi-link mode asks again: the window shows.
    const bool existed = manager_ != nullptr;
    CreateManager();
    if (existed && platform_ != nullptr) platform_->ShowLinkWindow();
    return;
  }
  if (!manager_) return;
  // What the links acknowledged is filed before they close, as at the close.
  manager_->FileReceived();
  // Reports the manager still holds after FileReceived are counted in the error log before the
  // manager is freed with them.
  if (const int left = manager_->ReportsWaiting(); left > 0) {
    ctx_.state.errorLog.Note("Links: " + std::to_string(left) +
                             " report(s) not filed when multi-link mode was switched off: the "
                             "store took no more");
  }
  FreeManager();
}

void LinksSubsystem::FreeManager() {
  if (!manager_) return;
  if (platform_ != nullptr) platform_->FreeLinkWindow();
  // Clearing windowView_ together with the window stops FanOut from calling a freed view.
  windowView_ = nullptr;
  driver_->Attach(nullptr);
  manager_->Stop();
  // The settings and the resend text are saved while manager_ still exists, because both are read
  // from it before the reset.
  WriteMultiPortSettings(ctx_.settings, ctx_.state);
  // The reports still arriving whose first parts are filed, for the next
  // start; none: no file.
  SaveResend(manager_->ResendText());
  manager_.reset();
  driver_.reset();
  UpdateFastTick();
}

void LinksSubsystem::SaveResend(const std::string& text) {
  // No data folder: nothing to keep it in.
  if (ctx_.state.WorkDir.empty()) return;
  const std::string path = JoinPath(ctx_.state.WorkDir, kResendFileName);
  if (text.empty()) {
    // An empty text removes the file, so the next start loads no resend text.
    std::remove(path.c_str());
  } else if (const int e = WriteFileAtomic(path, text); e != 0) {
    ctx_.state.errorLog.Note("Links: " + std::string(kResendFileName) + " not written (error " +
                             std::to_string(e) +
                             "): the parts filed of a report still arriving are filed again "
                             "when its exchange sends it anew");
  }
}

void LinksSubsystem::MultiLinkCountdownEnded(bool useMulti) {
  if (useMulti) CreateManager();
}

// Without a manager the imported report is refused. Otherwise the list stays locked while the
// manager reads it.
bool LinksSubsystem::TakeImportedReport(TThreadStringList& lines) {
  if (!manager_) return false;
  LockedList locked(lines);
  return manager_->FromFile33Read(*locked);
}

int LinksSubsystem::PendingImportReports() const {
  return manager_ ? manager_->ImportItemsWaiting() : 0;
}

void LinksSubsystem::LoadFiles() {
  bool& active = state_.CallOverFlowActive;
  // The flag is cleared first, so an empty CallOverFlowDir leaves it off and leaves the list
  // untouched.
  active = false;
  if (ctx_.settings.multiPort.CallOverFlowDir.empty()) return;
  active = true;
  state_.Cmd7703List.clear();
  std::string text;
  // A failed read leaves the list empty, while CallOverFlowActive stays on.
  if (ReadWholeFile(FindFileNoCase(ctx_.state.WorkDir, "Cmd7703List.txt"), text,
                    kTextFileMaxBytes) != 0)
    return;
  std::size_t start = 0;
  // The text is split at LF and a trailing CR is dropped. A last line without LF is kept, and a
  // final LF adds no empty line; for example, "a\r\nb" gives "a" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    state_.Cmd7703List.push_back(std::move(line));
    start = end + 1;
  }
}

void LinksSubsystem::Forward(const ReportInHand& report, bool firedCallOut) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  TThreadStringList& queue = state_.ServerQueue;
  // With no active server, a server stopping or no client connected, anything already queued is
  // dropped too, so a client that connects later does not get older reports.
  if (!pref.ServerActive || stopping_ || !state_.AnyClientConnected()) {
    queue.Clear();
    return;
  }
  // In filtered mode, only reports that fired a call-out are forwarded.
  if (pref.ServerFiltered && !firedCallOut) return;
  const TDayIndexRecord& rec = report.record;
  const std::span<const std::string> lines = report.lines;
  const bool switchedOn = rec.Exchange < state_.ExchangeFlags.size() &&
                          state_.ExchangeFlags[rec.Exchange] != 0 &&
                          rec.Group < state_.GroupFlags.size() && state_.GroupFlags[rec.Group] != 0;
  const bool pagingReport =
      rec.Rrn == 35 && lines.size() > 18 &&
      (LineContains(lines, 18, " 883 CS") || LineContains(lines, 19, " 883 CS"));
  if (!switchedOn && !pagingReport) return;
  // The clients get the lines the store holds: a line over 255 characters
  // goes on in the next one, as it does in the data file.
  const std::vector<std::string> stored = StoredLines(lines);
  bool burst = false;
  {
    LockedList locked(queue);
    locked->push_back(std::string{kStxPiece});
    for (const std::string& line : stored) locked->push_back(line + "\r\n");
    locked->push_back(std::string{kEtxPiece});
    // Each report adds its stored lines plus two items. A 10-line report adds 12, and the burst is
    // decided by the queue's total size after they are added.
    burst = locked->size() > static_cast<std::size_t>(kServerBacklogItems);
  }
  // In a burst the server holds the text at once, within its bound, so the
  // queue does not grow with the burst between two of its ticks.
  if (burst && server_) server_->TakeQueue();
}

}  // namespace quorlen
