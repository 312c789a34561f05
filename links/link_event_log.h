#pragma once
// The event log of the link window: what the links did, one time-stamped line
// each, the last kEventLogLines kept. Every part of the link manager writes
// to it.

#include <cstddef>
#include <deque>
#include <string>

#include "core/reference_tables.h"
#include "links/link_record.h"
#include "platform/clock.h"

namespace quorlen {

// The event log keeps this many lines.
inline constexpr std::size_t kEventLogLines = 100;

class LinkEventLog {
 public:
  // view: the manager's current view (it may change after construction).
  LinkEventLog(Clock& clock, const ReferenceTables& tables, LinkView* const& view)
      : clock_(clock), tables_(tables), view_(view) {}

  void Log(const std::string& text);
  // what + NN + the exchange's name.
  void LogLink(const char* what, int n);
  // " Port NN" + what + the exchange's name.
  void Note(int n, const std::string& what);
  // "Link NN" and the exchange's name, as the error log names a link.
  std::string LinkName(int n) const;
  const std::deque<std::string>& lines() const { return lines_; }

  // The time stamp "yy/mm/dd-hh:nn:ss".
  static std::string DateTimeText(const DateTime& t);

 private:
  Clock& clock_;
  const ReferenceTables& tables_;
  LinkView* const& view_;
  std::deque<std::string> lines_;
};

}  // namespace quorlen
