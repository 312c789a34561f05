#pragma once
// A main window for the viewer's tests: it records what the viewer asks of
// it, and its event loop runs a step's next slices only when the test says so.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/post_queue.h"
#include "viewer/viewer_controller.h"

namespace quorlen::testing {

class FakeViewerWindow : public ViewerWindow {
 public:
  void ScreenChanged() override { ++changes; }
  void WriteLine(const std::string& text) override { terminal.push_back(text); }
  void MessageBeep(std::uint32_t kind) override { beeps.push_back(kind); }
  void Status() override { ++statusCalls; }
  void ShowViewerFace() override { viewerFace = true; }
  void ShowLiveFace() override { viewerFace = false; }
  std::pair<std::string, std::string> SearchBoxTexts() override { return boxes; }
  void ResetViewIdleCountdown() override { ++idleResets; }
  bool PrinterFound() override { return printer; }
  void PausePort(bool on) override { portPaused = on; }
  void ShowBottomLine() override { bottomLineHidden = false; }
  void HideBottomLine() override { bottomLineHidden = true; }

  int changes = 0;
  int statusCalls = 0;
  // The slices a step put off until the event loop.
  PostQueue posted;
  int idleResets = 0;
  bool viewerFace = false;
  bool printer = false;
  bool bottomLineHidden = false;
  bool portPaused = false;
  std::vector<std::string> terminal;
  std::vector<std::uint32_t> beeps;
  std::pair<std::string, std::string> boxes;
};

}  // namespace quorlen::testing
