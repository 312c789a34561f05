#include "copying/ui/copying_ui.h"

#include <QAction>
#include <QFrame>
#include <QPlainTextEdit>

#include "copying/copy_subsystem.h"
#include "copying/dde_server.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/qt/local_dde.h"
#include "platform/qt/local_messages.h"
#include "platform/runtime_folder.h"

namespace quorlen {

CopyingUi::CopyingUi(TMainForm& form, CopySubsystem& copying, std::string service)
    : form_(form), copying_(copying), service_(std::move(service)) {
  ProgramContext& ctx = form_.context();
  windows_ = std::make_unique<CopyWindows>(ctx, copying_.flat(), *this);
  dde_ = std::make_unique<LocalDde>();
  dde_->SetHandler(&copying_.ddeServer());
  windows_->Attach(&copying_.engine(), &copying_.ddeServer());
  copying_.Attach(windows_.get(), dde_.get());
  attached_ = true;
  copying_.ddeServer().stopSearch = [this] { form_.viewer().StopSearch(); };

  ServiceRegistry& registry = ctx.registry;
  registry.AddSubsystem(*this);
  registry.AddMenuCommand("CopyFunction1", [this] { windows_->CopyFunction1Click(); });
  registry.AddMenuCommand("FlatFile2", [this] { windows_->FlatFile2Click(); });
}

CopyingUi::~CopyingUi() {
  Detach();
}

void CopyingUi::Detach() {
  if (!attached_) return;
  attached_ = false;
  copying_.Attach(nullptr, nullptr);
  copying_.ddeServer().stopSearch = nullptr;
  if (dde_) {
    dde_->SetHandler(nullptr);
    dde_->Close();
  }
  ServiceRegistry& registry = form_.context().registry;
  registry.RemoveSubsystem(*this);
  registry.RemoveMenuCommand("CopyFunction1");
  registry.RemoveMenuCommand("FlatFile2");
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
  listenError_.clear();
  // Without a private runtime folder the server stays off; the start-up says
  // so once for every local endpoint.
  if (LocalRuntimeFolder().isEmpty()) {
    listenError_ = PrivateRuntimeFolder().problem;
    return;
  }
  if (!dde_->Listen(service_, kDdeTopicName)) {
    listenError_ = dde_->errorText().toStdString();
    form_.context().state.errorLog.Note("Copy orders to \"" + service_ + "\" \"" + kDdeTopicName +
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
    case ClosePhase::StoreLayout:
    case ClosePhase::BeforePortClose:
    case ClosePhase::CloseTargets:
      break;
  }
}

QWidget* CopyingUi::Widget() {
  return &form_;
}

void CopyingUi::WriteLine(const std::string& text) {
  form_.WriteLine(text);
}

void CopyingUi::MessageBeep(std::uint32_t kind) {
  form_.MessageBeep(kind);
}

void CopyingUi::EnableMenuItem(const std::string& item, bool enabled) {
  if (QAction* action = form_.menuItem(item)) action->setEnabled(enabled);
}

void CopyingUi::ShowBottomLine(bool shown) {
  if (QFrame* line = form_.bottomLine()) line->setVisible(shown);
}

int CopyingUi::BottomLineHeight() {
  QFrame* line = form_.bottomLine();
  return line != nullptr && line->isVisible() ? line->height() : 0;
}

void CopyingUi::FocusViewOrTerminal() {
  if (form_.context().state.ViewingMode && form_.viewBox() != nullptr) {
    form_.viewBox()->setFocus();
  } else {
    form_.FocusTerminal();
  }
}

}  // namespace quorlen
