#pragma once
// What the program's start-up and close ask of the windows and of the
// platform, in small interfaces. The program's windows implement the window
// parts and the event loop's adapter the runtime; the tests put a recording
// fake in their place.

#include <string>
#include <vector>

#include "core/compaction.h"
#include "core/settings.h"
#include "mainport/main_port.h"
#include "program/main_parts.h"

namespace quorlen {

// Questions to the user.
class HostQuestions {
 public:
  virtual ~HostQuestions() = default;
  // "Do you really want to exit ...": true for Yes.
  virtual bool ConfirmClose() = 0;
};

// Messages the user must acknowledge.
class HostMessages {
 public:
  virtual ~HostMessages() = default;
  virtual void ErrorBox(const std::string& text) = 0;
};

// A statistics program found in the data directory: its menu item, whose
// command is registered under the caption.
struct StatisticsItem {
  std::string caption;
};

// The menu bar.
class HostMenu {
 public:
  virtual ~HostMenu() = default;
  virtual void SetItemVisible(const std::string& item, bool visible) = 0;
  virtual void SetItemEnabled(const std::string& item, bool enabled) = 0;
  // Every item enabled exactly when the window or a registered subsystem
  // carries its command.
  virtual void RefreshMenu() = 0;
  // The statistics programs' items at the end of the Search menu, in place
  // of those of an earlier start-up.
  virtual void SetStatisticsItems(const std::vector<StatisticsItem>& items) = 0;
};

struct ScreenSize {
  int width = 1024;
  int height = 768;
};

// The window's looks: title, fonts, colours, visibility, geometry.
class HostView {
 public:
  virtual ~HostView() = default;
  virtual void SetTitle(const std::string& caption) = 0;
  virtual void SetApplicationTitle(const std::string& title) = 0;
  virtual ScreenSize Screen() = 0;
  // The printer-font help and the report box hidden, before the settings of
  // the data directory are read.
  virtual void HideHelpAndViewer() = 0;
  virtual void ApplyFonts(const FontSpec& online, const FontSpec& view) = 0;
  // The terminal in the colours of the settings and the palette.
  virtual void ApplyTerminalColours() = 0;
  virtual void ClearStatusLine2() = 0;
  // The message line's text (the panel of StatusLine2), as MessageLine
  // decides it.
  virtual void ShowMessageLine(const std::string& text) = 0;
  // The window starts hidden and minimised (the program named by Load1 runs).
  virtual void StartHidden() = 0;
  virtual void ShowTerminal() = 0;
  // The window's geometry into the settings, as a resize stores it.
  virtual void StoreLayout() = 0;
};

// The event loop's side: the timers, the idle pass, the single-instance
// marker and the local messages. It calls the program's ticks itself; no
// window schedules the program's work.
class HostRuntime {
 public:
  virtual ~HostRuntime() = default;
  virtual void SetIdleRunning(bool on) = 0;
  // Every timer but the one-second timer.
  virtual void StartTimers() = 0;
  virtual void StopTimers() = 0;
  virtual void SetSecondTimerRunning(bool on) = 0;
  // The 10 ms timer that calls Program::Tick10ms: on while the registry
  // wants the fast tick (while timers run at all).
  virtual void SetFastTickRunning(bool on) = 0;

  enum class Claim { First, Skipped, SecondCopy, Failed };
  // Marks this copy as the one running on workDir; skip: "/skip" was given.
  virtual Claim ClaimInstance(const std::string& workDir, bool skip) = 0;
  virtual std::string ClaimError() = 0;
  // Asks the running copy to come to the front; false when it is not reached.
  virtual bool RaiseRunningCopy() = 0;
  virtual void ReleaseInstance() = 0;
  // Listens for local messages under the window title; the error text, or
  // empty when it listens.
  virtual std::string ListenForMessages(const std::string& title) = 0;
  virtual void StopMessages() = 0;
  // The pump that calls Program::StepCompaction often (every 55 ms) while a
  // compaction run goes on.
  virtual void SetCompactionPumpRunning(bool on) = 0;
};

// The daily compaction's window.
class HostCompaction {
 public:
  virtual ~HostCompaction() = default;
  // The compaction window shown and raised (made when it is not there); the
  // run writes its lists into it until HideCompactionWindow.
  virtual DefragView& ShowCompactionWindow() = 0;
  // The run ended: the window goes.
  virtual void HideCompactionWindow() = 0;
};

// Everything the program asks of its host, by area.
struct ProgramHost {
  ShellWindow& window;
  HostView& view;
  HostMenu& menu;
  HostQuestions& questions;
  HostMessages& messages;
  HostRuntime& runtime;
  MainPortWindow& port;
  HostCompaction& compaction;
};

}  // namespace quorlen
