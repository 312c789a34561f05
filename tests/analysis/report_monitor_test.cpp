/*
 * Exercises ReportMonitor: re-reading stored report bodies, matching the reports the store writer
 * hands over, and keeping matches in the day's .IDM file and in the grids. It also covers
 * rebuilding and extracting day lists, opening a listed report, and the window's timer, exchange
 * steps and menu entry. The fixture builds a store in a temporary folder with an RRN list and
 * three exchange names, attaches the monitor to the analysis subsystem, and gives it a fake viewer
 * and window that record their calls. Long jobs advance only through IdleStep, so tests can
 * interleave steps with new filings.
 */
#include "analysis/report_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "analysis/analysis_subsystem.h"
#include "analysis/live_report.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "viewer/store_fixture.h"

namespace quorlen {
namespace {

using testing::FileFixtureReport;
using testing::FixtureReport;
using testing::TempDir;

// Counts MessageBeep calls, which the monitor makes when a stored body cannot be read to its end.
struct CountedBeeps : MainWindowRequests {
  int beeps = 0;
  void RaiseMainWindow() override {}
  void PlayWave(const std::string&) override {}
  void MessageBeep(std::uint32_t) override { ++beeps; }
  void Status() override {}
};

// Records each call in order, and every record handed to DisplayReport.
struct FakeViewer : MonitorViewer {
  bool viewing = false;
  std::vector<std::string> calls;
  std::vector<TDayIndexRecord> shown;
  void OpenViewer() override {
    calls.push_back("Open");
    viewing = true;
  }
  void DisplayReport(const TDayIndexRecord& r) override {
    calls.push_back("Display");
    shown.push_back(r);
  }
  void Esc1Click() override { calls.push_back("Esc"); }
};

struct FakeWindow : MonitorWindow {
  std::vector<std::string> calls;
  void BringToFront() override { calls.push_back("front"); }
  void ApplyGeometry(int top, int left, int height, int width) override {
    calls.push_back("geometry " + std::to_string(top) + " " + std::to_string(left) + " " +
                    std::to_string(height) + " " + std::to_string(width));
  }
  void Changed() override {}
};

// kMonitorDay is set as the viewer's monitor day and agrees with the clock, so the monitor treats
// it as today; kOtherDay is the day before.
constexpr char kMonitorDay[] = "20240310";
constexpr char kOtherDay[] = "20240309";

class ReportMonitorTest : public ::testing::Test {
 protected:
  ReportMonitorTest() : ctx(clock), analysis(ctx, ctx.registry), monitor(ctx, analysis.state()) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // RRN 100 is in group 05 and RRN 121 in group 07, the same groups File gives its reports.
    dir.WriteFile(kRrnFileName, " 00000 00 00 N\r\n 00100 05 00 N\r\n 00121 07 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[1] = "NORTH";
    ctx.tables.ExchangeNames[2] = "SOUTH";
    ctx.tables.ExchangeNames[3] = "WEST";
    ctx.registry.mainWindow = &beeps;
    clock.Set({2024, 3, 10, 12, 0, 0, 0});
    monitor.SetViewer(&viewer);
    monitor.SetWindow(&window);
    // Attaching the monitor lets reports filed through the store writer reach it.
    analysis.SetMonitor(&monitor);
    ctx.viewer.MonitorDay = kMonitorDay;
  }
  ~ReportMonitorTest() override {
    ctx.registry.mainWindow = nullptr;
    ReleaseScrollBuffer(ctx);
  }

  // Only writes Quorlen.Mon; the file is read later, by ReadTriggerStrings or by a rebuild or load
  // job.
  void Definitions(const std::string& text) { dir.WriteFile("Quorlen.Mon", text); }

  // Files a report straight into the day's store, bypassing the store writer, so the live monitor
  // never sees it; returns the report's day index record.
  TDayIndexRecord File(const std::string& date, const std::string& time,
                       std::vector<std::string> lines, std::uint8_t exchange = 1,
                       BodyForm form = BodyForm::kCoded, std::uint16_t rrn = 100) {
    FixtureReport r;
    r.date = date;
    r.time = time;
    r.lines = std::move(lines);
    r.exchange = exchange;
    r.form = form;
    r.rrn = rrn;
    r.group = rrn == 121 ? 7 : 5;
    return FileFixtureReport(dir.path(), ctx.tables.ExchangeNames, r);
  }

  // Steps the jobs until none is left, giving up after 10000 steps if IdleStep keeps reporting
  // work.
  void RunJobs() {
    for (int i = 0; i < 10000 && monitor.IdleStep(); ++i) {
    }
  }

  std::string Idm(const std::string& day) const {
    std::string bytes;
    const std::string path = DayFolder(dir.path(), day) + day + ".IDM";
    // ReadFile takes a path below the temporary folder, hence the cut prefix; a missing file reads
    // as empty.
    if (std::filesystem::exists(path)) bytes = dir.ReadFile(path.substr(dir.path().size()));
    return bytes;
  }

  // Data rows start at 1; row 0 is the heading row.
  std::vector<std::string> Column(int grid, int col) const {
    std::vector<std::string> out;
    const MonitorGrid& g = monitor.grids[static_cast<std::size_t>(grid)];
    for (int r = 1; r <= g.lastRow(); ++r) out.push_back(g.row(r)[static_cast<std::size_t>(col)]);
    return out;
  }

  TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  AnalysisSubsystem analysis;
  ReportMonitor monitor;
  CountedBeeps beeps;
  FakeViewer viewer;
  FakeWindow window;
};

const char* const kCrteDef =
    "| 00 | 03 | CRTE | 00 | 01 | RESULT | 00 | 01 | 06 | 00 | 00 | 00|+\r\n";

TEST_F(ReportMonitorTest, CodedBodyIsReReadToMaxEndLineWithTheViewersSuffix) {
  Definitions("| 00 | 01 | RRN: | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n");
  monitor.ReadTriggerStrings();
  ASSERT_EQ(monitor.definitions.MaxEndLine, 1);
  const std::vector<std::string> lines = {"HEAD", "\x1b[4wL1", "L2 RRN:", "L3"};
  const TDayIndexRecord coded = File(kMonitorDay, "100000", lines, 1, BodyForm::kCoded, 121);
  // The header comes back with the viewer's group and RRN suffix, and the escape at the start of
  // L1 comes back as leading blanks.
  EXPECT_EQ(monitor.ReReadLines(coded),
            (std::vector<std::string>{"HEAD Report Group:07 RRN:00121     0", "    L1"}));
  // "RRN:" is in the suffix only: found on re-reading, not in the live lines.
  EXPECT_TRUE(monitor.GetReport(coded).MonitorMatchFound);
  EXPECT_EQ(monitor.GetReport(coded).MonitorCommand, "RRN:00121");
  EXPECT_FALSE(MatchReport(lines, monitor.definitions).MonitorMatchFound);

  // A deflated body is read whole and as stored.
  const TDayIndexRecord zipped = File(kMonitorDay, "100001", lines, 1, BodyForm::kDeflated, 121);
  // A deflated body gets no suffix and no cut at MaxEndLine: all four lines come back as written.
  EXPECT_EQ(monitor.ReReadLines(zipped), lines);

  // With this preference set, the suffix loses its group and RRN part.
  ctx.settings.preferences.Nortel = true;
  EXPECT_EQ(monitor.ReReadLines(coded)[0], "HEAD     0");
  EXPECT_EQ(beeps.beeps, 0);
}

TEST_F(ReportMonitorTest, DamagedOrForeignRecordsGiveNoLinesAndNoPathOutsideTheStore) {
  monitor.ReadTriggerStrings();
  const TDayIndexRecord good = File(kMonitorDay, "100000", {"HEAD", "L1", "L2"});
  const TDayIndexRecord zipped =
      File(kMonitorDay, "100001", {"HEAD", "L1"}, 1, BodyForm::kDeflated);

  struct Case {
    const char* name;
    TDayIndexRecord record;
    std::size_t lines;
    int beeps;
  };
  // Each case spoils one field of a good record: a date with no store day in it, a data position
  // past the file, a position off the deflated body's start, and a line count past the body's end.
  // Only the position past the file beeps.
  TDayIndexRecord noDate = good;
  noDate.Date = "../../x";
  TDayIndexRecord pastEnd = good;
  pastEnd.DataPos = 1000;
  TDayIndexRecord badZip = zipped;
  badZip.DataPos += 1;  // no "QZ" there
  TDayIndexRecord hugeCount = good;
  hugeCount.LineCount = 60000;
  const Case cases[] = {
      {"date that is no store date", noDate, 0, 0},
      {"data position past the file", pastEnd, 0, 1},
      {"corrupt deflate data", badZip, 0, 0},
      {"line count past the body's ETX", hugeCount, 0, 0},
  };
  for (const Case& c : cases) {
    beeps.beeps = 0;
    EXPECT_EQ(monitor.ReReadLines(c.record).size(), c.lines) << c.name;
    EXPECT_EQ(beeps.beeps, c.beeps) << c.name;
  }
  // A body cut off inside: the lines read so far, and the beep.
  Definitions("| 00 | 200 | NOTHERE |+\r\n");
  monitor.ReadTriggerStrings();
  const TDayIndexRecord longOne =
      File(kMonitorDay, "100002", std::vector<std::string>(40, std::string(60, 'x')), 1,
           BodyForm::kCoded, 121);
  // The new size is DataPos*64+200 bytes, which treats DataPos as a count of 64-byte units and
  // keeps 200 bytes of the body, so its 40 lines of 60 characters are cut off inside.
  std::filesystem::resize_file(DayDataFilePath(dir.path(), longOne, ctx.tables.ExchangeNames),
                               static_cast<std::uintmax_t>(longOne.DataPos) * 64 + 200);
  beeps.beeps = 0;
  const std::vector<std::string> partial = monitor.ReReadLines(longOne);
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), 40u);
  EXPECT_EQ(beeps.beeps, 1);
  // PutReportInMonitor refuses a body it cannot read whole.
  EXPECT_FALSE(monitor.PutReportInMonitor(std::nullopt, longOne, kMonitorDay,
                                          DayFolder(dir.path(), kMonitorDay)));
  // The same cut body with filler and a new report after it (a restart
  // filed one there): no lines of its own, and its data file named once.
  const std::string path = DayDataFilePath(dir.path(), longOne, ctx.tables.ExchangeNames);
  EncodedBody next;
  ASSERT_TRUE(
      EncodeReportBody(std::vector<std::string>{"NEW REPORT"}, 0, BodyForm::kCoded, next).ok());
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    // 200 body bytes plus 56 filler bytes end at 256, a multiple of 64, so the new body starts on
    // a unit boundary right after the filler.
    more << std::string(56, '\xAA') << next.bytes;
  }
  beeps.beeps = 0;
  // The body is read twice, yet no beep sounds and the error log names the data file only once.
  EXPECT_TRUE(monitor.ReReadLines(longOne).empty());
  EXPECT_TRUE(monitor.ReReadLines(longOne).empty());
  EXPECT_EQ(beeps.beeps, 0);
  EXPECT_EQ(std::count_if(ctx.state.errorLog.Pending().begin(), ctx.state.errorLog.Pending().end(),
                          [&](const std::string& l) {
                            return l.starts_with("Report monitor: " + path) &&
                                   l.find("runs into filler") != std::string::npos;
                          }),
            1);
}

// --- live reports through the store writer ---

class LiveMonitorTest : public ReportMonitorTest {
 protected:
  // With the setting on, reports filed by the store writer reach the monitor.
  LiveMonitorTest() : writer(ctx) { ctx.settings.preferences.RepmonActive = true; }

  void Put(const std::string& time, const std::string& line) {
    testing::PutLiveReport(ctx, writer, time, line);
  }
  std::vector<TDayIndexRecord> Index() const { return testing::ReadDay(dir.path(), kMonitorDay); }

  StoreWriter writer;
};

TEST_F(LiveMonitorTest, MatchesAreAppendedAsIndexRecordCopiesRowsOnlyWhileRunning) {
  Definitions(kCrteDef);
  monitor.ReadTriggerStrings();
  Put("10:00:00", "CRTE-SUB X");
  Put("10:01:00", "NOTHING");
  Put("10:02:00", "MYCRTE");
  const std::vector<TDayIndexRecord> index = Index();
  // CRTE-SUB X and MYCRTE contain CRTE and NOTHING does not, so index records 0 and 2 go to the
  // .IDM file, encoded, back to back.
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(Idm(kMonitorDay), EncodeDayIndexRecord(index[0]) + EncodeDayIndexRecord(index[2]));
  EXPECT_EQ(Column(kTodayAll, 3), (std::vector<std::string>{"CRTE-SUB", "MYCRTE"}));
  // Column 0 is the match's record number in the .IDM file, column 1 its date and time, column 2
  // the exchange, column 3 the command word and column 4 the five-digit RRN.
  EXPECT_EQ(Column(kTodayAll, 0), (std::vector<std::string>{"00000000", "00000001"}));
  EXPECT_EQ(Column(kTodayAll, 1)[0], "2024:03:10-10:00:00");
  EXPECT_EQ(Column(kTodayAll, 2)[0], "NORTH");
  EXPECT_EQ(Column(kTodayAll, 4)[0], "00100");

  monitor.Stop1Click();
  EXPECT_EQ(monitor.stopCaption, "Start");
  Put("10:03:00", "CRTE");
  // Three records of 40 bytes: while stopped, the monitor still records matches but adds no rows.
  EXPECT_EQ(Idm(kMonitorDay).size(), 120u);  // still recorded
  EXPECT_EQ(monitor.grids[kTodayAll].lastRow(), 2);
}

TEST_F(LiveMonitorTest, ReportWhoseIndexRecordFailsIsNotRecordedNorTwiceOnRetry) {
  Definitions(kCrteDef);
  monitor.ReadTriggerStrings();
  Put("10:00:00", "CRTE");
  const std::string index = DayIndexPath(dir.path(), kMonitorDay);
  // A directory standing where the day index should be makes writing the index record fail, so the
  // writer keeps the report and the monitor records nothing for it.
  std::filesystem::rename(index, index + ".moved");
  std::filesystem::create_directory(index);
  Put("10:05:00", "CRTE");
  EXPECT_EQ(writer.KeptReportCount(), 1u);
  EXPECT_EQ(Idm(kMonitorDay).size(), 40u);

  std::filesystem::remove(index);
  std::filesystem::rename(index + ".moved", index);
  // After the retry the report is recorded exactly once: 80 bytes and two rows.
  writer.RetryKeptReports();
  EXPECT_EQ(Idm(kMonitorDay).size(), 80u);
  EXPECT_EQ(monitor.grids[kTodayAll].lastRow(), 2);
}

// --- the day lists ---

TEST_F(ReportMonitorTest, RebuildTakesRecordsAddedWhileItRunsAndSortsTheRows) {
  Definitions(kCrteDef);
  File(kMonitorDay, "090000", {"H", "CRTE A", "RESULT OK"}, 1);
  File(kMonitorDay, "091000", {"H", "nothing"}, 2);
  File(kMonitorDay, "092000", {"H", "CRTE B"}, 2);
  // With batch 1, each IdleStep handles one index record, so the rebuild can be watched half done;
  // while it runs, extraction is disabled.
  monitor.batch = 1;
  monitor.ExtractAllMonRecordsOfDay();
  EXPECT_TRUE(monitor.RebuildRunning);
  EXPECT_FALSE(monitor.extractEnabled);
  ASSERT_TRUE(monitor.IdleStep());
  EXPECT_EQ(monitor.status, " 20240310 090000");
  // A report filed while the rebuild runs is still read, giving three matches out of four records.
  File(kMonitorDay, "093000", {"H", "CRTE C"}, 3);
  RunJobs();
  EXPECT_FALSE(monitor.RebuildRunning);
  EXPECT_TRUE(monitor.extractEnabled);
  EXPECT_EQ(monitor.status, "");
  EXPECT_EQ(Column(kTodayAll, 3), (std::vector<std::string>{"CRTE", "CRTE", "CRTE"}));
  EXPECT_EQ(Column(kTodayAll, 5)[0], "RESULT");
  EXPECT_EQ(Idm(kMonitorDay).size(), 120u);

  // Loading shows every record of the file, also one that no longer matches.
  Definitions("| 00 | 03 | B |+\r\n");
  // InitOverView(false) loads the .IDM file instead of rebuilding and matches each record again
  // with the new definitions, so rows stay even when their command is now empty.
  monitor.InitOverView(false);
  RunJobs();
  EXPECT_EQ(Column(kTodayAll, 3), (std::vector<std::string>{"", "B", ""}));
}

// A late report filed before the records a rebuild has read moves them on
// by one: the rebuild goes on from the same report, so none is listed twice
// (the late report is the live monitor's).
TEST_F(ReportMonitorTest, RebuildFollowsALateReportsReordering) {
  Definitions(kCrteDef);
  File(kMonitorDay, "090000", {"H", "CRTE A"}, 1);
  File(kMonitorDay, "092000", {"H", "CRTE B"}, 2);
  monitor.batch = 1;
  monitor.ExtractAllMonRecordsOfDay();
  ASSERT_TRUE(monitor.IdleStep());  // CRTE A read
  File(kMonitorDay, "080000", {"H", "CRTE LATE"}, 3);
  std::vector<TDayIndexRecord> index;
  ReadDayIndex(DayIndexPath(dir.path(), kMonitorDay), index);
  std::rotate(index.begin(), index.end() - 1, index.end());
  testing::WriteDay(dir.path(), kMonitorDay, index);
  // The late report now holds number 0 and the others have moved up by one; telling the monitor so
  // lets the rebuild go on from the shifted number of CRTE B.
  analysis.RecordsRenumbered(kMonitorDay, 0, [](std::int32_t n) { return n + 1; });
  RunJobs();
  EXPECT_EQ(Column(kTodayAll, 1),
            (std::vector<std::string>{"2024:03:10-09:00:00", "2024:03:10-09:20:00"}));
}

// Today's lists keep a bound: past it the oldest rows go in one step, the
// selection stays on its row, the window says how many went and where the
// whole day is, and a kept row still opens its own report. The monitor day
// file keeps every match, and the next day "Other Day All" lists it whole.
TEST_F(LiveMonitorTest, TodaysListsKeepTheirBoundAndTheDayFileEveryMatch) {
  EXPECT_EQ(monitor.grids[kTodayAll].limit(), kTodayRowLimit);
  EXPECT_EQ(monitor.grids[kOtherAll].limit(), 0);
  for (const int g : {kTodayAll, kTodayOne}) {
    // At most 5 rows, dropping 2 at a time: the sixth match overflows 5, leaving the rows for
    // matches 2 to 5.
    monitor.grids[static_cast<std::size_t>(g)].SetRowLimit(5, 2);
  }
  Definitions(kCrteDef);
  monitor.ReadTriggerStrings();
  // With NORTH chosen, today's one-exchange grid lists the same rows.
  monitor.SetComboText(0, "NORTH");
  for (int i = 0; i < 6; ++i) Put("10:0" + std::to_string(i) + ":00", "CRTE " + std::to_string(i));
  const MonitorGrid& all = monitor.grids[kTodayAll];
  EXPECT_EQ(Column(kTodayAll, 0),
            (std::vector<std::string>{"00000002", "00000003", "00000004", "00000005"}));
  EXPECT_EQ(Column(kTodayOne, 0), Column(kTodayAll, 0));
  EXPECT_EQ(all.dropped(), 2u);
  EXPECT_EQ(all.selected, all.lastRow()) << "it follows the newest row";
  EXPECT_EQ(monitor.DroppedNote(),
            "Today's list keeps the newest 5 rows: 2 older dropped (the day's monitor file keeps "
            "them; \"Other Day All\" lists the whole day from tomorrow)");
  // The .IDM file keeps all six records, whatever the grid dropped.
  EXPECT_EQ(Idm(kMonitorDay).size(), 6 * kDayIndexRecordSize);

  // The first row kept opens the report of the match it lists.
  monitor.grids[kTodayAll].selected = 1;
  monitor.DoubleClick(kTodayAll);
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].Time, "100200");
  // The kept row numbered 00000002 opens the report filed at 10:02, which sits at place 2 of the
  // day index.
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 2);

  // Another day's list is whole, however long.
  monitor.otherDay = kMonitorDay;
  // On the next morning the monitor day is no longer today, so extraction runs, into a grid with
  // no limit.
  clock.Set({2024, 3, 11, 9, 0, 0, 0});
  monitor.Extract1Click();
  RunJobs();
  EXPECT_EQ(monitor.grids[kOtherAll].lastRow(), 6);
}

TEST_F(ReportMonitorTest, ExtractionAbortMarksItsGridAndLeavesARunningRebuildAlone) {
  Definitions(kCrteDef);
  for (int i = 0; i < 6; ++i) File(kOtherDay, "10000" + std::to_string(i), {"H", "CRTE"}, 1);
  for (int i = 0; i < 4; ++i) File(kMonitorDay, "10000" + std::to_string(i), {"H", "CRTE"}, 1);
  monitor.batch = 1;
  monitor.otherDay = kOtherDay;
  // Extraction of the other day and a rebuild of today are both started; three steps give the
  // other day's grid three rows.
  monitor.Extract1Click();
  monitor.ExtractAllMonRecordsOfDay();
  for (int i = 0; i < 3; ++i) monitor.IdleStep();
  ASSERT_EQ(monitor.grids[kOtherAll].lastRow(), 3);
  monitor.Extract1Click();  // a second click stops it
  RunJobs();
  const MonitorRow& marker = monitor.grids[kOtherAll].row(3);
  // The abort marker keeps a record number but has no time, and kListAborted fills its command
  // column.
  EXPECT_EQ(marker[0], "00000002");
  EXPECT_EQ(marker[3], kListAborted);
  EXPECT_EQ(marker[1], "");
  EXPECT_FALSE(monitor.ExtractRunning);
  EXPECT_EQ(Idm(kOtherDay).size(), 120u);  // the records matched so far
  // The rebuild ran on to its end.
  EXPECT_EQ(monitor.grids[kTodayAll].lastRow(), 4);
  EXPECT_EQ(monitor.grids[kTodayAll].row(4)[3], "CRTE");
}

TEST_F(ReportMonitorTest, ExtractionOfTodayOrADayWithoutIndexGivesNothing) {
  Definitions(kCrteDef);
  File(kMonitorDay, "100000", {"H", "CRTE"}, 1);
  // Under today's clock the monitor day is today, so extraction starts no job.
  monitor.otherDay = kMonitorDay;
  monitor.Extract1Click();
  EXPECT_FALSE(monitor.JobsRunning());
  // A day folder without a day index gives no rows, but an empty .IDM file is left there.
  std::filesystem::create_directories(DayFolder(dir.path(), kOtherDay));
  monitor.otherDay = kOtherDay;
  monitor.Extract1Click();
  RunJobs();
  EXPECT_EQ(monitor.grids[kOtherAll].lastRow(), 0);
  EXPECT_TRUE(std::filesystem::exists(DayFolder(dir.path(), kOtherDay) + kOtherDay + ".IDM"));
  // A day that names no store folder starts no job.
  monitor.otherDay = "../../..";
  monitor.Extract1Click();
  EXPECT_FALSE(monitor.JobsRunning());
}

TEST_F(ReportMonitorTest, RefreshReloadsUnlessTheDefinitionsChangedSinceTheFile) {
  Definitions(kCrteDef);
  File(kMonitorDay, "100000", {"H", "CRTE"}, 1);
  monitor.FormCreate();
  // Three 100-ms ticks make the first 300-ms tick, which starts the rebuild.
  for (int i = 0; i < 3; ++i) monitor.Tick100ms();  // the first 300-ms tick rebuilds
  RunJobs();
  ASSERT_EQ(Idm(kMonitorDay).size(), 40u);
  // Nothing changed: the file is loaded as it is, though it no longer matches.
  Definitions("| 00 | 03 | XYZ |+\r\n");
  // The definitions are older than the .IDM file, so Refresh only loads it: the row stays, with
  // its command now blank.
  monitor.Refresh1Click();
  RunJobs();
  EXPECT_EQ(Idm(kMonitorDay).size(), 40u);
  EXPECT_EQ(Column(kTodayAll, 3), (std::vector<std::string>{""}));
  // A change after the file was written: rebuilt from the day index.
  monitor.DefinitionsChangedAt = {2099, 1, 1, 0, 0, 0, 0};
  monitor.Refresh1Click();
  RunJobs();
  EXPECT_EQ(Idm(kMonitorDay).size(), 0u);
  EXPECT_EQ(monitor.grids[kTodayAll].lastRow(), 0);
  EXPECT_FALSE(analysis.state().MonitorBusy);
}

TEST(MonitorGridSort, ByDateTimeTextStableAndOnlyWhenNeeded) {
  MonitorGrid g;
  for (const char* t : {"2024:03:10-10:00:00", "2024:03:10-09:00:00", "2024:03:10-10:00:00"}) {
    g.AddRow({"", t, "", std::string("r") + t, "", "", ""});
  }
  g.AddRow({"", "2024:03:10-08:00:00", "", "last", "", "", ""});
  // SortByTime orders rows by the text of column 1 and returns true only when a row moved; an
  // empty grid also returns false.
  EXPECT_TRUE(g.SortByTime());
  EXPECT_EQ(g.row(1)[3], "last");
  EXPECT_EQ(g.row(2)[1], "2024:03:10-09:00:00");
  EXPECT_FALSE(g.SortByTime());
  MonitorGrid empty;
  EXPECT_FALSE(empty.SortByTime());
  // AbortMarker on an empty grid adds a marker numbered 00000000; rowCount includes the heading
  // row, hence 2.
  empty.AbortMarker();
  EXPECT_EQ(empty.row(1)[0], "00000000");
  EXPECT_EQ(empty.rowCount(), 2);
}

// --- showing a listed report ---

TEST_F(ReportMonitorTest, ShowReportFindsTheRecordsPlaceInTheDayIndex) {
  auto rec = [](const char* time, std::int32_t pos, std::uint8_t group) {
    return testing::IndexRecord(kMonitorDay, time, pos, group, 1);
  };
  const std::vector<TDayIndexRecord> index = {rec("095900", 1, 7), rec("101500", 0, 7),
                                              rec("101500", 1, 7), rec("101500", 2, 3)};
  // The day index holds four records and the .IDM file holds only index[2], so a grid row numbered
  // 00000000 points to it.
  testing::WriteDay(dir.path(), kMonitorDay, index);
  dir.WriteFile(DayFolder(dir.path(), kMonitorDay).substr(dir.path().size()) + kMonitorDay + ".IDM",
                EncodeDayIndexRecord(index[2]));
  monitor.grids[kTodayAll].AddRow({"00000000", "2024:03:10-10:15:00", "NORTH", "X", "", "", ""});
  monitor.grids[kTodayAll].selected = 1;

  // Up on row 1 is the heading row, Down on the last row is past the end.
  monitor.KeyDown(kTodayAll, ReportMonitor::Key::Up);
  monitor.KeyDown(kTodayAll, ReportMonitor::Key::Down);
  EXPECT_TRUE(viewer.calls.empty());

  // The record is found at place 2, not at place 1 which has the same time, so more than its time
  // is compared. The viewer is opened, then given the record, then the window comes to front.
  monitor.DoubleClick(kTodayAll);
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"Open", "Display"}));
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 2);
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0], index[2]);
  EXPECT_EQ(window.calls.back(), "front");

  // Busy store writer, stopped monitor, record number not in the file: nothing.
  viewer.calls.clear();
  analysis.state().MonitorBusy = true;
  monitor.DoubleClick(kTodayAll);
  analysis.state().MonitorBusy = false;
  // Record number 7 lies past the one-record .IDM file.
  monitor.grids[kTodayAll].AddRow({"00000007", "2024:03:10-10:15:00", "", "", "", "", ""});
  monitor.grids[kTodayAll].selected = 2;
  monitor.KeyDown(kTodayAll, ReportMonitor::Key::Enter);
  EXPECT_TRUE(viewer.calls.empty());
}

// --- the window's timer, exchanges and menu ---

// The saved geometry comes with the window's creation, before it can show;
// the first tick rebuilds today's list.
TEST_F(ReportMonitorTest, CreationAppliesGeometryAndTheFirstTickRebuildsWhileNotStopped) {
  ctx.settings.terminal.RepMonTop = 10;
  ctx.settings.terminal.RepMonLeft = 20;
  monitor.FormCreate();
  // The saved top and left are applied once, at creation, with a height of 212 and a width of 612.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"geometry 10 20 212 612"}));
  EXPECT_EQ(monitor.GeometryState, -1);
  EXPECT_EQ(analysis.state().MonitorStartCountdown, 1);
  monitor.Tick100ms();
  monitor.Tick100ms();
  EXPECT_EQ(window.calls.size(), 1u);
  // The third tick brings the window to front and fills the combo with the exchange names that are
  // not empty.
  monitor.Tick100ms();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"geometry 10 20 212 612", "front"}));
  EXPECT_EQ(monitor.comboItems, (std::vector<std::string>{"NORTH", "SOUTH", "WEST"}));

  // Stopped, the countdown waits.
  monitor.Stop1Click();
  monitor.CommandListClosed(true);
  monitor.Timer1Timer();
  EXPECT_EQ(analysis.state().MonitorStartCountdown, 1);
}

TEST_F(ReportMonitorTest, ExchangeStepsStopAtBothEndsAndFillTheOneGrid) {
  monitor.comboItems = {"NORTH", "SOUTH", "WEST"};
  monitor.grids[kTodayAll].AddRow({"00000000", "t", "SOUTH", "A", "", "", ""});
  monitor.grids[kTodayAll].AddRow({"00000001", "t", " SOUTH", "B", "", "", ""});
  monitor.PreviousExchange(0);  // empty text: the first item
  EXPECT_EQ(monitor.comboText[0], "NORTH");
  monitor.PreviousExchange(0);
  EXPECT_EQ(monitor.comboText[0], "NORTH");
  monitor.NextExchange(0);
  EXPECT_EQ(monitor.comboText[0], "SOUTH");
  // A name stored with blanks matches no trimmed entry.
  EXPECT_EQ(Column(kTodayOne, 3), (std::vector<std::string>{"A"}));
  // Past SOUTH the steps reach WEST and stop there; no row names WEST, so the one-exchange grid
  // empties.
  monitor.NextExchange(0);
  monitor.NextExchange(0);
  EXPECT_EQ(monitor.comboText[0], "WEST");
  EXPECT_EQ(monitor.grids[kTodayOne].lastRow(), 0);
}

TEST_F(ReportMonitorTest, MenuEntryTogglesAndShowsTheNewestRow) {
  monitor.grids[kTodayAll].AddRow({"00000000", "t", "", "A", "", "", ""});
  monitor.grids[kTodayAll].AddRow({"00000001", "t", "", "B", "", "", ""});
  monitor.MonitorHidden = true;
  // Showing a hidden window returns true and selects the newest row; a second click hides it again
  // and returns false.
  EXPECT_TRUE(monitor.ReportMonitor1Click());
  EXPECT_EQ(monitor.grids[kTodayAll].selected, 2);
  EXPECT_FALSE(monitor.ReportMonitor1Click());
  EXPECT_TRUE(monitor.MonitorHidden);
  // Esc is passed on to the viewer.
  monitor.Esc1Click();
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"Esc"}));
}

}  // namespace
}  // namespace quorlen
