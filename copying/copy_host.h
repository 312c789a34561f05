#pragma once
// What the copy machinery (engine, copy dialog, flat-file export) asks of the
// windows around it. `CopyWindows` (copying/ui/copy_windows.h) implements it;
// tests use a recording fake. Nothing here waits: a question that needs the user's answer is shown
// and answered later through the engine (ChangeDiskAnswered), so no call
// runs a nested event loop.

#include <cstdint>
#include <string>

namespace quorlen {

class CopyHost {
 public:
  virtual ~CopyHost() = default;

  // A line on the live terminal.
  virtual void WriteLine(const std::string& text) = 0;
  // A system sound (0 = the default beep).
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // Free space in KB of the volume of CopyTargetName (else of the data
  // folder); also kept as FreeDiskKB.
  virtual std::int64_t MeasureFreeKB() = 0;

  // "Change Diskette and give new file name" with prompt as its caption and
  // CopyTargetName in its name field. When answerWanted, the window calls
  // CopyEngine::ChangeDiskAnswered once the user closes it; otherwise it is
  // a notice ("Copying Aborted !") and its answer is ignored.
  virtual void ShowChangeDisk(const std::string& prompt, bool answerWanted) = 0;

  // The progress dialog ("Copy progress"): created when none exists (it sets
  // CopyQueue::QLAskDlg), placed at the lower left of the main window and
  // shown; the focus goes back to the viewer or the terminal.
  virtual void ShowProgressDialog() = 0;
  // Frees it (QLAskDlg becomes null); in viewing mode the status panel hides.
  virtual void FreeProgressDialog() = 0;
  // The menu item "Copy" (CopyFunction1).
  virtual void EnableCopyFunction(bool enabled) = 0;

  // The end of a copy ordered by another program: its acknowledge macro, or
  // "Quorlen CopyAborted" when the copy was aborted.
  virtual void SendAcknowledge(bool aborted) = 0;

  // "The file exists, do yo want to delete(Yes) or append(No)": true = Yes.
  virtual bool AskDeleteExisting() = 0;
  // "No Reports found ! ".
  virtual void ShowNoReports() = 0;
  // Why the target of a copy the user started cannot be had (it cannot be
  // created, or another job writes into it): a message box, beside the
  // status line, so that the next status text cannot hide it.
  virtual void ShowTargetProblem(const std::string& text) = 0;
  // A copy ended: how many reports went where (a terminal line).
  virtual void ShowCopyEnded(const std::string& text) = 0;
  // A flat-file export ended (or waits): what it made, or why it made
  // nothing. A terminal line; ordered ("Do Now") also a message box.
  virtual void ShowExportOutcome(const std::string& text, bool ordered) = 0;
};

// A host without windows: nothing is shown, questions get their default
// answer, and the free space is taken as plenty (benchmarks, fuzzing).
class NoCopyWindows : public CopyHost {
 public:
  void WriteLine(const std::string&) override {}
  void MessageBeep(std::uint32_t) override {}
  std::int64_t MeasureFreeKB() override { return 1'000'000'000; }
  void ShowChangeDisk(const std::string&, bool) override {}
  void ShowProgressDialog() override {}
  void FreeProgressDialog() override {}
  void EnableCopyFunction(bool) override {}
  void SendAcknowledge(bool) override {}
  bool AskDeleteExisting() override { return true; }
  void ShowNoReports() override {}
  void ShowTargetProblem(const std::string&) override {}
  void ShowCopyEnded(const std::string&) override {}
  void ShowExportOutcome(const std::string&, bool) override {}
};

}  // namespace quorlen
