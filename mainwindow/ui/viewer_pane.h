#pragma once
// The main window's side of the viewer's requests (used by the window's own
// sources only).

#include <string>
#include <utility>

#include "mainwindow/ui/tmainform.h"

namespace quorlen {

class TMainForm::ViewerPane : public ViewerWindow {
 public:
  explicit ViewerPane(TMainForm& form) : form_(form) {}

  void ScreenChanged() override;
  void WriteLine(const std::string& text) override;
  void MessageBeep(std::uint32_t kind) override;
  void Status() override;
  void ShowViewerFace() override;
  void ShowLiveFace() override;
  std::pair<std::string, std::string> SearchBoxTexts() override;
  void ResetViewIdleCountdown() override;
  bool PrinterFound() override;
  void ShowBottomLine() override;
  void HideBottomLine() override;
  void PausePort(bool on) override;

 private:
  TMainForm& form_;
};

// The viewer's commands as the other subsystems' windows see them.
class TMainForm::ViewerCommands : public ReportViewerCommands {
 public:
  explicit ViewerCommands(TMainForm& form) : form_(form) {}

  void StopSearch() override;
  void OpenForChosenReport() override;
  void ShowStoredReport(const TDayIndexRecord& record) override;
  void StepBack() override;
  void ReturnToLiveView() override;

 private:
  TMainForm& form_;
};

}  // namespace quorlen
