/*
 * Gives copying its Qt side: it opens the copy and flat-file dialogs from the menu and implements
 * the host calls the copy engine and the export make (terminal lines, beeps, free disk space, the
 * change-disk prompt, the progress window, the menu item and message boxes). It also forwards
 * acknowledges to the DDE server. The progress window is held through progress_ and published to
 * the copy queue as QLAskDlg. ShowProgressDialog creates it once; FreeProgressDialog and the
 * destructor take the queue's pointer back before the window goes. engine_ and dde_ are checked
 * for null before use.
 */
#include "copying/ui/copy_windows.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "copying/copy_dialog_model.h"
#include "copying/copy_engine.h"
#include "copying/dde_server.h"
#include "copying/flat_files.h"
#include "copying/ui/tflatfile1.h"
#include "copying/ui/tqlaskdlg.h"
#include "copying/ui/ttabbednotebookdlg.h"
#include "core/menu_items.h"
#include "core/program_context.h"
#include "core/ui/main_window_services.h"
#include "platform/qt/tchangedisk.h"

namespace quorlen {

CopyWindows::CopyWindows(ProgramContext& ctx, FlatFileState& flat, MainWindowServices& main)
    : ctx_(ctx), flat_(flat), main_(main) {}

CopyWindows::~CopyWindows() {
  // Cleared only if the queue still points at this window.
  if (ctx_.copyQueue.QLAskDlg == progress_.data()) ctx_.copyQueue.QLAskDlg = nullptr;
  delete progress_.data();
}

void CopyWindows::CopyFunction1Click() {
  CopyQueue& q = ctx_.copyQueue;
  // While printing to a file or copying, the command brings the progress window forward instead of
  // opening a second dialog.
  if (ctx_.printQueue.PrintToFile || q.CopyQueueActive) {
    if (progress_) {
      progress_->show();
      progress_->raise();
    }
    return;
  }
  q.CopyTargetFile.Discard();
  CopyDialogModel model(ctx_, flat_, *this);
  model.FormCreate();
  bool ok = false;
  {
    // The block destroys the dialog before model.Closed runs; the model outlives it.
    TTabbedNotebookDlg dialog(model, selDirPath_, main_.ParentWidget());
    ok = dialog.exec() == QDialog::Accepted;
  }
  if (ok) main_.FocusCurrentView();
  model.Closed(ok);
}

void CopyWindows::FlatFile2Click() {
  // The command does nothing while the feature is off.
  if (!ctx_.settings.preferences.FlatFileFlag) return;
  FlatFileDialogModel model(ctx_.settings, ctx_.state, ctx_.tables, ctx_.clock, flat_);
  model.FormCreate();
  TFlatFile1 dialog(model, main_.ParentWidget());
  if (dialog.exec() == QDialog::Accepted) model.ClosedWithOk(*this);
}

void CopyWindows::WriteLine(const std::string& text) {
  main_.WriteTerminalLine(text);
}

void CopyWindows::MessageBeep(std::uint32_t kind) {
  main_.MessageBeep(kind);
}

std::int64_t CopyWindows::MeasureFreeKB() {
  // CheckDiskSpace leaves its measure in FreeDiskKB.
  CheckDiskSpace(ctx_.state, ctx_.copyQueue.CopyTargetName);
  return ctx_.state.FreeDiskKB;
}

void CopyWindows::ShowChangeDisk(const std::string& prompt, bool answerWanted) {
  auto* dialog = new TChangeDisk(prompt, ctx_.copyQueue.CopyTargetName, main_.ParentWidget());
  // The prompt is opened without blocking and deletes itself once closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (answerWanted) {
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
      // engine_ is checked when the answer arrives, since that happens later.
      if (engine_ != nullptr) {
        engine_->ChangeDiskAnswered(result == QDialog::Accepted, dialog->TargetName());
      }
    });
  }
  dialog->open();
}

void CopyWindows::ShowProgressDialog() {
  if (engine_ == nullptr) return;
  // Created once and reused by later calls.
  if (!progress_) progress_ = new TQLAskDlg(ctx_.copyQueue, *engine_, main_.ParentWidget());
  ctx_.copyQueue.QLAskDlg = progress_.data();
  QWidget* w = main_.ParentWidget();
  const QRect frame = w->frameGeometry();
  progress_->adjustSize();
  // Placed 3 pixels in from the bottom-left of the main frame, above the bottom line.
  progress_->move(frame.left() + 3, frame.top() + frame.height() - progress_->height() -
                                        main_.BottomLineHeight() - 3);
  progress_->show();
  progress_->raise();
  progress_->UpdateStatus();
  if (ctx_.viewer.ViewingMode) main_.ShowBottomLine(true);
  main_.FocusCurrentView();
}

void CopyWindows::FreeProgressDialog() {
  ctx_.copyQueue.QLAskDlg = nullptr;
  if (progress_) {
    progress_->hide();
    // Deleted on a later pass of the event loop, not at once.
    progress_->deleteLater();
    progress_ = nullptr;
  }
  if (ctx_.viewer.ViewingMode) main_.ShowBottomLine(false);
}

void CopyWindows::EnableCopyFunction(bool enabled) {
  main_.SetMenuItemEnabled(menu_item::CopyFunction1, enabled);
}

void CopyWindows::SendAcknowledge(bool aborted) {
  if (dde_ != nullptr) dde_->SendAcknowledge(aborted);
}

bool CopyWindows::AskDeleteExisting() {
  return QMessageBox::warning(main_.ParentWidget(), "Copying",
                              "The file exists, do yo want to delete(Yes) or append(No)",
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CopyWindows::ShowNoReports() {
  QMessageBox::critical(main_.ParentWidget(), "Copying", "No Reports found ! ");
}

void CopyWindows::ShowTargetProblem(const std::string& text) {
  // Asked from inside the copy dialog: the box stands over it.
  QWidget* parent = QApplication::activeModalWidget();
  // Falls back to the main window when no modal dialog is open.
  QMessageBox::warning(parent != nullptr ? parent : main_.ParentWidget(), "Copying",
                       QString::fromLocal8Bit(text.c_str()));
}

void CopyWindows::ShowCopyEnded(const std::string& text) {
  main_.WriteTerminalLine(text);
}

void CopyWindows::ShowExportOutcome(const std::string& text, bool ordered) {
  // Every outcome goes to the terminal; only an ordered export also gets a box.
  main_.WriteTerminalLine(" " + text);
  if (!ordered) return;
  // The idle pass must not wait for the user: the box is not modal.
  auto* box = new QMessageBox(QMessageBox::Information, "Flat File handling",
                              QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                              QMessageBox::Ok, main_.ParentWidget());
  box->setObjectName("FlatFileOutcome");
  // The box deletes itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

}  // namespace quorlen
