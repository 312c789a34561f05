#pragma once
// The whole program on Qt: the main port's transports, the Program, the
// runtime that runs its timers and idle pass, its main window and every
// subsystem's windows, put together here and only here, as the executable and
// the window tests start it.

#include <memory>
#include <string>

#include "links/ui/qt_link_platform.h"
#include "mainport/qt/qt_port_transport.h"
#include "mainwindow/ui/main_form_host.h"
#include "platform/qt/qt_poster.h"
#include "program/program.h"
#include "program/qt/qt_runtime.h"

namespace quorlen {

class BehaviourWindowLink;
class CopyingUi;
class MonitorViewerLink;
class PrintingUi;
class TMainForm;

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

class QtProgram {
 public:
  QtProgram(Clock& clock, const QtProgramOptions& options);
  ~QtProgram();
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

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
  // What the program puts off runs from the event loop; the poster outlives
  // the program, and nothing of the loop runs while the program goes.
  QtPoster poster_;
  QtPortTransport transport_;
  QtLinkPlatform links_;  // outlives the program, which frees its windows
  ProgramContext ctx_;
  Program program_;
  // Outlives the form, whose close stops the timers and releases the marker.
  QtRuntime runtime_;
  // The main window's parts, all made here: its adapters to the program's
  // host, its port panels and its viewer. Declared before the form so that
  // they outlive its close (the program's close still asks them).
  MainFormDialogs dialogs_;  // before the window: its own commands' errors show here
  struct FormParts;
  std::unique_ptr<FormParts> parts_;
  // Declared before the form so that they outlive its close (which frees
  // the monitor's and the behaviour lists' windows); made after it.
  std::unique_ptr<MonitorViewerLink> monitor_;
  std::unique_ptr<BehaviourWindowLink> behaviour_;
  std::unique_ptr<TMainForm> form_;
  // Gone before the form, as they take it as their main window.
  std::unique_ptr<CopyingUi> copying_;
  std::unique_ptr<PrintingUi> printing_;
};

}  // namespace quorlen
