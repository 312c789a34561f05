#pragma once
// The pop-up alarm window's way into the main window: its lines open
// reports in the viewer, its buttons stop the sound and the import, and the
// keys it does not take go on to the terminal.

#include <QObject>

#include "callout/popup_model.h"

namespace quorlen {

class MainWindowServices;

class PopUpHostLink : public QObject, public PopUpHost {
 public:
  // A child of the main window's widget; lives as long as it.
  explicit PopUpHostLink(MainWindowServices& main);

  void OpenViewer() override;
  void DisplayReport(const TDayIndexRecord& record) override;
  void StopSound() override;
  void ToggleImport() override;
  void OtherKey(int key, int modifiers) override;

 private:
  MainWindowServices& main_;
};

}  // namespace quorlen
