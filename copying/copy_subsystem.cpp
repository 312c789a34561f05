/*
 * Fits the copy engine, the flat-file exports and the server for other programs' copy orders into
 * the running program. HostProxy and ClientProxy stand in for the windows and the acknowledge
 * transport, so those can be attached or detached later while engine_ and dde_ keep one fixed
 * reference each. The constructor registers the idle steps (copy batch, export start), the
 * 1-second ticks (weekly trigger, space wait), a menu command and a menu-item rule. These all work
 * on the shared flat_ state and ctx_.copyQueue.
 */
#include "copying/copy_subsystem.h"

#include "copying/flat_files.h"
#include "core/menu_items.h"
#include "core/program_context.h"
#include "platform/busy_flag.h"

namespace quorlen {

// Passes the engine's calls to the windows once they are attached.
class CopySubsystem::HostProxy final : public CopyHost {
 public:
  explicit HostProxy(ProgramContext& ctx) : ctx_(ctx) {}
  CopyHost* host = nullptr;
  DdeServer* dde = nullptr;
  std::function<void(const std::string&)> messageLine;

  void WriteLine(const std::string& text) override {
    if (host) host->WriteLine(text);
  }
  void MessageBeep(std::uint32_t kind) override {
    if (host) host->MessageBeep(kind);
  }
  // Without a window the proxy measures by itself: CheckDiskSpace on the copy target, then the
  // FreeDiskKB it leaves in the state.
  std::int64_t MeasureFreeKB() override {
    if (host) return host->MeasureFreeKB();
    CheckDiskSpace(ctx_.state, ctx_.copyQueue.CopyTargetName);
    return ctx_.state.FreeDiskKB;
  }
  void ShowChangeDisk(const std::string& prompt, bool answerWanted) override {
    if (host) host->ShowChangeDisk(prompt, answerWanted);
  }
  void ShowProgressDialog() override {
    if (host) host->ShowProgressDialog();
  }
  // QLAskDlg is cleared even when no host is attached, so the queue never keeps a pointer to a
  // freed dialog.
  void FreeProgressDialog() override {
    if (host) host->FreeProgressDialog();
    ctx_.copyQueue.QLAskDlg = nullptr;
  }
  void EnableCopyFunction(bool enabled) override {
    if (host) host->EnableCopyFunction(enabled);
  }
  // The acknowledge needs no window: the server sends it.
  void SendAcknowledge(bool aborted) override {
    if (dde) dde->SendAcknowledge(aborted);
  }
  // Without windows the existing target is deleted (Yes), the same default as NoCopyWindows.
  bool AskDeleteExisting() override { return host ? host->AskDeleteExisting() : true; }
  void ShowNoReports() override {
    if (host) host->ShowNoReports();
  }
  // Without windows the outcome of an export stays in the error log.
  void ShowTargetProblem(const std::string& text) override {
    if (host) host->ShowTargetProblem(text);
  }
  void ShowCopyEnded(const std::string& text) override {
    if (messageLine) messageLine(text);
    if (host) host->ShowCopyEnded(text);
  }
  void ShowExportOutcome(const std::string& text, bool ordered) override {
    // The message line gets the text with a leading blank; without windows the text goes only to
    // the error log.
    if (messageLine) messageLine(" " + text);
    if (host) {
      host->ShowExportOutcome(text, ordered);
    } else {
      ctx_.state.errorLog.Note(text);
    }
  }

 private:
  ProgramContext& ctx_;
};

class CopySubsystem::ClientProxy final : public DdeClient {
 public:
  DdeClient* client = nullptr;
  bool Execute(const std::string& service, const std::string& topic,
               const std::string& macro) override {
    // With no transport attached, Execute fails rather than pretending the macro was sent.
    return client != nullptr && client->Execute(service, topic, macro);
  }
};

// Members are built in declaration order, so flat_ and host_ exist before engine_ takes references
// to them; moving engine_ above them would hand it unbuilt objects.
CopySubsystem::CopySubsystem(ProgramContext& ctx, ServiceRegistry* registry)
    : ctx_(ctx),
      host_(std::make_unique<HostProxy>(ctx)),
      client_(std::make_unique<ClientProxy>()),
      engine_(ctx, flat_, *host_),
      dde_(ctx, ddeState_, *client_) {
  host_->dde = &dde_;
  // Without a registry the subsystem only builds its parts; the caller drives the steps.
  if (registry == nullptr) return;
  registry->AddSubsystem(*this);
  // The compaction waits while an export runs.
  registry->AddCompactionHold([this] { return flat_.FlatFileExportBusy; });
  registry->AddPeriodic(Period::Idle, "copying.flat-file-export", "FlatFileFlag", [this] {
    FlatFileStep();
    // The export step never asks the idle pass to follow at once.
    return false;
  });
  registry->AddPeriodic(Period::Idle, "copying.copy-batch", "CopyStatus",
                        [this] { return CopyBatch(); });
  registry->AddPeriodic(Period::Tick1s, "copying.flat-file-week", "FlatFileDoW", [this] {
    // The weekly window closed: the viewer's exchange choice goes off.
    if (WeeklyTick()) ctx_.tables.ExchangeFilter = 0;
    return false;
  });
  registry->AddPeriodic(Period::Tick1s, "copying.copy-target-wait", "CopyTargetWait", [this] {
    engine_.WaitForSpaceTick();
    return false;
  });
  // Alt+F11 in the viewer and from the search form.
  registry->AddMenuCommand(menu_item::FlatFileNow, [this] { RaiseWeeklyNow(); });
  // "Copy" stays off while an export is due or runs, whatever refreshes the menu.
  registry->SetMenuItemRule(menu_item::CopyFunction1, [this] { return CopyFunctionEnabled(); });
}

CopySubsystem::~CopySubsystem() = default;

void CopySubsystem::Attach(CopyHost* host, DdeClient* client) {
  host_->host = host;
  client_->client = client;
}

void CopySubsystem::SetMessageLine(std::function<void(const std::string&)> messageLine) {
  host_->messageLine = std::move(messageLine);
}

// Only a pass that ran every step without the engine stopping reports more work. With 1000 steps,
// more becomes true only at n = 999. An engine stop at n = 4 leaves it false, since n = 3 set it
// to false.
bool CopySubsystem::CopyBatch() {
  CopyQueue& q = ctx_.copyQueue;
  // A call made while a batch is already running returns at once, so engine steps never nest.
  if (!q.CopyQueueActive || batchBusy_) return false;
  const BusyFlag busy(batchBusy_);
  bool more = false;
  for (int n = 0; n < kCopyStepsPerPass; ++n) {
    // A step can end the queue, so the flag is checked before each further step.
    if (!q.CopyQueueActive) break;
    if (engine_.CheckCopyQueue()) break;
    more = n + 1 == kCopyStepsPerPass;
  }
  return more && q.CopyQueueActive;
}

void CopySubsystem::FlatFileStep() {
  if (FlatFileExportDue(ctx_.settings, flat_)) FlatFileExportStep(ctx_, flat_, *host_);
}

bool CopySubsystem::WeeklyTick() {
  return FlatFileWeeklyTrigger(ctx_.settings, ctx_.copyQueue, ctx_.tables, flat_, ctx_.clock.Now());
}

void CopySubsystem::RaiseWeeklyNow() {
  // Without the exports nothing would ever run the export nor give "Copy"
  // back: the key does nothing then, and says why.
  if (!ctx_.settings.preferences.FlatFileFlag) {
    if (host_->messageLine) host_->messageLine(kFlatFileExportOff);
    return;
  }
  RaiseWeeklyExport(flat_, ctx_.clock.Now());
  host_->EnableCopyFunction(false);
}

bool CopySubsystem::CopyFunctionEnabled() const {
  // A running export always keeps "Copy" off; a due or ordered one keeps it off only while the
  // exports are switched on.
  if (flat_.FlatFileExportBusy) return false;
  return !(ctx_.settings.preferences.FlatFileFlag &&
           (flat_.FlatFileWeeklyDue || flat_.FlatFileDoNow));
}

void CopySubsystem::StartupBegins() {
  // Raising the week flag holds the weekly trigger off until StartupPhase::Ending clears it. The
  // due, busy and do-now flags start cleared, so no export is pending at start.
  flat_.FlatFileWeekRaised = true;
  flat_.FlatFileWeeklyDue = flat_.FlatFileExportBusy = flat_.FlatFileDoNow = false;
  ctx_.copyQueue.QLAskDlg = nullptr;
}

void CopySubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::Begins:
      StartupBegins();
      break;
    case StartupPhase::Ending:
      flat_.FlatFileWeekRaised = false;
      break;
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::DataSettingsRead:
    case StartupPhase::ReferenceFilesFound:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void CopySubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::CloseTargets:
      // The close writes out whatever the copy target still holds before closing it.
      ctx_.copyQueue.CopyTargetFile.FlushAndClose();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::StoreLayout:
    case ClosePhase::Closing:
    case ClosePhase::BeforePortClose:
    case ClosePhase::FreeWindows:
      break;
  }
}

}  // namespace quorlen
