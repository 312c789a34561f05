#pragma once
// The viewer's position in the report store, shared by the viewer, its day
// navigation, the windows that show a stored report and the store writer
// (which shifts the record number when it sorts a late report in before it).

#include <cstdint>
#include <string>

#include "core/day_index.h"

namespace quorlen {

struct ViewerState {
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
};

}  // namespace quorlen
