/*
 * Helpers for link records: where a report's lines begin among queue items, a link's two-digit
 * number, and OriginRuns, which stores item origins as (origin, count) runs so equal neighbours
 * merge and items leave from either end.
 */
#include "links/link_record.h"

#include <algorithm>
#include <cstdio>

#include "core/report_header.h"

namespace quorlen {

// Any item with header layout wins; only without one does the scan fall back to the first item of
// at least kHeaderMinLength characters.
std::size_t ReportBegins(const StringList& items, std::size_t from, std::size_t to, bool& header) {
  for (std::size_t i = from; i < to; ++i) {
    if (HasHeaderLayout(items[i])) {
      header = true;
      return i;
    }
  }
  header = false;
  std::size_t i = from;
  while (i < to && items[i].size() < kHeaderMinLength) ++i;
  return i;
}

std::string LinkNumberText(int n) {
  char b[8];
  // Pads to two digits: 7 gives "07".
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

void OriginRuns::Push(ReportOrigin origin, std::size_t count) {
  if (count == 0) return;
  if (!runs_.empty() && runs_.back().first == origin) {
    runs_.back().second += count;
  } else {
    runs_.emplace_back(origin, count);
  }
}

bool OriginRuns::Front(ReportOrigin& origin) const {
  if (runs_.empty()) return false;
  origin = runs_.front().first;
  return true;
}

// Walks the runs: with (A,2),(B,3), index 3 passes A (3-2=1) and lands in B.
ReportOrigin OriginRuns::At(std::size_t index, ReportOrigin none) const {
  for (const auto& [origin, count] : runs_) {
    if (index < count) return origin;
    index -= count;
  }
  return none;
}

void OriginRuns::Pop(std::size_t count) {
  // Popping more than is held just empties the runs.
  while (count > 0 && !runs_.empty()) {
    const std::size_t n = std::min(count, runs_.front().second);
    runs_.front().second -= n;
    count -= n;
    if (runs_.front().second == 0) runs_.pop_front();
  }
}

void OriginRuns::PopBack(std::size_t count) {
  while (count > 0 && !runs_.empty()) {
    const std::size_t n = std::min(count, runs_.back().second);
    runs_.back().second -= n;
    count -= n;
    if (runs_.back().second == 0) runs_.pop_back();
  }
}

}  // namespace quorlen
