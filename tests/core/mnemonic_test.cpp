/*
 * Loads the mnemonic translation file from the work folder into a table of RRN entries with
 * parallel from and to word lists, and applies those translations to report lines. Loading matches
 * exchange names against a 65-slot name array and lets consecutive RRN lines share the pairs that
 * follow them. It reads keywords before the first RRN line and returns a printable dump of what it
 * loaded. Applying takes the entries for one RRN and exchange and rewrites the first match of each
 * of their pairs in each line.
 */
#include "core/mnemonic.h"

#include <gtest/gtest.h>

#include <array>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

// The fixture holds a work folder, a 65-slot exchange name array and an empty table and lists;
// Load runs LoadMnemData over them.
class MnemonicLoad : public ::testing::Test {
 protected:
  MnemonicLoad() {
    state.WorkDir = dir.path();
    names[0] = "All Exchanges";
    names[3] = "EXCH-A";
    names[7] = "EXCH-A";  // the highest matching index wins
    names[9] = "EXCH-B ";
  }
  std::string Load(bool nortel = false) {
    return LoadMnemData(state, names, nortel, table, from, to);
  }

  testing::TempDir dir;
  SharedState state;
  std::array<std::string, 65> names{};
  MnemTable table;
  StringList from, to;
};

TEST_F(MnemonicLoad, NoFileLeavesTableAndWritesNothing) {
  table.MnemEntries.push_back({11, 0, 0, 0});
  from = {"abc"};
  to = {"def"};
  EXPECT_EQ(Load(), "");
  // MnemEntryCount is the index of the last entry, so 0 means the one entry pushed above is still
  // there: a missing file neither clears the table nor adds to it.
  EXPECT_EQ(table.MnemEntryCount(), 0);
  EXPECT_EQ(from.size(), 1u);
  EXPECT_TRUE(state.ErrorLocation.empty());
}

TEST_F(MnemonicLoad, RrnLineWithoutPairsLeavesEmptyTable) {
  dir.WriteFile("Quorlen.Mnm", "||1234\r\n");
  // An RRN with no pairs after it adds no entry, so the dump is only its leading --- line and the
  // count is -1 for an empty table.
  EXPECT_EQ(Load(), "---\r\n");
  EXPECT_EQ(table.MnemEntryCount(), -1);
}

TEST_F(MnemonicLoad, GroupOfRrnsSharesItsPairsAndDumpShowsThem) {
  dir.WriteFile("Quorlen.Mnm",
                "; translations\r\n"
                "|||EXCH-A\r\n"
                "||1234\r\n"
                "||1235\r\n"
                "ABC|First value\r\n"
                "XYZ|Second value\r\n"
                "||||00099\r\n"  // an exchange line: four bars are three and a name
                "||0099\r\n"
                "AB|X\r\n");
  // Each dump line gives the RRN, the first pair and the last pair as five digits and the exchange
  // as two, then each pair in quotes. 1234 and 1235 both print 00000 00001 07 because they share
  // the ABC and XYZ pairs.
  std::string dump = Load();
  ASSERT_EQ(table.MnemEntryCount(), 2);
  const MnemEntry& a = table.MnemEntries[0];
  const MnemEntry& b = table.MnemEntries[1];
  EXPECT_EQ(a.Rrn, 1234);
  EXPECT_EQ(b.Rrn, 1235);
  // Slots 3 and 7 both hold EXCH-A, and the exchange comes out as 7.
  EXPECT_EQ(a.Exchange, 7);
  EXPECT_EQ(b.Exchange, 7);
  EXPECT_EQ(a.FirstPair, 0);
  EXPECT_EQ(a.LastPair, 1);
  EXPECT_EQ(b.FirstPair, 0);
  EXPECT_EQ(b.LastPair, 1);
  const MnemEntry& c = table.MnemEntries[2];
  EXPECT_EQ(c.Rrn, 99);
  EXPECT_EQ(c.Exchange, 0);  // "|00099" is no name in the table
  EXPECT_EQ(c.FirstPair, 2);
  EXPECT_EQ(from[2], "AB?????");
  EXPECT_EQ(to[2], "X?????");
  EXPECT_EQ(dump,
            "---\r\n"
            "01234 00000 00001 07\r\n"
            "  \"ABC\"->\"First value\"\r\n"
            "  \"XYZ\"->\"Second value\"\r\n"
            "01235 00000 00001 07\r\n"
            "  \"ABC\"->\"First value\"\r\n"
            "  \"XYZ\"->\"Second value\"\r\n"
            "00099 00002 00002 00\r\n"
            "  \"AB?????\"->\"X?????\"\r\n");
}

TEST_F(MnemonicLoad, KeywordsAndLineKinds) {
  dir.WriteFile("Quorlen.Mnm",
                "substitute=true\n"
                "Do_Pop_Up_For_These_Rrns=TRUE\n"
                "x\n"            // too short
                "PAIR|BEFORE\n"  // no RRN line yet: ignored
                "||0\n"          // RRN 0 is ignored
                "||40000\n"      // beyond the RRN range: ignored
                "|||EXCH-B\n"    // the table entry has a trailing blank: no exact match
                "||77\n"
                "|CODE||TEXT|\n"  // empty words are skipped
                "||78\n"
                "SUBSTITUTE=TRUE\n");  // after an RRN line a keyword is a pair too
  // Keywords are read regardless of letter case, in both the name and the value.
  Load();
  EXPECT_TRUE(table.MnemSubstitute);
  EXPECT_TRUE(table.MnemPopUp);
  // A count of 1 means two entries, 77 and 78; RRNs 0 and 40000 and the PAIR line before any RRN
  // added none.
  ASSERT_EQ(table.MnemEntryCount(), 1);
  EXPECT_EQ(table.MnemEntries[0].Rrn, 77);
  EXPECT_EQ(table.MnemEntries[0].Exchange, 0);
  EXPECT_EQ(from[0], "CODE");
  EXPECT_EQ(to[0], "TEXT");
  EXPECT_EQ(table.MnemEntries[1].Rrn, 78);
  EXPECT_EQ(from[1], "SUBSTITUTE=TRUE");
  EXPECT_EQ(to[1], "?????");
}

TEST_F(MnemonicLoad, NortelGivesExchangeZero) {
  dir.WriteFile("Quorlen.Mnm", "|||EXCH-A\n||5\nAAA|BBB\n");
  // With the nortel flag the exchange line is read, but the entry still gets exchange 0.
  Load(/*nortel=*/true);
  ASSERT_EQ(table.MnemEntryCount(), 0);
  EXPECT_EQ(table.MnemEntries[0].Exchange, 0);
}

TEST_F(MnemonicLoad, StopsAtTheFiftiethEntry) {
  std::string file;
  for (int i = 1; i <= 60; ++i) file += "||" + std::to_string(i) + "\nAAA|BBB\n";
  dir.WriteFile("Quorlen.Mnm", file);
  Load();
  // Sixty RRN lines, each with one pair: the load ends with 49 entries, RRN 1 to 49, and 49 pairs.
  EXPECT_EQ(table.MnemEntryCount(), 48);  // 49 entries with pairs
  EXPECT_EQ(table.MnemEntries.back().Rrn, 49);
  EXPECT_EQ(from.size(), 49u);
}

TEST_F(MnemonicLoad, FolderInPlaceOfTheFileCountsAsNoFile) {
  // Only a folder with the file's name exists, holding a file of its own.
  dir.WriteFile("Quorlen.Mnm/inside", "");
  table.MnemEntries.push_back({11, 0, 0, 0});
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(table.MnemEntryCount(), 0);
  // MnemLoading is false again once the load returns.
  EXPECT_FALSE(table.MnemLoading);
}

TEST_F(MnemonicLoad, FileNameCaseDoesNotMatter) {
  // The upper-case spelling of the file is found and its one entry is loaded.
  dir.WriteFile("QUORLEN.MNM", "||5\nAAA|BBB\n");
  Load();
  EXPECT_EQ(table.MnemEntryCount(), 0);
}

struct ApplyCase {
  const char* name;
  bool substitute;
  std::string line;
  std::string expected;
};
// Puts each parameter's name into failure messages.
void PrintTo(const ApplyCase& c, std::ostream* os) {
  *os << c.name;
}

class MnemonicApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(MnemonicApply, MarksTheFirstOccurrence) {
  const ApplyCase& c = GetParam();
  MnemTable table;
  table.MnemSubstitute = c.substitute;
  // One entry for RRN 35 on exchange 2 that owns pair 0 only.
  table.MnemEntries.push_back({35, 2, 0, 0});
  StringList from{"ST1"}, to{"STATE ONE"};
  std::vector<std::string> lines{c.line};
  EXPECT_FALSE(ApplyMnemonics(table, from, to, 35, 2, lines));
  EXPECT_EQ(lines[0], c.expected);
}

// Without substitution the translation, wrapped in ||, goes after the first match; with
// substitution it replaces the match. Later matches and text in another case stay as they are, and
// after a match only 200 characters of the rest of the line are kept.
INSTANTIATE_TEST_SUITE_P(
    Forms, MnemonicApply,
    ::testing::Values(ApplyCase{"KeepAtEnd", false, "STATUS ST1", "STATUS ST1||STATE ONE||"},
                      ApplyCase{"ReplaceAtEnd", true, "STATUS ST1", "STATUS ||STATE ONE||"},
                      ApplyCase{"KeepMiddle", false, "A ST1 B ST1", "A ST1||STATE ONE|| B ST1"},
                      ApplyCase{"ReplaceMiddle", true, "A ST1 B", "A ||STATE ONE|| B"},
                      ApplyCase{"CaseMatters", false, "st1", "st1"},
                      ApplyCase{"TailCutAt200", true, "ST1" + std::string(300, 'x'),
                                "||STATE ONE||" + std::string(200, 'x')}),
    [](const auto& info) { return info.param.name; });

TEST(MnemonicApplyTable, OnlyMatchingEntriesAndLaterPairsSeeEarlierTranslations) {
  MnemTable table;
  table.MnemEntries = {{35, 2, 0, 1}, {35, 3, 2, 2}, {36, 2, 2, 2}};
  // Only the first entry matches RRN 35 and exchange 2, so pairs 0 and 1 apply in order, and CCC,
  // which belongs to the other entries, stays as it is.
  StringList from{"AAA", "BBB", "CCC"}, to{"BBB", "ZZZ", "never"};
  std::vector<std::string> lines{"x AAA", "CCC"};
  EXPECT_FALSE(ApplyMnemonics(table, from, to, 35, 2, lines));
  // The second pair finds its text inside the first pair's translation.
  EXPECT_EQ(lines[0], "x AAA||BBB||ZZZ||||");
  EXPECT_EQ(lines[1], "CCC");

  table.MnemPopUp = true;
  std::vector<std::string> other{"AAA"};
  // With MnemPopUp set, the call for RRN 35 on exchange 2 returns true; RRN 40 has no entry and
  // gives false.
  EXPECT_TRUE(ApplyMnemonics(table, from, to, 35, 2, other));
  EXPECT_FALSE(ApplyMnemonics(table, from, to, 40, 2, other));
}

TEST(MnemonicApplyTable, ResultIsCutAt255) {
  MnemTable table;
  table.MnemEntries = {{1, 0, 0, 0}};
  StringList from{"KEY"}, to{std::string(100, 't')};
  // After translation the line holds 150 + 3 + 2 + 100 + 2 + 150 = 407 characters, and only the
  // first 255 are kept; the match still sits at 150, followed by its ||.
  std::vector<std::string> lines{std::string(150, 'a') + "KEY" + std::string(150, 'b')};
  ApplyMnemonics(table, from, to, 1, 0, lines);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].substr(150, 5), "KEY||");
}

}  // namespace
}  // namespace quorlen
