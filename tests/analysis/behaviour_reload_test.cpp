/*
 * Tests the behaviour reload, which reads back one day's stored reports and lists them again in
 * the reload list, in slices run by the idle pass or by Step. Rrn35 builds a report's lines;
 * ReloadRig writes an RRN list, names exchange 5, turns the behaviour setting on and stores
 * reports through the store writer. The tests cover which list becomes the live one, records
 * stored while a reload runs, cancelling, a late report, the overview file and the day buttons.
 */
#include "analysis/behaviour_reload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_subsystem.h"
#include "core/rrn_table.h"
#include "core/store_writer.h"
#include "platform/file_io.h"
#include "program/schedule.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

using testing::At;

// An RRN 35 report of exchange EXCH5 with the 42-counter block (BHI 77; with
// noCalls every counter is 0, so Total is 0).
Lines Rrn35(const std::string& time, bool noCalls = false) {
  Lines l(17);
  l[0] = "    EXCH5             2004-03-16  " + time;
  l[1] = "    SEQ=0001+  35 STATISTICS";
  std::size_t n = 17;
  for (std::size_t k = 0; k < kBhiCounters.size(); ++k, ++n) {
    const int c = kBhiCounters[k];
    // The first kGoodCounters counters get 10 each, counter 645 gets 400 and every other counter
    // 0.
    const std::int64_t v = noCalls ? 0 : k < kGoodCounters ? 10 : c == 645 ? 400 : 0;
    const std::string digits = std::to_string(c);
    At(l, n, 13 - static_cast<int>(digits.size()), digits + (c == 883 ? " CS MORTR MSC" : " CNT"));
    const std::string value = std::to_string(v);
    At(l, n, 110 - static_cast<int>(value.size()), value);
    At(l, n, 112, "x");
  }
  l.push_back("END OF REPORT");
  return l;
}

struct ReloadRig {
  ReloadRig() : ctx(clock), analysis(ctx, ctx.registry) {
    // Installs the schedule in the registry, whose idle work Idle walks.
    InstallSchedule(ctx.registry);
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // The RRN list file has to exist before ReadRrnLstFromFile reads it into the tables.
    WriteFileAtomic(dir.path() + "Quorlen.Rrn", " 00000 00 00 N\r\n 00035 05 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    ctx.tables.ExchangeNames[5] = "EXCH5";
    ctx.settings.preferences.BehaviorValues = true;
    // Applying the setting makes the lists and the reload that lists() and reload() dereference;
    // with the setting off they stay null.
    analysis.ApplyBehaviourSetting();
    writer = std::make_unique<StoreWriter>(ctx);
  }
  void Store(const Lines& report) {
    TThreadStringList list;
    // The writer gets the report behind a leading STX item, then its lines.
    list.Add("\x02");
    for (const std::string& line : report) list.Add(line);
    writer->PutReportInFile(list, 0, ReportOrigin::MainPort(false));
  }
  BehaviourLists& lists() { return *analysis.behaviourLists(); }
  BehaviourReload& reload() { return *analysis.behaviourReload(); }
  // Runs the reload as the idle pass does.
  void Idle() {
    // Idle work repeats until no work reports more to do, so one call runs a reload to its end.
    while (true) {
      bool more = false;
      for (const PeriodicWork* w : ctx.registry.InOrder(Period::Idle, {})) more |= w->run();
      if (!more) break;
    }
  }

  testing::TempDir dir;
  FakeClock clock{{2004, 3, 16, 10, 40, 0, 0}};
  ProgramContext ctx;
  AnalysisSubsystem analysis;
  std::unique_ptr<StoreWriter> writer;
};

TEST(BehaviourReload, TodayForAllExchangesBecomesTheLiveList) {
  ReloadRig t;
  t.Store(Rrn35("10:15:00"));
  t.Store(Rrn35("10:30:00"));
  // Storing alone fills the live list, one line per report; clearing it lets the reload's refill
  // be seen.
  ASSERT_EQ(t.lists().BehaviorBox.Count(), 2u);
  t.lists().BehaviorBox.Clear();

  // Exchange 0 takes all exchanges; the overview file is checked only in tests whose third
  // argument is true.
  ASSERT_TRUE(t.reload().Start("20040316", 0, false));
  EXPECT_TRUE(t.analysis.state().BehaviorReloadRunning);
  t.Idle();
  EXPECT_FALSE(t.analysis.state().BehaviorReloadRunning);
  ASSERT_EQ(t.lists().ReloadBox.Count(), 2u);
  EXPECT_EQ(t.lists().ReloadBox.Line(1),
            "2004-03-16  10:30:00 EXCH5                  400  77%   % : --");
  // Progress is the records read over the records found.
  EXPECT_EQ(t.reload().ProgressText(), "2 / 2");
  EXPECT_EQ(t.lists().BehaviorBox.Count(), 2u);

  // One exchange only, or another day: the live list stays.
  t.lists().BehaviorBox.Clear();
  t.ctx.tables.ExchangeFilter = 5;
  // Exchange 5 alone fills the reload list but leaves the live list empty.
  ASSERT_TRUE(t.reload().Start("20040316", 5, false));
  t.Idle();
  EXPECT_EQ(t.lists().ReloadBox.Count(), 2u);
  EXPECT_EQ(t.lists().BehaviorBox.Count(), 0u);
  // A day without records gives an empty reload list; a date not in eight digits is refused.
  ASSERT_TRUE(t.reload().Start("20040315", 0, false));
  t.Idle();
  EXPECT_EQ(t.lists().ReloadBox.Count(), 0u);
  EXPECT_FALSE(t.reload().Start("2004-3-1", 0, false));
}

TEST(BehaviourReload, SlicesTakeRecordsAppendedMeanwhileAndCancelStops) {
  ReloadRig t;
  for (int i = 0; i < 3; ++i) t.Store(Rrn35("10:1" + std::to_string(i) + ":00"));
  ASSERT_TRUE(t.reload().Start("20040316", 0, true));
  // Step reads at most the given number of records and returns true while records remain.
  EXPECT_TRUE(t.reload().Step(2));
  t.Store(Rrn35("10:20:00"));  // stored while the reload runs
  // The record stored meanwhile is read in the same reload: four lines.
  EXPECT_FALSE(t.reload().Step(10));
  EXPECT_EQ(t.lists().ReloadBox.Count(), 4u);
  // The overview file: its header and one line per BHI report.
  std::string overview;
  ASSERT_EQ(ReadWholeFile(t.dir / "BHI/Overview.TXT", overview), 0);
  EXPECT_EQ(overview.substr(0, 818), OverviewHeader());
  // Five line ends: the header's and one per report.
  EXPECT_EQ(std::count(overview.begin(), overview.end(), '\n'), 5);

  ASSERT_TRUE(t.reload().Start("20040316", 0, false));
  EXPECT_TRUE(t.reload().Step(1));
  // After one record and Cancel, Step finds nothing to do, the list keeps its one line and the
  // running flag is cleared.
  t.reload().Cancel();
  EXPECT_FALSE(t.reload().Step(10));
  EXPECT_EQ(t.lists().ReloadBox.Count(), 1u);
  EXPECT_FALSE(t.analysis.state().BehaviorReloadRunning);
}

// A late report filed before the records the reload has read starts it
// over: every report once, the late one in its place.
TEST(BehaviourReload, ALateReportBeforeWhatWasReadStartsTheReloadOver) {
  ReloadRig t;
  for (int i = 0; i < 3; ++i) t.Store(Rrn35("10:1" + std::to_string(i) + ":00"));
  ASSERT_TRUE(t.reload().Start("20040316", 0, false));
  EXPECT_TRUE(t.reload().Step(2));
  t.Store(Rrn35("10:05:00"));
  EXPECT_FALSE(t.reload().Step(10));
  std::vector<std::string> times;
  for (std::size_t i = 0; i < t.lists().ReloadBox.Count(); ++i) {
    // Columns 12 to 19 of a reload line hold the report time.
    times.push_back(t.lists().ReloadBox.Line(i).substr(12, 8));
  }
  // Each report once, in time order, with the late 10:05 first.
  EXPECT_EQ(times, (std::vector<std::string>{"10:05:00", "10:10:00", "10:11:00", "10:12:00"}));
}

TEST(BehaviourReload, AnOverviewOfReportsWithoutCallsHoldsItsHeader) {
  ReloadRig t;
  t.Store(Rrn35("10:15:00", true));
  t.Store(Rrn35("10:30:00", true));
  // With every counter 0 the reports still reach the reload list, but the overview gets no data
  // line.
  ASSERT_TRUE(t.reload().Start("20040316", 0, true));
  t.Idle();
  EXPECT_EQ(t.lists().ReloadBox.Count(), 2u);
  std::string overview;
  ASSERT_EQ(ReadWholeFile(t.dir / "BHI/Overview.TXT", overview), 0);
  EXPECT_EQ(overview, OverviewHeader() + "\r\n") << "the header, and no data line";
}

// The Reload page's day buttons: a date moves (forward only from a day that
// has begun); anything else gives the last valid day back.
TEST(BehaviourReload, DayButtonsMoveAValidDayAndRestoreTheLastOne) {
  // typed is the text in the date field, direction -1 or 1, valid the result expected and shown
  // the date left in place.
  struct Case {
    const char* typed;
    int direction;
    bool valid;
    const char* shown;
  } cases[] = {
      {"20040316", -1, true, "20040315"}, {"20040316", 1, true, "20040317"},
      {"20040317", 1, true, "20040317"},  // tomorrow stays
      {"20040301", -1, true, "20040229"}, {"2004031x", -1, false, "20040310"},
      {"abc", 1, false, "20040310"},      {"20040231", -1, false, "20040310"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from the last valid day 20040310, which invalid input restores.
    ReloadDayButtons days{"20040310"};
    // Today is 20040316: 20040317 can be reached but not passed, and 20040301 steps back over the
    // leap day to 20040229.
    EXPECT_EQ(days.Step(c.typed, c.direction, "20040316"), c.valid);
    EXPECT_EQ(days.ReloadDate, c.shown);
  }
}

}  // namespace
}  // namespace quorlen
