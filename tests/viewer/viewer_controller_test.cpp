#include "viewer/viewer_controller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "fake_viewer_window.h"
#include "store_fixture.h"

namespace quorlen {
namespace {

using testing::FakeViewerWindow;
using testing::FixtureReport;
using testing::FixtureStore;

// Today is 12 January 2024. Reports of group 5 (RRN 100) on the 10th and the
// 12th, of group 7 (RRN 200) on the 11th.
class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest()
      : clock({2024, 1, 12, 12, 0, 0, 0}),
        ctx(clock),
        store(ctx),
        viewer(ctx, window, window.posted) {
    store.AddMany("20240110", 3, 100);
    store.AddMany("20240111", 2, 200);
    store.AddMany("20240112", 2, 100);
    ctx.tables.FilterTable[41].Flags = "0000100000000000000000000000000000000000";
    // One report per search step, so each idle pass can be followed.
    viewer.SetSearchReportsPerStep(1);
  }

  // "REPORT <day> <time>" of the report in the view, "" when the view is empty.
  std::string Shown() const {
    const auto& lines = viewer.screen().lines;
    return lines.empty() ? std::string() : lines[0].substr(0, 22);
  }

  // The idle handler: one search step per pass while the search wants one.
  int RunSearch(int limit = 1000) {
    int steps = 0;
    while (viewer.SearchStepAllowed() && steps < limit) {
      viewer.SearchStep();
      viewer.FinishSteps();
      ++steps;
    }
    return steps;
  }

  FakeClock clock;
  ProgramContext ctx;
  FixtureStore store;
  FakeViewerWindow window;
  ViewerController viewer;
};

TEST_F(ViewerTest, F8OnlineOpensTheViewerAtTheLatestReport) {
  viewer.F8prior2Click();
  EXPECT_TRUE(ctx.viewer.ViewingMode);
  EXPECT_TRUE(window.viewerFace);
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  EXPECT_EQ(viewer.screen().lines[0], "REPORT 20240112 000002 Report Group:05 RRN:00100     1");
  EXPECT_FALSE(ctx.viewer.GetReportBusy);
}

TEST_F(ViewerTest, F8WithNothingTodayOpensAtYesterdaysLastReport) {
  clock.Set({2024, 1, 13, 8, 0, 0, 0});
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
}

TEST_F(ViewerTest, EmptyStoreSaysNoReportsFound) {
  clock.Set({2026, 1, 1, 8, 0, 0, 0});  // the store's days are more than a year back
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(window.terminal, std::vector<std::string>{"No Reports Found !!!\r\n"});
  EXPECT_EQ(viewer.screen().statusLine2, "No Reports Found !!!");
  // Back in the live view the message line no longer says it.
  viewer.Esc1Click();
  EXPECT_FALSE(ctx.viewer.ViewingMode);
  EXPECT_EQ(viewer.screen().statusLine2, "");
}

TEST_F(ViewerTest, StepsGoBackAndForthAcrossDays) {
  viewer.F8prior2Click();
  const std::vector<std::string> back = {"REPORT 20240112 000001", "REPORT 20240111 000002",
                                         "REPORT 20240111 000001", "REPORT 20240110 000003"};
  for (const std::string& expected : back) {
    viewer.F8prior2Click();
    EXPECT_EQ(Shown(), expected);
  }
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240111 000001");
  viewer.F9Next2Click();
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
}

TEST_F(ViewerTest, TheFilterSkipsWholeDays) {
  // Two days of one report each: the 9th's does not pass.
  store.AddMany("20240108", 1, 100);
  store.AddMany("20240109", 1, 200);
  SelectFilter(ctx.tables, 41);  // group 5 only
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000003");
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  for (int k = 0; k < 4; ++k) viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240108 000001");
  EXPECT_FALSE(ctx.viewer.AtFirstReport);
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000001");
}

TEST_F(ViewerTest, TheEndsOfTheStoreBeepUntilTheOtherDirectionIsUsed) {
  viewer.F8prior2Click();
  // At the last report: the first F9 shows it again and marks the end.
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  EXPECT_TRUE(ctx.viewer.AtLastReport);
  EXPECT_TRUE(window.beeps.empty());
  viewer.F9Next2Click();
  EXPECT_EQ(window.beeps, std::vector<std::uint32_t>{0});
  viewer.F8prior2Click();
  EXPECT_FALSE(ctx.viewer.AtLastReport);
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");

  // The first report of the store.
  for (int k = 0; k < 10; ++k) viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000001");
  EXPECT_TRUE(ctx.viewer.AtFirstReport);
  EXPECT_EQ(window.beeps.size(), 5u);
}

TEST_F(ViewerTest, ForwardReachesALaterDayButNeverBeyondTomorrow) {
  store.AddMany("20240113", 1, 100);  // tomorrow
  store.AddMany("20240114", 1, 100);  // the day after
  viewer.F8prior2Click();
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240113 000001");
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240113 000001");
  EXPECT_TRUE(ctx.viewer.AtLastReport);
}

TEST_F(ViewerTest, AReportStoredAtTheDaysEndIsFoundByTheNextStep) {
  viewer.F8prior2Click();
  FixtureReport r;
  r.date = "20240112";
  r.time = "110000";
  r.lines = {"REPORT 20240112 110000", "NEW"};
  store.Add(r);
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 110000");
}

TEST_F(ViewerTest, AReportWithoutItsDataFileIsSteppedOver) {
  viewer.F8prior2Click();
  std::remove(store.DataPath(ctx.viewer.ViewRecord).c_str());  // day 12's group 5 file
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240111 000002");
}

TEST_F(ViewerTest, EscGoesBackOnlineAndKeepsThePositionForLater) {
  ctx.settings.preferences.DefaultFilter = true;
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  ctx.viewer.GotoDate = "20240111";
  viewer.Esc1Click();
  EXPECT_FALSE(ctx.viewer.ViewingMode);
  EXPECT_FALSE(window.viewerFace);
  EXPECT_EQ(ctx.viewer.SavedViewRecord.Time, "000001");
  EXPECT_EQ(ctx.viewer.SavedGotoDate, "20240111");
  EXPECT_EQ(ctx.viewer.GotoDate, "");
  EXPECT_EQ(ctx.tables.ActiveFilterNo, kDefaultFilterNo);
}

TEST_F(ViewerTest, DamagedAndMissingIndexesAreSteppedOver) {
  // The 11th's index is junk: records that name no day folder.
  store.dir().WriteFile("M202401/Day11/20240111.IDX", std::string(100, '\xEE'));
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000003");
  // The day on screen loses its index: the step goes on from the next day
  // in its direction.
  std::remove((store.dir().path() + "M202401/Day10/20240110.IDX").c_str());
  viewer.F9Next2Click();
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  std::remove((store.dir().path() + "M202401/Day12/20240112.IDX").c_str());
  viewer.F8prior2Click();  // nothing before it any more
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  EXPECT_TRUE(ctx.viewer.AtFirstReport);
  EXPECT_TRUE(window.terminal.empty());
  viewer.F9Next2Click();
  EXPECT_EQ(window.terminal, std::vector<std::string>{"No Reports Found !!!\r\n"});
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  EXPECT_TRUE(ctx.viewer.ViewingMode);
}

// A day whose index is not a regular file is passed over, and the viewer
// says which day it left out.
TEST_F(ViewerTest, ADayWhoseIndexIsNoRegularFileIsSteppedOverAndSaid) {
  for (const char* kind : {"link", "fifo"}) {
    SCOPED_TRACE(kind);
    const std::string index = store.dir().path() + "M202401/Day11/20240111.IDX";
    const std::string saved = store.dir().path() + "saved.IDX";
    std::filesystem::rename(index, saved);
    if (kind == std::string("link")) {
      std::filesystem::create_symlink(saved, index);
    } else {
      ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
    }
    window.terminal.clear();
    viewer.F8prior2Click();
    viewer.F8prior2Click();
    EXPECT_EQ(Shown(), "REPORT 20240112 000001");
    viewer.F8prior2Click();
    EXPECT_EQ(Shown(), "REPORT 20240110 000003");
    const std::string note = "Day 20240111 skipped: its index is not a regular file";
    EXPECT_EQ(window.terminal, std::vector<std::string>{note + "\r\n"});
    EXPECT_EQ(viewer.screen().statusLine2, note);
    viewer.Esc1Click();
    std::filesystem::remove(index);
    std::filesystem::rename(saved, index);
  }
}

TEST_F(ViewerTest, ADayWhoseIndexHoldsNoRecordIsSteppedOverInBothDirections) {
  // The 11th's index is there but holds no whole record (an empty file, or a
  // record torn off): the days around it are still reached.
  for (const std::string& index : {std::string(), std::string(10, '\x01')}) {
    store.dir().WriteFile("M202401/Day11/20240111.IDX", index);
    viewer.Esc1Click();
    viewer.F8prior2Click();
    viewer.F8prior2Click();
    EXPECT_EQ(Shown(), "REPORT 20240112 000001");
    viewer.F8prior2Click();
    EXPECT_EQ(Shown(), "REPORT 20240110 000003");
    EXPECT_FALSE(ctx.viewer.AtFirstReport);
    viewer.F9Next2Click();
    EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  }
  // Today's index is such a one: F8 opens the viewer at the day before.
  store.dir().WriteFile("M202401/Day12/20240112.IDX", "");
  viewer.Esc1Click();
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000003");
}

// --- slices ---

TEST_F(ViewerTest, ALongSkipRunsInSlicesAndEscStopsIt) {
  // A day of 1,000 reports of which the filter passes the first only.
  store.AddMany("20240109", 1, 100);
  store.AddMany("20240109", 1000, 200);
  SelectFilter(ctx.tables, 41);
  viewer.SetPassesPerSlice(100);
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000001");
  // The next step has to pass over 1,000 records of the 9th.
  window.posted.Clear();
  viewer.F8prior2Click();
  EXPECT_TRUE(viewer.StepPending());
  EXPECT_TRUE(ctx.viewer.GetReportBusy);
  EXPECT_EQ(window.posted.waiting(), 1u);
  viewer.F8prior2Click();  // a key while the step runs is ignored
  window.posted.RunWaiting();
  EXPECT_EQ(window.posted.waiting(), 1u) << "the next slice is put off again";
  viewer.FinishSteps();
  EXPECT_EQ(Shown(), "REPORT 20240109 000001");

  // Esc in the middle of such a step: the step ends where it began.
  viewer.F9Next2Click();
  viewer.F9Next2Click();
  EXPECT_TRUE(viewer.StepPending());
  ctx.viewer.StopStepping = true;
  viewer.FinishSteps();
  EXPECT_EQ(Shown(), "REPORT 20240109 000001");
  EXPECT_EQ(ctx.viewer.ViewDay, "20240109");
}

// A late report filed between two slices of a long step, before every
// record of the day the step walks: the step keeps its places on the same
// reports and ends on the report it would have shown; the next F8 shows the
// late report, then F9 comes back.
TEST_F(ViewerTest, ALateReportFiledDuringAStepKeepsTheStepsPlaces) {
  store.AddMany("20240109", 1, 100);
  store.AddMany("20240109", 1000, 200);
  SelectFilter(ctx.tables, 41);
  viewer.SetPassesPerSlice(100);
  for (int n = 0; n < 5; ++n) viewer.F8prior2Click();
  ASSERT_EQ(Shown(), "REPORT 20240110 000001");
  viewer.F8prior2Click();
  window.posted.RunWaiting();
  ASSERT_TRUE(viewer.StepPending());
  StoreWriter writer(ctx);
  StringList lines = {"    NORTH             2024-01-09  00:00:00", "  *    SEQ=0001+  0100 TEST",
                      "LATE"};
  clock.Set({2024, 1, 9, 12, 0, 0, 0});  // the exchange's date is taken near the PC's
  ASSERT_EQ(writer.PutReportInFile(lines, 0, ReportOrigin::MainPort(false)),
            StoreWriter::Outcome::kFiled);
  ASSERT_EQ(writer.CurrentIndexRecord.Date, "20240109");
  clock.Set({2024, 1, 12, 12, 0, 0, 0});
  viewer.FinishSteps();
  EXPECT_EQ(Shown(), "REPORT 20240109 000001");
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 1);
  viewer.F8prior2Click();
  viewer.FinishSteps();
  EXPECT_EQ(viewer.screen().lines.at(2), "LATE");
  viewer.F9Next2Click();
  viewer.FinishSteps();
  EXPECT_EQ(Shown(), "REPORT 20240109 000001");
}

TEST_F(ViewerTest, ADayIndexOf200000RecordsIsCrossedWithoutHanging) {
  // Written in one piece: every record of RRN 200 (filtered out) but the first.
  std::string bytes;
  TDayIndexRecord rec;
  rec.Date = "20240109";
  rec.Rrn = 200;
  rec.Group = 7;
  rec.LineCount = 4;
  for (int k = 0; k < 200000; ++k) {
    rec.Time = k == 0 ? "000000" : "120000";
    bytes += EncodeDayIndexRecord(rec);
  }
  store.AddMany("20240109", 1, 100);
  TDayIndexRecord first;
  first = DecodeDayIndexRecord(store.dir().ReadFile("M202401/Day09/20240109.IDX"));
  bytes.replace(0, kDayIndexRecordSize, EncodeDayIndexRecord(first));
  bytes += "torn";  // a record cut short at the end
  store.dir().WriteFile("M202401/Day09/20240109.IDX", bytes);
  SelectFilter(ctx.tables, 41);
  viewer.F8prior2Click();
  for (int k = 0; k < 4; ++k) viewer.F8prior2Click();
  EXPECT_EQ(Shown(), "REPORT 20240110 000001");
  viewer.F8prior2Click();
  EXPECT_TRUE(viewer.StepPending());
  viewer.FinishSteps();
  EXPECT_EQ(Shown(), "REPORT 20240109 000001");
}

// --- search ---

TEST_F(ViewerTest, SearchLooksAtOneReportPerIdlePassAcrossDays) {
  viewer.F8prior2Click();
  viewer.F7Search1Click();
  EXPECT_TRUE(viewer.screen().searchFormVisible);
  EXPECT_FALSE(ctx.viewer.SearchRunning);
  window.boxes = {"line 1", ""};
  viewer.OkBtnClick("line 1", "", 0);  // "LINE 1": the second report of a day
  EXPECT_EQ(ctx.viewer.SearchString1, "LINE 1");
  EXPECT_TRUE(ctx.viewer.SearchActive);
  // The first step looked at the 12th's first report; the idle passes go on.
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  EXPECT_EQ(viewer.screen().searchText1, "2024-01-12 00:00:01");
  EXPECT_EQ(RunSearch(), 1);
  EXPECT_EQ(Shown(), "REPORT 20240111 000002");
  EXPECT_EQ(viewer.screen().lines[1], "->NE 1");
  EXPECT_EQ(viewer.screen().lines.back(), "->>>");
  EXPECT_TRUE(ctx.viewer.SearchActive);
  EXPECT_TRUE(ctx.viewer.SearchStepDone);
  // F8 goes on searching from the match.
  viewer.F8prior2Click();
  EXPECT_EQ(RunSearch(), 2);
  EXPECT_EQ(Shown(), "REPORT 20240110 000002");
  EXPECT_EQ(viewer.screen().history1, std::vector<std::string>{"LINE 1"});
}

// A clock whose monotonic time moves on by one millisecond at every reading.
class TickingClock final : public Clock {
 public:
  explicit TickingClock(DateTime now) : now_(now) {}
  DateTime Now() const override { return now_; }
  std::int64_t TickMs() const override { return ++ms_; }

 private:
  DateTime now_;
  mutable std::int64_t ms_ = 0;
};

// What a search leaves behind, for comparing two ways of running it.
struct SearchOutcome {
  std::string shown, state, text1, day;
  std::int32_t recordNo = 0, savedNo = 0;
  bool running = false, active = false, atFirst = false, atLast = false;
  std::vector<std::string> terminal;
  std::vector<std::string> log;  // the error log's lines
  bool operator==(const SearchOutcome&) const = default;
  friend void PrintTo(const SearchOutcome& o, std::ostream* os) {
    *os << "{" << o.shown << " | " << o.state << " | " << o.text1 << " | " << o.day << " #"
        << o.recordNo << " saved " << o.savedNo << (o.running ? " running" : "")
        << (o.active ? " active" : "") << (o.atFirst ? " at first" : "")
        << (o.atLast ? " at last" : "");
    for (const std::string& l : o.terminal) *os << " | terminal: " << l;
    for (const std::string& l : o.log) *os << " | log: " << l;
    *os << "}";
  }
};

// A viewer on a store of its own that searches as the idle handler drives
// it, and what it leaves behind.
struct SearchRig {
  SearchRig(int reportsPerStep, int helpers) : store(ctx), viewer(ctx, window, window.posted) {
    viewer.SetSearchReportsPerStep(reportsPerStep);
    viewer.SetSearchHelpers(helpers);
  }
  // One search step per idle pass while the search wants one.
  void Idle() {
    while (viewer.SearchStepAllowed()) {
      viewer.SearchStep();
      viewer.FinishSteps();
      ++idlePasses;
    }
  }
  SearchOutcome Outcome() const {
    const auto& lines = viewer.screen().lines;
    return {lines.empty() ? "" : lines[0].substr(0, 22),
            viewer.screen().searchState,
            viewer.screen().searchText1,
            ctx.viewer.ViewDay,
            ctx.viewer.ViewRecordNo,
            ctx.viewer.SavedViewRecordNo,
            ctx.viewer.SearchRunning,
            ctx.viewer.SearchActive,
            ctx.viewer.AtFirstReport,
            ctx.viewer.AtLastReport,
            window.terminal,
            Log()};
  }
  // The error log's lines, paths below the store's folder.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (std::string line : ctx.state.errorLog.Pending()) {
      for (std::size_t at; (at = line.find(ctx.state.WorkDir)) != std::string::npos;) {
        line.erase(at, ctx.state.WorkDir.size());
      }
      lines.push_back(line);
    }
    return lines;
  }
  // Makes record n of the day's index point past the end of its data file.
  void Damage(const std::string& day, std::int32_t n, TDayIndexRecord record) {
    record.DataPos = 1 << 20;
    DayIndexFile index;
    index.Open(DayIndexPath(ctx.state.WorkDir, day), DayIndexFile::Mode::kReadWrite);
    index.Write(n, record);
  }

  FakeClock clock{{2024, 1, 12, 12, 0, 0, 0}};
  ProgramContext ctx{clock};
  testing::FixtureStore store;
  FakeViewerWindow window;
  ViewerController viewer;
  int idlePasses = 0;
};

// Searches through a store of coded and deflated days with a damaged record
// among them, either one report per step or as many as a step's time allows
// (the fake clock never moves, so: all of them up to a match).
SearchOutcome RunSearches(int reportsPerStep, int& idlePasses, int helpers = 0) {
  SearchRig rig(reportsPerStep, helpers);
  rig.store.AddMany("20240110", 30, 100, BodyForm::kCoded);
  rig.store.AddMany("20240111", 30, 200, BodyForm::kDeflated);
  rig.Damage("20240111", 30, rig.store.Add({.date = "20240111", .time = "000031"}));
  rig.store.AddMany("20240112", 30, 100, BodyForm::kPlain);
  rig.viewer.F8prior2Click();
  rig.viewer.OkBtnClick("line 3", "report 20240110", 0);  // LINE 3 of the 10th
  rig.Idle();
  rig.viewer.F8prior2Click();  // no other: back to the store's start
  rig.Idle();
  rig.viewer.F9Click("nowhere", "", 1);  // forward to the end of the store
  rig.Idle();
  idlePasses = rig.idlePasses;
  return rig.Outcome();
}

TEST(ViewerSearchSliceTest, ManyReportsPerStepEndWhereOneReportPerStepEnds) {
  int onePerPass = 0, slices = 0;
  const SearchOutcome one = RunSearches(1, onePerPass);
  const SearchOutcome many = RunSearches(1000000, slices, 3);
  EXPECT_EQ(one, many);
  EXPECT_EQ(one.shown, "->PORT 20240110 000004");  // the match stays on screen
  EXPECT_EQ(one.state, kSearchEndedAtLast);
  // The record that finds no report is passed over both ways, its data file
  // named once in the error log, nothing on the terminal.
  EXPECT_TRUE(one.terminal.empty());
  ASSERT_EQ(one.log.size(), 1u);
  EXPECT_EQ(one.log[0],
            "viewer: M202401/Day11/20240111.05: the record of 20240111 000031 finds no report "
            "(no report at block 1048576: the file holds 1 blocks); it and the file's other "
            "such records are skipped");
  EXPECT_GT(onePerPass, 60);
  // Nothing ends a long step but its end.
  EXPECT_EQ(slices, 0);
}

// A day of 300 deflated reports of groups 5 and 7 in turn, "NEEDLE" in
// numbers 77 (group 5) and 150 (group 7) and a damaged record at 200 (group
// 5); searched back from the end with the filter on group 5, again with
// F8, and then forward three times with the filter off.
std::vector<SearchOutcome> RunFilteredSearches(int reportsPerStep, int helpers) {
  SearchRig rig(reportsPerStep, helpers);
  for (int n = 0; n < 300; ++n) {
    testing::FixtureReport r;
    r.date = "20240112";
    char t[8];
    std::snprintf(t, sizeof t, "%02d%02d%02d", n / 3600, n / 60 % 60, n % 60);
    r.time = t;
    r.rrn = n % 2 == 0 ? 200 : 100;
    r.group = n % 2 == 0 ? 7 : 5;
    r.form = BodyForm::kDeflated;
    r.lines = {"REPORT " + r.date + " " + r.time, "LINE " + std::to_string(n)};
    if (n == 77 || n == 150) r.lines.push_back("a needle here");
    const TDayIndexRecord rec = rig.store.Add(r);
    if (n == 201) rig.Damage(r.date, 200, rec);
  }
  rig.ctx.tables.FilterTable[41].Flags = "0000100000000000000000000000000000000000";
  SelectFilter(rig.ctx.tables, 41);
  std::vector<SearchOutcome> outcomes;
  rig.window.boxes = {"needle", ""};
  rig.viewer.F8prior2Click();
  rig.viewer.OkBtnClick("needle", "", 0);
  rig.Idle();
  outcomes.push_back(rig.Outcome());
  rig.viewer.F8prior2Click();
  rig.Idle();
  outcomes.push_back(rig.Outcome());
  SelectFilter(rig.ctx.tables, 0);
  for (int k = 0; k < 3; ++k) {
    rig.viewer.F9Click("needle", "", 0);
    rig.Idle();
    outcomes.push_back(rig.Outcome());
  }
  return outcomes;
}

// Helper threads reading bodies ahead change nothing a search does, in
// steps of one report, of a few, or as long as a step's time allows.
TEST(ViewerSearchSliceTest, HelpersChangeNothingASearchDoes) {
  int passes = 0;
  for (const int perStep : {1, 5, 33, 1000000}) {
    const SearchOutcome alone = RunSearches(perStep, passes, 0);
    EXPECT_EQ(RunSearches(perStep, passes, 3), alone) << perStep;
    const std::vector<SearchOutcome> filteredAlone = RunFilteredSearches(perStep, 0);
    EXPECT_EQ(RunFilteredSearches(perStep, 3), filteredAlone) << perStep;
    ASSERT_EQ(filteredAlone.size(), 5u);
    // Back from the end: the damaged record is passed over (its data file
    // named once in the error log), 77 found (150 is of the group the
    // filter leaves out); F8 finds nothing more and 77 stays the position.
    // Forward with every group from 77: 150, then past the damaged record to
    // the end, where F9 only beeps.
    EXPECT_EQ(filteredAlone[0].recordNo, 77) << perStep;
    EXPECT_TRUE(filteredAlone[0].terminal.empty()) << perStep;
    EXPECT_EQ(filteredAlone[0].log.size(), 1u) << perStep;
    EXPECT_EQ(filteredAlone[1].state, kSearchEndedAtFirst) << perStep;
    EXPECT_EQ(filteredAlone[1].recordNo, 77) << perStep;
    EXPECT_EQ(filteredAlone[2].recordNo, 150) << perStep;
    EXPECT_EQ(filteredAlone[3].state, kSearchEndedAtLast) << perStep;
    EXPECT_EQ(filteredAlone[3].recordNo, 150) << perStep;
    EXPECT_TRUE(filteredAlone[3].terminal.empty()) << perStep;
    EXPECT_EQ(filteredAlone[3].log.size(), 1u) << perStep;
    EXPECT_EQ(filteredAlone[4], filteredAlone[3]) << perStep;
  }
}

TEST(ViewerSearchSliceTest, AStepEndsWhenItsTimeIsUp) {
  TickingClock clock({2024, 1, 12, 12, 0, 0, 0});
  ProgramContext ctx(clock);
  testing::FixtureStore store(ctx);
  FakeViewerWindow window;
  ViewerController viewer(ctx, window, window.posted);
  store.AddMany("20240112", 200, 100);
  viewer.F8prior2Click();
  viewer.OkBtnClick("nowhere", "", 0);
  viewer.FinishSteps();
  // A few readings of the clock per report: far fewer than 200 reports.
  const std::int32_t examined = 199 - ctx.viewer.ViewRecordNo;
  EXPECT_GE(examined, 1);
  EXPECT_LE(examined, ViewerController::kSearchSliceMs);
  EXPECT_TRUE(viewer.SearchStepAllowed());
  int passes = 0;
  while (viewer.SearchStepAllowed() && passes < 1000) {
    viewer.SearchStep();
    viewer.FinishSteps();
    ++passes;
  }
  EXPECT_GT(passes, 200 / ViewerController::kSearchSliceMs - 2);
  EXPECT_EQ(viewer.screen().searchState, kSearchEndedAtFirst);
}

TEST_F(ViewerTest, SearchWithoutAMatchEndsAtTheReportShownBefore) {
  viewer.F8prior2Click();
  viewer.OkBtnClick("nowhere", "", 0);
  EXPECT_EQ(viewer.screen().searchState, kSearching);
  const int statusBefore = window.statusCalls;
  RunSearch();
  EXPECT_FALSE(ctx.viewer.SearchRunning);
  // The search is still defined: its form stays, and F8 would search again.
  EXPECT_TRUE(ctx.viewer.SearchActive);
  EXPECT_TRUE(viewer.screen().searchFormVisible);
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  EXPECT_TRUE(ctx.viewer.AtFirstReport);
  // The form shows where the search ended: the oldest report, looked at last.
  EXPECT_EQ(viewer.screen().searchState, kSearchEndedAtFirst);
  EXPECT_EQ(viewer.screen().searchText1, "2024-01-10 00:00:01");
  EXPECT_GT(window.statusCalls, statusBefore);

  // Forward from the report on the screen: it ends at the newest.
  viewer.F9Click("nowhere", "", 0);
  RunSearch();
  EXPECT_EQ(viewer.screen().searchState, kSearchEndedAtLast);
  EXPECT_EQ(viewer.screen().searchText1, "2024-01-12 00:00:02");
}

// A search moves its position from report to report without showing them.
// However it ends without a match (the store's end, Cancel, Alt+F7), the
// position is the report on the screen again: Print queues that report, and
// F8 and F9 step from it.
TEST_F(ViewerTest, ASearchWithoutAMatchLeavesThePositionOnTheReportShown) {
  struct Case {
    const char* name;
    int stepsBeforeTheEnd;  // idle passes before the end; -1 to the store's end
    void (ViewerController::*end)();
  };
  for (const Case& c :
       {Case{"store's end", -1, nullptr}, Case{"Cancel", 2, &ViewerController::CancelBtnClick},
        Case{"Alt+F7", 2, &ViewerController::StopSearch},
        Case{"history list", 2, &ViewerController::DropHistory}}) {
    SCOPED_TRACE(c.name);
    viewer.Esc1Click();
    viewer.Esc1Click();
    viewer.F8prior2Click();
    viewer.F8prior2Click();
    ASSERT_EQ(Shown(), "REPORT 20240112 000001");
    const TDayIndexRecord shown = ctx.viewer.ViewRecord;
    viewer.OkBtnClick("nowhere", "", 0);
    if (c.end == nullptr) {
      RunSearch();
    } else {
      RunSearch(c.stepsBeforeTheEnd);
      ASSERT_NE(ctx.viewer.LastReadRecord, shown);  // the search had moved on
      (viewer.*c.end)();
    }
    EXPECT_EQ(Shown(), "REPORT 20240112 000001");
    EXPECT_EQ(ctx.viewer.ViewRecord, shown);
    EXPECT_EQ(ctx.viewer.ViewDay, "20240112");
    EXPECT_EQ(ctx.viewer.ViewRecordNo, 0);
    // With the search over, the end it reached holds F8 back no more.
    viewer.CancelBtnClick();
    viewer.F8prior2Click();
    EXPECT_EQ(Shown(), "REPORT 20240111 000002");
    viewer.F9Next2Click();
    viewer.F9Next2Click();
    EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  }
}

TEST(ViewerNothingPasses, TheMessageSaysWhichWayAndWhy) {
  struct Case {
    bool start, backward, selection;
    int hidden;
    bool emptyTable;
    const char* expected;
  } cases[] = {
      {true, true, false, 3, true, ""},  // without a choice the keys only beep
      {true, true, true, 0, false, "No report passes the filter or exchange chosen"},
      {false, true, true, 0, false, "No earlier report passes the filter or exchange chosen"},
      {false, false, true, 0, false, "No later report passes the filter or exchange chosen"},
      {false, true, true, 2, false,
       "No earlier report passes the filter or exchange chosen: reports of group 00 (RRN not in "
       "the RRN table) are shown only with Preferences, \"Show reports with group 00\""},
      {true, true, true, 2, true,
       "No report passes the filter or exchange chosen: the RRN table is empty, so all reports "
       "are in group 00, shown only with Preferences, \"Show reports with group 00\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NothingPassesText(c.start, c.backward, c.selection, c.hidden, c.emptyTable),
              c.expected);
  }
}

// Reports whose RRN the table does not hold are group 00: a filter leaves
// them out (the rule stays), and the message line says so, again when F8
// only beeps.
TEST(ViewerNothingPasses, AFilterThatLeavesGroup00OutSaysSo) {
  FakeClock clock({2024, 1, 12, 12, 0, 0, 0});
  ProgramContext ctx(clock);
  testing::FixtureStore store(ctx);
  FakeViewerWindow window;
  ViewerController viewer(ctx, window, window.posted);
  store.AddMany("20240112", 2, 999);
  ctx.tables.FilterTable[41].Flags = "0000100000000000000000000000000000000000";
  ASSERT_TRUE(viewer.BeginSelectFilter());
  viewer.EndSelectFilter(false, 41);
  viewer.FinishSteps();
  EXPECT_TRUE(ctx.viewer.ViewingMode);
  const std::string why = viewer.screen().statusLine2;
  EXPECT_EQ(why.rfind("No report passes the filter or exchange chosen: reports of group 00", 0), 0u)
      << why;
  // The empty view says it too, in lines it shows whole.
  const std::vector<std::string>& note = viewer.screen().lines;
  ASSERT_GE(note.size(), 3u);
  std::string said;
  for (std::size_t i = 1; i < note.size(); ++i) {
    EXPECT_LE(note[i].size(), 66u);
    said += (i > 1 ? " " : "") + note[i].substr(2);
  }
  EXPECT_EQ(said, why + ".");
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  EXPECT_FALSE(window.beeps.empty());
  EXPECT_NE(viewer.screen().statusLine2.find("group 00"), std::string::npos);
  // With group 00 shown the reports pass, and the message goes.
  ctx.settings.preferences.ShowWith00 = true;
  viewer.Esc1Click();
  ASSERT_TRUE(viewer.BeginSelectFilter());
  viewer.EndSelectFilter(false, 41);
  viewer.FinishSteps();
  EXPECT_EQ(viewer.screen().lines.at(0).substr(0, 22), "REPORT 20240112 000002");
  EXPECT_EQ(viewer.screen().statusLine2, "");
}

TEST_F(ViewerTest, AMatchIsShownAsFound) {
  viewer.F8prior2Click();
  viewer.OkBtnClick("line 0", "", 0);
  RunSearch();
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
  EXPECT_EQ(viewer.screen().searchState, kSearchFound);
  EXPECT_EQ(viewer.screen().searchText1, "2024-01-12 00:00:01");
  viewer.SayNotAvailable(kCopyingNotAvailable);
  EXPECT_EQ(viewer.screen().searchState, kCopyingNotAvailable);
}

TEST_F(ViewerTest, EscBetweenSearchStepsShowsTheLatestReport) {
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  viewer.OkBtnClick("nowhere", "", 0);
  viewer.Esc1Click();
  EXPECT_TRUE(ctx.viewer.ViewingMode);
  EXPECT_FALSE(ctx.viewer.SearchActive);
  EXPECT_FALSE(viewer.SearchStepAllowed());
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  viewer.Esc1Click();
  EXPECT_FALSE(ctx.viewer.ViewingMode);
}

TEST_F(ViewerTest, SearchTextsThatAreNoSearch) {
  viewer.F8prior2Click();
  // The viewer's own marker counts as no text: nothing is searched.
  viewer.OkBtnClick("->", "->", 0);
  EXPECT_FALSE(ctx.viewer.SearchActive);
  EXPECT_FALSE(viewer.screen().searchFormVisible);
}

// A second text alone is a search: with Or it finds the reports holding it;
// with And nothing can match, and the search runs to its end.
TEST_F(ViewerTest, ASecondTextAloneIsSearchedFor) {
  viewer.F8prior2Click();
  viewer.OkBtnClick("", "line 1", 1);
  EXPECT_TRUE(ctx.viewer.SearchActive);
  RunSearch();
  EXPECT_EQ(Shown(), "REPORT 20240111 000002");
  EXPECT_EQ(viewer.screen().searchState, kSearchFound);
  EXPECT_EQ(viewer.screen().history2, std::vector<std::string>{"LINE 1"});

  viewer.OkBtnClick("", "line 1", 0);
  RunSearch();
  EXPECT_EQ(Shown(), "REPORT 20240111 000002");
  EXPECT_EQ(viewer.screen().searchState, kSearchEndedAtFirst);
  EXPECT_FALSE(ctx.viewer.SearchRunning);

  // F9: forward from the report on the screen, the same rule.
  viewer.F9Click("", "line 0", 1);
  RunSearch();
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
}

TEST_F(ViewerTest, CancelAndAltF7EndTheSearch) {
  viewer.F8prior2Click();
  viewer.OkBtnClick("nowhere", "", 0);
  viewer.CancelBtnClick();
  EXPECT_FALSE(ctx.viewer.SearchActive);
  EXPECT_FALSE(viewer.SearchStepAllowed());
  viewer.OkBtnClick("nowhere", "", 0);
  viewer.DropHistory();  // the Down arrow: the list opens, the search ends
  EXPECT_FALSE(ctx.viewer.SearchActive);
  EXPECT_TRUE(viewer.screen().searchFormVisible);
  viewer.OkBtnClick("nowhere", "", 0);
  viewer.StopSearch();
  EXPECT_FALSE(ctx.viewer.SearchActive);
  EXPECT_FALSE(viewer.screen().searchFormVisible);
  EXPECT_EQ(window.beeps, std::vector<std::uint32_t>{0});
}

// --- the date and time jump ---

class JumpTest : public ViewerTest {
 protected:
  void Jump(const std::string& date, const std::string& time, bool ok = true) {
    ASSERT_TRUE(viewer.BeginDateTimeJump());
    ctx.viewer.GotoDate = date;
    ctx.viewer.GotoTime = time;
    viewer.EndDateTimeJump(ok);
    viewer.FinishSteps();
  }
};

TEST_F(JumpTest, F5OnlineOpensTheViewerAtTheLatestReportFirst) {
  ASSERT_TRUE(viewer.BeginDateTimeJump());
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
  EXPECT_TRUE(window.viewerFace);  // behind the dialog
  EXPECT_EQ(ctx.viewer.GotoDate, "20240112");
  EXPECT_EQ(ctx.viewer.GotoTime, "120000");
  EXPECT_TRUE(ctx.viewer.TimeDateDialogOpen);
  viewer.EndDateTimeJump(false);
  EXPECT_TRUE(ctx.viewer.ViewingMode);
  EXPECT_FALSE(ctx.viewer.TimeDateDialogOpen);
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
}

TEST_F(JumpTest, JumpShowsTheLastReportAtOrBeforeTheTarget) {
  viewer.F8prior2Click();
  Jump("20240110", "000002");
  EXPECT_EQ(Shown(), "REPORT 20240110 000002");
  Jump("20240110", "000002");  // the report on screen is shown again
  EXPECT_EQ(Shown(), "REPORT 20240110 000002");
  Jump("20240111", "000001");
  EXPECT_EQ(Shown(), "REPORT 20240111 000001");
  // Between two reports: the earlier one.
  store.AddMany("20240108", 1, 100);
  FixtureReport r;
  r.date = "20240108";
  r.time = "100000";
  r.lines = {"REPORT 20240108 100000"};
  store.Add(r);
  Jump("20240108", "050000");
  EXPECT_EQ(Shown(), "REPORT 20240108 000001");
  // At or after the store's last report: that report.
  Jump("20240112", "235959");
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
}

TEST_F(JumpTest, ADayWithoutReportsLandsOnTheNextDaysFirstReport) {
  store.AddMany("20240106", 1, 100);
  viewer.F8prior2Click();
  Jump("20240107", "130000");  // nothing until the 10th
  EXPECT_EQ(Shown(), "REPORT 20240110 000001");
  EXPECT_EQ(ctx.viewer.GotoTime, "000000");
}

TEST_F(JumpTest, FilteredTargetGoesToTheNearestPassingReportBefore) {
  SelectFilter(ctx.tables, 41);
  viewer.F8prior2Click();
  Jump("20240111", "000002");  // the 11th holds group 7 only
  EXPECT_EQ(Shown(), "REPORT 20240110 000003");
  // Nothing passes at or before the target: the first passing report after it.
  store.AddMany("20240105", 1, 200);
  Jump("20240105", "000001");
  EXPECT_EQ(Shown(), "REPORT 20240110 000001");
}

TEST_F(JumpTest, CancelKeepsTheReport) {
  viewer.F8prior2Click();
  viewer.F8prior2Click();
  Jump("20240110", "000001", false);
  EXPECT_EQ(Shown(), "REPORT 20240112 000001");
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

TEST_F(ViewerTest, F3DoesNothingWhileADdeCopyIsBeingStarted) {
  ctx.viewer.DdeCopyStarting = true;
  EXPECT_FALSE(viewer.BeginSelectFilter());
  EXPECT_FALSE(window.bottomLineHidden);
  EXPECT_FALSE(ctx.viewer.FilterDialogOpen);
  EXPECT_FALSE(viewer.BeginSelectExchange());
}

TEST_F(ViewerTest, F3ChoiceOpensTheViewerAtTheLatestPassingReport) {
  ASSERT_TRUE(viewer.BeginSelectFilter());
  EXPECT_TRUE(window.bottomLineHidden);
  EXPECT_TRUE(ctx.viewer.FilterDialogOpen);
  ctx.viewer.AtLastReport = true;
  viewer.EndSelectFilter(false, 41);  // group 5 only
  viewer.FinishSteps();
  EXPECT_FALSE(ctx.viewer.FilterDialogOpen);
  EXPECT_FALSE(ctx.viewer.AtLastReport);
  EXPECT_TRUE(ctx.viewer.ViewingMode);
  EXPECT_EQ(ctx.tables.ActiveFilterMask, ctx.tables.FilterTable[41].Flags);
  EXPECT_EQ(Shown(), "REPORT 20240112 000002");
}

TEST_F(ViewerTest, F3CancelledWhileLiveStaysLive) {
  ASSERT_TRUE(viewer.BeginSelectFilter());
  viewer.EndSelectFilter(true, 0);
  viewer.FinishSteps();
  EXPECT_FALSE(ctx.viewer.ViewingMode);
  EXPECT_TRUE(ctx.state.DialogCancelled);
}

TEST_F(ViewerTest, F3InTheViewerStepsBackToAPassingReport) {
  viewer.F8prior2Click();
  viewer.FinishSteps();
  ASSERT_EQ(Shown(), "REPORT 20240112 000002");
  ctx.tables.FilterTable[7].Flags = "0000001" + std::string(33, '0');  // group 7 alone
  ASSERT_TRUE(viewer.BeginSelectFilter());
  viewer.EndSelectFilter(false, 7);
  viewer.FinishSteps();
  EXPECT_EQ(Shown().substr(0, 15), "REPORT 20240111");
}

}  // namespace
}  // namespace quorlen
