#include "core/sweep_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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
  ASSERT_EQ(sweep.Filed("20251216", "", log), 0);
  EXPECT_EQ(sweep.HeldDate("20251216"), "20261217");
  EXPECT_EQ(sweep.Filed("20251216", "", log), 0);  // said once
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
  EXPECT_EQ(next.Filed("20261217", "", log), 0);
  EXPECT_EQ(next.HeldDate("20261217"), "");
  EXPECT_FALSE(next.Read().held);
  // Released once past the longest retention.
  ASSERT_EQ(next.SweepDone(next.Read(), "20261218"), 0);
  EXPECT_EQ(next.HeldDate("20251216"), "");
  EXPECT_EQ(dir.ReadFile(kSweepTimeFileName), "20261217 030000\r\n");
  EXPECT_EQ(log.Pending().size(), 1u);
}

// Reports filed under the PC clock's date while it is a year behind, the
// exchange's headers right (date errors): they were received on the later
// of the day the exchange printed and what the sweep's clock knows. A week
// off before the start, which the kept time cannot count, or no kept time
// at all, costs nothing; a printed day not after the day filed under holds
// nothing.
TEST(SweepClock, ADayFiledUnderAClockBehindIsHeldByTheDayTheExchangePrinted) {
  struct Case {
    const char* name;
    const char* kept;  // the file's bytes; nullptr: no file
    const char* printed;
    const char* held;  // "": not held
    const char* said;  // what the error log's line says the date comes from
  };
  const Case cases[] = {
      {"a sweep kept 8 days before", "20261209 020500\r\n", "20261217", "20261217",
       "the exchange printed 2026-12-17 in their headers"},
      {"no sweep kept", nullptr, "20261217", "20261217",
       "the exchange printed 2026-12-17 in their headers"},
      {"the exchange behind the kept time", "20261209 020500\r\n", "20261201", "20261209",
       "the time kept from the last sweep is 2026-12-09 02:05:00 and the program has run 2 "
       "minutes since"},
      {"no date printed", "20261209 020500\r\n", "", "20261209",
       "the time kept from the last sweep is 2026-12-09 02:05:00 and the program has run 2 "
       "minutes since"},
      {"the exchange as far behind as the PC", nullptr, "20251216", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (c.kept) dir.WriteFile(kSweepTimeFileName, c.kept);
    FakeClock clock({2025, 12, 16, 2, 0, 0, 0});  // 366 days behind 2026-12-17
    ErrorLog log;
    SweepClock sweep(clock);
    sweep.Start(dir.path(), log);
    clock.AdvanceSeconds(120);
    ASSERT_EQ(sweep.Filed("20251216", c.printed, log), 0);
    // Further on than the sweep's clock knows: believed once it knows.
    EXPECT_EQ(sweep.HeldDate("20251216") + sweep.UnbelievedHeldDate("20251216"), c.held);
    if (*c.held == '\0') {
      EXPECT_TRUE(log.Empty());
      continue;
    }
    ASSERT_EQ(log.Pending().size(), 1u);
    EXPECT_NE(log.Pending().front().find(std::string(c.said) + ": they were received on " + c.held +
                                         " or later"),
              std::string::npos)
        << log.Pending().front();
    // Kept for the next start, a year on with the clock right.
    const std::string text = dir.ReadFile(kSweepTimeFileName);
    EXPECT_NE(text.find(std::string("\r\nheld 20251216 ") + c.held + "\r\n"), std::string::npos)
        << text;
    clock.Set({2026, 12, 16, 3, 0, 0, 0});
    SweepClock next(clock);
    next.Start(dir.path(), log);
    EXPECT_EQ(next.HeldDate("20251216"), c.held);
  }
}

// The held lines of the file are read as they are written; any other line
// is named and left out, and a held date further on than the sweep's clock
// knows by more than a day (a damaged line, an exchange far ahead) is not
// believed: the day goes by its name.
TEST(SweepClock, AHeldLineThatCannotBeBelievedIsNamed) {
  testing::TempDir dir;
  dir.WriteFile(kSweepTimeFileName,
                "20251210 020000\r\n"
                "held 20241201 20251211\r\n"  // a day more than known: believed
                "held 20241202 20251212\r\n"  // two days more: not believed
                "held 20251210 20991231\r\n"
                "held 2024120 20251210\r\n"
                "held 20241204 20241203\r\n"  // held by an earlier date
                "hold 20241205 20251210\r\n\r\n");
  FakeClock clock({2025, 12, 10, 2, 0, 0, 0});
  ErrorLog log;
  SweepClock sweep(clock);
  sweep.Start(dir.path(), log);
  EXPECT_EQ(sweep.HeldDate("20241201"), "20251211");
  EXPECT_EQ(sweep.HeldDate("20241202"), "");
  EXPECT_EQ(sweep.UnbelievedHeldDate("20241202"), "20251212");
  EXPECT_EQ(sweep.HeldDate("20251210"), "");
  EXPECT_EQ(sweep.UnbelievedHeldDate("20251210"), "20991231");
  EXPECT_EQ(sweep.BelievedHolds(), (std::map<std::string, std::string>{{"20241201", "20251211"}}));
  const std::string file = dir.path() + kSweepTimeFileName;
  EXPECT_EQ(std::vector<std::string>(log.Pending().begin(), log.Pending().end()),
            (std::vector<std::string>{
                "retention: " + file +
                    ": the line \"held 2024120 20251210\" names no day held (\"held <yyyymmdd> "
                    "<yyyymmdd>\", the date after the day); it is left out",
                "retention: " + file +
                    ": the line \"held 20241204 20241203\" names no day held (\"held <yyyymmdd> "
                    "<yyyymmdd>\", the date after the day); it is left out",
                "retention: " + file +
                    ": the line \"hold 20241205 20251210\" names no day held (\"held <yyyymmdd> "
                    "<yyyymmdd>\", the date after the day); it is left out"}));
  // Believed once the time has come.
  clock.AdvanceSeconds(std::int64_t{365} * 86400 * 80);
  EXPECT_EQ(sweep.HeldDate("20251210"), "20991231");
  // The file is written again with the lines it could read.
  ASSERT_EQ(sweep.SweepDone(sweep.Read()), 0);
  EXPECT_EQ(dir.ReadFile(kSweepTimeFileName).find("2024120 "), std::string::npos);
}

// A store without a kept time, started with the PC clock a year behind:
// the sweep starts from its newest report not after that date, and takes
// the newer reports it held once the PC clock is put right, as if it had
// started then, instead of catching up a day per day for a year.
TEST(SweepClock, WithoutAKeptTimeANewerReportCountsOnceThePcClockReachesItsDay) {
  testing::TempDir dir;
  testing::WriteDay(dir.path(), "20250101", {testing::IndexRecord("20250101", "090000")});
  testing::WriteDay(dir.path(), "20260301", {testing::IndexRecord("20260301", "090000")});
  FakeClock clock({2025, 3, 1, 10, 0, 0, 0});  // a year behind
  ErrorLog log;
  SweepClock sweep(clock);
  sweep.Start(dir.path(), log);
  clock.AdvanceSeconds(3600);
  EXPECT_EQ(sweep.Known(), (DateTime{2025, 3, 1, 11, 0, 0, 0}));
  clock.Set({2026, 3, 2, 3, 0, 0, 0});  // put right
  const SweepClock::Reading r = sweep.Read();
  EXPECT_FALSE(r.held);
  EXPECT_EQ(r.sweep, clock.Now());
  EXPECT_EQ(sweep.Known(), clock.Now());
  EXPECT_EQ(r.kept, (DateTime{2026, 3, 1, 9, 0, 0, 0}));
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
