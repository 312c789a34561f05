#include "core/day_navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/day_index_writer.h"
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

// hh:mm:00 of the minute m of the day.
std::string Minute(int m) {
  const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return two(m / 60) + two(m % 60) + "00";
}

// A day of 200 reports, one a minute from 08:00, with damage the index's
// reading judges (a valid Time flipped out of order) or cannot tell (two
// Times flipped side by side), or late records waiting at its end (listed by
// the store writer, or left unlisted). For every time sought, the walk of a
// period (GotoHourFromStart) starts where no record of that time or later,
// nor a damaged one, stands before it; the viewer's search by halves
// (GotoHour) starts where none but damaged ones do, wherever the reading
// judges the damage, and lands as on an index without the damaged record.
TEST_F(DayNavigationTest, GotoHourNeverLandsPastARecordOfTheTimeSought) {
  const std::string day = "20240610";
  ShowDay(day);
  struct Case {
    const char* what;
    std::vector<std::pair<int, const char*>> times;  // records whose Time is set
    std::vector<const char*> tail;                   // late records appended
    bool listed;                                     // the index is listed as waiting
    bool judged;                                     // the reading judges the damage
  };
  const Case cases[] = {
      {"in order", {}, {}, false, true},
      {"09:40 flipped to 01:40", {{100, "014000"}}, {}, false, true},
      {"09:40 flipped to 19:40", {{100, "194000"}}, {}, false, true},
      {"08:01 flipped to 18:01", {{1, "180100"}}, {}, false, true},
      {"two flipped side by side", {{100, "014000"}, {101, "014100"}}, {}, false, false},
      {"late records waiting", {}, {"073000", "113000", "060000", "112000"}, true, false},
      {"late records a kill left unlisted", {}, {"073000", "113000"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TDayIndexRecord> records;
    for (int i = 0; i < 200; ++i) records.push_back(IndexRecord(day, Minute(8 * 60 + i)));
    for (const auto& [i, time] : c.times) records[static_cast<std::size_t>(i)].Time = time;
    for (const char* time : c.tail) records.push_back(IndexRecord(day, time));
    WriteDay(dir.path(), day, records);
    dir.WriteFile(kOrderTailsFileName, c.listed ? DayIndexPath(dir.path(), day) + "\n" : "");
    const std::vector<TDayIndexRecord> read = testing::ReadDay(dir.path(), day);
    for (int m = 7 * 60; m <= 12 * 60; ++m) {
      for (const char* sec : {"00", "30"}) {
        const std::string time = Minute(m).substr(0, 4) + sec;
        SCOPED_TRACE(time);
        // Records before the landing of that time or later (damaged ones
        // too for a walk).
        const auto past = [&](bool walk) {
          std::vector<std::int32_t> out;
          for (std::int32_t i = 0; i < ctx.viewer.ViewRecordNo; ++i) {
            const TDayIndexRecord& r = read[static_cast<std::size_t>(i)];
            if (r.Damaged() ? walk : r.Time >= time) out.push_back(i);
          }
          return out;
        };
        GotoHourFromStart(ctx.state, ctx.viewer, time);
        EXPECT_EQ(past(true), std::vector<std::int32_t>{}) << "from the start";
        const bool found = GotoHour(ctx.state, ctx.viewer, time);
        if (!c.judged && !c.listed) continue;
        EXPECT_EQ(past(false), std::vector<std::int32_t>{}) << "by halves";
        if (!c.judged) continue;
        // The search of the intact records in order.
        std::int32_t first = -1, last = 0;
        for (std::size_t i = 0; i < read.size(); ++i) {
          if (read[i].Damaged()) continue;
          if (read[i].Time < time) last = static_cast<std::int32_t>(i);
          if (read[i].Time == time && first < 0) first = static_cast<std::int32_t>(i);
        }
        EXPECT_EQ(found, first >= 0);
        EXPECT_EQ(ctx.viewer.ViewRecordNo, first >= 0 ? first : last);
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
