/*
 * Tests how the reference tables (exchange names, filters, report groups and their retention) are
 * preset, read, written and selected, and how the RRN exclusion list behaves. Each test gets its
 * own temporary work directory and a program context built on a fake clock. Load follows
 * start-up's order: SetSystemDefaults first, then ReadSettings over it. Other tests call
 * SaveSettings, check the exact lines and bytes it writes, and read them back to show that a file
 * survives a read-then-save cycle byte for byte.
 */
#include "core/reference_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/reference_files.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

class ReferenceTablesTest : public ::testing::Test {
 protected:
  // The context's WorkDir points at the temporary directory, so every settings file a test writes,
  // reads or saves lives there.
  ReferenceTablesTest() : ctx(clock) { ctx.state.WorkDir = dir.path(); }

  ReferenceTables& t() { return ctx.tables; }

  // Start-up's order: defaults, then the files.
  void Load() {
    SetSystemDefaults(ctx.state, ctx.tables);
    ReadSettings(ctx.state, ctx.tables);
  }

  // Declaration order matters: dir and clock are constructed before ctx, whose initializer takes
  // clock and whose WorkDir comes from dir.
  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
};

// A mask with all 40 flags set. Defaults give filters 1 to 60 this mask, and selecting filter 0 or
// an out-of-range number makes it the active mask.
const std::string kOnes(40, '1');

// SetSystemDefaults resets exchanges 0 to 63 (0 gets a name, 5 is cleared) and filters 1 to 60,
// and renames filter 0. It leaves exchange 64, filter 0's flags, filter 61 and the report groups
// as they were.
TEST_F(ReferenceTablesTest, SystemDefaultsPresetExchangesAndFilters) {
  t().ExchangeNames[5] = "OLD";
  t().ExchangeNames[64] = "FOR THIS RUN";
  t().FilterTable[41] = {"Mine", std::string(40, '0')};
  t().FilterTable[61] = {"Spare", "0101"};
  t().FilterTable[0].Flags = "x";
  t().GroupNames[3] = "Alarms";
  t().GroupRetention[3] = 12;
  SetSystemDefaults(ctx.state, ctx.tables);
  EXPECT_EQ(t().ExchangeNames[0], "All Exchanges");
  EXPECT_EQ(t().ExchangeNames[5], "");
  EXPECT_EQ(t().ExchangeNames[64], "FOR THIS RUN");
  for (int n = 1; n <= 60; ++n) {
    EXPECT_EQ(t().FilterTable[n].Name, "") << n;
    EXPECT_EQ(t().FilterTable[n].Flags, kOnes) << n;
  }
  EXPECT_EQ(t().FilterTable[0].Name, "No Filter Selected");
  EXPECT_EQ(t().FilterTable[0].Flags, "x");
  EXPECT_EQ(t().FilterTable[61].Name, "Spare");
  EXPECT_EQ(t().GroupNames[3], "Alarms");
  EXPECT_EQ(t().GroupRetention[3], 12);
}

// The exchange file gets one line for each of EXCH00 to EXCH63. The filter file gets FILTER01 to
// FILTER61 followed by REPORTGROUPDELETETIME00 to 40: 61 plus 41 lines.
TEST_F(ReferenceTablesTest, SaveWritesEveryLineInOrder) {
  SetSystemDefaults(ctx.state, ctx.tables);
  t().ExchangeNames[1] = "STOCKHOLM CENTRAL";
  t().FilterTable[41] = {"Alarms only", "1000000000000000000000000000000000000001"};
  t().GroupNames[40] = "Statistics";
  t().GroupRetention[40] = 120;  // only the last two digits fit
  // A retention of 5 is written zero-padded as "05", as the line for group 01 shows.
  t().GroupRetention[1] = 5;
  ASSERT_EQ(SaveSettings(ctx.state, ctx.tables), 0);

  const std::string excText = dir.ReadFile(kExchangeFileName);
  auto exc = SplitLfLines(excText);
  ASSERT_EQ(exc.size(), 64u);
  EXPECT_EQ(exc[0], "EXCH00=All Exchanges");
  EXPECT_EQ(exc[1], "EXCH01=STOCKHOLM CENTRAL");
  EXPECT_EQ(exc[63], "EXCH63=");

  const std::string fileText = dir.ReadFile(kFilterFileName);
  auto fil = SplitLfLines(fileText);
  ASSERT_EQ(fil.size(), 61u + 41u);
  // A filter line is the mask, " : ", then the name; an empty name still leaves the separator's
  // trailing blank.
  EXPECT_EQ(fil[0], "FILTER01=" + kOnes + " : ");
  EXPECT_EQ(fil[40], "FILTER41=1000000000000000000000000000000000000001 : Alarms only");
  EXPECT_EQ(fil[60].substr(0, 9), "FILTER61=");
  EXPECT_EQ(fil[61], "REPORTGROUPDELETETIME00=60,1,");
  EXPECT_EQ(fil[62], "REPORTGROUPDELETETIME01=05,1,");
  EXPECT_EQ(fil[101], "REPORTGROUPDELETETIME40=20,1,Statistics");
  // Lines end in CR LF, and no LF comes before a CR.
  EXPECT_EQ(fileText.substr(fileText.size() - 2), "\r\n");
  EXPECT_EQ(fileText.find("\n\r"), std::string::npos);
}

// The files are built by hand in the saved format, then loaded and saved again; both must come
// back unchanged. Exchange 7 has exactly 18 characters and filter 42's name exactly 34, which are
// the kept lengths. The trailing blanks of exchange 9 must survive, and group 2's retention "00"
// reads as 0 and is written back as "00".
TEST_F(ReferenceTablesTest, ReadAndSaveGiveTheSameBytes) {
  std::string exc;
  for (int n = 0; n < 64; ++n) {
    std::string name = n == 0   ? "All Exchanges"
                       : n == 7 ? "EIGHTEEN CHARS 18X"
                       : n == 9 ? "PADDED  "
                                : "";
    exc += "EXCH" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "=" + name + "\r\n";
  }
  std::string fil;
  for (int n = 1; n <= 61; ++n) {
    std::string num = (n < 10 ? "0" : "") + std::to_string(n);
    std::string mask = n == 42 ? "0000100000000000000000000000000000000000" : kOnes;
    std::string name = n == 42 ? "Group five, thirty-four characters" : "";
    fil += "FILTER" + num + "=" + mask + " : " + name + "\r\n";
  }
  for (int n = 0; n <= 40; ++n) {
    std::string num = (n < 10 ? "0" : "") + std::to_string(n);
    fil += "REPORTGROUPDELETETIME" + num + "=" + (n == 2 ? "00" : "36") + ",1," +
           (n == 2 ? "Traffic" : "") + "\r\n";
  }
  dir.WriteFile(kExchangeFileName, exc);
  dir.WriteFile(kFilterFileName, fil);
  Load();
  EXPECT_EQ(t().ExchangeNames[7], "EIGHTEEN CHARS 18X");
  EXPECT_EQ(t().ExchangeNames[9], "PADDED  ");
  EXPECT_EQ(t().GroupRetention[2], 0);
  ASSERT_EQ(SaveSettings(ctx.state, ctx.tables), 0);
  EXPECT_EQ(dir.ReadFile(kExchangeFileName), exc);
  EXPECT_EQ(dir.ReadFile(kFilterFileName), fil);
}

// One settings-file line, and a check it must satisfy on the tables loaded from it.
struct LineCase {
  const char* name;
  std::string line;
  std::function<bool(const ReferenceTables&)> holds;
};

TEST_F(ReferenceTablesTest, ReadsExchangeLines) {
  const std::vector<LineCase> cases = {
      {"name", "EXCH05=MALMO", [](auto& t) { return t.ExchangeNames[5] == "MALMO"; }},
      {"entry 0 comes from the file too", "EXCH00=Alle",
       [](auto& t) { return t.ExchangeNames[0] == "Alle"; }},
      {"cut to 18 characters", "EXCH05=ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       [](auto& t) { return t.ExchangeNames[5] == "ABCDEFGHIJKLMNOPQR"; }},
      {"trailing blanks kept", "EXCH05=A  ", [](auto& t) { return t.ExchangeNames[5] == "A  "; }},
      {"exchange 64 is not read", "EXCH64=X", [](auto& t) { return t.ExchangeNames[64].empty(); }},
      {"lower-case word ignored", "exch05=X", [](auto& t) { return t.ExchangeNames[5].empty(); }},
      {"short line gives an empty name", "EXCH05",
       [](auto& t) { return t.ExchangeNames[5].empty(); }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting to a default-constructed table keeps one case's values from leaking into the next;
    // Load then applies the defaults again.
    t() = ReferenceTables{};
    dir.WriteFile(kExchangeFileName, "EXCH05=\r\n" + c.line + "\r\n");
    Load();
    EXPECT_TRUE(c.holds(t()));
  }
}

// Filter lines are read only for numbers 1 to 61, and group lines only for 0 to 40. A group name,
// like a filter name, keeps at most 34 characters.
TEST_F(ReferenceTablesTest, ReadsFilterAndGroupLines) {
  const std::string mask5 = "0000100000000000000000000000000000000000";
  const std::vector<LineCase> cases = {
      {"filter", "FILTER42=" + mask5 + " : Five",
       [&](auto& t) {
         return t.FilterTable[42].Flags == mask5 && t.FilterTable[42].Name == "Five";
       }},
      {"filter 61", "FILTER61=" + mask5 + " : Spare",
       [&](auto& t) { return t.FilterTable[61].Name == "Spare"; }},
      {"filter names keep 34 characters", "FILTER42=" + mask5 + " : " + std::string(36, 'n'),
       [](auto& t) { return t.FilterTable[42].Name == std::string(34, 'n'); }},
      {"filter 00 ignored", "FILTER00=" + mask5 + " : Zero",
       [](auto& t) { return t.FilterTable[0].Name == "No Filter Selected"; }},
      {"filter 62 ignored", "FILTER62=" + mask5 + " : X",
       [](auto& t) { return t.FilterTable[61].Name.empty(); }},
      {"short mask shifts the name", "FILTER42=11 : Two",
       [](auto& t) {
         // A mask shorter than 40 characters leaves the whole text after '=' in Flags, so the name
         // stays empty.
         return t.FilterTable[42].Flags == "11 : Two" && t.FilterTable[42].Name.empty();
       }},
      {"group", "REPORTGROUPDELETETIME07=24,1,Alarms",
       [](auto& t) { return t.GroupRetention[7] == 24 && t.GroupNames[7] == "Alarms"; }},
      {"group names keep 34 characters", "REPORTGROUPDELETETIME07=24,1," + std::string(36, 'g'),
       [](auto& t) { return t.GroupNames[7] == std::string(34, 'g'); }},
      {"group 41 ignored", "REPORTGROUPDELETETIME41=01,1,X",
       [](auto& t) { return t.GroupRetention[41] == 60; }},
      {"retention's leading digits count", "REPORTGROUPDELETETIME07=3x,1,A",
       [](auto& t) { return t.GroupRetention[7] == 3; }},
      {"a retention that is no number keeps 60", "REPORTGROUPDELETETIME07=xx,1,A",
       [](auto& t) { return t.GroupRetention[7] == 60 && t.GroupNames[7] == "A"; }},
      {"a negative retention keeps 60", "REPORTGROUPDELETETIME07=-5,1,A",
       [](auto& t) { return t.GroupRetention[7] == 60; }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    t() = ReferenceTables{};
    dir.WriteFile(kFilterFileName, c.line + "\r\n");
    Load();
    EXPECT_TRUE(c.holds(t()));
  }
  // Each case reloads into the same context, so the error log gathers entries from every case,
  // including the non-numeric and negative retentions.
  EXPECT_FALSE(ctx.state.errorLog.Empty()) << "the bad retentions were noted";
}

TEST_F(ReferenceTablesTest, MissingFilesKeepThePresetsAndResetRetention) {
  t().GroupRetention[4] = 3;
  t().ExchangeNames[3] = "KEPT";
  SetSystemDefaults(ctx.state, ctx.tables);
  // Set again because SetSystemDefaults has just cleared exchange names below 64.
  t().ExchangeNames[3] = "KEPT";
  ReadSettings(ctx.state, ctx.tables);
  EXPECT_EQ(t().ExchangeNames[3], "KEPT");
  // SetSystemDefaults leaves retention alone, so the 60 here comes from ReadSettings finding no
  // filter file.
  EXPECT_EQ(t().GroupRetention[4], 60) << "missing filter file: 60 months";

  t().GroupRetention[4] = 3;
  dir.WriteFile(kFilterFileName, "FILTER01=" + kOnes + " : A\r\n");
  ReadSettings(ctx.state, ctx.tables);
  EXPECT_EQ(t().GroupRetention[4], 3) << "a filter file without group lines leaves them";
}

// Files are found whatever the case of their names, and SaveSettings rewrites them under the names
// found. No file with the canonical name appears, and the exchange file still gets its full 64
// lines.
TEST_F(ReferenceTablesTest, FilesAreFoundAndRewrittenWhateverTheCaseOfTheirNames) {
  dir.WriteFile("QUORLEN.EXC", "EXCH02=LUND\r\n");
  dir.WriteFile("quorlen.fil", "REPORTGROUPDELETETIME07=24,1,Alarms\r\n");
  Load();
  EXPECT_EQ(t().ExchangeNames[2], "LUND");
  EXPECT_EQ(t().GroupRetention[7], 24);
  ASSERT_EQ(SaveSettings(ctx.state, ctx.tables), 0);
  EXPECT_FALSE(FileExists(dir / kExchangeFileName));
  EXPECT_FALSE(FileExists(dir / kFilterFileName));
  EXPECT_EQ(SplitLfLines(std::string(dir.ReadFile("QUORLEN.EXC"))).size(), 64u);
}

TEST_F(ReferenceTablesTest, ShortMaskIsWrittenFullLengthSoTheFileStaysStable) {
  SetSystemDefaults(ctx.state, ctx.tables);
  // Filter 61 is emptied as well, so a mask of length zero must also survive the second save
  // unchanged.
  t().FilterTable[61] = {"", ""};
  t().FilterTable[45] = {"Two groups", "11"};
  ASSERT_EQ(SaveSettings(ctx.state, ctx.tables), 0);
  const std::string first = dir.ReadFile(kFilterFileName);
  Load();
  // On saving, the mask "11" was padded with 38 zeros to the full 40, which is what makes the
  // second save byte-identical.
  EXPECT_EQ(t().FilterTable[45].Flags, "11" + std::string(38, '0'));
  EXPECT_EQ(t().FilterTable[45].Name, "Two groups");
  ASSERT_EQ(SaveSettings(ctx.state, ctx.tables), 0);
  EXPECT_EQ(dir.ReadFile(kFilterFileName), first);
}

TEST_F(ReferenceTablesTest, FailedSaveReportsAndLeavesTheOldFile) {
  dir.WriteFile(kExchangeFileName, "EXCH01=OLD\r\n");
  // A work directory that does not exist makes the save fail. The error is logged and the file in
  // the real directory is untouched.
  ctx.state.WorkDir = dir / "gone/";
  EXPECT_NE(SaveSettings(ctx.state, ctx.tables), 0);
  EXPECT_FALSE(ctx.state.errorLog.Empty());
  EXPECT_EQ(dir.ReadFile(kExchangeFileName), "EXCH01=OLD\r\n");
}

TEST_F(ReferenceTablesTest, DefaultFilterAndActiveSelection) {
  SetSystemDefaults(ctx.state, ctx.tables);
  // With the defaults in place, filter 60 already has the all-ones mask, so nothing is rewritten
  // and the call returns false.
  EXPECT_FALSE(MakeDefaultFilter(t())) << "a mask of ones is left alone";
  t().FilterTable[60] = {"Nothing", std::string(40, '0')};
  EXPECT_TRUE(MakeDefaultFilter(t()));
  EXPECT_EQ(t().FilterTable[60].Name, "Default Filter");
  EXPECT_EQ(t().FilterTable[60].Flags, kOnes);

  t().FilterTable[41].Flags = "0000100000000000000000000000000000000000";
  SelectFilter(t(), 41);
  EXPECT_EQ(t().ActiveFilterNo, 41);
  EXPECT_EQ(t().ActiveFilterMask, t().FilterTable[41].Flags);
  SelectFilter(t(), 0);
  EXPECT_EQ(t().ActiveFilterMask, kOnes);
  // A number outside the table falls back to filter 0 and its all-ones mask.
  SelectFilter(t(), 200);
  EXPECT_EQ(t().ActiveFilterNo, 0);
  EXPECT_EQ(t().ActiveFilterMask, kOnes);
}

// Add pads a number to five digits with leading zeros: "1234" becomes 01234 and " 7" becomes
// 00007. It rejects a value already listed and 00000, and text that is not digits counts as 00000.
// Lines comes out sorted, Contains needs the full five-digit form, and RemoveAt past the end
// returns false.
TEST(RrnExclusionList, KeepsSortedFiveDigitRrnsWithoutDuplicatesOr00000) {
  RrnExclusionList list;
  EXPECT_TRUE(list.Add("1234"));
  EXPECT_TRUE(list.Add("00011"));
  EXPECT_TRUE(list.Add(" 7"));
  EXPECT_FALSE(list.Add("01234")) << "listed already";
  EXPECT_FALSE(list.Add("00000"));
  EXPECT_FALSE(list.Add("abc")) << "reads as 00000";
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"00007", "00011", "01234"}));
  EXPECT_TRUE(list.Contains("00011"));
  EXPECT_FALSE(list.Contains("11"));
  EXPECT_TRUE(list.RemoveAt(1));
  EXPECT_FALSE(list.RemoveAt(5));
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"00007", "01234"}));
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

// The reference files shipped beside the program hold exactly what the
// program's own defaults write, and read back to the same bytes.
TEST_F(ReferenceTablesTest, ShippedDefaultFilesAreTheProgramsDefaults) {
  std::string shipped;
  // The shipped files are copied into the work directory so the later reads take them from there.
  for (const char* name : {kRrnFileName, kSoundFileName, kExchangeFileName, kFilterFileName}) {
    ASSERT_EQ(ReadWholeFile(std::string(QUORLEN_DATA_DIR) + name, shipped), 0) << name;
    dir.WriteFile(name, shipped);
  }
  // What a fresh program writes from its defaults.
  InitScrollBuffer(ctx);
  // Builds the state a fresh program starts from: one RRN, and sound entries from 1 upward
  // numbered by their index. Only the first kSystemSoundCount of them get a system sound's file
  // name.
  ctx.tables.RrnCount = 1;
  for (int n = 1; n < kSoundTableEntries; ++n) {
    (*ctx.tables.SoundTable)[n].Number = static_cast<std::uint8_t>(n);
    if (n <= kSystemSoundCount) {
      (*ctx.tables.SoundTable)[n].FileName = std::string(kSystemSounds[n - 1].Name);
    }
  }
  SetSystemDefaults(ctx.state, ctx.tables);
  EXPECT_EQ(RrnLstText(ctx.tables), dir.ReadFile(kRrnFileName));
  EXPECT_EQ(SoundTableText(ctx.tables), dir.ReadFile(kSoundFileName));
  EXPECT_EQ(ExchangeFileText(ctx.tables), dir.ReadFile(kExchangeFileName));
  EXPECT_EQ(FilterFileText(ctx.tables), dir.ReadFile(kFilterFileName));

  // Start-up's reading and immediate rewrite leaves them unchanged.
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  // After the RRN list and settings are read, MakeDefaultFilter finds nothing to change, so the
  // texts must still match and nothing is logged.
  Load();
  EXPECT_FALSE(MakeDefaultFilter(ctx.tables));
  EXPECT_EQ(RrnLstText(ctx.tables), dir.ReadFile(kRrnFileName));
  EXPECT_EQ(SoundTableText(ctx.tables), dir.ReadFile(kSoundFileName));
  EXPECT_EQ(ExchangeFileText(ctx.tables), dir.ReadFile(kExchangeFileName));
  EXPECT_EQ(FilterFileText(ctx.tables), dir.ReadFile(kFilterFileName));
  EXPECT_TRUE(ctx.state.errorLog.Empty());
}

}  // namespace
}  // namespace quorlen
