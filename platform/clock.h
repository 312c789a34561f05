#pragma once
// The one clock every timer, date stamp and time check reads. Production code
// uses SystemClock; tests drive a FakeClock by hand and never sleep.

#include <cstdint>
#include <string>

namespace quorlen {

// A local wall-clock reading broken into its fields (no time zone attached).
struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date (any month/day values
// are normalised the way std::chrono does it).
std::int64_t DaysFromCivil(int year, int month, int day);
// The inverse of DaysFromCivil.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// True for a real calendar date with a year from 1 to 9999.
bool IsValidDate(int year, int month, int day);
// 0 = Sunday .. 6 = Saturday.
int DayOfWeek(int year, int month, int day);

// Seconds since 1970-01-01 00:00:00 of the wall-clock reading, as if it were
// UTC; used only for differences between two readings.
std::int64_t ToSerialSeconds(const DateTime& t);
DateTime FromSerialSeconds(std::int64_t seconds);
DateTime AddDays(const DateTime& t, int days);

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual DateTime Now() const = 0;
  // Monotonic milliseconds for time-outs and intervals; never goes back.
  virtual std::int64_t TickMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  DateTime Now() const override;
  std::int64_t TickMs() const override;
};

class FakeClock final : public Clock {
 public:
  explicit FakeClock(DateTime start = {2024, 1, 1, 12, 0, 0, 0}) : now_(start) {}
  DateTime Now() const override { return now_; }
  std::int64_t TickMs() const override { return tick_ms_; }
  void Set(const DateTime& t) { now_ = t; }
  // Moves both the wall clock and the monotonic clock forward.
  void AdvanceMs(std::int64_t ms);
  void AdvanceSeconds(std::int64_t s) { AdvanceMs(s * 1000); }

 private:
  DateTime now_;
  std::int64_t tick_ms_ = 0;
};

}  // namespace quorlen
