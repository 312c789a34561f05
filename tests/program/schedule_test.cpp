// The one schedule of periodic and extraction steps: the table in
// docs/service_registry.md is the code's, row by row, and a name the table
// lacks is refused at registration.
#include "program/schedule.h"

#include "core/day_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quorlen {
namespace {

// Spells each period the way the docs table does; "?" is returned only for a value outside the
// listed enumerators.
std::string PeriodText(Period p) {
  switch (p) {
    case Period::Idle:
      return "idle";
    case Period::Tick10ms:
      return "10 ms";
    case Period::Tick100ms:
      return "100 ms";
    case Period::Tick500ms:
      return "500 ms";
    case Period::Tick1s:
      return "1 s";
    case Period::Tick60s:
      return "60 s";
    case Period::Tick5min:
      return "5 min";
  }
  return "?";
}

// Strips only spaces, not tabs; an all-space cell becomes empty.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The rows of the table whose header line is `header`: the first three cells
// of each row, joined by " / ".
std::vector<std::string> DocTable(const std::string& header) {
  // QUORLEN_SOURCE_DIR is joined to the literal at compile time, so the docs are read from the
  // source tree.
  std::ifstream in(QUORLEN_SOURCE_DIR "/docs/service_registry.md");
  EXPECT_TRUE(in) << "docs/service_registry.md not found";
  std::vector<std::string> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (!inTable) {
      // The header must match the line exactly; the separator line after it is skipped.
      inTable = line == header;
      if (inTable) std::getline(in, line);  // the |---| line
      continue;
    }
    // An empty line or one not starting with '|' ends the table.
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    // Dropping the leading '|' makes the first cell the first column; the final '|' adds no empty
    // cell.
    std::stringstream cellsIn(line.substr(1));
    std::string cell;
    while (std::getline(cellsIn, cell, '|')) cells.push_back(Trimmed(cell));
    // A short row fails the test, but the scan goes on, so the later rows are still compared.
    if (cells.size() < 3) {
      ADD_FAILURE() << "a short row: " << line;
      continue;
    }
    rows.push_back(cells[0] + " / " + cells[1] + " / " + cells[2]);
  }
  return rows;
}

TEST(Schedule, TheDocsShowThePeriodicTableRowByRow) {
  std::vector<std::string> code;
  // Builds each row in the same "a / b / c" form as DocTable, so the two lists compare entry by
  // entry.
  for (const ScheduleRow& r : kSchedule) {
    code.push_back(PeriodText(r.period) + " / " + std::to_string(r.order) + " / " + r.name);
  }
  EXPECT_EQ(DocTable("| period | order | name | step |"), code);
}

TEST(Schedule, TheDocsShowTheExtractionTableRowByRow) {
  std::vector<std::string> code;
  for (const ExtractionRow& r : kExtraction) {
    code.push_back(std::to_string(r.chain) + " / " + std::to_string(r.rank) + " / " + r.tag);
  }
  EXPECT_EQ(DocTable("| chain | rank | tag | step (subsystem) |"), code);
}

TEST(Schedule, NamesAreUniqueAndOrdersAscend) {
  std::set<std::string> names;
  for (const ScheduleRow& r : kSchedule) EXPECT_TRUE(names.insert(r.name).second) << r.name;
  for (const ExtractionRow& r : kExtraction) EXPECT_TRUE(names.insert(r.tag).second) << r.tag;
  // Only neighbours in the same period must ascend; a change of period resets the check.
  for (std::size_t i = 1; i < std::size(kSchedule); ++i) {
    const ScheduleRow& a = kSchedule[i - 1];
    const ScheduleRow& b = kSchedule[i];
    if (a.period == b.period) {
      EXPECT_LE(a.order, b.order) << b.name;
    }
  }
}

TEST(Schedule, ANameMissingFromTheScheduleIsRefusedAtRegistration) {
  ServiceRegistry registry;
  auto none = [] { return false; };
  // Registering before the schedule is accepted; the unknown name is refused only when the
  // schedule is installed.
  registry.AddPeriodic(Period::Idle, "made.up", "", none);  // no schedule yet
  EXPECT_THROW(InstallSchedule(registry), std::logic_error);

  ServiceRegistry scheduled;
  InstallSchedule(scheduled);
  EXPECT_THROW(scheduled.AddPeriodic(Period::Idle, "made.up", "", none), std::logic_error);
  // The right name in the wrong period is missing too.
  EXPECT_THROW(scheduled.AddPeriodic(Period::Tick1s, "callout.step", "", none), std::logic_error);
  EXPECT_THROW(scheduled.AddExtraction(ExtractionStep{"MadeUp", {}, {}}), std::logic_error);
}

TEST(Schedule, RegisteredStepsRunAtTheirRowsAmongTheOwnSteps) {
  ServiceRegistry registry;
  InstallSchedule(registry);
  auto none = [] { return false; };
  // Registered out of order: the schedule puts them in place.
  registry.AddPeriodic(Period::Idle, "printing.print-batch", "PrintStatus", none);
  registry.AddPeriodic(Period::Idle, "callout.step", "Start", none);
  // The caller's own step takes its order from the schedule and is merged between the registered
  // steps.
  const PeriodicWork own[] = {{ScheduleOrder(Period::Idle, "program.search"), "SearchFlag", none}};
  std::vector<std::string> tags;
  for (const PeriodicWork* w : registry.InOrder(Period::Idle, own)) tags.push_back(w->tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"Start", "SearchFlag", "PrintStatus"}));

  // Both predicates accept any report; chain 1 gives ExtractServerStatusData over
  // GetBehaviorValues, and chain 2 finds nothing registered.
  registry.AddExtraction(
      ExtractionStep{"GetBehaviorValues", [](const ReportInHand&) { return true; }, {}});
  registry.AddExtraction(
      ExtractionStep{"ExtractServerStatusData", [](const ReportInHand&) { return true; }, {}});
  TDayIndexRecord record{};
  const ReportInHand report{{}, record};
  ASSERT_NE(registry.ExtractionFor(1, report), nullptr);
  EXPECT_EQ(registry.ExtractionFor(1, report)->tag, "ExtractServerStatusData");
  EXPECT_EQ(registry.ExtractionFor(2, report), nullptr);
}

}  // namespace
}  // namespace quorlen
