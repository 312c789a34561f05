/*
 * Tests ClockWatch, which decides from successive readings of a FakeClock whether the clock's date
 * can be trusted. A reference is set by TakeAsRight or, failing that, by the first Read, and later
 * jumps ahead are judged against it; aheadMs gives how far ahead an untrusted reading is. Each
 * case builds a fresh clock and watch, applies its changes and then reads once.
 */
#include "core/clock_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quorlen {
namespace {

constexpr DateTime kStart{2024, 3, 2, 14, 5, 0, 0};

// Adds seconds through the serial-seconds form so that day, month and year carry over: kStart plus
// 365 days lands on 2 March 2025.
DateTime Plus(const DateTime& t, std::int64_t seconds) {
  return FromSerialSeconds(ToSerialSeconds(t) + seconds);
}

// What the clock does after start-up took it as right, and whether its date
// is trusted then.
TEST(ClockWatch, TrustsTheDateWhileTheClockKeepsItsTime) {
  struct Case {
    const char* what;
    std::function<void(FakeClock&, ClockWatch&)> then;
    bool trusted;
    std::int64_t aheadSeconds;
  };
  const Case cases[] = {
      {"a week passes", [](FakeClock& c, ClockWatch&) { c.AdvanceSeconds(7 * 86400); }, true, 0},
      {"summer time begins", [](FakeClock& c, ClockWatch&) { c.Set(Plus(kStart, 3600)); }, true, 0},
      {"three hours ahead", [](FakeClock& c, ClockWatch&) { c.Set(Plus(kStart, 3 * 3600)); }, false,
       3 * 3600},
      {"a year ahead", [](FakeClock& c, ClockWatch&) { c.Set(Plus(kStart, 365 * 86400)); }, false,
       365 * 86400},
      {"a year back (an earlier date erases less)",
       [](FakeClock& c, ClockWatch&) { c.Set(Plus(kStart, -365 * 86400)); }, true, 0},
      {"a year ahead, then back",
       [](FakeClock& c, ClockWatch& w) {
         // The watch reads the date a year ahead, then the clock returns to 5 seconds past the
         // start, and the reading after that is trusted again.
         c.Set(Plus(kStart, 365 * 86400));
         w.Read();
         c.AdvanceSeconds(5);
         c.Set(Plus(kStart, 5));
       },
       true, 0},
      {"a year ahead, kept for 59 minutes",
       [](FakeClock& c, ClockWatch& w) {
         c.Set(Plus(kStart, 365 * 86400));
         w.Read();
         c.AdvanceSeconds(59 * 60);
       },
       false, 365 * 86400},
      {"a year ahead, kept for an hour (the clock was set right)",
       [](FakeClock& c, ClockWatch& w) {
         c.Set(Plus(kStart, 365 * 86400));
         w.Read();
         // Kept for a full hour, the date a year ahead is taken as set right, while 59 minutes are
         // not enough.
         c.AdvanceSeconds(60 * 60);
       },
       true, 0},
      {"a year ahead, and a report printed at that time",
       [](FakeClock& c, ClockWatch& w) {
         c.Set(Plus(kStart, 365 * 86400));
         // A report printed 90 seconds before the clock's date a year ahead makes that date
         // trusted; a report three hours from it does not.
         w.ReportPrinted(Plus(kStart, 365 * 86400 - 90));
       },
       true, 0},
      {"a year ahead, and a report printed three hours from it",
       [](FakeClock& c, ClockWatch& w) {
         c.Set(Plus(kStart, 365 * 86400));
         w.ReportPrinted(Plus(kStart, 365 * 86400 - 3 * 3600));
       },
       false, 365 * 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock(kStart);
    ClockWatch watch(clock);
    watch.TakeAsRight();
    c.then(clock, watch);
    const ClockWatch::Reading r = watch.Read();
    EXPECT_EQ(r.trusted, c.trusted);
    // aheadMs is compared in whole seconds, because the integer division drops the milliseconds.
    EXPECT_EQ(r.aheadMs / 1000, c.aheadSeconds);
    EXPECT_EQ(r.now, clock.Now());
  }
}

// Without a start-up reading, the first reading is taken as right.
TEST(ClockWatch, TheFirstReadingIsRight) {
  FakeClock clock(kStart);
  ClockWatch watch(clock);
  // With no TakeAsRight, this first Read after a year's jump is trusted and becomes the reference,
  // so a second year's jump is not trusted.
  clock.Set(Plus(kStart, 365 * 86400));
  EXPECT_TRUE(watch.Read().trusted);
  clock.Set(Plus(kStart, 2 * 365 * 86400));
  EXPECT_FALSE(watch.Read().trusted);
}

}  // namespace
}  // namespace quorlen
