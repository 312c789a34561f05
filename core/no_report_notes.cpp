#include "core/no_report_notes.h"

namespace quorlen {

bool NoReportNotes::Note(ErrorLog& log, std::string_view reader, const std::string& dataFile,
                         const TDayIndexRecord& record, std::string_view why) {
  if (full_ || named_.contains(dataFile)) return false;
  if (named_.size() >= kMaxFiles) {
    full_ = true;
    log.Note(std::string(reader) + ": " + std::to_string(kMaxFiles) +
             " data files named with records that find no report; further ones are skipped "
             "without a line");
    return true;
  }
  named_.insert(dataFile);
  // A reader's message may begin with the file's path already.
  if (why.starts_with(dataFile + ": ")) why.remove_prefix(dataFile.size() + 2);
  // A copy queue entry carries no time.
  const std::string when = record.Time.empty() ? record.Date : record.Date + " " + record.Time;
  log.Note(std::string(reader) + ": " + dataFile + ": the record of " + when +
           " finds no report (" + std::string(why) +
           "); it and the file's other such records are skipped");
  return true;
}

}  // namespace quorlen
