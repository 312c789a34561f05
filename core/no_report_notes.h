#pragma once
// Records of a day index that find no report of their own: past the end of
// their data file, into bytes that begin no report (the 0xAA filler the
// store writer puts where the reports of a lost data file were), a body that
// runs into filler or into another report (one cut by a crash), or a data
// file that is gone (core/report_body.h, DamagedRecord; Infilter). Every
// reader of stored reports skips them; the first one a reader meets in a
// data file is named in the error log, the file's others are skipped without
// a line, so a day of such records cannot flood the log.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/day_index.h"
#include "core/error_log.h"

namespace quorlen {

class NoReportNotes {
 public:
  // Data files named at most; past them one last line says the rest are not.
  static constexpr std::size_t kMaxFiles = 1000;

  // Names dataFile in log, unless it was named before: reader (who met it),
  // the record's day (and time, where the reader has it), and why no report is there (the reader's
  // message). True when a line was written.
  bool Note(ErrorLog& log, std::string_view reader, const std::string& dataFile,
            const TDayIndexRecord& record, std::string_view why);

 private:
  std::unordered_set<std::string> named_;
  bool full_ = false;
};

}  // namespace quorlen
