#include "core/retention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/program_context.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(Retention, CutoffDay) {
  struct Case {
    const char* today;
    int months;
    const char* cutoff;
  };
  const Case cases[] = {
      {"20240315", 60, "20190315"},  {"20240315", 1, "20240215"},  {"20240331", 1, "20240231"},
      {"20240115", 1, "20231215"},   {"20240115", 13, "20221215"}, {"20240315", 0, "20240315"},
      {"20240315", 255, "20021215"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + std::to_string(c.months));
    EXPECT_EQ(RetentionCutoff(c.today, static_cast<std::uint8_t>(c.months)), c.cutoff);
  }
}

TEST(Retention, StoreFileNames) {
  for (const char* name : {"20240315.07", "20240315.IDX", "20240315.B05", "20240315.idm"}) {
    EXPECT_TRUE(IsStoreFileName(name)) << name;
  }
  for (const char* name : {"1.txt", "20240315.07.new", "2024031.07", "20240315.7", "20240315_07",
                           "notes", "20240315.0/7", "x0240315.07"}) {
    EXPECT_FALSE(IsStoreFileName(name)) << name;
  }
}

class RetentionTest : public ::testing::Test {
 protected:
  RetentionTest()
      : clock({2024, 3, 15, 3, 0, 0, 0}),
        ctx(clock),
        sweep(ctx.state, ctx.settings, ctx.sweepClock, ctx.tables) {
    ctx.state.WorkDir = dir.path();
  }

  // A file in the day folder of its name's day (plus sub-folder).
  std::string Put(const std::string& name, const std::string& sub = "") {
    const std::string rel = DayFolder("", name.substr(0, 8)) + sub + name;
    dir.WriteFile(rel, "data");
    return rel;
  }
  bool Has(const std::string& rel) { return std::filesystem::exists(dir / rel); }

  // Runs one whole sweep; returns the number of steps it took.
  int Sweep() {
    ctx.state.DeleteOldReportsDue = true;
    int steps = 0;
    while (ctx.state.DeleteOldReportsDue && steps < 2 * kRetentionDays) {
      sweep.DeleteOldReports();
      ++steps;
    }
    return steps;
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  RetentionSweep sweep;
};

TEST_F(RetentionTest, NortelOnClearsTheFlagOnly) {
  ctx.tables.GroupRetention[7] = 0;
  const std::string f = Put("20240101.07");
  ctx.settings.preferences.Nortel = true;
  EXPECT_EQ(Sweep(), 1);
  EXPECT_TRUE(Has(f));
}

TEST_F(RetentionTest, CutoffPerGroup) {
  ctx.tables.GroupRetention[7] = 1;
  ctx.tables.GroupRetention[5] = 0;
  const std::string keep7 = Put("20240215.07");  // the cut-off day itself
  const std::string gone7 = Put("20240214.07");
  const std::string keep5 = Put("20240315.05");  // today
  const std::string gone5 = Put("20240314.05");
  const std::string keep60 = Put("20190315.03");  // the default 60 months
  const std::string gone60 = Put("20190314.03");
  EXPECT_EQ(Sweep(), kRetentionDays);
  EXPECT_TRUE(Has(keep7));
  EXPECT_FALSE(Has(gone7));
  EXPECT_TRUE(Has(keep5));
  EXPECT_FALSE(Has(gone5));
  EXPECT_TRUE(Has(keep60));
  EXPECT_FALSE(Has(gone60));
}

TEST_F(RetentionTest, TheThirtyFirstOfFebruary) {
  clock.Set({2024, 3, 31, 3, 0, 0, 0});
  ctx.tables.GroupRetention[5] = 1;
  const std::string feb29 = Put("20240229.05");
  const std::string feb1 = Put("20240201.05");
  const std::string mar1 = Put("20240301.05");
  Sweep();
  EXPECT_FALSE(Has(feb29));
  EXPECT_FALSE(Has(feb1));
  EXPECT_TRUE(Has(mar1));
}

// The day's index and statistics files go with its last data file, and the
// log names what went of the day in one line.
TEST_F(RetentionTest, IndexAndStatisticsGoWithTheLastDataFile) {
  ctx.tables.GroupRetention[0] = 1;
  ctx.tables.GroupRetention[5] = 1;
  ctx.tables.ExchangeNames[9] = "OSLO";
  const std::string day = "20240110";
  const std::string idx = Put(day + ".IDX");
  const std::string pop = Put(day + ".POP");
  const std::string t = Put(day + ".T03");
  const std::string h = Put(day + ".H64");
  const std::string b = Put(day + ".B05");  // counts as data of group 0
  const std::string data = Put(day + ".05", "03/");
  const std::string named = Put(day + ".05", "OSLO/");
  // Another day's data keeps the month folder.
  const std::string other = Put("20240131.07");

  Sweep();
  for (const std::string& f : {b, data, named, idx, t, h}) EXPECT_FALSE(Has(f)) << f;
  EXPECT_FALSE(Has("M202401/Day10/03"));  // emptied sub-folders go at once
  EXPECT_FALSE(Has("M202401/Day10/OSLO"));
  const std::vector<std::string> said(ctx.state.errorLog.Pending().begin(),
                                      ctx.state.errorLog.Pending().end());
  EXPECT_EQ(said, std::vector<std::string>{
                      "retention: erased of the day 20240110 (swept under the date 20240315): "
                      "03/20240110.05, OSLO/20240110.05, 20240110.B05, 20240110.IDX, "
                      "20240110.T03, 20240110.H64"});
  // The pop-up file is never the sweep's to erase, so its folder stays.
  EXPECT_TRUE(Has(pop));
  std::filesystem::remove(dir / pop);
  Sweep();
  EXPECT_FALSE(Has("M202401/Day10"));
  EXPECT_TRUE(Has(other));
  std::filesystem::remove(dir / other);
  Sweep();
  EXPECT_FALSE(Has("M202401"));
  EXPECT_EQ(ctx.state.errorLog.Pending().size(), 1u) << "nothing more was erased";
}

// A day of many exchanges is named in one line with its first files.
TEST_F(RetentionTest, ADayOfManyFilesIsOneLine) {
  ctx.tables.GroupRetention[5] = 0;
  for (int n = 0; n < 20; ++n)
    Put("20240310.05", IntToStrPad(static_cast<std::uint16_t>(n), 2, true) + "/");
  Sweep();
  ASSERT_EQ(ctx.state.errorLog.Pending().size(), 1u);
  const std::string& line = ctx.state.errorLog.Pending().front();
  EXPECT_TRUE(
      line.starts_with("retention: erased of the day 20240310 (swept under the date "
                       "20240315): 00/20240310.05, 01/20240310.05, "));
  EXPECT_TRUE(line.ends_with("11/20240310.05 and 8 more")) << line;
}

TEST_F(RetentionTest, IndexStaysWhileAnyDataFileIsLeft) {
  ctx.tables.GroupRetention[5] = 0;
  const std::string idx = Put("20240310.IDX");
  const std::string old5 = Put("20240310.05");
  const std::string keep7 = Put("20240310.07");
  Sweep();
  Sweep();
  EXPECT_FALSE(Has(old5));
  EXPECT_TRUE(Has(keep7));
  EXPECT_TRUE(Has(idx));
}

// Reports filed under an exchange name that has since changed are in a folder
// the sweep no longer visits; their day keeps its index all the same.
TEST_F(RetentionTest, IndexStaysWhileAFolderOfAFormerExchangeNameHoldsData) {
  const std::string idx = Put("20240310.IDX");
  const std::string data = Put("20240310.05", "OSLO/");
  ctx.tables.ExchangeNames[9] = "OSLO-NORTH";  // was "OSLO"
  Sweep();
  Sweep();
  EXPECT_TRUE(Has(data));
  EXPECT_TRUE(Has(idx));

  // Once no data file is left there either, the index goes as usual.
  std::filesystem::remove(dir / data);
  Sweep();
  EXPECT_FALSE(Has(idx));
}

TEST_F(RetentionTest, OnlyThe1861DaysUpToTodayAreVisited) {
  for (auto& months : ctx.tables.GroupRetention) months = 0;
  // 15 March 2024 - 1860 days = 10 February 2019.
  const std::string last = Put("20190210.05");
  const std::string beyond = Put("20190209.05");
  const std::string tomorrow = Put("20240316.05");
  Sweep();
  EXPECT_FALSE(Has(last));
  EXPECT_TRUE(Has(beyond));
  EXPECT_TRUE(Has(tomorrow));
}

TEST_F(RetentionTest, OneDayPerStepFromToday) {
  ctx.tables.GroupRetention[5] = 0;
  const std::string yesterday = Put("20240314.05");
  ctx.state.DeleteOldReportsDue = true;
  sweep.DeleteOldReports();
  EXPECT_TRUE(sweep.Running());
  EXPECT_EQ(sweep.NextDay(), "20240314");
  EXPECT_TRUE(Has(yesterday));
  EXPECT_TRUE(ctx.state.DeleteOldReportsDue);
  sweep.DeleteOldReports();
  EXPECT_FALSE(Has(yesterday));
  sweep.DeleteOldReports();
  EXPECT_EQ(sweep.NextDay(), "20240312");
}

// Each step reads the date: a sweep under which the date changes stops, and
// the request stays until a sweep has gone through all its days under one
// date (from 02:00 on). A step forward of more than the clock's tolerance is
// named once and erases nothing until the clock is right again; a real week
// without a sweep is no such step.
TEST_F(RetentionTest, EachStepReadsTheDate) {
  ctx.tables.GroupRetention[5] = 0;
  clock.Set({2024, 3, 15, 23, 59, 59, 0});
  const std::string day14 = Put("20240314.05");
  const std::string day15 = Put("20240315.05");
  ctx.state.DeleteOldReportsDue = true;
  sweep.DeleteOldReports();  // 15 March itself: kept
  EXPECT_TRUE(sweep.Running());
  clock.AdvanceSeconds(1);  // midnight
  sweep.DeleteOldReports();
  EXPECT_FALSE(sweep.Running()) << "the date changed under the sweep";
  EXPECT_TRUE(ctx.state.DeleteOldReportsDue);
  EXPECT_TRUE(Has(day14)) << "nothing is judged by the date the sweep began with";
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("the date changed from 20240315 to 20240316"),
            std::string::npos);
  clock.AdvanceSeconds(2 * 3600 - 1);  // 01:59:59: not yet
  sweep.DeleteOldReports();
  EXPECT_FALSE(sweep.Running());
  clock.AdvanceSeconds(1);
  for (int i = 0; i < 2 * kRetentionDays && ctx.state.DeleteOldReportsDue; ++i) {
    sweep.DeleteOldReports();
  }
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  EXPECT_FALSE(Has(day14));
  EXPECT_FALSE(Has(day15));

  // A week later by both clocks (nobody filed anything meanwhile): the date
  // is trusted.
  const std::string day22 = Put("20240322.05");
  clock.AdvanceSeconds(7 * 86400);
  EXPECT_EQ(Sweep(), kRetentionDays);
  EXPECT_FALSE(Has(day22));
  EXPECT_FALSE(sweep.Holding());
}

// A PC clock that jumped a year ahead erases by the time that really
// passed (plus the day the sweep's clock may gain), named once; back, the
// sweep runs under its date again.
TEST_F(RetentionTest, AClockThatJumpedAheadErasesByTheTimeThatPassed) {
  for (auto& months : ctx.tables.GroupRetention) months = 12;
  const std::string within = Put("20230316.05");
  const std::string past = Put("20230314.05");
  ctx.sweepClock.Start(ctx.state.WorkDir, ctx.state.errorLog);  // as at start-up
  clock.Set({2025, 3, 15, 3, 0, 10, 0});                        // a year ahead
  Sweep();
  EXPECT_TRUE(sweep.Holding());
  EXPECT_TRUE(Has(within));
  EXPECT_FALSE(Has(past));
  ASSERT_FALSE(ctx.state.errorLog.Empty());
  EXPECT_EQ(ctx.state.errorLog.Pending().front(),
            "retention: the PC clock reads 2025-03-15 03:00:10, the program started at "
            "2024-03-15 03:00:00 and has run 0 minutes since; the sweep erases by the date "
            "20240316 and catches up at most a day per day of running");
  // Back: the sweep runs under the PC clock's date, and says nothing more.
  clock.Set({2024, 3, 15, 3, 0, 10, 0});
  ctx.state.errorLog = ErrorLog();
  Sweep();
  EXPECT_FALSE(sweep.Holding());
  EXPECT_TRUE(Has(within));
  EXPECT_TRUE(ctx.state.errorLog.Empty()) << ctx.state.errorLog.Pending().front();
}

TEST_F(RetentionTest, ForeignFilesAndFoldersAreLeftAlone) {
  for (auto& months : ctx.tables.GroupRetention) months = 0;
  dir.WriteFile("M202401/Day10/1.txt", "mine");  // sorts below any cut-off
  dir.WriteFile("M202401/Day10/07/0000.05", "mine");
  Put("20240110.05.new");
  // Folders outside the store that exchange names or links point at.
  dir.WriteFile("outside/20200101.05", "keep");
  dir.WriteFile("M202401/Day10/sub/20200101.05", "keep");
  ctx.tables.ExchangeNames[3] = "../../../outside";
  ctx.tables.ExchangeNames[4] = "..";
  std::filesystem::create_directory_symlink(dir / "outside", dir / "M202401/Day10/LINKED");
  ctx.tables.ExchangeNames[5] = "LINKED";
  ctx.tables.ExchangeNames[6] = " sub ";

  Sweep();
  EXPECT_TRUE(Has("M202401/Day10/1.txt"));
  EXPECT_TRUE(Has("M202401/Day10/07/0000.05"));
  EXPECT_TRUE(Has("M202401/Day10/20240110.05.new"));
  EXPECT_TRUE(Has("outside/20200101.05"));
  EXPECT_FALSE(Has("M202401/Day10/sub/20200101.05"));  // a real exchange folder is swept
  EXPECT_FALSE(ctx.state.errorLog.Empty());
}

// An exchange folder that is a link to a folder elsewhere (another disk,
// perhaps shared by many days) is swept for the day's own data files; the
// link and what else lies behind it stay. A link that leads to no folder
// keeps the day's index, named once in the log.
TEST_F(RetentionTest, AnExchangeFolderThatIsALinkIsSweptBehindIt) {
  ctx.tables.ExchangeNames[9] = "NORTH";
  const std::string idx = Put("20240310.IDX");
  dir.WriteFile("disk2/north/20240310.05", "data");
  dir.WriteFile("disk2/north/20240301.05", "another day's");
  dir.WriteFile("disk2/north/notes.txt", "mine");
  std::filesystem::create_directory_symlink(dir / "disk2/north", dir / "M202403/Day10/NORTH");
  const std::string away = Put("20240309.IDX");
  std::filesystem::create_directory_symlink(dir / "unmounted", dir / "M202403/Day09/NORTH");
  ctx.tables.GroupRetention[5] = 0;

  Sweep();  // the day's data file behind the link goes, and with it the day's index
  EXPECT_FALSE(Has("disk2/north/20240310.05"));
  EXPECT_FALSE(Has(idx));
  Sweep();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "M202403/Day10/NORTH"));
  for (const char* kept : {"disk2/north/20240301.05", "disk2/north/notes.txt"}) {
    EXPECT_TRUE(Has(kept)) << kept;
  }
  EXPECT_TRUE(Has(away));
  const auto& log = ctx.state.errorLog.Pending();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.find("Day09/NORTH/ is a link that leads to no folder") !=
                                   std::string::npos;
                          }),
            1);
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("notes.txt") != std::string::npos;
  }));
}

// The sweep meets a foreign file every day it runs; the log names it once.
TEST_F(RetentionTest, AForeignFileIsNotedOncePerRun) {
  dir.WriteFile("M202403/Day10/notes.txt", "mine");
  Put("20240310.05", "OLDNAME/");  // a folder of a former exchange name
  auto mentions = [&](const std::string& what) {
    return std::count_if(ctx.state.errorLog.Pending().begin(), ctx.state.errorLog.Pending().end(),
                         [&](const std::string& line) { return line.find(what) != line.npos; });
  };
  Sweep();
  Sweep();
  Sweep();
  EXPECT_EQ(mentions("notes.txt"), 1);
  EXPECT_EQ(mentions("OLDNAME"), 1);
  // A new foreign file is still noted.
  dir.WriteFile("M202403/Day10/more.txt", "mine");
  Sweep();
  EXPECT_EQ(mentions("more.txt"), 1);
}

TEST_F(RetentionTest, NoDataFolderNoSweep) {
  ctx.state.WorkDir.clear();
  ctx.state.DeleteOldReportsDue = true;
  sweep.DeleteOldReports();
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  EXPECT_FALSE(sweep.Running());
}

}  // namespace
}  // namespace quorlen
