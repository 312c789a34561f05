/*
 * Finds how far the records of one day index reach into each of the day's data files, and caches
 * that for one index at a time. MinStart reads the whole index into a map from data-file key to
 * the largest ReferencedEnd whenever the path, device, inode or length differs from the cached
 * ones. Appended then widens the map and sets the expected length after each append, so the next
 * MinStart on the same index needs no new read.
 */
#include "core/index_reach.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/report_body.h"
#include "core/store_paths.h"

namespace quorlen {

std::int64_t ReferencedEnd(const TDayIndexRecord& record) {
  if (record.DataPos < 0) return 0;
  const std::int64_t pos = record.DataPos;
  if (BodyFormOf(record.Flags) == BodyForm::kDeflated) {
    // For the deflated form DataPos is a byte offset, and only the header is counted.
    return pos + static_cast<std::int64_t>(kQzHeaderSize);
  }
  // In the block forms DataPos is a block number: block 3 ends at 4 * kBlockSize.
  return (pos + 1) * static_cast<std::int64_t>(kBlockSize);
}

std::string DataFileKey(const TDayIndexRecord& record, std::span<const std::string> ExchangeNames) {
  return StorageSubDir(record.Exchange, record.Flags, ExchangeNames) +
         DayDataFileName(record.Date, record.Group);
}

std::int64_t IndexReach::MinStart(const std::string& IndexPath, const std::string& DataFileKey,
                                  std::span<const std::string> ExchangeNames) {
  struct stat st {};
  return MinStart(IndexPath, DataFileKey, ExchangeNames,
                  ::lstat(IndexPath.c_str(), &st) == 0 ? &st : nullptr);
}

std::int64_t IndexReach::MinStart(const std::string& IndexPath, const std::string& DataFileKey,
                                  std::span<const std::string> ExchangeNames,
                                  const struct stat* index) {
  if (index == nullptr || !S_ISREG(index->st_mode)) {
    // Marks the cache as unknown, so the next call that finds an index reads it again.
    size_ = -1;
    return 0;
  }
  const struct stat& st = *index;
  if (IndexPath != path_ || st.st_dev != dev_ || st.st_ino != ino_ || st.st_size != size_) {
    path_ = IndexPath;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    // size_ stays -1 until the read succeeds, so a failed read is tried again on the next call and
    // Appended ignores the cache meanwhile.
    size_ = -1;
    reach_.clear();
    DayIndexFile index;
    std::vector<TDayIndexRecord> records;
    if (index.Open(IndexPath, DayIndexFile::Mode::kRead) != 0 ||
        index.ReadRange(0, std::max<std::int32_t>(index.RecordCount(), 0), records) != 0) {
      return 0;
    }
    for (const TDayIndexRecord& r : records) {
      std::int64_t& reach = reach_[quorlen::DataFileKey(r, ExchangeNames)];
      reach = std::max(reach, ReferencedEnd(r));
    }
    size_ = st.st_size;
  }
  const auto it = reach_.find(DataFileKey);
  return it == reach_.end() ? 0 : it->second;
}

void IndexReach::Appended(const std::string& IndexPath, const std::string& DataFileKey,
                          const TDayIndexRecord& record, std::int32_t RecordNo) {
  if (IndexPath != path_ || size_ < 0) return;
  // A cut-off last record is overwritten by the append: the length is exact.
  size_ = (std::int64_t{RecordNo} + 1) * static_cast<std::int64_t>(kDayIndexRecordSize);
  std::int64_t& reach = reach_[DataFileKey];
  reach = std::max(reach, ReferencedEnd(record));
}

}  // namespace quorlen
