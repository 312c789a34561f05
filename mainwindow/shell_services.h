#pragma once
// What the main window's start-up, idle handler, timers and shutdown call
// outside their own rules. ShellWindow is the window itself (widgets, the
// terminal, sounds); ShellServices are the engines and windows of the other
// parts of the program. Every ShellServices call does nothing by default, so
// a part that is not there (or not switched on) is simply skipped.

#include <cstdint>
#include <string>
#include <vector>

#include "core/thread_string_list.h"
#include "mainwindow/status_line.h"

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

// The windows of other parts that the main window creates and frees.
enum class OptionalWindow {
  PopUp,          // the pop-up alarm list
  DoublePaging,   // double-paging control
  Behavior,       // the behaviour indicator
  CallOut,        // the call-out engine
  AlarmList,      // the alarm-list supervision grid
  Server,         // the report server
  ReportMonitor,  // the report monitor
  MultiPort,      // the multi-link window
  ServerFilter,   // the report server's filter window
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // --- optional windows ---
  virtual void Create(OptionalWindow /*w*/) {}
  virtual bool Has(OptionalWindow /*w*/) { return false; }
  virtual void Show(OptionalWindow /*w*/) {}
  virtual void Hide(OptionalWindow /*w*/) {}
  // Frees the window (the report server closes its connections first).
  virtual void Free(OptionalWindow /*w*/) {}
  virtual void SetReportMonitorCaption(const std::string& /*caption*/) {}
  // The pop-up window's geometry: taken from the settings at start-up and
  // stored into them at the close.
  virtual void ApplyPopUpGeometry() {}
  virtual void StorePopUpGeometry() {}

  // --- the call-out engine (present while it runs) ---
  virtual int CallOutState() { return 0; }
  virtual void HandleAlarmCenter() {}
  virtual void ReadCallOutSchedule() {}
  // "yyyymmddhhmm" of the next schedule line, empty when none.
  virtual std::string NextScheduleKey() { return {}; }
  virtual void HandleCopyDataMessage(std::uint32_t /*message*/, const std::string& /*data*/) {}
  virtual void ResetCallFromButton() {}
  virtual void SetupCallOutPageControl() {}
  virtual void ReadTriggerStrings() {}
  virtual void CloseTapiWithWait() {}

  // --- start-up values of other parts ---
  // KPI slots emptied, forwarding flags of every exchange and group on, the
  // store writer's day set to today, double paging assumed on.
  virtual void ResetForStartup() {}
  virtual void LoadIpAddressList() {}

  // --- flat-file export, retention, store writer ---
  virtual void FlatFileExportStep() {}
  virtual void DeleteOldReports() {}
  // Files a report; flagByte is preset into its index record (0: a report
  // that ended normally).
  virtual void PutReportInFile(TThreadStringList& /*lines*/, std::uint8_t /*flagByte*/) {}
  // Files again what the store writer had to keep after a failure.
  virtual void RetryKeptReports() {}
  // Merges late reports waiting at the end of a day index into time order
  // once they have waited a moment.
  virtual void FinishTimeOrder() {}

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
  virtual void ClearCopyQueue() {}  // a copy queue left from the last run is erased
  virtual void CloseCopyTarget() {}
  virtual void ClosePrintToFile() {}
  virtual bool PrintQueueActive() { return false; }
  virtual bool CheckPrintQueue() { return true; }  // true: no entry left
  virtual bool DirectPrintChar(char /*c*/) { return false; }
  virtual void PrinterStartupInit() {}
  virtual void PrinterCountdownChoice() {}
  virtual void PrinterStep() {}

  // --- the status line's view of the viewer, search, copy and print ---
  virtual StatusInputs StatusInputsNow() { return {}; }

  // --- the viewer ---
  // The viewer's state back to the live view (selection, search, kept
  // position); the window itself hides the report box.
  virtual void ResetViewerForLiveView() {}
  // The RRN of the report shown in the viewer.
  virtual std::uint16_t DisplayedRrn() { return 0; }
  virtual void SetViewColours(int /*urgency*/) {}
  // The weekly flat-file window closed: the viewer's exchange choice is off.
  virtual void ClearExchangeFilter() {}
  // The N7 decoder: the lines of the report shown with its traces decoded
  // (the lines as they are when there is no decoder).
  virtual std::vector<std::string> ExpandN7Messages(const std::vector<std::string>& lines) {
    return lines;
  }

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
  // Characters typed on the live terminal, for the exchange.
  virtual void TerminalKeyPress(const std::string& /*bytes*/) {}

  // --- multi-link mode ---
  virtual int InternalLinkQueueCount() { return 0; }
  virtual void ClearInternalLinkQueue() {}
  virtual void CreateMultiPortWindow() {}
  virtual void ForgetPreferencesMultiFlag() {}

  // --- mnemonic translator ---
  virtual void LoadMnemData() {}

  // --- the pop-up alarm list ---
  virtual std::uint32_t AlarmBoxColour() { return 0xFFFFFF; }
  virtual void SetAlarmBoxColour(std::uint32_t /*rgb*/) {}
};

}  // namespace quorlen
