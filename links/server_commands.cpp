/*
 * Builds the report-server client's commands and the two reports it can request. HandleLine
 * normalises one client line, applies the exchange and group masks and the reset to the shared
 * LinksState, and may build a report. A report is a status list of the exchange flags and group
 * mask, or the tail of the behaviour lines. Queue hands each report to the import link's queue
 * through the links_ callback. Head and Tail give both reports the same frame between the STX and
 * ETX characters.
 */
#include "links/server_commands.h"

#include <cctype>
#include <cstdio>

#include "links/link_manager.h"

namespace quorlen {
namespace {

// Opens a report with the STX character as its own line, then the title and fixed header lines;
// StatusReport and BehaviorOverview add their body after it.
void Head(std::vector<std::string>& r, const std::string& title, const std::string& kind) {
  r.push_back(std::string(1, kStxChar));
  r.push_back(title);
  r.emplace_back();
  r.push_back(std::string(28, ' ') + "00011");
  r.push_back("    Quorlen generated " + kind);
  r.emplace_back();
  r.push_back(std::string(67, ' ') + "QUORLEN REPORT");
  r.push_back(std::string(8, ' ') + std::string(73, '-'));
}

// Closes a report; the ETX character goes last, as its own line, matching the STX line from Head.
void Tail(std::vector<std::string>& r) {
  r.emplace_back();
  r.push_back("         SOLICITED REPORT   NO = 00011");
  r.push_back(std::string(1, kEtxChar));
}

}  // namespace

std::string GeneratedDateTime(const DateTime& t) {
  char b[40];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d  %02d:%02d:00  XX", t.year, t.month, t.day, t.hour,
                t.minute);
  return b;
}

std::vector<std::string> StatusReport(const DateTime& t, const LinksState& state,
                                      const ReferenceTables& tables) {
  std::vector<std::string> r;
  Head(r, "    QUORLEN STATUS    " + GeneratedDateTime(t), "Status Overview");
  for (std::size_t k = 0; k < kForwardExchangeSlots; ++k) {
    char b[24];
    // Exchange lines start at slot 0, and the group mask below starts at slot 1, so group slot 0
    // never shows in the report.
    std::snprintf(b, sizeof b, "        EXCH%02zu=%c ", k, state.ExchangeFlags[k] != 0 ? '1' : '0');
    r.push_back(b + tables.ExchangeNames.at(k));
  }
  std::string mask = "        GROUPMASK=";
  for (std::size_t g = 1; g < kForwardGroupSlots; ++g) mask += state.GroupFlags[g] != 0 ? '1' : '0';
  r.push_back(mask);
  Tail(r);
  return r;
}

std::vector<std::string> BehaviorOverview(const DateTime& t,
                                          const std::vector<std::string>& lines) {
  std::vector<std::string> r;
  Head(r, "    BEHAVIOR OVERVIEW " + GeneratedDateTime(t), "Behavior Overview");
  // Only the newest lines are kept: with 6000 lines, n is 4990 and copying starts at index 1010.
  // The caller passes a non-empty list.
  const std::size_t n = std::min(lines.size(), kMaxOverviewLines);
  for (std::size_t i = lines.size() - n; i < lines.size(); ++i) {
    r.push_back(std::string(8, ' ') + lines[i]);
  }
  Tail(r);
  return r;
}

ServerCommands::ServerCommands(Clock& clock, const Settings& settings,
                               const ReferenceTables& tables, LinksState& state,
                               std::function<LinkManager*()> links)
    : clock_(clock),
      settings_(settings),
      tables_(tables),
      state_(state),
      links_(std::move(links)) {}

void ServerCommands::Queue(const std::vector<std::string>& report) {
  // The report is dropped, not held back, when no manager exists or the import link already holds
  // kMaxGeneratedReports reports.
  LinkManager* m = links_ ? links_() : nullptr;
  if (m == nullptr || m->link(kImportLink).ReportCounts >= kMaxGeneratedReports) return;
  m->AddToImportQueue(StringList(report.begin(), report.end()));
}

void ServerCommands::HandleLine(std::string_view line) {
  if (!settings_.preferences.UseMulti || busy_) return;
  // The Clear guard's destructor resets busy_ on every way out of this method, including an
  // exception, so the next line is not refused for good.
  busy_ = true;
  struct Clear {
    bool& b;
    ~Clear() { b = false; }
  } clear{busy_};
  std::string text(line.substr(0, kCommandLength));
  // Control characters become spaces and letters become upper case, so keywords match whatever
  // case the client used.
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    c = u < ' ' ? ' ' : static_cast<char>(std::toupper(u));
  }
  auto mask = [&](std::string_view keyword, std::size_t count, auto& flags) {
    const std::size_t p = text.find(keyword);
    if (p == std::string::npos) return;
    // Keywords are found anywhere in the line. For "SETEXCHSTATUS=1010…" the mask starts one
    // character after the keyword, past the '='. Any character other than '1' clears that flag.
    const std::size_t start = p + keyword.size() + 1;  // one separator
    if (text.size() < start + count) return;           // the whole mask or nothing
    for (std::size_t k = 0; k < count; ++k) flags[k] = text[start + k] == '1' ? 1 : 0;
  };
  mask("SETEXCHSTATUS", kForwardExchangeSlots, state_.ExchangeFlags);
  mask("SETGROUPSTATUS", kForwardGroupSlots, state_.GroupFlags);
  // The reset comes after both masks, so a line that also carries a mask ends with every flag set.
  if (text.find("RESETSERVER") != std::string::npos) {
    state_.GroupFlags.fill(1);
    state_.ExchangeFlags.fill(1);
  }
  const DateTime now = clock_.Now();
  // The status report is built after the masks and reset are applied, so it shows this line's
  // changes.
  if (text.find("GIVESTATUS") != std::string::npos) Queue(StatusReport(now, state_, tables_));
  if (text.find("GIVELATESTBHI") != std::string::npos && settings_.preferences.BehaviorValues &&
      behavior_) {
    const std::vector<std::string> lines = behavior_();
    if (!lines.empty()) Queue(BehaviorOverview(now, lines));
  }
}

}  // namespace quorlen
