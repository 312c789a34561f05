#pragma once
// The behaviour indicator's way into the main window: keys it does not take
// itself, the import toggle, the terminal settings, the sound and the
// exchange choice; and its window is made whenever the behaviour lists are.

#include "analysis/ui/tbehaviorform.h"

namespace quorlen {

class TMainForm;

class BehaviourWindowLink : public BehaviourMainWindow {
 public:
  // Sets the window's factory on the program's analysis subsystem.
  explicit BehaviourWindowLink(TMainForm& form);
  ~BehaviourWindowLink() override;

  void ForwardKey(int key, Qt::KeyboardModifiers modifiers) override;
  void ToggleImport() override;
  void WriteTerminalSettings() override;
  void StopSound() override;
  void ClearPopUpBlinkColour() override;
  int ChooseExchange() override;

 private:
  TMainForm& form_;
};

}  // namespace quorlen
