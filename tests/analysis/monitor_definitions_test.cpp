/*
 * Checks how monitor definition lines are read into a table and then edited. Each line is a set of
 * pipe-separated fields closed by a + or - mark. The reading tests feed CR LF text to
 * ParseMonitorDefinitions and check the entries kept, MaxEndLine and the line that stopped the
 * reading. The editor tests drive MonitorListModel with a fixed clock and a DateTime it stamps
 * when a change is stored; New and Change return an empty string or a refusal text, and FileText
 * is what OK would write.
 */
#include "analysis/monitor_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error_log.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

const char* const kFirst = "| 01 | 05 | ABC-DEF| 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+";
// Disabled by its - mark, so it gives no entry and its end line of 40 does not raise MaxEndLine.
const char* const kDisabled = "| 02 | 40 | XYZ | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|-";
// Enabled but without a command, so it gives no entry, yet its end line of 12 still sets
// MaxEndLine.
const char* const kNoCommand = "| 00 | 12 | | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+";
// Loose numbers: 7x reads as 7, and the blank inside cmd 2 is kept.
const char* const kOddNumbers = "|  3 | 7x | cmd 2 | 1 | 2 | OK | 1 | 0 | 5 | 0 | 2 | 3|+";

std::string CrLfText(std::initializer_list<std::string> lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

TEST(MonitorDefinitionsRead, FieldsEnabledMarksAndMaxEndLine) {
  const DefinitionsParse p =
      ParseMonitorDefinitions(CrLfText({kFirst, kDisabled, kNoCommand, kOddNumbers}));
  EXPECT_FALSE(p.badLine);
  ASSERT_EQ(p.table.entries.size(), 2u);
  // A disabled line's EndLine (40) does not count; an enabled one without a
  // command (12) does.
  EXPECT_EQ(p.table.MaxEndLine, 12);
  EXPECT_EQ(p.table.entries[0], (MonitorDefinition{1, 5, "ABC-DEF", "", 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p.table.entries[1], (MonitorDefinition{3, 7, "cmd 2", "OK", 1, 2, 1, 0, 5, 0, 2, 3}));
}

TEST(MonitorDefinitionsRead, NumberAbove255StopsTheReading) {
  // 300 is past 255, and the second stopper has a negative first field and only three fields.
  const std::string bad = "| 01 | 300 | X | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+";
  for (const std::string& stopper : {bad, std::string("| -3 | 4 | Y |+")}) {
    // kOddNumbers, after the stopper, is never read, so one entry stays and MaxEndLine comes from
    // kFirst alone; badLine holds the stopper exactly as written.
    const DefinitionsParse p = ParseMonitorDefinitions(CrLfText({kFirst, stopper, kOddNumbers}));
    ASSERT_TRUE(p.badLine) << stopper;
    EXPECT_EQ(*p.badLine, stopper);
    EXPECT_EQ(p.table.entries.size(), 1u);
    EXPECT_EQ(p.table.MaxEndLine, 5);
  }
}

TEST(MonitorDefinitionsRead, FiftyOneEnabledAtMostDisabledOnesDoNotCount) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += CrLfText({kDisabled, kFirst});
  EXPECT_EQ(ParseMonitorDefinitions(text).table.entries.size(), kMaxMonitorDefinitions);
  // Empty text gives no entries but a MaxEndLine of 1, not 0.
  EXPECT_EQ(ParseMonitorDefinitions("").table.entries.size(), 0u);
  EXPECT_EQ(ParseMonitorDefinitions("").table.MaxEndLine, 1);
}

TEST(MonitorDefinitionsRead, ShortAndJunkLinesReadAsZerosNeverThrow) {
  // Missing fields read empty: a command-only line is a definition of line 0.
  const DefinitionsParse p = ParseMonitorDefinitions("|||\n| 2 | 3 | GO\n\xff\x01|\r\n");
  ASSERT_EQ(p.table.entries.size(), 1u);
  EXPECT_EQ(p.table.entries[0].CommandText, "GO");
  EXPECT_EQ(p.table.MaxEndLine, 3);
}

TEST(MonitorDefinitionsRead, MissingFileKeepsTheTableBadLineIsLogged) {
  TempDir dir;
  ErrorLog log;
  MonitorDefinitions t;
  // The table already holds one default entry and MaxEndLine 9, and with no Quorlen.Mon in the
  // folder both stay untouched.
  t.entries.push_back({});
  t.MaxEndLine = 9;
  ReadTriggerStrings(dir.path(), t, log);
  EXPECT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.MaxEndLine, 9);

  // The 999 line stops the reading, so the table takes only the entries before it; the log gets
  // one line made of ReadTriggerStrings+ and the bad line.
  dir.WriteFile("Quorlen.Mon", CrLfText({kFirst, "| 999 | 1 | Q |+"}));
  ReadTriggerStrings(dir.path(), t, log);
  EXPECT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.entries[0].CommandText, "ABC-DEF");
  ASSERT_EQ(log.Pending().size(), 1u);
  EXPECT_EQ(log.Pending().front(), "ReadTriggerStrings+ | 999 | 1 | Q |+");
}

// --- the editor ---

class MonitorEditor : public ::testing::Test {
 protected:
  FakeClock clock{{2024, 3, 5, 10, 0, 0, 0}};
  DateTime changedAt;
  MonitorListModel m{clock, changedAt};

  // Copies the current fields and replaces only the first command and its line window, so every
  // other field keeps what the model held.
  void Type(const std::string& command, int begin = 1, int end = 5) {
    MonitorEditFields f = m.fields();
    f.EditLine1 = command;
    f.BeginLine1 = begin;
    f.EndLine1 = end;
    m.SetFields(f);
  }
};

TEST_F(MonitorEditor, StoreNewThenOkWritesTheLineChangeUsesItsOwnForm) {
  // The first New only opens a blank entry under the Store New caption; the second New stores what
  // was typed.
  EXPECT_EQ(m.New(), "");
  EXPECT_EQ(m.newCaption, "Store New");
  // Typed in lower case with outer blanks, the command is stored upper-cased and trimmed, and it
  // is written exactly as kFirst with two-digit numbers.
  Type(" abc-def ");
  EXPECT_EQ(m.New(), "");
  EXPECT_EQ(changedAt, clock.Now());
  EXPECT_FALSE(m.OkNeedsQuestion());
  EXPECT_EQ(m.FileText(), std::string(kFirst) + "\r\n");

  m.Select(0);
  EXPECT_EQ(m.fields().EditLine1, "ABC-DEF");
  EXPECT_EQ(m.Change(), "");
  EXPECT_EQ(m.FileText(), "| 01 | 05 |ABC-DEF| 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n");
  // The change form reads back to the same definition.
  const DefinitionsParse p = ParseMonitorDefinitions(m.FileText());
  ASSERT_EQ(p.table.entries.size(), 1u);
  EXPECT_EQ(p.table.entries[0].CommandText, "ABC-DEF");
  EXPECT_EQ(p.table.entries[0].EndLine, 5);
}

TEST_F(MonitorEditor, RefusedEntriesSayWhyAndStoreNothing) {
  struct Case {
    const char* name;
    std::string command;
    std::string verify;
    int end;
  };
  // Each case runs on a fresh model so no earlier entry hides a refusal: a bar would split the
  // line into more fields on reading, and numbers must stay within two digits and not below zero.
  const Case cases[] = {
      {"bar in command", "A|B", "", 5},
      {"bar in verify", "AB", "X|", 5},
      {"number above 99", "AB", "", 100},
      {"negative number", "AB", "", -1},
  };
  for (const Case& c : cases) {
    MonitorListModel fresh{clock, changedAt};
    fresh.New();
    MonitorEditFields f = fresh.fields();
    f.EditLine1 = c.command;
    f.Verify2 = c.verify;
    f.EndLine1 = c.end;
    fresh.SetFields(f);
    EXPECT_NE(fresh.New(), "") << c.name;
    EXPECT_TRUE(fresh.items().empty()) << c.name;
  }
  // Change with an empty command would shift every later field on reading.
  m.Load(std::string(kFirst) + "\r\n");
  m.Select(0);
  Type("  ");
  EXPECT_NE(m.Change(), "");
  EXPECT_EQ(m.items()[0].text, "| 01 | 05 | ABC-DEF | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00");
}

TEST_F(MonitorEditor, LoadsEveryLineAndRefusesTheFiftySecondNew) {
  std::string text = "short|+\r\n";  // 10 characters or fewer: no item
  for (int i = 0; i < 60; ++i) text += std::string(i % 2 ? kFirst : kDisabled) + "\r\n";
  m.Load(text);
  ASSERT_EQ(m.items().size(), 60u);
  // Sorted by the untrimmed command field: " ABC-DEF" before " XYZ ".
  EXPECT_TRUE(m.items().front().checked);
  EXPECT_FALSE(m.items().back().checked);
  // With 60 items loaded, storing a new one is refused and the count stays at 60.
  m.New();
  Type("NEW");
  EXPECT_NE(m.New(), "");
  EXPECT_EQ(m.items().size(), 60u);
  // OK writes all of them.
  const std::string written = m.FileText();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 60);
}

TEST_F(MonitorEditor, SortIsByUntrimmedThirdFieldAndChangedItemKeepsItsPlace) {
  m.Load(CrLfText({"| 01 | 05 | ZZZ | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|+",
                   "| 01 | 05 | MMM | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|-"}));
  ASSERT_EQ(m.items()[0].text.substr(0, 16), "| 01 | 05 | MMM ");
  m.Select(1);  // ZZZ
  Type("AAA");
  EXPECT_EQ(m.Change(), "");
  // Not re-sorted: the changed item stays second, though "AAA" now sorts first.
  EXPECT_EQ(m.items()[1].text.substr(0, 14), "| 01 | 05 |AAA");
  EXPECT_TRUE(m.items()[1].checked);
  m.New();
  Type("BBB");
  // New writes a blank before the command, so BBB sorts first; AAA, written by Change with no
  // blank, sorts after the lines that start with a blank, because a blank comes before letters.
  m.New();
  // A stored new one is sorted in; "AAA" (no leading blank) goes last.
  EXPECT_EQ(m.items()[0].text.substr(0, 16), "| 01 | 05 | BBB|");
  EXPECT_EQ(m.items()[2].text.substr(0, 14), "| 01 | 05 |AAA");
}

TEST_F(MonitorEditor, SelectingDifferentNumbersAsksAtOkAndChecksTouchTheTime) {
  m.Load(CrLfText({kFirst}));
  EXPECT_FALSE(m.OkNeedsQuestion());
  m.Select(0);  // the fields were all 0: loading them is a change
  EXPECT_TRUE(m.OkNeedsQuestion());

  MonitorListModel n{clock, changedAt};
  n.Load(CrLfText({kFirst}));
  // Unchecking makes the item be written with a - mark. The clock moves 60 s first, so the stamp
  // that follows can only come from WriteFile, which also clears ChecksChanged.
  n.SetChecked(0, false);
  clock.AdvanceSeconds(60);
  TempDir dir;
  ASSERT_EQ(n.WriteFile(dir.path()), "");
  EXPECT_EQ(changedAt, clock.Now());
  EXPECT_FALSE(n.ChecksChanged);
  EXPECT_EQ(dir.ReadFile("Quorlen.Mon"),
            "| 01 | 05 | ABC-DEF | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|-\r\n");
}

}  // namespace
}  // namespace quorlen
