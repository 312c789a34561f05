/*
 * Checks MatchReport, which runs report lines against a definitions table and returns whether a
 * definition matched, with the command word and two extracts. It also checks ReportLinesOf, which
 * removes the STX and ETX framing items from a store writer list. The cases are a
 * value-parameterised table, each named by its own field.
 */
#include "analysis/monitor_match.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

// Header line: the exchange name padded to 22, then date and time.
const std::vector<std::string> kReport = {
    std::string("    EXCH1").append(13, ' ') + "2004-03-16  10:15:00",
    "  MYCRTE-SUB X",
    "RESULT OK",
    "ABCDEFGHIJ",
};

MonitorDefinitions Table(std::initializer_list<MonitorDefinition> defs) {
  MonitorDefinitions t;
  t.entries = defs;
  return t;
}

// One case: the report lines, the table, and the full expected result compared with ==.
struct MatchCase {
  const char* name;
  std::vector<std::string> lines;
  MonitorDefinitions table;
  MonitorMatch expected;
};

class MonitorMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MonitorMatching, CommandWordAndExtracts) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(MatchReport(c.lines, c.table), c.expected);
}

// A hit inside a word returns the whole blank-delimited word, so CRTE gives MYCRTE-SUB.
// Definitions are tried in order and the first one found wins. Matching is case sensitive. A begin
// above the end, or an empty report, gives the default unmatched result, and windows or offsets
// past the report read as empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorMatching,
    ::testing::Values(
        MatchCase{"WordStartAndBothExtracts",
                  kReport,
                  Table({{0, 3, "CRTE", "RESULT", 1, 2, 1, 5, 4, 0, 0, 3}}),
                  {true, "MYCRTE-SUB", "EFGH", "RES"}},
        MatchCase{"VerifyOnHeaderLineGivesNoExtractFromLineZero",
                  kReport,
                  Table({{0, 0, "EXCH1", "EXCH1", 0, 0, 0, 1, 5, 1, 1, 5}}),
                  {true, "EXCH1", "", "  MYC"}},
        MatchCase{"OnlyTheFirstMatchingDefinitionCounts",
                  kReport,
                  Table({{0, 3, "NOPE", "", 0, 0, 0, 0, 0, 0, 0, 0},
                         {2, 2, "OK", "", 0, 0, 0, 0, 0, 0, 0, 0},
                         {0, 3, "CRTE", "", 0, 0, 0, 0, 0, 0, 0, 0}}),
                  {true, "OK", "", ""}},
        MatchCase{"LaterCommandLineWinsExtractsFromLastVerifyHit",
                  {"H", "GO ONE", "V a", "GO TWO", "V b", "V c"},
                  Table({{1, 3, "GO", "V", 1, 2, 0, 3, 1, 0, 0, 0}}),
                  {true, "GO", "c", ""}},
        MatchCase{"CommandWithBlankIsAtLeastItsLength",
                  {"H", "xx A B C"},
                  Table({{1, 1, "A B", "", 0, 0, 0, 0, 0, 0, 0, 0}}),
                  {true, "A B", "", ""}},
        MatchCase{"WordRunsToTheLineEndWhenNoBlank",
                  {"H", "PRE-CMD"},
                  Table({{0, 9, "CMD", "", 0, 0, 0, 0, 0, 0, 0, 0}}),
                  {true, "PRE-CMD", "", ""}},
        MatchCase{"EndBelowBeginNeverMatches",
                  kReport,
                  Table({{3, 1, "CRTE", "", 0, 0, 0, 0, 0, 0, 0, 0}}),
                  {}},
        MatchCase{
            "CaseSensitive", kReport, Table({{0, 3, "crte", "", 0, 0, 0, 0, 0, 0, 0, 0}}), {}},
        MatchCase{"WindowsAndOffsetsPastTheEndReadNothing",
                  {"H", "CMD"},
                  Table({{1, 255, "CMD", "CMD", 0, 255, 200, 250, 255, 0, 250, 9}}),
                  {true, "CMD", "", ""}},
        MatchCase{"EmptyReport", {}, Table({{0, 5, "X", "", 0, 0, 0, 0, 0, 0, 0, 0}}), {}}),
    [](const ::testing::TestParamInfo<MatchCase>& i) { return std::string(i.param.name); });

// ReportLinesOf views the list without its leading STX and trailing ETX items; a list without them
// is viewed whole.
TEST(MonitorReportLines, StoreWriterListLosesItsStxAndEtxItems) {
  const std::vector<std::string> list = {"\x02", "HEAD", "L1", "\x03"};
  const std::span<const std::string> l = ReportLinesOf(list);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l.front(), "HEAD");
  const std::vector<std::string> bare = {"HEAD"};
  EXPECT_EQ(ReportLinesOf(bare).size(), 1u);
}

}  // namespace
}  // namespace quorlen
