/*
 * Calendar arithmetic built on a count of days from 1970-01-01, plus the two clocks. DaysFromCivil
 * and CivilFromDays convert between dates and that count, and the day-of-week, serial-second and
 * add-days helpers all go through it, so month and day overflow is handled in one place.
 * SystemClock reads the system's wall and steady clocks. FakeClock keeps both readings by hand and
 * moves its wall reading through serial seconds.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace quorlen {

std::int64_t DaysFromCivil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil, with month overflow folded into the year.
  std::int64_t y = year;
  std::int64_t m = month;
  // The algorithm below needs a month of 1..12, so other months are first floored into years.
  // Month 0 of 2024 gives m0 = -1, y += -1 and m = 12, which is December 2023; month 13 gives
  // January of the next year.
  if (m < 1 || m > 12) {
    std::int64_t m0 = m - 1;
    y += (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    m = ((m0 % 12) + 12) % 12 + 1;
  }
  // Years are counted from March so the leap day falls at their end; January and February count as
  // part of the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (m + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int DayOfWeek(int year, int month, int day) {
  const std::int64_t d = DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday
  // Adding 7 lifts a negative remainder for dates before 1970: d = -1 gives (-1 + 7 + 4) % 7 = 3,
  // a Wednesday.
  return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

std::int64_t ToSerialSeconds(const DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime FromSerialSeconds(std::int64_t seconds) {
  // Floor division gives a negative count a non-negative remainder: -1 gives days -1 and rest
  // 86399, which is 23:59:59 on 1969-12-31.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t rest = seconds - days * 86400;
  DateTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.millisecond = 0;
  return t;
}

DateTime AddDays(const DateTime& t, int days) {
  DateTime r = t;
  // Only the date moves; the time of day and the milliseconds stay as in t.
  CivilFromDays(DaysFromCivil(t.year, t.month, t.day) + days, r.year, r.month, r.day);
  return r;
}

DateTime SystemClock::Now() const {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // Both seconds and milliseconds come from the one reading in ms, so the two fields never
  // straddle a second.
  std::time_t secs = static_cast<std::time_t>(ms.count() / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return DateTime{tm.tm_year + 1900,
                  tm.tm_mon + 1,
                  tm.tm_mday,
                  tm.tm_hour,
                  tm.tm_min,
                  tm.tm_sec,
                  static_cast<int>(ms.count() % 1000)};
}

std::int64_t SystemClock::TickMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void FakeClock::AdvanceMs(std::int64_t ms) {
  tick_ms_ += ms;
  std::int64_t total = now_.millisecond + ms;
  // Floor division keeps the millisecond in 0..999: 900 + 250 gives total 1150, carry 1 and
  // millisecond 150; 100 - 950 gives total -850, carry -1 and millisecond 150.
  std::int64_t carry = total >= 0 ? total / 1000 : (total - 999) / 1000;
  // Going through serial seconds carries extra seconds into the minutes, hours and date.
  DateTime next = FromSerialSeconds(ToSerialSeconds(now_) + carry);
  next.millisecond = static_cast<int>(total - carry * 1000);
  now_ = next;
}

}  // namespace quorlen
