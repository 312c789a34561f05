#pragma once
// The main port's place in the main window: its panels on the status lines,
// the received stream and its own lines on the live terminal, and the dialog
// that chooses another port.

#include "mainport/main_port.h"

namespace quorlen {

class TMainForm;

class MainFormPortWindow : public MainPortWindow {
 public:
  // port is read for the port named when nobody can answer the dialog.
  MainFormPortWindow(TMainForm& form, const PortSettings& port) : form_(form), port_(port) {}
  void SetStatusLine(int n, const std::string& text) override;
  // The store writer's refresh: the 100-ms timer does it.
  void Status() override;
  // The raw stream and the port's lines: the 100-ms timer repaints them.
  void ShowReceived(std::string_view bytes) override;
  void WriteTerminal(std::string_view text) override;
  void UpdateTerminal() override;
  std::optional<std::string> ChoosePort(const std::vector<std::string>& ports) override;

 private:
  TMainForm& form_;
  const PortSettings& port_;
};

}  // namespace quorlen
