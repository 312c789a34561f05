/*
 * Passes the main port's requests on to the main window. Status panels and the store writer's
 * refresh go to the form. Received bytes and the port's own lines go into the same terminal model,
 * and only UpdateTerminal repaints the widget.
 */
#include "mainwindow/ui/main_port_window.h"

#include <QGuiApplication>
#include <cstdio>

#include "mainport/ui/tcomselectform.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"

namespace quorlen {

void MainFormPortWindow::SetStatusLine(int n, const std::string& text) {
  form_.SetStatusLine(n, text);
}

void MainFormPortWindow::Status() {
  form_.Status();
}

void MainFormPortWindow::ShowReceived(std::string_view bytes) {
  form_.terminalModel().Write(bytes);
}

void MainFormPortWindow::WriteTerminal(std::string_view text) {
  form_.terminalModel().Write(text);
}

void MainFormPortWindow::UpdateTerminal() {
  form_.terminalWidget()->refresh();
}

// Returns the chosen port name, or nullopt when the dialog is rejected or cannot be shown at all.
std::optional<std::string> MainFormPortWindow::ChoosePort(const std::vector<std::string>& ports) {
  // On the offscreen platform no dialog is built; the configured first port is named on stderr so
  // a headless run still reports why the port stays closed.
  if (QGuiApplication::platformName() == "offscreen") {
    // Nobody could answer the dialog: the port stays closed.
    std::fprintf(stderr, "Quorlen: the port %s cannot be opened.\n", port_.ComPort1.c_str());
    return std::nullopt;
  }
  TComSelectForm dialog(ports, &form_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

}  // namespace quorlen
