#pragma once
// What the program's start-up, idle handler, timers and shutdown call
// outside their own rules. ShellWindow is what they ask of the main window
// (status lines, terminal, sounds, layout, close); the hook interfaces below are the program's own
// engines (the main port with its reception and import, the store writer,
// the viewer), one small interface each. Later subsystems do not appear here:
// they plug in through the ServiceRegistry (core/service_registry.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/service_registry.h"
#include "core/thread_string_list.h"
#include "program/status_line.h"

namespace quorlen {

struct ScreenRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  // The status lines refreshed from the mode flags (the status text that
  // raised StatusChanged is not shown: the panels say the mode, the port
  // and the message line).
  virtual void ShowStatusLines() = 0;
  // A text into the live terminal, as if received.
  virtual void WriteLine(const std::string& text) = 0;
  // A system sound: 0x40 asterisk, 0x30 exclamation, 0x10 hand, 0x20
  // question, 0 the default beep.
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // The disk-full stop: viewer hidden, the message on the terminal, a beep.
  // The program asks for the close once its pause is over.
  virtual void BeginDiskFullStop() = 0;
  // The close request without the confirmation question; false when the
  // program goes on (a shown viewer only went back to the live view).
  virtual bool CloseUnasked() = 0;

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

// The main port and its reception, as the timers drive them.
class PortHooks {
 public:
  virtual ~PortHooks() = default;
  virtual void EscAfterConnectTick() = 0;
  virtual void EmptyComList() = 0;
  // The feed on arrival goes on with the lines waiting.
  virtual void ResumeArrivalFeed() = 0;
  // Lines received and not yet taken by the feed (the import waits for them).
  virtual std::size_t ReceptionBacklog() = 0;
  virtual void ReceptionTimeouts() = 0;
  virtual void AckKeepAliveSecond() = 0;
  virtual void OpenComPort() = 0;
  virtual void CloseComPort() = 0;
  virtual void SendModemGreeting() = 0;
  virtual void ReconnectSteps() = 0;
  virtual void EscKeepAliveMinute() = 0;
  // Characters typed on the live terminal, for the exchange.
  virtual void TerminalKeyPress(const std::string& bytes) = 0;
};

// The report import, as the idle handler feeds it.
class ImportHooks {
 public:
  virtual ~ImportHooks() = default;
  // The next line of the import file; false at its end (the import then
  // stops by itself).
  virtual bool ReadImportLine(std::string& line) = 0;
  virtual void CommunicateFile(char c) = 0;
  // One imported report has ended: counter, labels, viewer idle count.
  virtual void ImportReportCounted() = 0;
  // An imported report the store's inbox refused is offered again; true
  // while it still waits (the import feed waits with it).
  virtual bool ImportHoldsReport() = 0;
};

// The store writer and the retention sweep.
class StoreHooks {
 public:
  virtual ~StoreHooks() = default;
  // Hands on the reports waiting in the store's inbox while the store
  // writer is free; true when some still wait.
  virtual bool DrainInbox() = 0;
  // Files again what the store writer had to keep after a failure.
  virtual void RetryKeptReports() = 0;
  // Merges late reports waiting at the end of a day index into time order
  // once they have waited a moment.
  virtual void FinishTimeOrder() = 0;
  virtual void DeleteOldReports() = 0;
  // The mnemonic translator's file, at the end of its start-up countdown.
  virtual void LoadMnemonicFile() = 0;
};

// The report viewer's steps outside its own window.
class ViewerHooks {
 public:
  virtual ~ViewerHooks() = default;
  // A search step may run (running, previous step done, viewer not reading).
  virtual bool SearchStepAllowed() = 0;
  virtual void SearchStep() = 0;
  virtual void SearchProgress() = 0;
  // The viewer's state back to the live view (selection, search, kept
  // position); the window itself hides the report box.
  virtual void ResetViewerForLiveView() = 0;
  // The RRN of the report shown in the viewer.
  virtual std::uint16_t DisplayedRrn() = 0;
  virtual void SetViewColours(int urgency) = 0;
  // The weekly flat-file window closed: the viewer's exchange choice is off.
  virtual void ClearExchangeFilter() = 0;
};

// The program's engines together, as the idle handler and the timers get
// them; registry holds what the other subsystems added.
struct MainParts {
  PortHooks& port;
  ImportHooks& import;
  StoreHooks& store;
  ViewerHooks& viewer;
  ServiceRegistry& registry;
};

}  // namespace quorlen
