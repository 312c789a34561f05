/*
 * Routes the pop-up alarm window's actions into the main window. Opening the viewer, showing a
 * report, stopping sound and keys go straight to the form. ToggleImport drives the port engine's
 * import itself.
 */
#include "mainwindow/ui/popup_host_link.h"

#include "mainport/report_import.h"
#include "mainwindow/ui/tmainform.h"

namespace quorlen {

PopUpHostLink::PopUpHostLink(TMainForm& form) : QObject(&form), form_(form) {}

void PopUpHostLink::OpenViewer() {
  form_.viewer().OpenForChosenReport();
}

void PopUpHostLink::DisplayReport(const TDayIndexRecord& record) {
  form_.DisplayReport(record);
}

void PopUpHostLink::StopSound() {
  form_.StopSound();
}

void PopUpHostLink::ToggleImport() {
  // As F6 does, without its dialog.
  SharedState& st = form_.program().context().state;
  // Nothing happens while closing or before the shared lists exist. A running import is cancelled;
  // otherwise a non-empty busy text is shown as an error instead of starting one.
  if (st.Closing || !st.SharedListsCreated) return;
  ReportImport& import = form_.portEngine().import();
  if (st.ImportRunning) {
    import.Cancel();
  } else if (const std::string busy = import.BusyText(); !busy.empty()) {
    form_.ErrorBox(busy);
  } else {
    import.Start();
  }
}

void PopUpHostLink::OtherKey(int key, int modifiers) {
  form_.TerminalKeyDown(key, Qt::KeyboardModifiers(modifiers));
}

}  // namespace quorlen
