#pragma once
// What the window tests start the whole program with, and the files they
// prepare and read back.

#include <QDir>
#include <QFileInfo>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/quorlen/qt_program.h"
#include "mainwindow/ui/tmainform.h"

namespace quorlen::testing {

// Writes text to path, making its folders first.
inline void WriteFile(const std::string& path, const std::string& text) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  std::ofstream(path, std::ios::binary) << text;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The main window and the windows of the other parts, without the copying
// and printing windows: the tests of those parts ask for them, and nothing
// asks the machine's printer system about its printers meanwhile.
inline QtProgramOptions WindowTestOptions() {
  QtProgramOptions options;
  options.copying = false;
  options.printing = false;
  return options;
}

// The program's timers and the main window's repaint timer, stopped or
// started together: a test that stops them calls the ticks and the repaint
// itself.
inline void SetTimersRunning(QtProgram& app, bool on) {
  app.runtime().setTimersRunning(on);
  app.form().setRepaintRunning(on);
}

// The 100-ms tick by hand: the program's, then the main window's repaint.
inline void Tick100ms(QtProgram& app) {
  app.runtime().Timer100MsecTimer();
  app.form().Repaint();
}

}  // namespace quorlen::testing
