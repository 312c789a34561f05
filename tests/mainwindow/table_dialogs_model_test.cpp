/*
 * Tests the models behind the filter, selection and exchange-name dialogs, and the saving of the
 * reference tables. FilterSetupModel edits ReferenceTables in place, where a filter's Flags string
 * holds one '0' or '1' per group. The model switches between group selection and name grids, and
 * Ok and Cancel decide whether the dialog closes. Each Rule type checks one typed value.
 * SaveReferenceTables writes the exchange and filter files under WorkDir and returns the failure
 * message.
 */
#include "mainwindow/table_dialogs_model.h"

#include <gtest/gtest.h>

#include "core/program_context.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(FilterSetupModel, GroupsAreAddedAndRemovedInTheChosenFilter) {
  ReferenceTables t;
  t.GroupNames[5] = "CORE";
  t.FilterTable[41].Flags = std::string(40, '0');
  t.FilterTable[42].Flags = "";  // a short mask grows as groups are added
  FilterSetupModel m(t);
  // The model opens on filter 41, which is also first in the filter box.
  EXPECT_EQ(m.filter(), 41);
  m.AddGroup(5);
  m.AddGroup(5);  // already there: nothing changes
  m.AddGroup(2);
  EXPECT_EQ(m.SelectedItems(), (std::vector<std::string>{"02 : ", "05 : CORE"}));
  m.RemoveGroup("02 : ");
  // Group 5 sets index 4 of the mask, and removing group 2 cleared index 1.
  EXPECT_EQ(t.FilterTable[41].Flags, "0000100000000000000000000000000000000000");
  m.ChooseFilter(42);
  m.AddGroup(40);
  // Adding group 40 to an empty mask pads it with '0's to 40 characters.
  EXPECT_EQ(t.FilterTable[42].Flags, std::string(39, '0') + "1");
  EXPECT_EQ(m.FilterBoxItems().front(), "41 : ");
  // Items read as the two-digit group number, " : " and the name, which may be empty. Index 4 is
  // group 5.
  EXPECT_EQ(m.AvailableItems()[4], "05 : CORE");
}

TEST(FilterSetupModel, NameGridsKeepTheDialogOpen) {
  ReferenceTables t;
  t.FilterTable[41].Name = "OLD";
  FilterSetupModel m(t);
  std::string refusal;
  m.EditFilterNames();
  // The filter-name grid holds 20 rows, starting at filter 41.
  ASSERT_EQ(m.GridRows().size(), 20U);
  EXPECT_EQ(m.GridRows()[0], (std::pair<int, std::string>{41, "OLD"}));
  std::vector<std::string> names(20);
  names[0] = "LINE\r\nFILTER42=1";
  // A name with a line break is refused, the refusal names its row counted from 1, and the grid
  // stays open.
  EXPECT_FALSE(m.Ok(names, refusal));
  EXPECT_NE(refusal.find("row 1"), std::string::npos) << refusal;
  EXPECT_EQ(m.mode(), FilterSetupModel::Mode::FilterNames);
  names[0] = "CORE";
  // A valid name is written into the table, and Ok returns to group selection without closing.
  EXPECT_FALSE(m.Ok(names, refusal));  // back to the selection, still open
  EXPECT_EQ(t.FilterTable[41].Name, "CORE");
  EXPECT_EQ(m.mode(), FilterSetupModel::Mode::SelectGroups);

  m.EditGroupNames();
  EXPECT_FALSE(m.Cancel());  // cancelling the grid keeps the dialog
  t.GroupNames[3] = "TRUNK";
  // Ok copies GroupNames into the FilterTable entries of the same number, so filter 3 takes TRUNK,
  // and the dialog closes.
  EXPECT_TRUE(m.Ok({}, refusal));  // OK in the selection closes
  EXPECT_EQ(t.FilterTable[3].Name, "TRUNK");
  EXPECT_TRUE(m.Cancel());
}

TEST(SelectionNumberRule, TypedOrPickedNumbers) {
  struct Case {
    const char* typed;
    int item;
    bool enter;
    int value;
    bool closes;
  };
  // The rule here has a limit of 60 and an opening choice of 9. A typed number beats the picked
  // item, numbers past the limit give 0 and keep the dialog open, and 300 is not wrapped to 44.
  const Case cases[] = {
      {"61", 0, false, 0, false},   // beyond the filters: 0, still open
      {"", 12, false, 12, true},    // the picked item
      {"07", 12, false, 7, true},   // the typed number wins
      {"300", 0, false, 0, false},  // not 44
      {"65600", 0, false, 0, false}, {"99999999999", 0, false, 0, false},
      {"61", 0, true, 0, false},     {"5", 0, true, 5, true},
  };
  for (const Case& c : cases) {
    SelectionNumberRule r(60, 9);
    const bool closes = c.enter ? r.Enter(c.typed, true) : r.Ok(c.typed, c.item);
    EXPECT_EQ(closes, c.closes) << c.typed;
    EXPECT_EQ(r.value(), c.value) << c.typed;
  }
  SelectionNumberRule exchange(64, 3);
  // Enter with a false flag leaves the value at 3, Ok with 65 sets 0, and Cancel restores the
  // opening 3.
  EXPECT_FALSE(exchange.Enter("65", false));  // Enter on an exchange: not taken
  EXPECT_EQ(exchange.value(), 3);
  EXPECT_FALSE(exchange.Ok("65", 0));
  EXPECT_EQ(exchange.value(), 0);
  exchange.Cancel();  // Esc: the choice at opening
  EXPECT_EQ(exchange.value(), 3);
  EXPECT_TRUE(exchange.cancelled());
}

TEST(ExchangeNameRule, NamesThatCanBeFolders) {
  struct Case {
    const char* cell;
    const char* name;
    bool refused;
  };
  // Names are trimmed, upper-cased and cut to 18 characters. '..', slashes, backslashes and tabs
  // are refused, while an empty name passes.
  const Case cases[] = {
      {"north1   ", "NORTH1", false},
      {"  ", "", false},
      {"..", "..", true},
      {"A/B", "A/B", true},
      {"a\\b", "A\\B", true},
      {"X\tY", "X\tY", true},
      {"12345678901234567890", "123456789012345678", false},
  };
  for (const Case& c : cases) {
    const std::string name = ExchangeNameRule::Normalise(c.cell);
    EXPECT_EQ(name, c.name);
    // A refusal names the row number it was given.
    const std::string refusal = ExchangeNameRule::Refusal(5, name);
    EXPECT_EQ(!refusal.empty(), c.refused) << c.cell;
    if (c.refused) {
      EXPECT_NE(refusal.find("row 5"), std::string::npos);
    }
  }
}

TEST(RetentionRule, MonthsFrom0To99) {
  // Only plain digits from 0 to 99 are months. Signed text, mixed text, empty text, 120 and 300
  // give no value.
  const std::pair<const char*, int> cases[] = {{"07", 7},  {"7", 7},    {"99", 99},
                                               {"00", 0},  {"120", -1}, {"", -1},
                                               {"-1", -1}, {"1x", -1},  {"300", -1}};
  for (auto [cell, months] : cases) {
    const auto v = RetentionRule::Read(cell);
    EXPECT_EQ(v ? int{*v} : -1, months) << cell;
  }
  // The refusal names the group as two digits.
  EXPECT_NE(RetentionRule::Refusal(5, "120").find("group 05"), std::string::npos);
}

TEST(SaveReferenceTables, WritesBothFilesOrNamesTheOneThatFailed) {
  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir dir;
  ctx.state.WorkDir = dir.path();
  ctx.tables.ExchangeNames[5] = "NORTH1";
  ctx.tables.GroupNames[5] = "CORE";
  ctx.tables.GroupRetention[5] = 7;
  // An empty string means both files were written.
  EXPECT_EQ(SaveReferenceTables(ctx.tables, ctx.state), "");
  EXPECT_NE(dir.ReadFile(kExchangeFileName).find("EXCH05=NORTH1\r\n"), std::string::npos);
  // Retention 7 is written as 07, ahead of the group name.
  EXPECT_NE(dir.ReadFile(kFilterFileName).find("REPORTGROUPDELETETIME05=07,1,CORE\r\n"),
            std::string::npos);
  ctx.state.WorkDir = dir.path() + "gone/";
  const std::string failure = SaveReferenceTables(ctx.tables, ctx.state);
  // With the folder missing, the returned message names the exchange file.
  EXPECT_NE(failure.find("gone/Quorlen.Exc"), std::string::npos) << failure;
}

}  // namespace
}  // namespace quorlen
