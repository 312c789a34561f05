#include "mainwindow/ui/popup_host_link.h"

#include "mainwindow/report_import.h"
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
  SharedState& st = form_.program().context().state;
  if (st.Closing) return;
  if (st.ImportRunning) {
    form_.portEngine().import().Cancel();
  } else {
    form_.portEngine().import().Start();
  }
}

void PopUpHostLink::OtherKey(int key, int modifiers) {
  form_.TerminalKeyDown(key, Qt::KeyboardModifiers(modifiers));
}

}  // namespace quorlen
