#include "core/day_navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/store_paths.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::IndexRecord;
using testing::WriteDay;

TEST(DayShift, CalendarDaysBeforeAndAfter) {
  struct Case {
    const char* day;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"20240301", "20240229", "20240302"},  // leap year
      {"20230301", "20230228", "20230302"},
      {"20000301", "20000229", "20000302"},  // divisible by 400
      {"19000301", "19000228", "19000302"},  // divisible by 100 only
      {"20231231", "20231230", "20240101"},  // year end
      {"20240101", "20231231", "20240102"},
      {"20240131", "20240130", "20240201"},  // month end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    SharedState state;
    EXPECT_EQ(PreviousDayS(state, c.day), c.before);
    EXPECT_EQ(NextDayS(state, c.day), c.after);
    EXPECT_EQ(state.ErrorLocation, "");
  }
}

TEST(DayShift, NoCalendarDateEndsThroughTheErrorConvention) {
  for (const char* bad : {"20231301", "20230230", "2023", "", "abcdefgh"}) {
    SCOPED_TRACE(bad);
    SharedState state;
    EXPECT_EQ(PreviousDayS(state, bad), "          ");
    EXPECT_EQ(state.ErrorLocation, "PreviousDayS+ ");
    SharedState state2;
    EXPECT_EQ(NextDayS(state2, bad), "");
    EXPECT_EQ(state2.ErrorLocation, "NextDayS+ ");
  }
}

class DayNavigationTest : public ::testing::Test {
 protected:
  DayNavigationTest() : clock({2024, 6, 15, 12, 0, 0, 0}), ctx(clock) {
    ctx.state.WorkDir = dir.path();
  }

  void Day(const std::string& day) { WriteDay(dir.path(), day, {IndexRecord(day, "120000")}); }

  // The viewer shows day.
  void ShowDay(const std::string& day) {
    ctx.viewer.ViewDay = day;
    ctx.viewer.MonitorDay = day;
    ctx.viewer.CurrentDayDir = DayFolder(dir.path(), day);
  }

  void ExpectShows(const std::string& day) {
    EXPECT_EQ(ctx.viewer.ViewDay, day);
    EXPECT_EQ(ctx.viewer.MonitorDay, day);
    EXPECT_EQ(ctx.viewer.CurrentDayDir, DayFolder(dir.path(), day));
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
};

TEST_F(DayNavigationTest, GotoDayFindsTheDayOrTheNextOneWithAnIndex) {
  Day("20240125");
  Day("20240204");
  ShowDay("20240101");

  EXPECT_TRUE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20240125"));
  ExpectShows("20240125");
  // Ten days on, across the month end.
  EXPECT_TRUE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20240126xx"));
  ExpectShows("20240204");
}

TEST_F(DayNavigationTest, GotoDayNeverSearchesPastToday) {
  Day("20240610");
  ShowDay("20240610");
  // Tomorrow without an index: nothing, the viewer stays where it was.
  EXPECT_FALSE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20240616"));
  ExpectShows("20240610");
  // A day after today's next day is not looked for.
  Day("20240618");
  EXPECT_FALSE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20240616"));
  ExpectShows("20240610");
}

TEST_F(DayNavigationTest, GotoDayLooksAt365LaterDays) {
  clock.Set({2025, 6, 1, 12, 0, 0, 0});
  ShowDay("20230101");
  Day("20250101");  // 366 days after 1 January 2024 (a leap year)
  EXPECT_FALSE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20240101"));
  ExpectShows("20230101");
  Day("20241231");  // 365 days after
  EXPECT_TRUE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20240101"));
  ExpectShows("20241231");
}

TEST_F(DayNavigationTest, GotoDayWithNoCalendarDate) {
  Day("20240610");
  ShowDay("20240610");
  ctx.viewer.CurrentDayDir = "elsewhere";
  EXPECT_FALSE(GotoDay(ctx.state, ctx.viewer, ctx.clock, "20241340"));
  EXPECT_EQ(ctx.state.ErrorLocation, "GotoDay+ ");
  ExpectShows("20240610");
}

TEST_F(DayNavigationTest, PreviousDayLooksAt365EarlierDays) {
  ShowDay("20240101");
  Day("20221231");  // 366 days back
  EXPECT_FALSE(PreviousDay(ctx.state, ctx.viewer));
  ExpectShows("20240101");

  Day("20230101");  // 365 days back, across the year end
  EXPECT_TRUE(PreviousDay(ctx.state, ctx.viewer));
  ExpectShows("20230101");
  EXPECT_TRUE(PreviousDay(ctx.state, ctx.viewer));
  ExpectShows("20221231");
}

TEST_F(DayNavigationTest, NextDayStopsAfterTheFirstDayBeyondTodayPlusTwo) {
  clock.Set({2024, 1, 31, 9, 0, 0, 0});
  ShowDay("20240130");
  // Today + 2 is the number 20240133: 1 February is still looked at and ends
  // the search, 2 February is not.
  Day("20240202");
  EXPECT_FALSE(NextDay(ctx.state, ctx.viewer, ctx.clock, ctx.tables));
  ExpectShows("20240130");
  Day("20240201");
  EXPECT_TRUE(NextDay(ctx.state, ctx.viewer, ctx.clock, ctx.tables));
  ExpectShows("20240201");
}

TEST_F(DayNavigationTest, NextDayAcrossTheYearEndSetsTheStorageFolder) {
  ctx.tables.ExchangeNames[7] = "OSLO";
  ShowDay("20231230");
  ctx.viewer.ViewRecord.Exchange = 7;
  ctx.viewer.ViewRecord.Flags = IndexFlags::kExchangeDir | IndexFlags::kExchangeName;
  Day("20240105");
  EXPECT_TRUE(NextDay(ctx.state, ctx.viewer, ctx.clock, ctx.tables));
  ExpectShows("20240105");
  EXPECT_EQ(ctx.viewer.CurrentViewStorageDir, DayFolder(dir.path(), "20240105") + "OSLO/");
}

TEST_F(DayNavigationTest, GotoHourEdgeCases) {
  const std::string day = "20240610";
  WriteDay(dir.path(), day,
           {IndexRecord(day, "100000"), IndexRecord(day, "100000"), IndexRecord(day, "100500"),
            IndexRecord(day, "120000")});
  ShowDay(day);
  struct Case {
    const char* time;
    bool found;
    std::int32_t record;
  };
  const Case cases[] = {
      {"090000", false, 0},  // before the first record
      {"130000", false, 3},  // after the last record
      {"100500", true, 2},   // exact
      {"100000", true, 0},   // the first of the equal times
      {"100200", false, 1},  // the last record before it
      {"110000", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    ctx.viewer.ViewRecordNo = 99;
    EXPECT_EQ(GotoHour(ctx.state, ctx.viewer, c.time), c.found);
    EXPECT_EQ(ctx.viewer.ViewRecordNo, c.record);
    EXPECT_EQ(ctx.viewer.ViewLastRecordNo, 3);
  }
}

TEST_F(DayNavigationTest, GotoHourEmptyAndMissingIndex) {
  WriteDay(dir.path(), "20240610", {});
  ShowDay("20240610");
  EXPECT_FALSE(GotoHour(ctx.state, ctx.viewer, "120000"));
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 0);
  EXPECT_EQ(ctx.viewer.ViewLastRecordNo, -1);

  ShowDay("20240611");
  ctx.viewer.ViewRecordNo = 5;
  EXPECT_FALSE(GotoHour(ctx.state, ctx.viewer, "120000"));
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 0);
  EXPECT_EQ(ctx.viewer.ViewLastRecordNo, -1);
}

// 10:mm:00 for a minute 0..59.
std::string Hhmmss(int minute) {
  return "10" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + "00";
}

// Against a plain scan: on every index size and every probe, an exact match
// names the first record with that time, otherwise the last earlier record
// (or 0). Runs of equal times of every length stand at every place.
TEST_F(DayNavigationTest, GotoHourAgreesWithAScan) {
  const std::string day = "20240610";
  ShowDay(day);
  for (int n = 1; n <= 17; ++n) {
    for (int shift = 0; shift < 5; ++shift) {
      // Runs of 1 to 5 equal times, every second minute.
      std::vector<TDayIndexRecord> records;
      for (int run = 0, minute = 10; static_cast<int>(records.size()) < n; ++run, minute += 2) {
        for (int k = 0; k <= (run + shift) % 5 && static_cast<int>(records.size()) < n; ++k) {
          records.push_back(IndexRecord(day, Hhmmss(minute)));
        }
      }
      WriteDay(dir.path(), day, records);
      for (int probe = 5; probe <= 2 * n + 12; ++probe) {
        const std::string time = Hhmmss(probe);
        SCOPED_TRACE(std::to_string(n) + " records, shift " + std::to_string(shift) + ", " + time);
        int last = 0;
        int first = -1;
        for (int i = 0; i < n; ++i) {
          if (records[i].Time < time) last = i;
          if (records[i].Time == time && first < 0) first = i;
        }
        EXPECT_EQ(GotoHour(ctx.state, ctx.viewer, time), first >= 0);
        EXPECT_EQ(ctx.viewer.ViewRecordNo, first >= 0 ? first : last);
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
