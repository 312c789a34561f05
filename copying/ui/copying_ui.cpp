/*
 * Builds the copying windows and the local copy-order server, hooks both into the copy subsystem,
 * and registers itself and the "Copy" and "Flat File" commands with the registry; Detach undoes
 * each of these steps. The registry's phases drive the server: it listens at the start-up's Ending
 * phase, closes at Closing, and at FreeWindows the wiring is undone and the windows freed. The
 * attached_ flag lets both that phase and the destructor call Detach while only the first call
 * acts.
 */
#include "copying/ui/copying_ui.h"

#include "copying/copy_subsystem.h"
#include "copying/dde_server.h"
#include "core/menu_items.h"
#include "core/program_context.h"
#include "core/ui/main_window_services.h"
#include "platform/qt/local_dde.h"
#include "platform/qt/local_messages.h"
#include "platform/runtime_folder.h"

namespace quorlen {

CopyingUi::CopyingUi(MainWindowServices& main, CopySubsystem& copying, ProgramContext& ctx,
                     std::string service)
    : main_(main),
      copying_(copying),
      registry_(ctx.registry),
      shared_(ctx.state),
      service_(std::move(service)) {
  windows_ = std::make_unique<CopyWindows>(ctx, copying_.flat(), main_);
  dde_ = std::make_unique<LocalDde>();
  dde_->SetHandler(&copying_.ddeServer());
  dde_->SetNote([this](const std::string& line) { shared_.errorLog.Note(line); });
  windows_->Attach(&copying_.engine(), &copying_.ddeServer());
  // The subsystem gets raw pointers to objects owned here; Detach hands it nulls before
  // FreeWindows frees the windows.
  copying_.Attach(windows_.get(), dde_.get());
  attached_ = true;
  // The lambda captures this, so Detach clears it again.
  copying_.ddeServer().stopSearch = [this] { main_.Viewer().StopSearch(); };

  registry_.AddSubsystem(*this);
  registry_.AddMenuCommand(menu_item::CopyFunction1, [this] { windows_->CopyFunction1Click(); });
  registry_.AddMenuCommand(menu_item::FlatFile2, [this] { windows_->FlatFile2Click(); });
}

CopyingUi::~CopyingUi() {
  Detach();
}

void CopyingUi::Detach() {
  // A second call, from the destructor after FreeWindows, returns here.
  if (!attached_) return;
  attached_ = false;
  copying_.Attach(nullptr, nullptr);
  copying_.ddeServer().stopSearch = nullptr;
  if (dde_) {
    dde_->SetHandler(nullptr);
    dde_->Close();
  }
  registry_.RemoveSubsystem(*this);
  registry_.RemoveMenuCommand(menu_item::CopyFunction1);
  registry_.RemoveMenuCommand(menu_item::FlatFile2);
}

void CopyingUi::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::Ending:
      Listen();
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::DataSettingsRead:
    case StartupPhase::ReferenceFilesFound:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void CopyingUi::Listen() {
  // Cleared first, so after a successful attempt listenError_ is empty.
  listenError_.clear();
  // Without a private runtime folder the server stays off; the start-up says
  // so once for every local endpoint.
  if (LocalRuntimeFolder().isEmpty()) {
    listenError_ = PrivateRuntimeFolder().problem;
    return;
  }
  // A failure is both kept for listenError() and noted in the shared error log.
  if (!dde_->Listen(service_, kDdeTopicName)) {
    listenError_ = dde_->errorText().toLocal8Bit().toStdString();
    shared_.errorLog.Note("Copy orders to \"" + service_ + "\" \"" + kDdeTopicName +
                          "\": " + listenError_);
  }
}

void CopyingUi::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::Closing:
      dde_->Close();
      break;
    case ClosePhase::FreeWindows:
      Detach();
      windows_.reset();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::StoreLayout:
    case ClosePhase::BeforePortClose:
    case ClosePhase::CloseTargets:
      break;
  }
}

}  // namespace quorlen
