#pragma once
// The pop-up list's line for a stored report (44 characters): class mark,
// time, date, RRN, group and the record's position in its day index; and
// its renumbering when records of its day move in the index.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The lines of a pop-up list in the order they were added, with the lines of
// each day kept in order of their record numbers beside them: when records
// of a day move in its index, only that day's lines from the first moved
// record on are looked at, however long the list and however many days it
// holds. A line too short to name a report is listed but never renumbered.
class AlarmLineList {
 public:
  AlarmLineList() = default;
  AlarmLineList(const AlarmLineList&) = delete;
  AlarmLineList& operator=(const AlarmLineList&) = delete;
  AlarmLineList(AlarmLineList&&) = default;
  AlarmLineList& operator=(AlarmLineList&&) = default;

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  const std::string& back() const { return lines_.back(); }
  const std::vector<std::string>& lines() const { return lines_; }
  std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
  std::vector<std::string>::const_iterator end() const { return lines_.end(); }

  void Add(std::string line);
  void Assign(std::vector<std::string> lines);
  void Erase(std::size_t index);
  // The first n lines go (the oldest of a list that keeps a bound).
  void EraseFirst(std::size_t n);
  void Clear();

  // Records of the day Date ("yyyymmdd") from number first on moved: each
  // line of that day names its record's new number, newNumber(old). The
  // indexes of the lowest and highest line changed go to lo and hi; false
  // when no line changed.
  bool Renumber(std::string_view Date, std::int32_t first,
                const std::function<std::int32_t(std::int32_t)>& newNumber, std::size_t& lo,
                std::size_t& hi);

 private:
  struct Entry {
    std::int32_t number;  // the record number the line names
    std::size_t line;     // its index in lines_
  };
  void Index(std::size_t line);

  std::vector<std::string> lines_;
  // By the line's date columns ("yyyy:mm:dd"), ordered by record number.
  std::unordered_map<std::string, std::vector<Entry>> days_;
  // The day of the line added last: the next is mostly of the same day.
  const std::string* lastDate_ = nullptr;
  std::vector<Entry>* lastDay_ = nullptr;
};

}  // namespace quorlen
