#pragma once
// What the windows of the other subsystems may ask of the main window: a
// parent for their dialogs, its terminal, menu items and status lines, the
// report on show and the report viewer. `MainFormServices`, one of the main
// window's adapters (mainwindow/ui/main_form_host.h), implements it; the
// other windows never see the main window's class.

#include <QWidget>
#include <string>
#include <vector>

#include "core/services.h"

namespace quorlen {

class MainWindowServices : public MainWindowRequests {
 public:
  // The parent of dialogs and shortcuts, and the context of deferred steps.
  virtual QWidget* ParentWidget() = 0;
  // The window's caption.
  virtual std::string Title() = 0;
  // A line of the live terminal.
  virtual void WriteTerminalLine(const std::string& text) = 0;
  // Status line n (0..2) of the window.
  virtual void SetStatusLine(int n, const std::string& text) = 0;
  // Menu items by their names (an unknown name changes nothing).
  virtual void SetMenuItemEnabled(const std::string& item, bool enabled) = 0;
  virtual void SetMenuItemVisible(const std::string& item, bool visible) = 0;
  // The status panel under the viewer, shown while a copy's or a print
  // job's progress shows; its height while shown, else 0.
  virtual void ShowBottomLine(bool shown) = 0;
  virtual int BottomLineHeight() = 0;
  // The focus back to the report box (viewing mode) or the terminal.
  virtual void FocusCurrentView() = 0;
  // The lines of the report box as shown (empty without one).
  virtual std::vector<std::string> ShownReportLines() = 0;
  virtual ReportViewerCommands& Viewer() = 0;
  // The alarm sound and a playing wave stop.
  virtual void StopSound() = 0;
  // Any key, in the main window or in a window that passes its keys on: the
  // alarm beeps and a report's sound stop.
  virtual void AnyKeyPressed() = 0;
  // A key another window does not take itself, as the live terminal takes
  // it (key: Qt::Key, modifiers: Qt::KeyboardModifiers).
  virtual void PassKeyOn(int key, int modifiers) = 0;
  // The report import starts, or stops while it runs; withDialog: as Ctrl+F6
  // does, through the import dialog.
  virtual void ToggleImport(bool withDialog) = 0;
};

}  // namespace quorlen
