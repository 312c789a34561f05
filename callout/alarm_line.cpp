/*
 * Builds the 44-character pop-up lines of stored reports, renumbers them, and keeps an index of
 * them per day. AlarmLine writes the record number into columns 37 to 43 and the date into columns
 * 11 to 20, and RenumberAlarmLine rewrites that number in a single line. AlarmLineList holds all
 * the lines and, for each date, entries of record number and line index kept sorted by number.
 * Every change to lines_ adjusts those entries, so Renumber can find the first moved record by
 * binary search and touch only that day's lines.
 */
#include "callout/alarm_line.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {
namespace {

// Column numbers of the pop-up line.
constexpr int kAlarmDateCol = 11;
// AlarmLine places its fields at these columns: mark 1, time 2-9, date 11-20, RRN 22-26, "(" 33,
// group 34-35, record number 37-43 and ")" 44, which is where kAlarmLineLength comes from.
constexpr int kAlarmRecordCol = 37;
constexpr int kAlarmRecordWidth = 7;
constexpr std::size_t kAlarmLineLength = 44;

// "yyyymmdd" as "yyyy:mm:dd".
std::string ColonDate(std::string_view Date) {
  // Copy counts from 1, so characters 1-4, 5-6 and 7-8 of the date are joined by colons.
  return Copy(Date, 1, 4) + ":" + Copy(Date, 5, 2) + ":" + Copy(Date, 7, 2);
}

}  // namespace

std::string AlarmLine(const TDayIndexRecord& record, std::int32_t position) {
  const char mark = record.Stars == 3 ? '#' : record.Stars == 1 ? '~' : '_';
  std::string line(1, mark);
  line += Copy(record.Time, 1, 2) + ":" + Copy(record.Time, 3, 2) + ":" + Copy(record.Time, 5, 2);
  line += " " + ColonDate(record.Date) + " ";
  line += IntToStrPad(record.Rrn, 5, true) + "      (" + IntToStrPad(record.Group, 2, true) + " ";
  line += LongToStrPad(position, kAlarmRecordWidth, true) + ")";
  return line;
}

bool RenumberAlarmLine(std::string& line, std::string_view Date,
                       const std::function<std::int32_t(std::int32_t)>& newNumber) {
  // Only a line whose date columns match this day is touched; any other line returns false
  // unchanged.
  if (Copy(line, kAlarmDateCol, 10) != ColonDate(Date)) return false;
  const std::int32_t number = StrToLong(Copy(line, kAlarmRecordCol, kAlarmRecordWidth));
  const std::int32_t renumbered = newNumber(number);
  if (renumbered == number) return false;
  // Columns 1 to 36 are kept and the new number is padded to the same 7 columns, so the line stays
  // 44 characters long.
  line =
      line.substr(0, kAlarmRecordCol - 1) + LongToStrPad(renumbered, kAlarmRecordWidth, true) + ")";
  return true;
}

bool RenumberAlarmLine(std::string& line, std::string_view Date, std::int32_t P) {
  // Example with P = 5: a line naming record 7 becomes 8, one naming 5 becomes 6, and one naming 3
  // stays and returns false.
  return RenumberAlarmLine(line, Date, [P](std::int32_t n) { return n >= P ? n + 1 : n; });
}

// --- AlarmLineList ---

void AlarmLineList::Index(std::size_t line) {
  const std::string& text = lines_[line];
  // A line shorter than 44 characters stays in lines_ but gets no entry.
  if (text.size() < kAlarmLineLength) return;
  const std::int32_t number = StrToLong(Copy(text, kAlarmRecordCol, kAlarmRecordWidth));
  const std::string_view date = std::string_view(text).substr(kAlarmDateCol - 1, 10);
  // The cached pointers survive later insertions because an unordered_map never moves its elements
  // on rehash; EraseFirst and Clear, the only callers that remove days, reset the cache.
  if (lastDay_ == nullptr || *lastDate_ != date) {
    const auto found = days_.try_emplace(std::string(date)).first;
    lastDate_ = &found->first;
    lastDay_ = &found->second;
  }
  std::vector<Entry>& day = *lastDay_;
  // Lines mostly come in the order of their records: then at the end.
  auto at = day.end();
  // upper_bound places the new entry after any entries with the same number, so duplicates keep
  // the order in which they were added.
  if (!day.empty() && day.back().number > number) {
    at = std::upper_bound(day.begin(), day.end(), number,
                          [](std::int32_t n, const Entry& e) { return n < e.number; });
  }
  day.insert(at, Entry{number, line});
}

void AlarmLineList::Add(std::string line) {
  lines_.push_back(std::move(line));
  Index(lines_.size() - 1);
}

void AlarmLineList::Assign(std::vector<std::string> lines) {
  Clear();
  lines_ = std::move(lines);
  for (std::size_t i = 0; i < lines_.size(); ++i) Index(i);
}

void AlarmLineList::Erase(std::size_t index) {
  if (index >= lines_.size()) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  // A line taken out by hand: every later line moves up one place.
  for (auto& [date, day] : days_) {
    std::erase_if(day, [index](const Entry& e) { return e.line == index; });
    for (Entry& e : day) {
      if (e.line > index) --e.line;
    }
  }
}

void AlarmLineList::EraseFirst(std::size_t n) {
  n = std::min(n, lines_.size());
  if (n == 0) return;
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
  for (auto it = days_.begin(); it != days_.end();) {
    std::vector<Entry>& day = it->second;
    std::erase_if(day, [n](const Entry& e) { return e.line < n; });
    for (Entry& e : day) e.line -= n;
    if (!day.empty()) {
      ++it;
      continue;
    }
    // A day no line names any more is forgotten.
    if (lastDay_ == &day) {
      lastDay_ = nullptr;
      lastDate_ = nullptr;
    }
    it = days_.erase(it);
  }
}

void AlarmLineList::Clear() {
  lines_.clear();
  days_.clear();
  lastDate_ = nullptr;
  lastDay_ = nullptr;
}

bool AlarmLineList::Renumber(std::string_view Date, std::int32_t first,
                             const std::function<std::int32_t(std::int32_t)>& newNumber,
                             std::size_t& lo, std::size_t& hi) {
  const auto found = days_.find(ColonDate(Date));
  if (found == days_.end()) return false;
  std::vector<Entry>& day = found->second;
  const auto from = std::lower_bound(day.begin(), day.end(), first,
                                     [](const Entry& e, std::int32_t n) { return e.number < n; });
  bool changed = false;
  bool ordered = true;
  std::int32_t previous = first;
  for (auto e = from; e != day.end(); ++e) {
    const std::int32_t renumbered = newNumber(e->number);
    if (renumbered != e->number) {
      std::string& line = lines_[e->line];
      line = line.substr(0, kAlarmRecordCol - 1) +
             LongToStrPad(renumbered, kAlarmRecordWidth, true) + ")";
      e->number = renumbered;
      // The first changed line sets both lo and hi; later changed lines only widen that range.
      lo = changed ? std::min(lo, e->line) : e->line;
      hi = changed ? std::max(hi, e->line) : e->line;
      changed = true;
    }
    // previous starts at first, so a new number that fell below first also counts as out of order.
    ordered = ordered && e->number >= previous;
    previous = e->number;
  }
  // Records that changed places among themselves: the day's order again.
  if (!ordered) {
    // Only the visited range is re-sorted, and equal numbers keep their earlier order.
    std::stable_sort(from, day.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
  }
  return changed;
}

}  // namespace quorlen
