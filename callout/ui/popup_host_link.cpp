/*
 * Forwards each pop-up request straight to the main window's services, held by reference; the link
 * keeps no state of its own.
 */
#include "callout/ui/popup_host_link.h"

#include "core/ui/main_window_services.h"

namespace quorlen {

// Parented to the main window's widget, so Qt deletes it together with that widget.
PopUpHostLink::PopUpHostLink(MainWindowServices& main)
    : QObject(main.ParentWidget()), main_(main) {}

void PopUpHostLink::OpenViewer() {
  main_.Viewer().OpenForChosenReport();
}

void PopUpHostLink::DisplayReport(const TDayIndexRecord& record) {
  main_.Viewer().ShowStoredReport(record);
}

void PopUpHostLink::StopSound() {
  main_.StopSound();
}

void PopUpHostLink::ToggleImport() {
  // As F6 does, without its dialog.
  main_.ToggleImport(false);
}

void PopUpHostLink::OtherKey(int key, int modifiers) {
  main_.PassKeyOn(key, modifiers);
}

}  // namespace quorlen
