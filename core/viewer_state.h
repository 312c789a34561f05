#pragma once
// The viewer's position in the store, shared by the viewer, its day
// navigation, the windows that show a stored report and the store writer
// (which shifts the record number when it sorts a late report in before it),
// and the viewer's search and jump state that the dialogs, the status lines
// and the idle handler read.

#include <cstdint>
#include <string>
#include <vector>

#include "core/day_index.h"

namespace quorlen {

struct ViewerState {
  bool ViewingMode = false;           // the viewer shows the store instead of the live terminal
  std::string CurrentViewStorageDir;  // folder of the data file the viewer last tested
  TDayIndexRecord ViewRecord;         // the record of the report shown
  std::int32_t ViewRecordNo = 0;      // its number in the day index
  std::int32_t ViewLastRecordNo = 0;  // number of the day index's last record
  std::string ViewDay;                // yyyymmdd
  std::string CurrentDayDir;          // the day folder of ViewDay
  std::string MonitorDay;             // the report monitor's day, yyyymmdd
  // Stepping marks: the key of the last step (8 back, 9 forward, 0 none) and
  // whether a step found nothing further in its direction.
  std::uint8_t LastStepKey = 0;
  bool AtFirstReport = false;
  bool AtLastReport = false;

  // Every record the stepper reads (the one-second timer shows its date).
  TDayIndexRecord LastReadRecord;
  // Record number and day folder of the report on screen; -1 and "" when
  // none. A step never shows the same position twice in a row.
  std::int32_t SavedViewRecordNo = -1;
  std::string SavedViewDayDir;

  // The search: defined and going on (SearchActive), stepped by the idle
  // handler (SearchRunning) in SearchBackward's direction until a step ends
  // it (SearchStepDone). The texts are upper case; either may be empty.
  bool SearchActive = false;
  bool SearchRunning = false;
  bool SearchBackward = false;
  bool SearchStepDone = false;
  std::string SearchString1;
  std::string SearchString2;
  std::uint16_t SearchAndOr = 0;  // 0 And, 1 Or

  bool GetReportBusy = false;  // a step is running
  bool StopStepping = false;   // Esc asked the running step to stop
  bool Compress1567Done = false;

  // Days the day navigation passed over because their index is not a
  // regular file; the viewer says so at the end of its step and empties it.
  std::vector<std::string> SkippedDays;

  // The date and time jump: the last target ("yyyymmdd", "hhnnss"), emptied
  // when the viewer is left.
  std::string GotoDate;
  std::string GotoTime;

  // While one of the selection dialogs is open the search form stays hidden.
  bool FilterDialogOpen = false;
  bool ExchangeDialogOpen = false;
  bool TimeDateDialogOpen = false;
  // A DDE copy order is being started: F5, F7 and Esc do nothing.
  bool DdeCopyStarting = false;

  // What leaving the viewer keeps for coming back to it.
  TDayIndexRecord SavedViewRecord;
  std::uint8_t SavedExchangeFilter = 0;
  std::uint8_t SavedFilterNo = 0;
  std::string SavedGotoDate;
  std::string SavedGotoTime;
};

}  // namespace quorlen
