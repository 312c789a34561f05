#pragma once
// The whole program on Qt: the main port's transports, the Program, the
// runtime that runs its timers and idle pass, its main window and every
// subsystem's windows, put together here and only here, as the executable and
// the window tests start it. It runs the program's life: Start() the
// start-up, a close the main window is asked for the program's close (and
// the end of the event loop), and its destruction the program's destruction,
// while every window is still there.

#include <memory>
#include <string>

#include "links/ui/qt_link_platform.h"
#include "mainport/qt/qt_port_transport.h"
#include "mainwindow/ui/main_form_host.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/qt/qt_poster.h"
#include "program/program.h"
#include "program/qt/qt_runtime.h"

namespace quorlen {

class BehaviourWindowLink;
class CopyingUi;
class MonitorViewerLink;
class PrintingUi;

struct QtProgramOptions {
  // The name copy orders from other programs are sent to (the program's
  // base name).
  std::string copyOrderService = "quorlen";
  // The copying windows and the copy-order server.
  bool copying = true;
  // The printing windows; their start-up asks the system for its printers
  // (window tests that are not about printing leave them out).
  bool printing = true;
};

class QtProgram final : private MainWindowHost {
 public:
  QtProgram(Clock& clock, const QtProgramOptions& options);
  ~QtProgram() override;
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

  // The start-up sequence. After SecondCopy the caller ends the program.
  StartupOutcome Start(const StartupArgs& args);
  // The main window shown once the start-up is complete, at its saved
  // place, unless the program starts hidden (the layout's countdown shows
  // it then).
  void ShowMainWindow();

  Program& program() { return program_; }
  // The state the program and its windows were given (tests look into it).
  ProgramContext& context() { return ctx_; }
  // The timers, the idle pass, the instance marker and the local messages.
  QtRuntime& runtime() { return runtime_; }
  TMainForm& form() { return *form_; }
  // The close question and the error box (tests answer and record them).
  MainFormDialogs& dialogs() { return dialogs_; }
  // The daily compaction's window (tests look into it).
  MainFormCompaction& compaction();
  CopyingUi* copying() { return copying_.get(); }
  PrintingUi* printing() { return printing_.get(); }

 private:
  // MainWindowHost: the program's close, then the end of the event loop.
  bool CloseRequested(bool ask) override;

  // Made in this order, and gone in the reverse order after the program's
  // destruction.
  QtPoster poster_;
  QtPortTransport transport_;
  QtLinkPlatform links_;
  ProgramContext ctx_;
  Program program_;
  QtRuntime runtime_;
  MainFormDialogs dialogs_;
  std::unique_ptr<TMainForm> form_;
  // The main window's adapters to the program's host, its port panels and
  // its viewer.
  struct FormParts;
  std::unique_ptr<FormParts> parts_;
  std::unique_ptr<MonitorViewerLink> monitor_;
  std::unique_ptr<BehaviourWindowLink> behaviour_;
  std::unique_ptr<CopyingUi> copying_;
  std::unique_ptr<PrintingUi> printing_;
};

}  // namespace quorlen
