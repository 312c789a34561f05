#pragma once
// Recording fakes of the main window and of its engines, for the tests of
// the idle, timer and shutdown rules. The subsystems that plug in through
// the registry (call-out, flat-file export, copy and print queues) are
// stood in for by recording idle work registered the way they register it.

#include <stdexcept>
#include <string>
#include <vector>

#include "program/idle_handler.h"
#include "program/main_parts.h"
#include "program/schedule.h"

namespace quorlen::testing {

class RecordingWindow : public ShellWindow {
 public:
  std::vector<std::string> calls;
  ScreenRect rect{0, 0, 640, 480};

  void ShowStatusLines() override { calls.push_back("ShowStatusLines"); }
  void WriteLine(const std::string& text) override { calls.push_back("WriteLine " + text); }
  void MessageBeep(std::uint32_t kind) override {
    calls.push_back("MessageBeep " + std::to_string(kind));
  }
  void BeginDiskFullStop() override { calls.push_back("BeginDiskFullStop"); }
  bool CloseUnasked() override {
    calls.push_back("CloseUnasked");
    return true;
  }
  ScreenRect WindowRect() override { return rect; }
  void ShowLaidOut() override { calls.push_back("ShowLaidOut"); }
  void FocusTerminal() override { calls.push_back("FocusTerminal"); }
  void UpdateTerminal() override { calls.push_back("UpdateTerminal"); }
  void ReturnToLiveView() override { calls.push_back("ReturnToLiveView"); }
  void SetPortMenuCaption(const std::string& c) override { calls.push_back("Caption " + c); }
};

// Every hook records its call; the answers are set by the test.
class RecordingServices : public PortHooks,
                          public ImportHooks,
                          public StoreHooks,
                          public ViewerHooks {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> importLines;
  std::string fedChars;
  bool searchAllowed = false;
  bool searchGoesOn = false;
  int keptReports = 0;      // reports the store writer still holds
  int inboxWaiting = 0;     // reports waiting in the store's inbox
  bool importHeld = false;  // an imported report the inbox refused
  ServiceRegistry registry;
  MainParts parts{*this, *this, *this, *this, registry};

  void Note(const std::string& s) { calls.push_back(s); }

  // StoreHooks.
  void DeleteOldReports() override { Note("DeleteOldReports"); }
  void LoadMnemonicFile() override { Note("LoadMnemonicFile"); }
  bool DrainInbox() override {
    if (inboxWaiting > 0) Note("DrainInbox " + std::to_string(inboxWaiting));
    inboxWaiting = 0;
    return false;
  }
  void RetryKeptReports() override {
    if (keptReports > 0) Note("RetryKeptReports");
  }
  void FinishTimeOrder() override {}
  // ImportHooks.
  bool ReadImportLine(std::string& line) override {
    if (importLines.empty()) return false;
    line = importLines.front();
    importLines.erase(importLines.begin());
    Note("ReadImportLine");
    return true;
  }
  void CommunicateFile(char c) override { fedChars.push_back(c); }
  void ImportReportCounted() override {
    Note("ImportReportCounted@" + std::to_string(fedChars.size()));
  }
  bool ImportHoldsReport() override {
    if (importHeld) Note("ImportHoldsReport");
    return importHeld;
  }
  // ViewerHooks.
  bool SearchStepAllowed() override { return searchAllowed; }
  // A step that did not end the search leaves the next one allowed.
  void SearchStep() override {
    Note("SearchStep");
    searchAllowed = searchGoesOn;
  }
  void SearchProgress() override { Note("SearchProgress"); }
  void ResetViewerForLiveView() override { Note("ResetViewerForLiveView"); }
  std::uint16_t DisplayedRrn() override { return 0; }
  void SetViewColours(int) override {}
  void ClearExchangeFilter() override { Note("ClearExchangeFilter"); }
  // PortHooks.
  void EscAfterConnectTick() override { Note("EscAfterConnectTick"); }
  void EmptyComList() override { Note("EmptyComList"); }
  int arrivalResumes = 0;
  void ResumeArrivalFeed() override { ++arrivalResumes; }
  std::size_t backlog = 0;
  std::size_t ReceptionBacklog() override { return backlog; }
  void ReceptionTimeouts() override { Note("ReceptionTimeouts"); }
  void AckKeepAliveSecond() override { Note("AckKeepAliveSecond"); }
  void OpenComPort() override { Note("OpenComPort"); }
  void CloseComPort() override { Note("CloseComPort"); }
  void SendModemGreeting() override { Note("SendModemGreeting"); }
  void ReconnectSteps() override { Note("ReconnectSteps"); }
  void EscKeepAliveMinute() override { Note("EscKeepAliveMinute"); }
  void TerminalKeyPress(const std::string& bytes) override { Note("TerminalKeyPress " + bytes); }
};

// A subsystem registered with the services' registry, with the multi-link
// hooks, the import queue and a local-message listener, whose steps record
// into their call list.
class RecordingSubsystem : public Subsystem, public MultiLinkHooks, public ImportQueue {
 public:
  explicit RecordingSubsystem(RecordingServices& s) : s_(s) {
    s.registry.AddSubsystem(*this);
    s.registry.multiLink = this;
    s.registry.importQueue = this;
    s.registry.AddLocalMessageListener([this](std::uint32_t message, const std::string&) {
      s_.Note("LocalMessage " + std::to_string(message));
    });
  }
  int pendingImports = 0;

  void Startup(StartupPhase phase) override {
    switch (phase) {
      case StartupPhase::FirstTimerSecond:
        s_.Note("FirstSecond");
        break;
      case StartupPhase::LaidOut:
        s_.Note("LaidOut");
        break;
      case StartupPhase::Begins:
      case StartupPhase::ProgramPreferencesRead:
      case StartupPhase::DataSettingsRead:
      case StartupPhase::ReferenceFilesFound:
      case StartupPhase::LoadOwnFiles:
      case StartupPhase::Ending:
        break;
    }
  }
  void Close(ClosePhase) override {}
  void MultiLinkCountdownEnded(bool useMulti) override {
    s_.Note(useMulti ? "MultiLink on" : "MultiLink off");
  }
  void ExchangeNamesChanged() override {}
  bool TakeImportedReport(TThreadStringList&) override { return false; }
  int PendingImportReports() const override { return pendingImports; }

 private:
  RecordingServices& s_;
};

// Idle work of the subsystems that plug in through the registry, recording
// into the same call list: one call-out step while callOutDue, the flat-file
// export while it is due, one copy or print step while its queue is active
// (the step that empties it makes it inactive) and the paper advance while
// paperToAdvance. The subsystems' own batches are tested with them.
struct OtherIdleWork {
  bool callOutDue = false;
  bool flatFileDue = false;
  int copySteps = -1;  // steps until the copy queue is done; -1 never
  int printSteps = -1;
  bool copyActive = false;
  bool printActive = false;
  bool paperToAdvance = false;
  bool copyFails = false;

  void Register(RecordingServices& s) {
    ServiceRegistry& r = s.registry;
    InstallSchedule(r);
    r.AddPeriodic(Period::Idle, "callout.step", "Start", [&] {
      if (callOutDue) s.Note("HandleAlarmCenter");
      return false;
    });
    r.AddPeriodic(Period::Idle, "copying.flat-file-export", "FlatFileFlag", [&] {
      if (flatFileDue) s.Note("FlatFileExportStep");
      return false;
    });
    r.AddPeriodic(Period::Idle, "copying.copy-batch", "CopyStatus", [&] {
      if (!copyActive) return false;
      s.Note("CheckCopyQueue");
      if (copyFails) throw std::runtime_error("disk gone");
      return Step(copySteps, copyActive);
    });
    r.AddPeriodic(Period::Idle, "printing.print-batch", "PrintStatus", [&] {
      if (!printActive) return false;
      s.Note("CheckPrintQueue");
      return Step(printSteps, printActive);
    });
    r.AddPeriodic(Period::Idle, "printing.paper-advance", "AdvancePaper", [&] {
      if (paperToAdvance) s.Note("DirectPrintChar");
      return false;
    });
  }

  // One step of a queue; true while work is left.
  static bool Step(int& steps, bool& active) {
    if (steps > 0 && --steps == 0) active = false;
    return active;
  }
};

}  // namespace quorlen::testing
