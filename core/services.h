#pragma once
// What the store writer and the queues ask of the main window and of the
// print queue. The pointers to them are in the ServiceRegistry; null means
// the window is not there (tests, the start of the program).

#include <cstdint>
#include <string>

namespace quorlen {

struct TDayIndexRecord;

// What other windows may ask of the report viewer.
class ReportViewerCommands {
 public:
  virtual ~ReportViewerCommands() = default;
  // A copy order from another program arrived: a running search stops.
  virtual void StopSearch() = 0;
  // A window is about to show a report it chose: the viewer opens for it.
  virtual void OpenForChosenReport() = 0;
  // Shows the stored report of record; the caller has set ViewRecordNo and
  // CurrentDayDir to its position first.
  virtual void ShowStoredReport(const TDayIndexRecord& record) = 0;
  // F8: the report before the one shown (the newest when none is shown).
  virtual void StepBack() = 0;
  // Esc: back to the live view.
  virtual void ReturnToLiveView() = 0;
};

// Requests of the store writer that the main window carries out.
class MainWindowRequests {
 public:
  virtual ~MainWindowRequests() = default;
  // Brings the application to the top; restores it when minimised.
  virtual void RaiseMainWindow() = 0;
  // Plays a wave file, closing a sound still playing first.
  virtual void PlayWave(const std::string& path) = 0;
  // A system sound: 0x40 asterisk, 0x30 exclamation, 0x10 critical stop,
  // 0x20 question, 0 default beep.
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // Refreshes the status lines from the mode flags.
  virtual void Status() = 0;
};

// The persistent print queue, as far as the store writer's time ordering
// touches it.
class PrintQueueLinks {
 public:
  virtual ~PrintQueueLinks() = default;
  // A print job is in the queue (the retention sweep waits for it).
  virtual bool PrintQueueActive() const = 0;
  // A queued record of Day moved from OldRecordNo to NewRecordNo: rewrites
  // RecordNo of entry PrintQueuePos when that entry still names the record
  // (same day and old record number), so a stale link changes nothing.
  virtual void RecordMoved(std::int32_t PrintQueuePos, const std::string& Day,
                           std::int32_t OldRecordNo, std::int32_t NewRecordNo) = 0;
};

}  // namespace quorlen
