#pragma once
// The commands a report-server client sends, one line each: the exchange and
// report-group masks, their reset, and the two generated reports (the status
// report and the behaviour overview), which go into the queue of link 33 as
// if an exchange had printed them. GUI-free.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reference_tables.h"
#include "core/settings.h"
#include "links/links_state.h"
#include "platform/clock.h"

namespace quorlen {

class LinkManager;

// Link 33 takes no more generated reports while it holds this many.
inline constexpr std::int16_t kMaxGeneratedReports = 126;
// The behaviour overview carries at most this many lines of the list.
inline constexpr std::size_t kMaxOverviewLines = 4990;
// Client lines are handled up to this many characters.
inline constexpr std::size_t kCommandLength = 255;

// The date and time of a generated report's title: "yyyy-mm-dd  hh:nn:00  XX".
std::string GeneratedDateTime(const DateTime& t);
std::vector<std::string> StatusReport(const DateTime& t, const LinksState& state,
                                      const ReferenceTables& tables);
std::vector<std::string> BehaviorOverview(const DateTime& t, const std::vector<std::string>& lines);

class ServerCommands {
 public:
  // links: link 33's manager (null while multi-link mode has none).
  ServerCommands(Clock& clock, const Settings& settings, const ReferenceTables& tables,
                 LinksState& state, std::function<LinkManager*()> links);

  // The behaviour indicator's lines, from the behaviour window once it
  // exists; none until then.
  void SetBehaviorLines(std::function<std::vector<std::string>()> lines) {
    behavior_ = std::move(lines);
  }

  // One client line. Ignored outside multi-link mode and while one is being
  // handled.
  void HandleLine(std::string_view line);

 private:
  void Queue(const std::vector<std::string>& report);

  Clock& clock_;
  const Settings& settings_;
  const ReferenceTables& tables_;
  LinksState& state_;
  std::function<LinkManager*()> links_;
  std::function<std::vector<std::string>()> behavior_;
  bool busy_ = false;  // ServerDataInBusy
};

}  // namespace quorlen
