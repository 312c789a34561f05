#pragma once
// What the windows of the other subsystems may ask of the main window: a
// parent for their dialogs, its terminal, menu items and status lines, the
// report on show and the report viewer. The main window implements it; the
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
};

}  // namespace quorlen
