#pragma once
// Records of a day index that find no report of their own: past the end of
// their data file, into bytes that begin no report (the 0xAA filler the
// store writer puts where the reports of a lost data file were), a body that
// runs into filler or into another report (one cut by a crash), or a data
// file that is gone (core/report_body.h, DamagedRecord; Infilter). Every
// reader of stored reports skips them; the first one a reader meets in a
// data file is named in the error log, the file's others are skipped without
// a line, so a day of such records cannot flood the log. A record whose
// reading found it damaged itself (TDayIndexRecord::fault: its Date not its
// index's day, its Time no time of day) is named on its own, with its day
// and record number, the first kMaxRecordsOfADay of a day.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/day_index.h"
#include "core/error_log.h"

namespace quorlen {

class NoReportNotes {
 public:
  // Data files named at most; past them one last line says the rest are not.
  static constexpr std::size_t kMaxFiles = 1000;

  static constexpr int kMaxRecordsOfADay = 10;

  // Names dataFile in log, unless it was named before: reader (who met it),
  // the record's day (and time, where the reader has it), and why no report is there (the reader's
  // message). A damaged record is named itself instead, unless it was before. True when a line was
  // written.
  bool Note(ErrorLog& log, std::string_view reader, const std::string& dataFile,
            const TDayIndexRecord& record, std::string_view why);
  // Whether a Note of dataFile would write nothing (it was named, or the
  // notes are full): a reader may spare the work of its line.
  bool Knows(const std::string& dataFile) const { return full_ || named_.contains(dataFile); }
  // Names a damaged record (record.fault set) once.
  bool NoteDamaged(ErrorLog& log, std::string_view reader, const TDayIndexRecord& record);

 private:
  // Counts a name; false once kMaxFiles are named (said once).
  bool Room(ErrorLog& log, std::string_view reader);

  std::unordered_set<std::string> named_;
  std::unordered_map<std::string, int> damagedOfDay_;
  bool full_ = false;
};

}  // namespace quorlen
