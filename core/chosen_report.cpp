/*
 * Places the viewer on one record of a day's index, opening the index read-only to learn its count
 * and fetch the record.
 */
#include "core/chosen_report.h"

#include <algorithm>

#include "core/store_paths.h"

namespace quorlen {

std::optional<TDayIndexRecord> PlaceViewerOnRecord(const std::string& WorkDir, ViewerState& v,
                                                   const std::string& Day, std::int32_t number) {
  v.ViewDay = Day;
  v.CurrentDayDir = DayFolder(WorkDir, Day);
  DayIndexFile file;
  std::int32_t count = 0;
  if (!v.CurrentDayDir.empty() &&
      file.Open(v.CurrentDayDir + DayIndexFileName(Day), DayIndexFile::Mode::kRead) == 0) {
    count = std::max(file.RecordCount(), 0);
  }
  // When there is no readable index, count stays 0 and ViewLastRecordNo becomes -1.
  v.ViewLastRecordNo = count - 1;
  TDayIndexRecord record;
  if (number >= 0 && number < count && file.Read(number, record) == 0) {
    v.ViewRecordNo = number;
    v.ViewRecord = record;
    return record;
  }
  // On a miss, ViewRecord is left as it was; when the index has records, both the viewer and its
  // saved position move to the last one.
  if (count > 0) {
    v.ViewRecordNo = count - 1;
    v.SavedViewRecordNo = count - 1;
    v.SavedViewDayDir = v.CurrentDayDir;
  }
  return std::nullopt;
}

}  // namespace quorlen
