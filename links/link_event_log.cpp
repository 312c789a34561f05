/*
 * Keeps the link window's event log: each line is prefixed with the clock's time stamp, only the
 * newest kEventLogLines stay, and the view is told after every change.
 */
#include "links/link_event_log.h"

#include <cstdio>

namespace quorlen {

std::string LinkEventLog::DateTimeText(const DateTime& t) {
  char b[32];
  // year % 100 keeps the year two digits wide: a year of 123 prints 23.
  std::snprintf(b, sizeof b, "%02d/%02d/%02d-%02d:%02d:%02d", t.year % 100, t.month, t.day, t.hour,
                t.minute, t.second);
  return b;
}

void LinkEventLog::Log(const std::string& text) {
  lines_.push_back(DateTimeText(clock_.Now()) + text);
  while (lines_.size() > kEventLogLines) lines_.pop_front();
  // view_ refers to the manager's own pointer, so the view set latest is told.
  view_->EventLogChanged();
}

void LinkEventLog::LogLink(const char* what, int n) {
  Log(std::string(what) + LinkNumberText(n) + " " + ExchangeNameOf(tables_, n));
}

void LinkEventLog::Note(int n, const std::string& what) {
  Log(" Port " + LinkNumberText(n) + what + ExchangeNameOf(tables_, n));
}

std::string LinkEventLog::LinkName(int n) const {
  return "Link " + LinkNumberText(n) + " " + ExchangeNameOf(tables_, n);
}

}  // namespace quorlen
