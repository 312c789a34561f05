/*
 * Reads the fixed-column header of a report: the sequence number, RRN and star count come from its
 * second or third line and its last two lines, and the exchange from a name in its first line.
 * CheckReportDate takes the first line as the header when a dash stands in column 27 and a colon
 * in column 40. It takes its date and time only when they form a real calendar date and time of
 * day, and when not importing, only within a day of the clock. Otherwise it puts an error line
 * carrying the clock's stamp in front of the lines. DateErrorPrintedDay later finds the header's
 * printed day again behind that line.
 */
#include "core/report_header.h"

#include <algorithm>
#include <cstdlib>

#include "core/small_routines.h"

namespace quorlen {
namespace {

constexpr std::int32_t kRrnMax = 32767;

// The character in column col, or 0 when the line is shorter.
char Col(std::string_view s, std::size_t col) {
  return col >= 1 && col <= s.size() ? s[col - 1] : '\0';
}

std::string LineTrimmed(std::span<const std::string> lines, std::size_t number) {
  return number >= 1 && number <= lines.size() ? TrimRightStr(lines[number - 1]) : std::string();
}

bool Contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

// 1-based position of the first occurrence, 0 when none.
std::size_t Pos(std::string_view s, char c) {
  std::size_t at = s.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// The RRN in count characters from column from; RRNs hold 0..32767, so a
// number outside that range is no RRN.
bool RrnAt(std::string_view s, int from, int count, std::uint16_t& rrn) {
  std::int32_t value = StrToLong(Copy(s, from, count));
  if (value < 0 || value > kRrnMax) return false;
  rrn = static_cast<std::uint16_t>(value);
  return true;
}

// e is the 1-based column of the '=' (0 for none). The mark stands five columns later, after the
// four-digit sequence number: with '=' in column 10, "=0123+" puts '+' in column 15.
bool SeqMarkAt(std::string_view s, std::size_t e) {
  char c = Col(s, e + 5);
  return e != 0 && (c == '+' || c == '.');
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view s) {
  return static_cast<int>(StrToWord(s));
}

std::string DashedDate(const DateTime& t) {
  std::string d = DateStr(t);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

std::string ColonTime(const DateTime& t) {
  std::string s = TimeStr(t);
  return s.substr(0, 2) + ":" + s.substr(2, 2) + ":" + s.substr(4, 2);
}

}  // namespace

// Skips the word that starts at From, then the blanks after it, and gives the 1-based column of
// the next character, or 0 when the line ends first. For "AB  CD" from 1, i passes A and B, then
// the two blanks, and the result is 5 ('C'). A From below 1 counts as 1.
int FindFirstCharAfterSpace(std::string_view S, int From) {
  std::size_t i = From < 1 ? 0 : static_cast<std::size_t>(From - 1);
  while (i < S.size() && S[i] != ' ') ++i;
  while (i < S.size() && S[i] == ' ') ++i;
  return i < S.size() ? static_cast<int>(i) + 1 : 0;
}

HeaderFields ReadReportHeader(std::span<const std::string> lines) {
  HeaderFields h;
  std::string s = LineTrimmed(lines, 2);
  std::size_t e = Pos(s, '=');
  if (Contains(s, "ANOMALY")) {
    h.Rrn = 48;
  } else if (SeqMarkAt(s, e)) {
    h.SeqNo = StrToWord(Copy(s, static_cast<int>(e) + 1, 4));
    if (int p = FindFirstCharAfterSpace(s, static_cast<int>(e)); p != 0) {
      RrnAt(s, p, 4, h.Rrn);
    }
  } else if (s.size() >= 19 && Copy(s, 5, 15).find_first_not_of(' ') == std::string::npos) {
    if (int p = FindFirstCharAfterSpace(s, 6); p != 0) RrnAt(s, p, 4, h.Rrn);
  } else if (Contains(s, "/") || Contains(s, "=")) {
    s = LineTrimmed(lines, 3);
    e = Pos(s, '=');
    if (SeqMarkAt(s, e)) {
      h.SeqNo = StrToWord(Copy(s, static_cast<int>(e) + 1, 4));
      if (int p = FindFirstCharAfterSpace(s, static_cast<int>(e)); p != 0) {
        RrnAt(s, p, 5, h.Rrn);
      }
    }
  } else if (s.empty()) {
    s = LineTrimmed(lines, 3);
    if (int p = FindFirstCharAfterSpace(s, 6); p != 0) RrnAt(s, p, 5, h.Rrn);
  }

  const std::string stars = Copy(s, 1, 3);
  if (stars == "***") {
    h.Stars = 3;
  } else if (stars == " **") {
    h.Stars = 2;
  } else if (stars == "  *") {
    h.Stars = 1;
  }

  // A "NO = " on one of the last two lines names the RRN; the last line wins.
  for (std::size_t back = 2; back >= 1; --back) {
    if (lines.size() < back) continue;
    const std::string line = LineTrimmed(lines, lines.size() + 1 - back);
    const std::size_t at = line.find("NO = ");
    // at is 0-based, so at + 6 is the 1-based column right after "NO = ".
    if (at != std::string::npos) RrnAt(line, static_cast<int>(at) + 6, 5, h.Rrn);
  }
  return h;
}

// Compares columns 5 to 21 of line1, right-trimmed, with the first 64 names. The last equal name
// wins. No match gives 0, the same as a match at index 0.
std::uint8_t FindHeaderExchange(std::string_view line1,
                                std::span<const std::string> ExchangeNames) {
  const std::string name = TrimRightStr(Copy(line1, 5, 17));
  std::uint8_t found = 0;
  const std::size_t last = std::min<std::size_t>(64, ExchangeNames.size());
  for (std::size_t i = 0; i < last; ++i) {
    if (TrimView(ExchangeNames[i], TrimRule::ControlsAndSpace) == name)
      found = static_cast<std::uint8_t>(i);
  }
  return found;
}

// Column 27 is the dash after the year of a date in columns 23 to 32. Column 40 is the colon
// before the seconds of a time in columns 35 to 42.
bool HasHeaderLayout(std::string_view line) {
  return Col(line, 27) == '-' && Col(line, 40) == ':';
}

// Bad parts are bent into range rather than refused: the year is at least 1999, the month is
// clamped to 1..12, and a day below 1 becomes 1 while one above 31 becomes 28. A date still
// invalid counts as 1999-11-29. The report's hour and the clock's hour are compared as hours since
// the epoch. For example, 2024-03-10 hour 23 against 2024-03-12 hour 0 is 25 hours apart, so the
// result is false.
bool HeaderTimePlausible(std::string_view Date, std::string_view Hour, const DateTime& now) {
  int year = std::max(Number(Date.substr(0, 4)), 1999);
  int month = std::clamp(Number(Date.substr(std::min<std::size_t>(4, Date.size()), 2)), 1, 12);
  int day = Number(Date.substr(std::min<std::size_t>(6, Date.size()), 2));
  if (day < 1) day = 1;
  if (day > 31) day = 28;
  std::int64_t days =
      IsValidDate(year, month, day) ? DaysFromCivil(year, month, day) : DaysFromCivil(1999, 11, 29);
  const std::int64_t reportHours = days * 24 + Number(Hour);
  const std::int64_t pcHours = DaysFromCivil(now.year, now.month, now.day) * 24 + now.hour;
  return std::llabs(reportHours - pcHours) <= 24;
}

namespace {

// The date and time of a header line as "yyyymmdd" and "hhnnss". The date
// names the day folder and the time orders the day, so only a real calendar
// date and a real time of day (00:00:00 to 23:59:59) made of digits are
// taken. A time past the day's end would sort after every report of the day
// and out of reach of a copy or jump that ends at 23:59:59.
bool RealHeaderDateTime(std::string_view header, std::string& date, std::string& time) {
  // Copy may give fewer characters on a short header, and the size checks refuse that.
  time = Copy(header, 35, 2) + Copy(header, 38, 2) + Copy(header, 41, 2);
  date = Copy(header, 23, 4) + Copy(header, 28, 2) + Copy(header, 31, 2);
  return time.size() == 6 && date.size() == 8 && AllDigits(time) && AllDigits(date) &&
         IsValidDate(Number(date.substr(0, 4)), Number(date.substr(4, 2)),
                     Number(date.substr(6, 2))) &&
         Number(time.substr(0, 2)) <= 23 && Number(time.substr(2, 2)) <= 59 &&
         Number(time.substr(4, 2)) <= 59;
}

}  // namespace

DateCheckResult CheckReportDate(std::vector<std::string>& lines, const DateCheckOptions& options,
                                const DateTime& now) {
  DateCheckResult r;
  bool good = !lines.empty() && HasHeaderLayout(lines[0]);
  if (!good && options.multiLink) {
    // Lines 2 to 20, but never one of the last two lines of the report.
    const std::size_t last = std::min<std::size_t>(20, lines.size() >= 2 ? lines.size() - 2 : 0);
    for (std::size_t n = 2; n <= last; ++n) {
      if (HasHeaderLayout(lines[n - 1])) {
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n - 1));
        good = true;
        break;
      }
    }
  }
  if (!good && !options.multiLink) {
    for (std::size_t n = 2; n <= lines.size(); ++n) {
      if (Contains(lines[n - 1], "LOADER")) {
        r.loaderFound = true;
        break;
      }
    }
  }

  const std::string_view header = lines.empty() ? std::string_view() : std::string_view(lines[0]);
  if (good) {
    std::string date, time;
    if (!RealHeaderDateTime(header, date, time)) {
      good = false;
    } else if (!options.importing && !HeaderTimePlausible(date, time.substr(0, 2), now)) {
      good = false;
      r.farFromClock = true;
    } else {
      r.Time = time;
      r.Date = date;
    }
  }
  if (good) return r;

  r.dateTimeError = true;
  r.Time = TimeStr(now);
  r.Date = DateStr(now);
  // header is a view into lines[0], so it must be read before the insert below, which moves the
  // vector's elements.
  r.DateErrorText = Copy(header, 23, 10) + " " + Copy(header, 35, 8);
  const std::string stamp = DashedDate(now) + "  " + ColonTime(now) + "    ";
  if (options.nortel) {
    lines.insert(lines.begin(), std::string(kNortelDateTimeErrorText) + stamp);
  } else {
    lines.insert(lines.begin(), std::string(kDateTimeErrorText) + stamp);
  }
  return r;
}

std::string DateErrorPrintedDay(std::span<const std::string> lines) {
  if (lines.size() < 2) return {};
  const std::string_view first = lines[0];
  if (!first.starts_with(kDateTimeErrorText) && !first.starts_with(kNortelDateTimeErrorText)) {
    return {};
  }
  std::string date, time;
  if (!HasHeaderLayout(lines[1]) || !RealHeaderDateTime(lines[1], date, time)) return {};
  return date;
}

}  // namespace quorlen
