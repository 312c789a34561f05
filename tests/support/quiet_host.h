/*
 * Every host interface the program needs is implemented here with an empty body or a fixed answer,
 * and this one object is handed to ProgramHost as all eight of its host references. The program
 * under test can then start, run and close with no window, question, timer or second instance,
 * while the test drives its ticks itself. IdlePort plays the same part for the main port.
 */
#pragma once
// The host of a program under test as quiet as can be: every window asks
// nothing and shows nothing, and what the program puts off until the event
// loop waits in `posted` for the test to run it. `IdlePort` is a main port
// to make the program with when nothing is to arrive on it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/program.h"
#include "support/post_queue.h"

namespace quorlen::testing {

// A main port on which nothing arrives and everything sent goes.
struct IdlePort : PortTransport {
  // Opening always fails and IsOpen stays false, so the port never counts as open; the error text
  // is left untouched.
  bool Open(const PortOpenRequest&, std::string&) override { return false; }
  void Close() override {}
  bool IsOpen() const override { return false; }
  std::size_t InCount() const override { return 0; }
  std::string Read(std::size_t) override { return {}; }
  // A fixed 8192 free bytes and a Put that always succeeds mean sending never waits, and whatever
  // is sent is dropped.
  int OutFree() const override { return 8192; }
  bool Put(std::string_view) override { return true; }
  void SetBreak(bool) override {}
  void ClearLineError() override {}
  std::string OwnAddress() const override { return "127.0.0.1"; }
  // Returns false at once, so a wait for data never blocks the test.
  bool WaitForData(int) override { return false; }
};

struct QuietHost : ShellWindow,
                   HostView,
                   HostMenu,
                   HostQuestions,
                   HostMessages,
                   HostRuntime,
                   MainPortWindow,
                   HostCompaction,
                   DefragView {
  // All eight references point to this object; it is declared before posted, so it is built first.
  ProgramHost host{*this, *this, *this, *this, *this, *this, *this, *this};
  // The test runs these steps with Drain or RunWaiting; nothing here runs them by itself.
  PostQueue posted;
  void ShowStatusLines() override {}
  void WriteLine(const std::string&) override {}
  void MessageBeep(std::uint32_t) override {}
  void BeginDiskFullStop() override {}
  // Together with ConfirmClose, this lets every close go ahead without a question.
  bool CloseUnasked() override { return true; }
  // A fixed 640x480 window on the fixed 1280x1024 screen below keeps layout results the same on
  // every machine.
  ScreenRect WindowRect() override { return {0, 0, 640, 480}; }
  void ShowLaidOut() override {}
  void FocusTerminal() override {}
  void UpdateTerminal() override {}
  void ReturnToLiveView() override {}
  void SetPortMenuCaption(const std::string&) override {}
  void SetTitle(const std::string&) override {}
  void SetApplicationTitle(const std::string&) override {}
  ScreenSize Screen() override { return {1280, 1024}; }
  void HideHelpAndViewer() override {}
  void ApplyFonts(const FontSpec&, const FontSpec&) override {}
  void ApplyTerminalColours() override {}
  void ClearStatusLine2() override {}
  void ShowMessageLine(const std::string&) override {}
  void StartHidden() override {}
  void ShowTerminal() override {}
  void StoreLayout() override {}
  void SetItemVisible(const std::string&, bool) override {}
  void SetItemEnabled(const std::string&, bool) override {}
  void RefreshMenu() override {}
  void SetStatisticsItems(const std::vector<StatisticsItem>&) override {}
  bool ConfirmClose() override { return true; }
  void ErrorBox(const std::string&) override {}
  void SetIdleRunning(bool) override {}
  void StartTimers() override {}
  void StopTimers() override {}
  void SetSecondTimerRunning(bool) override {}
  void SetFastTickRunning(bool) override {}
  // Always claiming first place, with RaiseRunningCopy false, makes every start behave as the only
  // running copy.
  Claim ClaimInstance(const std::string&, bool) override { return Claim::First; }
  std::string ClaimError() override { return {}; }
  bool RaiseRunningCopy() override { return false; }
  void ReleaseInstance() override {}
  std::string ListenForMessages(const std::string&) override { return {}; }
  void StopMessages() override {}
  void SetCompactionPumpRunning(bool) override {}
  void SetStatusLine(int, const std::string&) override {}
  void Status() override {}
  void ShowReceived(std::string_view) override {}
  void WriteTerminal(std::string_view) override {}
  // No port is ever chosen, so the choice comes back empty.
  std::optional<std::string> ChoosePort(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  // Returns this object itself, so the compaction window's list and hide calls land in the no-ops
  // below.
  DefragView& ShowCompactionWindow() override { return *this; }
  void HideCompactionWindow() override {}
  void ClearLists() override {}
  void AddFile(const std::string&) override {}
  void AddAction(const std::string&) override {}
  void HideWindow() override {}
};

}  // namespace quorlen::testing
