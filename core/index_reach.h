#pragma once
// How far the records of a day index reach into the day's data files, so that
// a new body never starts where an old record still points. A data file that
// was lost, or replaced by an older copy, while its day index stayed would
// otherwise take new bodies at positions old records name, and those records
// would read back as pieces of new reports.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "core/day_index.h"

namespace quorlen {

// The first byte after what the record references in its data file for
// certain: its first block (block forms) or its "QZ" header (deflated form).
// 0 for a record with a negative DataPos.
std::int64_t ReferencedEnd(const TDayIndexRecord& record);

// The data file of a record as a path below its day folder: the exchange
// sub-folder and the file name.
std::string DataFileKey(const TDayIndexRecord& record, std::span<const std::string> ExchangeNames);

// The reach of the day index used last, kept between reports: the index is
// read again only when it is another file (compaction renames a new one into
// place) or has another length than the last append left it with.
class IndexReach {
 public:
  // The least byte offset at which a new body may start in the data file
  // DataFileKey of the day index IndexPath: past ReferencedEnd of every record
  // pointing into that file; 0 when none does or the index cannot be read.
  std::int64_t MinStart(const std::string& IndexPath, const std::string& DataFileKey,
                        std::span<const std::string> ExchangeNames);
  // The same for a caller that has just looked at the index itself: its
  // lstat result (nullptr: there is no index).
  std::int64_t MinStart(const std::string& IndexPath, const std::string& DataFileKey,
                        std::span<const std::string> ExchangeNames, const struct stat* index);
  // The record was appended to the index as record RecordNo.
  void Appended(const std::string& IndexPath, const std::string& DataFileKey,
                const TDayIndexRecord& record, std::int32_t RecordNo);

 private:
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::int64_t size_ = -1;  // -1: nothing known
  std::map<std::string, std::int64_t> reach_;
};

}  // namespace quorlen
