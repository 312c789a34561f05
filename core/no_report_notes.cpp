/*
 * Keeps the error log to one line per data file whose records find no report, and to a few lines
 * per day for damaged records. Note hands damaged records to NoteDamaged. Both share named_ and
 * the kMaxFiles limit that Room enforces. Knows lets a reader test that set before it builds a
 * message.
 */
#include "core/no_report_notes.h"

namespace quorlen {

bool NoReportNotes::Room(ErrorLog& log, std::string_view reader) {
  if (full_) return false;
  if (named_.size() < kMaxFiles) return true;
  full_ = true;
  log.Note(std::string(reader) + ": " + std::to_string(kMaxFiles) +
           " data files named with records that find no report; further ones are skipped "
           "without a line");
  return false;
}

bool NoReportNotes::Note(ErrorLog& log, std::string_view reader, const std::string& dataFile,
                         const TDayIndexRecord& record, std::string_view why) {
  if (record.Damaged()) return NoteDamaged(log, reader, record);
  if (named_.contains(dataFile) || !Room(log, reader)) return false;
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

bool NoReportNotes::NoteDamaged(ErrorLog& log, std::string_view reader,
                                const TDayIndexRecord& record) {
  const std::string& day = record.indexDay;
  // Damaged records are keyed by day and record number, and these keys count against kMaxFiles
  // too.
  const std::string key = day + "#" + std::to_string(record.readNo);
  if (named_.contains(key)) return false;
  int& count = damagedOfDay_[day];
  // The first ten damaged records of a day get their own line and the eleventh gets the summary
  // line. Once count is 11, the rest return false.
  if (count > kMaxRecordsOfADay || !Room(log, reader)) return false;
  named_.insert(key);
  if (++count > kMaxRecordsOfADay) {
    log.Note(std::string(reader) + ": the day index of " + day + " holds more than " +
             std::to_string(kMaxRecordsOfADay) +
             " damaged records; the others are skipped without a line");
    return true;
  }
  log.Note(std::string(reader) + ": the record " + std::to_string(record.readNo) +
           " of the day index of " + day + " is damaged (" + IndexFaultText(record) +
           "); it is skipped");
  return true;
}

}  // namespace quorlen
