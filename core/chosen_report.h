#pragma once
// A stored report another window chose to show in the viewer (a line of the
// pop-up alarm list, a row of the report monitor). The viewer's whole
// position goes onto it, so that what the viewer then shows is what Print,
// Print Job, Copy and the steps act on.

#include <cstdint>
#include <optional>
#include <string>

#include "core/day_index.h"
#include "core/viewer_state.h"

namespace quorlen {

// Puts the viewer on record number of Day's index: ViewDay, CurrentDayDir,
// ViewRecordNo, ViewLastRecordNo and ViewRecord (the record as the index
// holds it now). Returns that record, or nothing when the index holds no
// such record: the viewer then stands on the index's last record (when it
// has one), kept as the report on the screen, so that a step goes on from
// there.
std::optional<TDayIndexRecord> PlaceViewerOnRecord(const std::string& WorkDir, ViewerState& v,
                                                   const std::string& Day, std::int32_t number);

}  // namespace quorlen
