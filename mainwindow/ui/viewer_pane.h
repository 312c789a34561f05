#pragma once
// The main window's side of the viewer: what the viewer asks of the window
// (its report box and the live terminal, the search form, the port's pause)
// and the viewer's commands as the other subsystems' windows see them. The
// program's assembly makes them with the viewer and hands them to the window.

#include <string>
#include <utility>

#include "core/services.h"
#include "viewer/viewer_controller.h"

class QFrame;
class QLabel;
class QPlainTextEdit;

namespace quorlen {

class MainPort;
class TerminalWidget;
class TMainForm;
class TSearchForm;
struct ProgramState;

class MainFormViewerPane final : public ViewerWindow {
 public:
  // state: the viewer's idle countdown and whether a printer was found.
  MainFormViewerPane(TMainForm& form, TSearchForm& search, ProgramState& state, MainPort& port);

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
  TMainForm& form_;  // its layout, terminal lines and status lines
  TerminalWidget& terminal_;
  QPlainTextEdit& viewBox_;
  QFrame& bottomLine_;
  QLabel& messageLine_;
  TSearchForm& search_;
  ProgramState& state_;
  MainPort& port_;
};

class MainFormViewerCommands final : public ReportViewerCommands {
 public:
  MainFormViewerCommands(TMainForm& form, ViewerController& viewer)
      : form_(form), viewer_(viewer) {}

  void StopSearch() override;
  void OpenForChosenReport() override;
  void ShowStoredReport(const TDayIndexRecord& record) override;
  void StepBack() override;
  void ReturnToLiveView() override;

 private:
  TMainForm& form_;
  ViewerController& viewer_;
};

}  // namespace quorlen
