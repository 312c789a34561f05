#pragma once
// Reading a report's header and checking its date and time: pure functions on
// the report's lines, used by the store writer before it files a report.
//
// A header line has four blanks, the exchange name in columns 5 to 21, the
// date as yyyy-mm-dd in columns 23 to 32 and the time as hh:mm:ss in columns
// 35 to 42. The line after it carries the urgency stars, the sequence number
// after "=" and the RRN. Columns are counted from 1; a column beyond the end
// of a line holds no character.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

// The first line of a report whose header date was unusable starts with this
// text, followed by the PC's date and time in the header columns.
inline constexpr std::string_view kDateTimeErrorText = "  Date-Time Error !!  ";
// The same line with the preference Nortel.
inline constexpr std::string_view kNortelDateTimeErrorText = "                 NVX Quorlen ";

// Position (from 1) of the first non-blank character after the first blank
// at or after position From; 0 when there is none.
int FindFirstCharAfterSpace(std::string_view S, int From);

struct HeaderFields {
  std::uint16_t Rrn = 0;  // 0..32767; 0 when none was found
  std::uint16_t SeqNo = 0;
  std::uint8_t Stars = 0;  // 0..3
};

// Reads RRN, sequence number and stars from the lines of a report (the STX
// item already removed). A line the report does not have reads as empty.
HeaderFields ReadReportHeader(std::span<const std::string> lines);

// The exchange index whose name (blanks removed at both ends) equals columns
// 5 to 21 of the header line (trailing blanks removed); the last match of
// indexes 0 to 63 wins, 0 when none matches.
std::uint8_t FindHeaderExchange(std::string_view line1, std::span<const std::string> ExchangeNames);

// Column 27 holds "-" and column 40 ":".
bool HasHeaderLayout(std::string_view line);

// Whether a header dated Date ("yyyymmdd") at the hour Hour lies within 24
// hours of the PC's now. Out-of-range fields are pulled into range first
// (year below 1999 counts as 1999, month into 1..12, day below 1 as 1 and
// above 31 as 28; a date that does not exist counts as 29 November 1999);
// minutes and seconds are ignored.
bool HeaderTimePlausible(std::string_view Date, std::string_view Hour, const DateTime& now);

struct DateCheckOptions {
  bool multiLink = false;  // a report may carry lines before its header
  bool importing = false;  // an import runs or its end count-down is pending
  bool nortel = false;
};

struct DateCheckResult {
  bool dateTimeError = false;  // the PC clock was used and the error line inserted
  bool loaderFound = false;    // a bad header and a line holding "LOADER": the RRN becomes 11
  // A real date and time of day in the header, but more than 24 hours from
  // the PC clock: one of the two clocks is wrong (a date error too).
  bool farFromClock = false;
  std::string Time;           // hhmmss
  std::string Date;           // yyyymmdd
  std::string DateErrorText;  // the old header's date and time as printed
};

// Checks the header's date and time and, for a bad one, inserts the error
// line with the PC's date and time as the new first line. In multi-link mode
// a header found on lines 2 to 20 (not among the last two) becomes line 1 and
// the lines before it are dropped. A header counts as bad when its layout is
// wrong, when its date is not a real calendar date or its time no time of
// day (hours 00-23, minutes and seconds 00-59), when either is not made of
// digits, or (outside an import) when its day and hour lie more than 24 hours
// from the PC clock.
DateCheckResult CheckReportDate(std::vector<std::string>& lines, const DateCheckOptions& options,
                                const DateTime& now);

// The day ("yyyymmdd") the exchange printed in the header of a report filed
// under a date error: its second line, the header the error line was put
// before, when that holds a real date (a date an exchange printed more than
// 24 hours from the PC clock). Empty for any other report.
std::string DateErrorPrintedDay(std::span<const std::string> lines);

}  // namespace quorlen
