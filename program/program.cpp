#include "program/program.h"

#include <unistd.h>

#include <cstdio>

#include "core/compaction.h"
#include "core/copy_queue.h"
#include "core/error_log.h"
#include "core/menu_items.h"
#include "core/reference_tables.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "n7/shown_report.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/runtime_folder.h"
#include "program/idle_handler.h"
#include "program/layout.h"
#include "program/schedule.h"
#include "program/startup.h"

namespace quorlen {
Program::Program(ProgramContext& ctx, PortTransport& transport, Poster& poster)
    : ctx_(ctx),
      poster_(poster),
      storeWriter_(ctx_),
      inbox_(ctx_.clock, ctx_.state, storeWriter_),
      store_(ctx_.registry, ctx_.state, storeWriter_, inbox_),
      portEngine_(ctx_, transport, nullptr, poster, inbox_.Offers(),
                  EngineFlags{&state_.ComFeedBusy, &state_.ModemTaken}),
      services_(ctx_, storeWriter_, portEngine_, state_),
      callOut_(ctx_, ctx_.registry),
      links_(ctx_, ctx_.registry),
      analysis_(ctx_, ctx_.registry),
      monitor_(ctx_, ctx_.registry, analysis_),
      copying_(ctx_, &ctx_.registry),
      printing_(ctx_, &ctx_.registry,
                PrintWindowState{state_.PrinterFound, state_.N7Expanded, state_.ViewIdleCountdown},
                poster),
      doublePaging_(ctx_.settings, ctx_.state, ctx_.lists, ctx_.registry,
                    links_.state().DoublePagingOn),
      compaction_(ctx_.clock, ctx_.state, ctx_.settings, ctx_.tables, ctx_.registry),
      messages_(ctx_.clock, [this](const std::string& text) {
        if (host_ != nullptr) host_->view.ShowMessageLine(text);
      }) {
  // Every step the subsystems registered above (and any later one) runs
  // where the one schedule puts it; a step it lacks stops the program here.
  InstallSchedule(ctx_.registry);
  storeWriter_.SetOwnReplyCheck(&portEngine_.reception().ownReply());
  // What the port has to say goes on the message line, held long enough to
  // be read.
  portEngine_.SetNoteLine([this](const std::string& text) { messages_.Note(text); });
  portEngine_.SetImportMessages(
      [this](const std::string& text) { messages_.Tell(Teller::Import, text); });
  services_.SetInbox(&inbox_);
  links_.SetStore(inbox_.Offers());
  links_.SetMainOutput([this](const std::string& text) { messages_.Tell(Teller::Links, text); },
                       [this](std::string_view text) { WriteTerminal(text); },
                       [this] { UpdateTerminal(); });
  callOut_.SetMainOutput(
      [this](const std::string& text) { WriteTerminal(text); },
      [this](const std::string& text) { messages_.Tell(Teller::CallOut, text); });
  printing_.SetMainOutput(
      [this](const std::string& text) { messages_.Tell(Teller::Printing, text); },
      [this](const std::string& text) { WriteTerminal(text); });
  copying_.SetMessageLine(
      [this](const std::string& text) { messages_.Tell(Teller::Copying, text); });
  // The report server's behaviour overview carries the behaviour window's
  // live list, while behaviour values are on.
  links_.commands().SetBehaviorLines([this] {
    std::vector<std::string> lines;
    if (const BehaviourLists* l = analysis_.behaviourLists()) {
      lines.assign(l->BehaviorBox.Lines().begin(), l->BehaviorBox.Lines().end());
    }
    return lines;
  });
  // The server filter sends its commands over a connected TCP main port.
  links_.SetCommandPort(CommandPort{
      [this] {
        MainPort& port = portEngine_.port();
        return port.socketPort() && port.IsOpen() && !portEngine_.state().PortDisconnected;
      },
      [this](std::string_view text) { portEngine_.port().Putstring1(text); }});
  // The hidden menu item: a compaction of yesterday at once.
  ctx_.registry.AddMenuCommand(menu_item::Defrag1, [this] {
    if (compaction_.Defrag1Click()) StartCompaction();
  });
  // The N7 decoder expands the report shown in the viewer.
  ctx_.registry.SetReportExpander([this](std::span<const std::string> lines, std::uint16_t rrn) {
    return ExpandShownReport(ctx_.state.WorkDir, ctx_.settings.preferences.NewN7Type, lines, rrn);
  });
}

Program::~Program() {
  // The subsystems that go after this say their last want to nobody.
  ctx_.registry.SetFastTickListener({});
}

void Program::AttachHost(ProgramHost* host) {
  host_ = host;
  portEngine_.AttachWindow(host_ != nullptr ? &host_->port : nullptr);
  if (host_ == nullptr) {
    ctx_.registry.SetFastTickListener({});
    return;
  }
  ctx_.registry.SetFastTickListener([this](bool on) { host_->runtime.SetFastTickRunning(on); });
}

MainParts Program::Parts() {
  return MainParts{services_, services_, services_, services_, ctx_.registry};
}

// --- start-up ----------------------------------------------------------------

StartupOutcome Program::Startup(const StartupArgs& a) {
  ProgramHost& h = *host_;
  SharedState& st = ctx_.state;
  PreferencesSettings& p = ctx_.settings.preferences;
  startupRan_ = true;

  st.OpenFileCount = 0;
  state_.Timer1SecOn = false;
  h.runtime.SetSecondTimerRunning(false);
  h.view.SetTitle("Quorlen  " + p.QuorlenName);
  state_.N7Expanded = false;
  state_.OpenPortFirstTime = 0;
  state_.StartupInitPrinter = false;
  CreateStartupLists(ctx_);
  state_.LoadMnemTranslator = 6;
  state_.ModemTaken = false;
  state_.ModemTakenSeconds = 0;
  Each([](Subsystem& s) { s.Startup(StartupPhase::Begins); });
  st.SharedListsCreated = false;

  // The preferences of the program's folder decide the first windows.
  state_.ProgramDir = WithTrailingSlash(a.ProgramDir);
  st.WorkDir = state_.ProgramDir;
  ReadPreferences(ctx_.settings, ctx_.state);
  WritePreferences(ctx_.settings, ctx_.state);
  if (p.DoublePaging) h.menu.SetItemVisible(menu_item::DoublePaging2, true);
  Each([](Subsystem& s) { s.Startup(StartupPhase::ProgramPreferencesRead); });

  const DataDirectoryChoice choice =
      ChooseDataDirectory(a.args, state_.ProgramDir, a.ProgramDirWritable, a.HomeDir, a.CurrentDir);
  const VerifyResult verified = VerifyQuorlenPath(
      choice.WorkDir, a.DataFolderCheck ? a.DataFolderCheck : FolderCheck(FolderWritable));
  for (const std::string& message : verified.messages) h.messages.ErrorBox(message);
  if (!verified.ok) {
    st.WorkDir = choice.WorkDir;
    h.messages.ErrorBox(BadDataDirectoryMessage(st.WorkDir, verified.reason));
    // The stop stays in view: the window shows why nothing is received.
    h.window.WriteLine("Bad data storage directory! " + st.WorkDir + "\r\n" + verified.reason +
                       "\r\n Fatal Error, Exit Program!!!!\r\n");
    h.menu.RefreshMenu();
    return StartupOutcome::BadDataDirectory;
  }
  st.WorkDir = verified.WorkDir;
  // The error log takes to the folders of unsaved reports what the data
  // folder cannot take, and gets back there what an earlier run left.
  std::vector<std::string> logPaths = UserFolderPaths(
      st.WorkDir, a.UnfiledFolders ? *a.UnfiledFolders : UserFoldersFromEnvironment(),
      kErrorLogFileName);
  std::string logPath = std::move(logPaths.front());
  logPaths.erase(logPaths.begin());
  st.errorLog.Place(std::move(logPath), std::move(logPaths));
  std::vector<std::string> refusals;
  BringSupportFiles(state_.ProgramDir, st.WorkDir, &refusals);
  for (const std::string& line : refusals) st.errorLog.Note(line);

  st.Closing = false;
  state_.LayoutReady = false;
  state_.ComFeedBusy = state_.ImportFeedBusy = true;  // until the shared lists exist
  h.runtime.SetIdleRunning(true);
  h.view.HideHelpAndViewer();

  LoadSettings(ctx_.settings, ctx_.state);
  // A password written by hand (or by an older version) does not stay in
  // clear until some dialog happens to rewrite its section.
  SealClearPasswords(ctx_.settings, ctx_.state);
  ClampWindowPosition();
  if (p.QuorlenName.empty()) p.QuorlenName = "Quorlen";
  h.view.SetApplicationTitle(p.QuorlenName);

  // One running copy per data directory.
  switch (h.runtime.ClaimInstance(st.WorkDir, choice.skip)) {
    case HostRuntime::Claim::SecondCopy: {
      h.view.SetTitle("destroy me");
      const bool raised = h.runtime.RaiseRunningCopy();
      std::fprintf(stderr, "Quorlen already runs on %s%s\n", st.WorkDir.c_str(),
                   raised ? "; it was brought to the front." : " (it could not be reached).");
      st.Closing = true;
      h.runtime.SetIdleRunning(false);
      return StartupOutcome::SecondCopy;
    }
    case HostRuntime::Claim::Failed:
      st.errorLog.Note(h.runtime.ClaimError());
      break;
    case HostRuntime::Claim::First:
    case HostRuntime::Claim::Skipped:
      break;
  }
  // What a killed run left of the store is mended before anything reads or
  // writes it, and only by the copy that holds the data folder: a second copy
  // must not touch the indexes the running one is writing.
  storeWriter_.RecoverInterruptedReorder();

  if (p.Nortel) h.view.SetTitle(" Quorlen by B r e n m a r");
  if (p.UseMulti) {
    state_.MultiPortStartup = 5;
    if (ctx_.settings.port.ComPort1 != "COMB")
      portEngine_.state().PortBeforeMulti = ctx_.settings.port.ComPort1;
    ctx_.settings.port.ComPort1 = "COMB";
  } else {
    state_.MultiPortStartup = 0;
  }
  Each([](Subsystem& s) { s.Startup(StartupPhase::DataSettingsRead); });
  h.menu.SetItemVisible(menu_item::CallOut11, p.AlarmCtrActive);
  h.menu.SetItemVisible(menu_item::ResetCallout1, p.AlarmCtrActive);
  h.menu.SetItemVisible(menu_item::CallOutWindow1, p.AlarmCtrActive);
  h.menu.SetItemVisible(menu_item::Server11, p.ServerActive);
  h.menu.SetItemVisible(menu_item::FlatFile2, p.FlatFileFlag);
  if (p.RepmonActive) h.menu.SetItemVisible(menu_item::ReportMonitor1, true);
  messages_.Clear();
  h.view.ClearStatusLine2();
  h.menu.RefreshMenu();
  h.runtime.StartTimers();

  // A wrong clock or a missing reference file stops here: the message stays
  // on the terminal, nothing is received and nothing of the store is set up.
  // The error log says so too, at once: the one-second timer that writes it
  // does not run after such a stop.
  const auto stop = [&](const std::string& why, StartupOutcome outcome) {
    h.window.WriteLine(why);
    st.errorLog.Note(why + " (the start stops here)");
    std::string none;
    st.errorLog.Flush(ctx_.clock.Now(), none);
    return outcome;
  };
  if (const std::string m = ClockCheckMessage(ctx_.clock.Now()); !m.empty()) {
    return stop(m, StartupOutcome::ClockWrong);
  }
  if (const std::string m = ReferenceFilesMessage(st.WorkDir); !m.empty()) {
    return stop(m, StartupOutcome::ReferenceMissing);
  }

  for (int g = 0; g < kGroupCount; ++g) ctx_.tables.GroupRetention[g] = kDefaultRetentionMonths;
  Each([](Subsystem& s) { s.Startup(StartupPhase::ReferenceFilesFound); });
  services_.ResetForStartup();
  st.StoreBusy = st.DiskFull = false;
  InitScrollBuffer(ctx_);
  ReadRrnLstFromFile(ctx_.state, ctx_.tables);
  ctx_.viewer.ViewingMode = false;
  ctx_.printQueue.PrintToFile = false;
  ctx_.tables.ExchangeFilter = 0;
  ClearCopyQueue(ctx_.state, ctx_.copyQueue);
  // The exchange and filter tables: defaults, the files, and both files
  // written back at once.
  SetSystemDefaults(ctx_.state, ctx_.tables);
  ReadSettings(ctx_.state, ctx_.tables);
  referenceFilesRead_ = true;
  SaveSettings(ctx_.state, ctx_.tables);
  // With the exchange names known: the copies a killed compaction left.
  RemoveCompactionLeftovers(ctx_.state.WorkDir, ctx_.tables.ExchangeNames);
  ctx_.mainPort.ImportRunning = false;
  state_.ComFeedBusy = state_.ImportFeedBusy = false;

  h.view.ApplyFonts(ctx_.settings.terminal.OnlineFont, ctx_.settings.terminal.ViewFont);

  const std::string& load1 = ctx_.settings.system.Load1;
  startHidden_ = !load1.empty() && FileExists(load1);
  state_.SizeToFontTimer = startHidden_ ? 30 : 3;
  if (startHidden_) h.view.StartHidden();

  h.window.ShowStatusLines();
  st.StatusChanged = false;
  for (const char* name : {menu_item::Print1, menu_item::PrintJob1}) {
    h.menu.SetItemVisible(name, false);
    h.menu.SetItemEnabled(name, false);
  }
  h.menu.SetItemEnabled(menu_item::Printer1, false);
  state_.PrinterFound = false;

  FindStatisticsPrograms();
  if (a.UnfiledFolders) store_.SetUserFolders(*a.UnfiledFolders);
  // The store's own step comes first: what an earlier run saved is filed.
  Each([](Subsystem& s) { s.Startup(StartupPhase::LoadOwnFiles); });
  StartLoadPrograms();
  h.view.ApplyTerminalColours();
  h.window.WriteLine(TerminalClearText());

  state_.OpenPortFirstTime = 4;
  h.view.ShowTerminal();
  h.menu.SetItemVisible(menu_item::PopUp1, p.PopUpFlag);
  h.menu.SetItemVisible(menu_item::Behavior1, p.BehaviorValues);
  state_.StartupInitPrinter = true;
  ApplyDefaultFilter();
  Each([](Subsystem& s) { s.Startup(StartupPhase::Ending); });
  ctx_.copyQueue.CopyTargetName.clear();

  const std::string caption = MainCaptionOf(p.QuorlenName);
  h.view.SetTitle(WindowTitleOf(p.QuorlenName));
  h.view.SetApplicationTitle(p.QuorlenName);
  // The endpoints live only in a private runtime folder: without one, copy
  // orders and messages from companion programs stay off (the copy-order
  // server does not listen either) and the user learns why.
  if (const RuntimeFolder runtime = PrivateRuntimeFolder(); !runtime.usable()) {
    const std::string why = LocalEndpointsOffText(runtime.problem);
    st.errorLog.Note(why);
    messages_.Note(why);
  } else if (const std::string err = h.runtime.ListenForMessages(caption); !err.empty()) {
    st.errorLog.Note("Local messages to \"" + caption + "\": " + err);
  }

  state_.Timer1SecOn = true;
  h.runtime.SetSecondTimerRunning(true);
  AppendErrorLogLine(" : Quorlen Program Opened" + st.ErrorLocation);
  h.menu.RefreshMenu();
  return StartupOutcome::Complete;
}

void Program::ClampWindowPosition() {
  Geometry screen = ScreenGeometryOf(ctx_.settings.terminal);
  const ScreenSize size = host_->view.Screen();
  ClampSavedPosition(screen, size.width, size.height);
  StoreGeometry(ctx_.settings.terminal, screen, ShortGeometryOf(ctx_.settings.terminal));
}

void Program::FindStatisticsPrograms() {
  std::vector<StatisticsItem> items;
  for (std::string& caption : analysis_.FindStatisticsPrograms()) {
    items.push_back({std::move(caption)});
  }
  host_->menu.SetStatisticsItems(items);
}

void Program::StartLoadPrograms() {
  for (const std::string& program : {ctx_.settings.system.Load1, ctx_.settings.system.Load2}) {
    if (program.empty()) continue;
    const int err = RunProgram(program, 1);
    if (err != 0) ctx_.state.errorLog.Note("Load: " + program + " could not be started");
  }
}

void Program::ApplyDefaultFilter() {
  if (MakeDefaultFilter(ctx_.tables)) SaveSettings(ctx_.state, ctx_.tables);
  SelectFilter(ctx_.tables, ctx_.settings.preferences.DefaultFilter ? kDefaultFilterNo : 0);
}

void Program::AppendErrorLogLine(const std::string& textAfterStamp) {
  // "yyyy mm dd hh:nn" and the text; the stamp's own " : " is part of the text.
  std::string prefix = ErrorLogPrefix(ctx_.clock.Now());
  prefix.resize(prefix.size() - 3);
  ctx_.state.errorLog.Write(prefix + textAfterStamp + "\r\n");
}

// --- close -------------------------------------------------------------------

bool Program::CloseQuery(bool ask) {
  ProgramHost& h = *host_;
  SharedState& st = ctx_.state;
  if (ctx_.viewer.ViewingMode) {
    if (!ctx_.registry.RunMenuCommand(menu_item::Esc1)) h.window.ReturnToLiveView();
    return false;
  }
  if (st.Closing || !startupRan_) return true;
  bool canClose = true;
  Guarded(st, "FormCloseQuery", [&] {
    if (ask && ctx_.settings.preferences.ConfirmClose) canClose = h.questions.ConfirmClose();
    if (!canClose) return;
    // A signal may have closed the program while the question was open.
    if (st.Closing) return;
    // Reports received in full may still wait for the feed's next tick: they
    // are filed, and acknowledged as they are, while the port is open.
    if (!state_.ComFeedBusy) services_.EmptyComList();
    // So are the links' (an exchange whose report is filed but not
    // acknowledged sends it again to the next start).
    links_.FileReceived();
    // From here on nothing can hold a receiver: every report is taken.
    inbox_.BeginClose();
    services_.CloseComPort();
    Each([](Subsystem& s) { s.Close(ClosePhase::ReceptionEnds); });
    Each([](Subsystem& s) { s.Close(ClosePhase::ReceptionHandedIn); });
    storeWriter_.FinishTimeOrder(true);
    if (state_.LayoutReady) {
      Each([](Subsystem& s) { s.Close(ClosePhase::StoreLayout); });
      h.view.StoreLayout();
    }
    WritePreferences(ctx_.settings, ctx_.state);
    state_.LayoutReady = false;
    st.Closing = true;
    Each([](Subsystem& s) { s.Close(ClosePhase::Closing); });
    // In memory only: the file keeps the settings for the next start.
    PreferencesSettings& p = ctx_.settings.preferences;
    p.ServerActive = false;
    p.UseMulti = false;
    ctx_.settings.SettingsFile.reset();
    // "Quorlen.Exc" and "Quorlen.Fil" go back only when the start-up read
    // them: after an early stop the tables hold nothing of the files.
    if (referenceFilesRead_) SaveSettings(ctx_.state, ctx_.tables);
    std::string out;
    const DateTime now = ctx_.clock.Now();
    std::string location = std::move(st.ErrorLocation);
    st.ErrorLocation.clear();
    std::string none;
    st.errorLog.EndRepeats(now);
    st.errorLog.Flush(st.WorkDir + kErrorLogFileName, now, none);
    if (!location.empty()) out += location + "\r\n";
    std::string stamp = ErrorLogPrefix(now);
    stamp.resize(stamp.size() - 3);
    // The stop for a full disk closes the program: the log says so, and the
    // exit status tells whoever started it.
    closedForFullDisk_ = state_.DiskFullStopPending;
    if (closedForFullDisk_) {
      out += stamp + " : Quorlen aborted: Disk full!!!! (" + std::to_string(st.FreeDiskKB) +
             " KB free in " + st.WorkDir + ")\r\n";
    }
    out += stamp + " : Quorlen Program closed\r\n";
    st.errorLog.Write(out);
  });
  return canClose;
}

void Program::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  SharedState& st = ctx_.state;
  if (host_ != nullptr) {
    host_->runtime.SetIdleRunning(false);
    host_->runtime.StopTimers();
  }
  st.Closing = true;
  // The compaction window goes with the host's windows.
  compaction_.SetView(nullptr);
  Guarded(st, "FormDestroy", [&] {
    Each([](Subsystem& s) { s.Close(ClosePhase::BeforePortClose); });
    services_.CloseComPort();
    Each([](Subsystem& s) { s.Close(ClosePhase::CloseTargets); });
    ReleaseScrollBuffer(ctx_);
    Each([](Subsystem& s) { s.Close(ClosePhase::FreeWindows); });
    if (host_ != nullptr) {
      host_->runtime.StopMessages();
      host_->runtime.ReleaseInstance();
    }
  });
}

// --- idle and timers -----------------------------------------------------------

bool Program::Idle() {
  MainParts parts = Parts();
  const bool stopping = state_.DiskFullStopPending;
  const bool more = AppIdle(ctx_.state, ctx_.mainPort, ctx_.lists, state_, host_->window, parts);
  // The disk-full stop's message stays about 11 seconds, then the close
  // request follows (the 100-ms tick watches the pause).
  if (!stopping && state_.DiskFullStopPending) {
    diskFullPauseEndsMs_ = ctx_.clock.TickMs() + kDiskFullPauseMs;
  }
  return more;
}

void Program::EndDiskFullPause() {
  diskFullPauseEndsMs_.reset();
  // The program stops itself: no question that could hold it, unanswered,
  // with its kept reports unsaved.
  const bool closed = host_->window.CloseUnasked();
  DiskFullPauseEnded(state_, closed);
}

TimerSettings Program::TimerSettingsNow() const {
  const PreferencesSettings& p = ctx_.settings.preferences;
  TimerSettings s;
  s.UseMulti = p.UseMulti;
  s.ShortDisplayInOnline = p.ShortDisplayInOnline;
  s.DeFragOn = p.DeFragOn;
  s.ComPort1 = ctx_.settings.port.ComPort1;
  s.DeFragTime = p.DeFragTime;
  s.Screen = ScreenGeometryOf(ctx_.settings.terminal);
  s.ShortDisplay = ShortGeometryOf(ctx_.settings.terminal);
  return s;
}

void Program::TakeBackTimerSettings(const TimerSettings& s, bool geometryChanged) {
  ctx_.settings.port.ComPort1 = s.ComPort1;
  ctx_.settings.preferences.DeFragTime = s.DeFragTime;
  if (geometryChanged) {
    StoreGeometry(ctx_.settings.terminal, s.Screen, s.ShortDisplay);
    WriteTerminalSettings(ctx_.settings, ctx_.state);
  }
}

void Program::Tick10ms() {
  Timer10MsecTimer(ctx_.state, ctx_.registry);
}

void Program::Tick100ms() {
  TimerSettings s = TimerSettingsNow();
  MainParts parts = Parts();
  TimerRig r{ctx_, state_, s, host_->window, parts};
  Timer100MsecTimer(r);
  messages_.Tick();
  if (diskFullPauseEndsMs_ && ctx_.clock.TickMs() >= *diskFullPauseEndsMs_) EndDiskFullPause();
}

void Program::TickSend(const CopyDataSender& send) {
  TimerSettings s = TimerSettingsNow();
  MainParts parts = Parts();
  TimerRig r{ctx_, state_, s, host_->window, parts};
  SendMsgTimerTimer(r, send);
}

void Program::Tick500ms() {
  TimerSettings s = TimerSettingsNow();
  MainParts parts = Parts();
  TimerRig r{ctx_, state_, s, host_->window, parts};
  Timer500msecTimer(r);
}

Tick1sResult Program::Tick1s() {
  if (!state_.Timer1SecOn) return {};
  TimerSettings s = TimerSettingsNow();
  MainParts parts = Parts();
  TimerRig r{ctx_, state_, s, host_->window, parts};
  const Tick1sResult result = Timer1SecTimer(r);
  TakeBackTimerSettings(s, result.geometryChanged);
  return result;
}

void Program::Tick60s() {
  TimerSettings s = TimerSettingsNow();
  MainParts parts = Parts();
  TimerRig r{ctx_, state_, s, host_->window, parts};
  Timer60SecTimer(r);
  TakeBackTimerSettings(s, false);
}

void Program::Tick5min() {
  TimerSettings s = TimerSettingsNow();
  MainParts parts = Parts();
  TimerRig r{ctx_, state_, s, host_->window, parts};
  Timer5MinutesTimer(r, [this] {
    if (compaction_.Timer5MinutesTimer(ctx_.registry.CompactionHeld())) StartCompaction();
  });
}

void Program::StartCompaction() {
  compaction_.SetView(&host_->compaction.ShowCompactionWindow());
  host_->runtime.SetCompactionPumpRunning(true);
}

void Program::StepCompaction() {
  // The run paces itself off the clock; the pump only gives it the chance.
  bool going = false;
  Guarded(ctx_.state, "Timer5MinutesTimer", [&] { going = compaction_.Step(); });
  if (!going) EndCompaction();
}

void Program::EndCompaction() {
  host_->runtime.SetCompactionPumpRunning(false);
  compaction_.SetView(nullptr);
  host_->compaction.HideCompactionWindow();
}

void Program::LocalMessage(std::uint32_t message, const std::string& data) {
  WMCopyData(ctx_.state, state_, ctx_.registry, message, data);
}

// --- the subsystems' lines on the live terminal ---------------------------------

void Program::WriteTerminal(std::string_view text) {
  portEngine_.WriteTerminal(text);
}

void Program::UpdateTerminal() {
  if (host_ != nullptr) host_->port.UpdateTerminal();
}

}  // namespace quorlen
