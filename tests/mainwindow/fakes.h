/*
 * RecordingWindow and RecordingServices implement ShellWindow and ShellServices by appending one
 * text entry per call to their calls vectors. A test can then compare the exact order of calls
 * with an expected list. The answers the handlers read, such as the call-out state, whether a
 * queue is active, whether a search may step, the print result, the link-queue size, the schedule
 * key and the alarm box colour, are public fields that the test sets before a pass. Some methods
 * also change these fields, so repeated passes see the new state: the copy and print checks count
 * down to done, a search step decides whether the next step is allowed, and import lines are used
 * up from the front.
 */
#pragma once
// Recording fakes of the main window and the other parts, for the tests of
// the start-up, idle, timer and shutdown rules.

#include <string>
#include <vector>

#include "mainwindow/shell_services.h"

namespace quorlen::testing {

class RecordingWindow : public ShellWindow {
 public:
  std::vector<std::string> calls;
  // The window starts at the origin with a 640 by 480 rect; the timer tests change it to simulate
  // a move or a resize.
  ScreenRect rect{0, 0, 640, 480};

  void Status(const std::string& text) override { calls.push_back("Status " + text); }
  void WriteLine(const std::string& text) override { calls.push_back("WriteLine " + text); }
  void MessageBeep(std::uint32_t kind) override {
    calls.push_back("MessageBeep " + std::to_string(kind));
  }
  void BeginDiskFullStop() override { calls.push_back("BeginDiskFullStop"); }
  ScreenRect WindowRect() override { return rect; }
  void ShowLaidOut() override { calls.push_back("ShowLaidOut"); }
  void FocusTerminal() override { calls.push_back("FocusTerminal"); }
  void UpdateTerminal() override { calls.push_back("UpdateTerminal"); }
  void ReturnToLiveView() override { calls.push_back("ReturnToLiveView"); }
  void SetPortMenuCaption(const std::string& c) override { calls.push_back("Caption " + c); }
};

// Every service records its call; the answers are set by the test.
class RecordingServices : public ShellServices {
 public:
  std::vector<std::string> calls;
  int callOutState = 0;
  std::vector<std::string> importLines;
  std::string fedChars;
  int copySteps = -1;  // steps until CheckCopyQueue reports done; -1 never
  // printSteps follows the same rule for CheckPrintQueue that copySteps follows for
  // CheckCopyQueue.
  int printSteps = -1;
  bool copyActive = false;
  bool printActive = false;
  bool searchAllowed = false;
  bool directPrintOk = false;
  int linkQueue = 0;
  std::string nextScheduleKey;
  // The colour starts at 0xFFFFFF, and the pop-up blink test reads it back after each tick through
  // this field.
  std::uint32_t alarmBoxColour = 0xFFFFFF;

  void Note(const std::string& s) { calls.push_back(s); }

  int CallOutState() override { return callOutState; }
  void HandleAlarmCenter() override { Note("HandleAlarmCenter"); }
  void ReadCallOutSchedule() override { Note("ReadCallOutSchedule"); }
  std::string NextScheduleKey() override { return nextScheduleKey; }
  void HandleCopyDataMessage(std::uint32_t m, const std::string&) override {
    Note("HandleCopyDataMessage " + std::to_string(m));
  }
  void FlatFileExportStep() override { Note("FlatFileExportStep"); }
  void DeleteOldReports() override { Note("DeleteOldReports"); }
  void PutReportInFile(TThreadStringList& lines, std::uint8_t flagByte) override {
    // The entry holds the line count and the flag byte, so two received lines with flag 0 record
    // "PutReportInFile 2 flags 0".
    Note("PutReportInFile " + std::to_string(lines.Count()) + " flags " + std::to_string(flagByte));
  }
  int keptReports = 0;  // reports the store writer still holds
  void RetryKeptReports() override {
    // An entry is recorded only while keptReports is positive, so a test with no kept reports sees
    // no entry; this method never lowers the count.
    if (keptReports > 0) Note("RetryKeptReports");
  }
  bool ReadImportLine(std::string& line) override {
    // With no lines left the call returns false and leaves line unchanged.
    if (importLines.empty()) return false;
    line = importLines.front();
    // Removing the front line hands each line out exactly once, in list order.
    importLines.erase(importLines.begin());
    Note("ReadImportLine");
    return true;
  }
  // Fed characters make no entry in calls; they collect in fedChars so a test can check the exact
  // bytes, including the added CR LF pairs.
  void CommunicateFile(char c) override { fedChars.push_back(c); }
  void ImportReportCounted() override {
    // The entry records how many characters had been fed when the report was counted, for example
    // "@15", so a test can see whether ETX was counted before or after it was fed.
    Note("ImportReportCounted@" + std::to_string(fedChars.size()));
  }
  bool CopyQueueActive() override { return copyActive; }
  bool CheckCopyQueue() override {
    Note("CheckCopyQueue");
    // A copySteps of 0 or -1 never finishes. A positive n finishes on the nth call, which clears
    // copyActive and returns true; with copySteps 1 the first check finishes.
    if (copySteps > 0 && --copySteps == 0) {
      copyActive = false;
      return true;
    }
    return false;
  }
  bool SearchStepAllowed() override { return searchAllowed; }
  bool searchGoesOn = false;
  // A step that did not end the search leaves the next one allowed.
  void SearchStep() override {
    Note("SearchStep");
    searchAllowed = searchGoesOn;
  }
  void SearchProgress() override { Note("SearchProgress"); }
  bool PrintQueueActive() override { return printActive; }
  bool CheckPrintQueue() override {
    Note("CheckPrintQueue");
    if (printSteps > 0 && --printSteps == 0) {
      printActive = false;
      return true;
    }
    return false;
  }
  bool DirectPrintChar(char) override {
    Note("DirectPrintChar");
    return directPrintOk;
  }
  void PrinterStartupInit() override { Note("PrinterStartupInit"); }
  void PrinterCountdownChoice() override { Note("PrinterCountdownChoice"); }
  void PrinterStep() override { Note("PrinterStep"); }
  void EscAfterConnectTick() override { Note("EscAfterConnectTick"); }
  void EmptyComList() override { Note("EmptyComList"); }
  void ReceptionTimeouts() override { Note("ReceptionTimeouts"); }
  void AckKeepAliveSecond() override { Note("AckKeepAliveSecond"); }
  void OpenComPort() override { Note("OpenComPort"); }
  void CloseComPort() override { Note("CloseComPort"); }
  void SendModemGreeting() override { Note("SendModemGreeting"); }
  void ReconnectSteps() override { Note("ReconnectSteps"); }
  void EscKeepAliveMinute() override { Note("EscKeepAliveMinute"); }
  int InternalLinkQueueCount() override { return linkQueue; }
  void ClearInternalLinkQueue() override {
    Note("ClearInternalLinkQueue");
    // Clearing sets linkQueue to 0, so a test can see that the queued items were discarded.
    linkQueue = 0;
  }
  void CreateMultiPortWindow() override { Note("CreateMultiPortWindow"); }
  void ForgetPreferencesMultiFlag() override { Note("ForgetPreferencesMultiFlag"); }
  void LoadMnemData() override { Note("LoadMnemData"); }
  std::uint32_t AlarmBoxColour() override { return alarmBoxColour; }
  // The setter writes the field that AlarmBoxColour returns, so a blink shows up as changes to
  // alarmBoxColour.
  void SetAlarmBoxColour(std::uint32_t rgb) override { alarmBoxColour = rgb; }
};

}  // namespace quorlen::testing
