#pragma once
// What the main window's start-up, idle handler, timers and shutdown call
// outside their own rules. ShellWindow is the window itself (widgets, the
// terminal, sounds); ShellServices are the engines and windows of the other
// parts of the program. Every ShellServices call does nothing by default, so
// a part that is not there (or not switched on) is simply skipped.

#include <cstdint>
#include <string>

#include "core/thread_string_list.h"

namespace quorlen {

struct ScreenRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  // The status lines from the mode flags.
  virtual void Status(const std::string& text) = 0;
  // A text into the live terminal, as if received.
  virtual void WriteLine(const std::string& text) = 0;
  // A system sound: 0x40 asterisk, 0x30 exclamation, 0x10 hand, 0x20
  // question, 0 the default beep.
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // The disk-full stop: viewer hidden, the message on the terminal, a beep,
  // and the close request after a pause of about 11 seconds.
  virtual void BeginDiskFullStop() = 0;

  virtual ScreenRect WindowRect() = 0;
  // The end of the start-up countdown: layout allowed, window shown normal
  // and laid out from its saved geometry.
  virtual void ShowLaidOut() = 0;
  virtual void FocusTerminal() = 0;
  virtual void UpdateTerminal() = 0;
  // Back from the viewer to the live view after the idle minutes.
  virtual void ReturnToLiveView() = 0;
  virtual void SetPortMenuCaption(const std::string& caption) = 0;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // --- the call-out engine (present while it runs) ---
  virtual int CallOutState() { return 0; }
  virtual void HandleAlarmCenter() {}
  virtual void ReadCallOutSchedule() {}
  // "yyyymmddhhmm" of the next schedule line, empty when none.
  virtual std::string NextScheduleKey() { return {}; }
  virtual void HandleCopyDataMessage(std::uint32_t /*message*/, const std::string& /*data*/) {}

  // --- flat-file export, retention, store writer ---
  virtual void FlatFileExportStep() {}
  virtual void DeleteOldReports() {}
  virtual void PutReportInFile(TThreadStringList& /*lines*/) {}

  // --- report import ---
  // The next line of the import file; false at its end (the import then
  // stops by itself).
  virtual bool ReadImportLine(std::string& /*line*/) { return false; }
  virtual void CommunicateFile(char /*c*/) {}
  // One imported report has ended: counter, labels, viewer idle count.
  virtual void ImportReportCounted() {}

  // --- copy, search and print engines ---
  virtual bool CopyQueueActive() { return false; }
  virtual bool CheckCopyQueue() { return true; }  // true: the queue is done
  // A search step may run (running, previous step done, viewer not reading).
  virtual bool SearchStepAllowed() { return false; }
  virtual void SearchStep() {}
  virtual void SearchProgress() {}
  virtual bool PrintQueueActive() { return false; }
  virtual bool CheckPrintQueue() { return true; }  // true: no entry left
  virtual bool DirectPrintChar(char /*c*/) { return false; }
  virtual void PrinterStartupInit() {}
  virtual void PrinterCountdownChoice() {}
  virtual void PrinterStep() {}

  // --- the main port (reception interface) ---
  virtual void EscAfterConnectTick() {}
  virtual void EmptyComList() {}
  virtual void ReceptionTimeouts() {}
  virtual void AckKeepAliveSecond() {}
  virtual void OpenComPort() {}
  virtual void CloseComPort() {}
  virtual void SendModemGreeting() {}
  virtual void ReconnectSteps() {}
  virtual void EscKeepAliveMinute() {}

  // --- multi-link mode ---
  virtual int InternalLinkQueueCount() { return 0; }
  virtual void ClearInternalLinkQueue() {}
  virtual void CreateMultiPortWindow() {}
  virtual void ForgetPreferencesMultiFlag() {}

  // --- mnemonic translator ---
  virtual void LoadMnemData() {}

  // --- the pop-up alarm list ---
  virtual bool PopUpBlink() { return false; }
  virtual std::uint8_t PopUpBlinkColour() { return 0; }
  virtual std::uint32_t AlarmBoxColour() { return 0xFFFFFF; }
  virtual void SetAlarmBoxColour(std::uint32_t /*rgb*/) {}

  // --- the behaviour indicator's beep cycle ---
  virtual std::int16_t& AlarmBeepCycle() { return beepCycle_; }

 private:
  std::int16_t beepCycle_ = 0;
};

}  // namespace quorlen
