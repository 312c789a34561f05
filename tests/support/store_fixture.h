#pragma once
// Small report stores for tests: day indexes written record by record, and
// the data files they point at.

#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/program_context.h"

namespace quorlen::testing {

// A record of Day at Time; the other fields as given or 0.
TDayIndexRecord IndexRecord(std::string_view Day, std::string_view Time, std::int32_t DataPos = 0,
                            std::uint8_t Group = 1, std::uint8_t Exchange = 0);

// Writes records as the whole day index of Day below WorkDir (folders are
// created) and an empty data file for every group and sub-folder they name.
void WriteDay(const std::string& WorkDir, std::string_view Day,
              const std::vector<TDayIndexRecord>& records);

// The day index of Day as it is on disk.
std::vector<TDayIndexRecord> ReadDay(const std::string& WorkDir, std::string_view Day);

// A context on WorkDir as a start leaves it for the store writer: the shared
// lists, the scroll buffer, the RRN table of the folder (if any) and exchange
// 1 named "NORTH".
void PrepareStore(ProgramContext& ctx, const std::string& WorkDir);

}  // namespace quorlen::testing
