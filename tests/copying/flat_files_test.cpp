/*
 * Tests the weekly flat-file export and its "Do Now" dialog. A trigger tied to a weekday and hour
 * raises a due flag. Idle passes then call the export step, which queues one copy per named
 * exchange into the FlatFiles folder and packs each text file into a zip archive of the same base
 * name. The fixture stores reports for three exchanges and sets a test clock. It repeats export
 * steps and engine runs until neither is due. The tests check names, archive contents, the flags
 * that block a second run in the same hours, the outcomes reported, a failed archive, and
 * aborting.
 */
#include "copying/flat_files.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "core/small_routines.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

using testing::CopyTestBase;

TEST(FlatFileNames, ExchangeNamesEnterFileNamesAsOnePart) {
  const struct {
    const char* name;
    const char* part;
  } cases[] = {
      {"  B C  ", "B C"}, {"A/B", "A_B"}, {"A\\B", "A_B"}, {"X\x01Y", "X_Y"}, {"EXCH-A", "EXCH-A"}};
  // Surrounding spaces are trimmed and inner ones kept. Slash, backslash and a control character
  // each become one underscore, so "A/B" gives "A_B".
  for (const auto& c : cases) EXPECT_EQ(FlatFileExchangePart(c.name), c.part) << c.name;
}

// The single entry of an archive, read back with libzip.
std::pair<std::string, std::string> ArchiveEntry(const std::string& path) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
  // An archive that does not open, or that holds any count of entries other than one, gives an
  // empty pair, so the caller's name check fails.
  if (za == nullptr || zip_get_num_entries(za, 0) != 1) {
    if (za != nullptr) zip_close(za);
    return {};
  }
  zip_stat_t st;
  zip_stat_index(za, 0, 0, &st);
  const std::string name = st.name;
  // The buffer is sized from the uncompressed size in the stat, so one zip_fread fills it.
  std::string data(static_cast<std::size_t>(st.size), '\0');
  zip_file_t* f = zip_fopen_index(za, 0, 0);
  zip_fread(f, data.data(), data.size());
  zip_fclose(f);
  zip_close(za);
  return {name, data};
}

// Exchanges 1 "EXCH-A", 5 "  B C  " and 9 "Z9", one report each in the week
// of 5 to 11 March 2024 and one of exchange 5 on 12 March.
class FlatFileTest : public CopyTestBase {
 protected:
  FlatFileTest() {
    PreferencesSettings& p = ctx.settings.preferences;
    p.FlatFileFlag = true;
    // In this numbering 3 is Tuesday and 4 is Wednesday, as the dialog test checks through
    // Daylabel. 12 March 2024 is a Tuesday.
    p.FlatFileDoW = 3;  // Tuesday
    p.FlatFileTOD = 2;
    ctx.tables.ExchangeNames[1] = "EXCH-A";
    ctx.tables.ExchangeNames[5] = "  B C  ";
    ctx.tables.ExchangeNames[9] = "Z9";
    // The reports use all three body forms, so the export reads each form. The 12 March report
    // lies outside the week that ends on the 11th.
    Store("20240305", {"REPORT OF EXCHANGE 9"}, BodyForm::kCoded, 0, 7, 9, "080000");
    Store("20240306", {"REPORT OF EXCHANGE 1"}, BodyForm::kDeflated, 0, 7, 1, "090000");
    Store("20240311", {"REPORT OF EXCHANGE 5"}, BodyForm::kPlain, 0, 7, 5, "235959");
    Store("20240312", {"TODAY, NOT IN THE WEEK"}, BodyForm::kCoded, 0, 7, 5, "010000");
    WriteIndexes();
  }

  void At(int day, int hour, int minute = 0) { clock.Set({2024, 3, day, hour, minute, 0, 0}); }
  bool Trigger() {
    return FlatFileWeeklyTrigger(ctx.settings, ctx.copyQueue, ctx.tables, flat, clock.Now());
  }

  // Idle passes until neither an export step nor a copy is due; the target
  // of every copy started, in order.
  std::vector<std::string> RunExport() {
    std::vector<std::string> started;
    // The cap of 1000 passes keeps a loop whose flags never clear from hanging the test. An export
    // step comes before engine runs, and the loop stops when neither is due.
    for (int pass = 0; pass < 1000; ++pass) {
      if (FlatFileExportDue(ctx.settings, flat)) {
        FlatFileExportStep(ctx, flat, host);
        // A target is recorded only when the step has started a copy, so steps that skip an
        // exchange add nothing.
        if (ctx.copyQueue.CopyQueueActive) started.push_back(ctx.copyQueue.CopyTargetName);
      } else if (ctx.copyQueue.CopyQueueActive) {
        EXPECT_TRUE(RunEngine());
      } else {
        break;
      }
    }
    return started;
  }

  std::string Flat(const std::string& name) const { return dir / ("FlatFiles/" + name); }
};

TEST_F(FlatFileTest, WeeklyExportPacksOneArchivePerNamedExchange) {
  // Tuesday 12 March at 02:00 matches the configured day and hour. The week exported is the seven
  // days before it, 5 to 11 March.
  At(12, 2);
  Trigger();
  EXPECT_TRUE(flat.FlatFileWeeklyDue);
  const std::vector<std::string> started = RunExport();
  // The files follow exchange number (1, 5, 9). The name "  B C  " becomes "B C" in the file name.
  const std::vector<std::string> expected = {Flat("EXCH-A_20240305_20240311.txt"),
                                             Flat("B C_20240305_20240311.txt"),
                                             Flat("Z9_20240305_20240311.txt")};
  EXPECT_EQ(started, expected);
  const char* lines[] = {"REPORT OF EXCHANGE 1", "REPORT OF EXCHANGE 5", "REPORT OF EXCHANGE 9"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FALSE(FileExists(expected[i])) << "the text file goes once packed";
    // Dropping the last four characters (".txt") and adding ".zip" gives the archive path.
    const auto [name, text] = ArchiveEntry(expected[i].substr(0, expected[i].size() - 4) + ".zip");
    EXPECT_EQ(name, std::filesystem::path(expected[i]).filename().string());
    EXPECT_NE(text.find(lines[i]), std::string::npos) << name;
    // The 12 March report carries "TODAY" and must be in no archive.
    EXPECT_EQ(text.find("TODAY"), std::string::npos) << name;
  }
  // Only the first folder entry is checked here; the loop above already checked that no .txt file
  // is left.
  EXPECT_EQ(std::filesystem::directory_iterator(dir / "FlatFiles")->path().extension(), ".zip");
  EXPECT_FALSE(flat.FlatFileWeeklyDue) << "an export past its last exchange is over";
  EXPECT_FALSE(flat.FlatFileExportBusy);
  EXPECT_EQ(ctx.tables.ExchangeFilter, 0);
  EXPECT_TRUE(host.copyFunctionEnabled);
  EXPECT_EQ(host.noReports, 0) << "no message during an export";

  // The raised flag still holds at 03:59 and clears at 04:00, two hours after the configured hour.
  // A trigger inside that span starts nothing.
  At(12, 3, 59);
  Trigger();
  EXPECT_TRUE(flat.FlatFileWeekRaised) << "no second export in the same hours";
  At(12, 4);
  Trigger();
  EXPECT_FALSE(flat.FlatFileWeekRaised);
  // Same weekday and hour one week on: due again.
  At(19, 2);
  Trigger();
  EXPECT_TRUE(flat.FlatFileWeeklyDue) << "and next week it comes again";
}

TEST_F(FlatFileTest, LateHourClearsAfterMidnightAndKeepsItsWeek) {
  // With hour 23, the two hours after it wrap past midnight to 01:00 on the next day.
  ctx.settings.preferences.FlatFileTOD = 23;
  At(12, 23, 30);
  Trigger();
  ASSERT_TRUE(flat.FlatFileWeeklyDue);
  // The first exchange starts before midnight, the others after it.
  FlatFileExportStep(ctx, flat, host);
  ASSERT_TRUE(RunEngine());
  At(13, 0, 30);
  // At 00:30 the trigger starts no new export while the old one is still running.
  EXPECT_FALSE(Trigger());
  const std::vector<std::string> later = RunExport();
  // The names keep 20240305_20240311 although the clock now reads 13 March. The week is fixed when
  // the trigger fires.
  EXPECT_EQ(later, (std::vector<std::string>{Flat("B C_20240305_20240311.txt"),
                                             Flat("Z9_20240305_20240311.txt")}));
  flat.FlatFileWeeklyDue = true;  // as if the export were still going
  At(13, 0, 59);
  Trigger();
  EXPECT_TRUE(flat.FlatFileWeekRaised);
  At(13, 1);
  // 23:00 plus two hours is 01:00 on the 13th, so the raised flag clears there, as it did at 04:00
  // for hour 2.
  EXPECT_TRUE(Trigger()) << "the viewer's exchange choice goes off";
  EXPECT_FALSE(flat.FlatFileWeekRaised);
  EXPECT_FALSE(flat.FlatFileWeeklyDue);
}

TEST_F(FlatFileTest, DoNowPeriod) {
  struct Case {
    const char* name;
    DateTime start, stop;
    std::string first, last;
  };
  const DateTime now{2024, 3, 12, 10, 0, 0, 0};
  // A stop on or after today moves back to yesterday (11 March). A start later than the stop moves
  // to the stop, so 10 to 8 March becomes 8 to 8.
  const std::vector<Case> cases = {
      {"stop tomorrow becomes yesterday",
       {2024, 3, 5, 10, 0, 0, 0},
       {2024, 3, 13, 10, 0, 0, 0},
       "20240305",
       "20240311"},
      {"stop today becomes yesterday", {2024, 3, 5, 10, 0, 0, 0}, now, "20240305", "20240311"},
      {"start after stop becomes the stop",
       {2024, 3, 10, 10, 0, 0, 0},
       {2024, 3, 8, 10, 0, 0, 0},
       "20240308",
       "20240308"},
  };
  for (const Case& c : cases) {
    // Each case resets the clock and builds a fresh dialog, so no dates carry over from the
    // previous case.
    clock.Set(now);
    FlatFileDialogModel d(ctx.settings, ctx.state, ctx.tables, ctx.clock, flat);
    d.FormCreate();
    d.DateTimePicker1 = c.start;
    d.DateTimePicker2 = c.stop;
    d.DoNow1Click();
    EXPECT_EQ(DateStr(flat.FlatFileFrom), c.first) << c.name;
    EXPECT_EQ(DateStr(flat.FlatFileTo), c.last) << c.name;
  }
}

TEST_F(FlatFileTest, DoNowOfOneExchangeThenTheWeeklyExportStillComes) {
  At(12, 10);
  ctx.tables.ExchangeFilter = 5;  // the viewer's exchange choice
  FlatFileDialogModel d(ctx.settings, ctx.state, ctx.tables, ctx.clock, flat);
  d.FormCreate();
  d.SpinEdit1Change(4);
  // SpinEdit1Change updates the day label at once; the day is then set back to Tuesday.
  EXPECT_EQ(d.Daylabel, "Wednesday");
  d.SpinEdit1Change(3);
  d.DateTimePicker1 = {2024, 3, 4, 10, 0, 0, 0};
  d.DoNow1Click();
  d.ClosedWithOk(host);
  EXPECT_TRUE(flat.FlatFileDoNow);
  EXPECT_TRUE(flat.FlatFileWeekRaised) << "the weekly trigger waits while it runs";
  EXPECT_FALSE(host.copyFunctionEnabled);
  // The viewer's choice limits the export to exchange 5. The period runs from the chosen 4 March
  // to 11 March, the day before today, so one file results.
  EXPECT_EQ(RunExport(), std::vector<std::string>{Flat("B C_20240304_20240311.txt")});
  EXPECT_TRUE(FileExists(Flat("B C_20240304_20240311.zip")));
  EXPECT_FALSE(flat.FlatFileDoNow);
  EXPECT_FALSE(flat.FlatFileWeekRaised) << "armed again";

  At(19, 2);
  Trigger();
  EXPECT_TRUE(flat.FlatFileWeeklyDue);
}

// An export says what it made, or why it made nothing; "Do Now" also in a
// message, since the one who pressed it waits for an answer.
TEST_F(FlatFileTest, AnExportSaysWhatItMadeOrWhyNothing) {
  const struct {
    const char* name;
    int fromDay;            // 0: the dialog's own dates
    std::uint8_t exchange;  // the viewer's exchange choice
    bool names;
    const char* said;
  } cases[] = {
      {"a week", 5, 0, true, "3 file(s) made in "},
      {"the dialog's own dates", 0, 0, true, "1 file(s) made in "},
      {"the dialog's own dates, an exchange without reports that day", 0, 1, true,
       "no file made: no report of exchange EXCH-A from 20240312 to 20240312 outside group 00 "
       "(reports of group 00 are never exported)"},
      {"no exchange named", 5, 0, false,
       "no file made: no exchange has a name in the exchange list; exchanges are named under "
       "Menu, Exchanges"},
      {"an exchange chosen that has no name", 5, 7, true,
       "the exchange chosen in the viewer (7) has no name; exchanges are named under Menu, "
       "Exchanges"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir / "FlatFiles");
    host.exportOutcomes.clear();
    host.exportOutcomeOrdered.clear();
    // The names stay cleared for every later case and for the weekly run at the end.
    if (!c.names) ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeFilter = c.exchange;
    At(12, 10);
    FlatFileDialogModel d(ctx.settings, ctx.state, ctx.tables, ctx.clock, flat);
    d.FormCreate();
    if (c.fromDay != 0) d.DateTimePicker1 = {2024, 3, c.fromDay, 10, 0, 0, 0};
    clock.AdvanceSeconds(5);  // the dialog stood a moment before "Do Now"
    d.DoNow1Click();
    d.ClosedWithOk(host);
    RunExport();
    ASSERT_EQ(host.exportOutcomes.size(), 1u) << c.name;
    EXPECT_NE(host.exportOutcomes[0].find(c.said), std::string::npos)
        << c.name << ": " << host.exportOutcomes[0];
    // Each "Do Now" outcome is marked ordered, so it is shown as a message as well.
    EXPECT_TRUE(host.exportOutcomeOrdered[0]) << c.name;
    EXPECT_FALSE(flat.FlatFileDoNow) << c.name;
  }

  // The weekly export says it on the terminal only.
  host.exportOutcomes.clear();
  host.exportOutcomeOrdered.clear();
  // The names are still cleared from the fourth case. This weekly run makes no file, yet it still
  // reports exactly one outcome, unordered.
  At(12, 2);
  Trigger();
  RunExport();
  ASSERT_EQ(host.exportOutcomes.size(), 1u);
  EXPECT_FALSE(host.exportOutcomeOrdered[0]);
}

TEST_F(FlatFileTest, AnArchiveThatCannotBeWrittenKeepsTheText) {
  // A folder under the archive's name cannot be replaced by it.
  std::filesystem::create_directories(Flat("Z9_20240305_20240311.zip/x"));
  // Only Z9 keeps its name, so exactly one copy starts and one archive is tried.
  ctx.tables.ExchangeNames[1].clear();
  ctx.tables.ExchangeNames[5].clear();
  At(12, 2);
  Trigger();
  EXPECT_EQ(RunExport(), std::vector<std::string>{Flat("Z9_20240305_20240311.txt")});
  EXPECT_NE(engine.ZipFailCode(), 0);
  EXPECT_TRUE(FileExists(Flat("Z9_20240305_20240311.txt")));
  // The kept text file is noted in the error log, not dropped silently.
  ASSERT_FALSE(ctx.state.errorLog.Pending().empty());
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("Z9_20240305_20240311.txt kept"),
            std::string::npos);
}

TEST_F(FlatFileTest, ExchangesWithoutReportsOrFolderAreSkipped) {
  // Exchange 2 has a name but no reports. The three other exchanges still give three copies and
  // nothing is made for it.
  ctx.tables.ExchangeNames[2] = "EMPTY";
  At(12, 2);
  Trigger();
  EXPECT_EQ(RunExport().size(), 3u);
  EXPECT_FALSE(FileExists(Flat("EMPTY_20240305_20240311.txt"))) << "no file without a report";
  EXPECT_FALSE(FileExists(Flat("EMPTY_20240305_20240311.zip")));

  // No folder for the files (a file stands in its way): nothing is made.
  std::filesystem::remove_all(dir / "FlatFiles");
  // A plain file named FlatFiles blocks the folder. The export ends without a copy and clears its
  // due and busy flags.
  dir.WriteFile("FlatFiles", "");
  At(19, 2);
  Trigger();
  EXPECT_TRUE(RunExport().empty());
  EXPECT_FALSE(flat.FlatFileWeeklyDue);
  EXPECT_FALSE(flat.FlatFileExportBusy);
}

TEST_F(FlatFileTest, AbortEndsTheExport) {
  At(12, 2);
  Trigger();
  FlatFileExportStep(ctx, flat, host);
  ASSERT_TRUE(ctx.copyQueue.CopyQueueActive);
  // An abort during an export ends it straight away, without asking first.
  EXPECT_FALSE(engine.AbortNeedsQuestion()) << "no question during an export";
  engine.AbortCopying();
  EXPECT_FALSE(flat.FlatFileWeeklyDue);
  EXPECT_FALSE(flat.FlatFileExportBusy);
  EXPECT_FALSE(FlatFileExportDue(ctx.settings, flat));
  // The abort clears due and busy, but the raised flag stays until 04:00, so the same hours cannot
  // trigger again.
  EXPECT_TRUE(flat.FlatFileWeekRaised) << "the weekly trigger's own hours still hold it";
  At(12, 4);
  Trigger();
  EXPECT_FALSE(flat.FlatFileWeekRaised);
}

}  // namespace
}  // namespace quorlen
