#pragma once
// The pop-up list's line for a stored report (44 characters): class mark,
// time, date, RRN, group and the record's position in its day index; and
// its renumbering when records of its day move in the index.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/day_index.h"

namespace quorlen {

std::string AlarmLine(const TDayIndexRecord& record, std::int32_t position);

// A line of the day Date ("yyyymmdd") takes newNumber of its record number.
// Returns whether the line changed.
bool RenumberAlarmLine(std::string& line, std::string_view Date,
                       const std::function<std::int32_t(std::int32_t)>& newNumber);
// A record was sorted in at position P: a line of that day whose record
// number is P or more gets that number + 1.
bool RenumberAlarmLine(std::string& line, std::string_view Date, std::int32_t P);

}  // namespace quorlen
