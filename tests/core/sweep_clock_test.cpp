#include "core/sweep_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error_log.h"
#include "core/small_routines.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

constexpr DateTime kStart{2024, 3, 2, 14, 5, 0, 0};

DateTime Plus(const DateTime& t, std::int64_t seconds) {
  return FromSerialSeconds(ToSerialSeconds(t) + seconds);
}

// Where the sweep's clock starts: the time kept with the store, else the
// store's newest report on a day not after the PC clock's date, else the PC
// clock. Read at once with the PC clock far ahead, the sweep's time is that
// start plus the day it may gain.
TEST(SweepClock, StartsFromTheKeptTimeOrTheStoresNewestReport) {
  struct Case {
    const char* name;
    const char* kept;  // the file's bytes; nullptr: no file
    DateTime from;     // where it starts
    const char* logged;
  };
  const DateTime pc{2025, 6, 1, 12, 0, 0, 0};
  const Case cases[] = {
      {"the kept time", "20240301 020000\r\n", {2024, 3, 1, 2, 0, 0, 0}, nullptr},
      {"no file: the newest report not after the PC clock's date",
       nullptr,
       {2024, 3, 10, 10, 15, 0, 0},
       nullptr},
      {"a file that cannot be read",
       "garbage",
       {2024, 3, 10, 10, 15, 0, 0},
       "cannot be read (no date and time in it); the sweep starts from the newest report the "
       "store holds, 20240310 101500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::WriteDay(
        dir.path(), "20240310",
        {testing::IndexRecord("20240310", "090000"), testing::IndexRecord("20240310", "101500")});
    // Filed under the PC clock's date while it was wrong: no start.
    testing::WriteDay(dir.path(), "20250901", {testing::IndexRecord("20250901", "090000")});
    if (c.kept) dir.WriteFile(kSweepTimeFileName, c.kept);
    FakeClock clock(pc);
    SweepClock sweep(clock);
    ErrorLog log;
    sweep.Start(dir.path(), log);
    const SweepClock::Reading r = sweep.Read();
    EXPECT_TRUE(r.held);
    EXPECT_EQ(r.sweep, Plus(c.from, 86400));
    if (c.logged) {
      ASSERT_EQ(log.Pending().size(), 1u);
      EXPECT_NE(log.Pending().front().find(c.logged), std::string::npos) << log.Pending().front();
    } else {
      EXPECT_TRUE(log.Empty());
    }
  }
}

// A completed sweep's time is kept in the store and read by the next start;
// a store without reports starts from the PC clock.
TEST(SweepClock, ACompletedSweepIsKeptForTheNextStart) {
  testing::TempDir dir;
  FakeClock clock(kStart);
  ErrorLog log;
  SweepClock first(clock);
  first.Start(dir.path(), log);
  EXPECT_FALSE(first.Read().held);
  clock.AdvanceSeconds(13 * 3600);  // 03:05 the next day
  ASSERT_EQ(first.SweepDone(first.Read()), 0);
  EXPECT_EQ(dir.ReadFile(kSweepTimeFileName), "20240303 030500\r\n");

  clock.Set({2024, 6, 1, 3, 0, 0, 0});  // off for three months
  SweepClock next(clock);
  next.Start(dir.path(), log);
  const SweepClock::Reading r = next.Read();
  EXPECT_TRUE(r.held);
  EXPECT_EQ(r.sweep, (DateTime{2024, 3, 4, 3, 5, 0, 0}));
  EXPECT_TRUE(log.Empty());
}

// The time the sweep erases by while the program runs, started at kStart.
TEST(SweepClock, NeverRunsAheadOfTheTimeThatPassedByMoreThanADay) {
  struct Case {
    const char* name;
    std::function<void(FakeClock&, SweepClock&)> then;
    bool held;
    DateTime sweep;  // when held
  };
  const Case cases[] = {
      {"a week passes", [](FakeClock& c, SweepClock&) { c.AdvanceSeconds(7 * 86400); }, false, {}},
      {"summer time begins",
       [](FakeClock& c, SweepClock&) { c.Set(Plus(kStart, 3600)); },
       false,
       {}},
      {"a night of suspend (the monotonic clock stands)",
       [](FakeClock& c, SweepClock&) { c.Set(Plus(kStart, 10 * 3600)); },
       false,
       {}},
      {"two days of suspend: late, never early",
       [](FakeClock& c, SweepClock&) { c.Set(Plus(kStart, 2 * 86400)); }, true,
       Plus(kStart, 86400)},
      {"a year ahead", [](FakeClock& c, SweepClock&) { c.Set(Plus(kStart, 365 * 86400)); }, true,
       Plus(kStart, 86400)},
      {"a year ahead of the exchange's printed time",
       [](FakeClock& c, SweepClock& s) {
         c.AdvanceSeconds(5 * 3600);
         c.Set(Plus(kStart, 365 * 86400));
         s.ReportDated(true);
       },
       true, Plus(kStart, 5 * 3600)},
      {"the exchange agrees again",
       [](FakeClock& c, SweepClock& s) {
         c.Set(Plus(kStart, 365 * 86400));
         s.ReportDated(true);
         s.ReportDated(false);
       },
       true, Plus(kStart, 86400)},
      {"a clock stepping between dates: 50 sweeps a minute apart",
       [](FakeClock& c, SweepClock& s) {
         for (int i = 0; i < 50; ++i) {
           c.AdvanceSeconds(60);
           c.Set(Plus(kStart, (i + 1) * 86400 * 7));
           s.SweepDone(s.Read());
         }
       },
       true, Plus(kStart, 86400 + 2 * 50 * 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock(kStart);
    SweepClock sweep(clock);
    ErrorLog log;
    sweep.Start("", log);
    c.then(clock, sweep);
    const SweepClock::Reading r = sweep.Read();
    EXPECT_EQ(r.held, c.held);
    EXPECT_EQ(r.sweep, c.held ? c.sweep : clock.Now());
  }
}

// A PC clock behind what is known to have passed: a sweep under it never
// takes the kept time back, and a day filed into under it is held by the
// date known then, kept in the store for the next start; a clock that is
// not behind holds nothing.
TEST(SweepClock, AClockBehindNeitherTakesTheKeptTimeBackNorAgesItsDaysByTheirNames) {
  testing::TempDir dir;
  dir.WriteFile(kSweepTimeFileName, "20261217 020500\r\n");
  FakeClock clock({2025, 12, 16, 2, 0, 0, 0});  // 366 days behind
  ErrorLog log;
  SweepClock sweep(clock);
  sweep.Start(dir.path(), log);
  clock.AdvanceSeconds(120);
  EXPECT_EQ(sweep.Known(), (DateTime{2026, 12, 17, 2, 7, 0, 0}));
  ASSERT_EQ(sweep.Filed("20251216", log), 0);
  EXPECT_EQ(sweep.HeldDate("20251216"), "20261217");
  EXPECT_EQ(sweep.Filed("20251216", log), 0);  // said once
  ASSERT_EQ(log.Pending().size(), 1u);
  EXPECT_EQ(log.Pending().front(),
            "retention: reports are filed under the day 20251216 while the PC clock reads "
            "2025-12-16 02:02:00, and the time kept from the last sweep is 2026-12-17 02:05:00 "
            "and the program has run 2 minutes since: they were received on 20261217 or later, "
            "and the sweep keeps that day while they are within their retention");
  // A sweep under the date behind keeps the later time.
  ASSERT_EQ(sweep.SweepDone(sweep.Read()), 0);
  EXPECT_EQ(dir.ReadFile(kSweepTimeFileName), "20261217 020700\r\nheld 20251216 20261217\r\n");

  // The next start, with the clock right: the day is still held; a report
  // filed now holds nothing.
  clock.Set({2026, 12, 17, 3, 0, 0, 0});
  SweepClock next(clock);
  next.Start(dir.path(), log);
  EXPECT_EQ(next.HeldDate("20251216"), "20261217");
  EXPECT_EQ(next.Filed("20261217", log), 0);
  EXPECT_EQ(next.HeldDate("20261217"), "");
  EXPECT_FALSE(next.Read().held);
  // Released once past the longest retention.
  ASSERT_EQ(next.SweepDone(next.Read(), "20261218"), 0);
  EXPECT_EQ(next.HeldDate("20251216"), "");
  EXPECT_EQ(dir.ReadFile(kSweepTimeFileName), "20261217 030000\r\n");
  EXPECT_EQ(log.Pending().size(), 1u);
}

TEST(SweepClock, DurationsSayOneDayNotOneDays) {
  EXPECT_EQ(DurationText(86400000), "1 day");
  EXPECT_EQ(DurationText(2 * 86400000 + 3600000), "2 days");
  EXPECT_EQ(DurationText(3600000 + 60000), "1 hour 1 minute");
  EXPECT_EQ(DurationText(2 * 3600000 + 5 * 60000), "2 hours 5 minutes");
  EXPECT_EQ(DurationText(59000), "0 minutes");
}

}  // namespace
}  // namespace quorlen
