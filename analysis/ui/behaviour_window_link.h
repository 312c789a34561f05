#pragma once
// The behaviour indicator's way into the main window: keys it does not take
// itself, the import toggle, the terminal settings, the sound and the
// exchange choice; and its window is made whenever the behaviour lists are.

#include <functional>

#include "analysis/ui/tbehaviorform.h"

namespace quorlen {

class AnalysisSubsystem;
class MainWindowServices;
struct ProgramContext;

class BehaviourWindowLink : public BehaviourMainWindow {
 public:
  // Sets the window's factory on the analysis subsystem, made with ctx.
  // clearPopUpBlink: takes the colour off the call-out pop-up's blink (the
  // call-out's own).
  BehaviourWindowLink(MainWindowServices& main, AnalysisSubsystem& analysis, ProgramContext& ctx,
                      std::function<void()> clearPopUpBlink);
  ~BehaviourWindowLink() override;
  BehaviourWindowLink(const BehaviourWindowLink&) = delete;
  BehaviourWindowLink& operator=(const BehaviourWindowLink&) = delete;

  void ForwardKey(int key, Qt::KeyboardModifiers modifiers) override;
  void ToggleImport() override;
  void WriteTerminalSettings() override;
  void StopSound() override;
  void ClearPopUpBlinkColour() override;
  int ChooseExchange() override;

 private:
  MainWindowServices& main_;
  AnalysisSubsystem& analysis_;
  ProgramContext& ctx_;
  std::function<void()> clearPopUpBlink_;
};

}  // namespace quorlen
