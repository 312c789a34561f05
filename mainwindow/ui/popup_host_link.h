#pragma once
// The pop-up alarm window's way into the main window: its lines open
// reports in the viewer, its buttons stop the sound and the import.

#include <QObject>

#include "callout/popup_model.h"

namespace quorlen {

class TMainForm;

class PopUpHostLink : public QObject, public PopUpHost {
 public:
  // A child of the form; lives as long as it.
  explicit PopUpHostLink(TMainForm& form);

  void OpenViewer() override;
  void DisplayReport(const TDayIndexRecord& record) override;
  void StopSound() override;
  void ToggleImport() override;
  void OtherKey(int key, int modifiers) override;

 private:
  TMainForm& form_;
};

}  // namespace quorlen
