/*
 * Tests the parsing of text-report headers: positions within a line, the record number, sequence
 * number and star count of a report, the lookup of the exchange name in a table, and the date
 * check that can rewrite the report's lines. Each test builds a vector of lines, usually with
 * Header making the first line in a fixed column layout, then checks the returned fields. The
 * CheckReportDate tests also check the vector afterwards, because the call takes it by reference
 * and may insert or drop lines. The parameterised suites name each test after its case.
 */
#include "core/report_header.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

// A header line: exchange name in columns 5-21, date 23-32, time 35-42.
std::string Header(std::string name, std::string date = "2024-01-01",
                   std::string time = "12:00:00") {
  // Pads short names with blanks and cuts longer ones to 17 characters, so the date and time
  // always start at the same columns.
  name.resize(17, ' ');
  return "    " + name + " " + date + "  " + time;
}

TEST(FindFirstCharAfterSpace, Cases) {
  // Positions are 1-based and 0 means not found. From position 4 ('='), the first blank is at 10,
  // and the next non-blank, '4', is at 12.
  EXPECT_EQ(FindFirstCharAfterSpace("SEQ=0123+  4567", 4), 12);
  EXPECT_EQ(FindFirstCharAfterSpace("AB CD", 1), 4);
  EXPECT_EQ(FindFirstCharAfterSpace("AB CD", 4), 0);  // no blank from CD on
  EXPECT_EQ(FindFirstCharAfterSpace("AB   ", 1), 0);  // only blanks after it
  EXPECT_EQ(FindFirstCharAfterSpace("", 1), 0);
  EXPECT_EQ(FindFirstCharAfterSpace("AB", 9), 0);
}

// The braced expected values in the cases read as {Rrn, SeqNo, Stars}.
struct HeaderCase {
  const char* name;
  Lines lines;
  HeaderFields expected;
};
// Prints only the case name, so a failure message shows the name and not the raw lines.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ReadHeader, Fields) {
  const HeaderCase& c = GetParam();
  // Only the three fields below are compared. Any other field in HeaderFields is left unchecked.
  HeaderFields h = ReadReportHeader(c.lines);
  EXPECT_EQ(h.Rrn, c.expected.Rrn);
  EXPECT_EQ(h.SeqNo, c.expected.SeqNo);
  EXPECT_EQ(h.Stars, c.expected.Stars);
}

const std::string kH = Header("EXCH1");

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadHeader,
    ::testing::Values(
        HeaderCase{"StarsSeqAndRrn", {kH, "*** SEQ=0123+  4567 ALARM", "text"}, {4567, 123, 3}},
        HeaderCase{"PointMark", {kH, " ** SEQ=0042.  35 X", "text"}, {35, 42, 2}},
        HeaderCase{"RrnWordStopsAtLetter", {kH, "  * SEQ=0001+  35A", "text"}, {35, 1, 1}},
        HeaderCase{"BlankColumns5To19", {kH, "                    35 TRAFFIC", "text"}, {35, 0, 0}},
        HeaderCase{"Anomaly", {kH, "*** ANOMALY SEQ=0001+  4567", "text"}, {48, 0, 3}},
        HeaderCase{"SlashGoesToLine3",
                   {kH, "CMD/ANSWER", "  * REF=0007+  12345 X", "text"},
                   {12345, 7, 1}},
        HeaderCase{"EmptyLine2GoesToLine3", {kH, "", "***        1692 CONN", "text"}, {1692, 0, 3}},
        HeaderCase{"NoHeaderAtAll", {"garbage", "more garbage", "end"}, {0, 0, 0}},
        HeaderCase{
            "NoOverrideOnLastLine", {kH, "*** SEQ=0123+  4567", "ORDER NO = 00011"}, {11, 123, 3}},
        HeaderCase{"LastLineWinsOverSecondLast",
                   {kH, "*** SEQ=0123+  4567", "NO = 00020", "NO = 00030"},
                   {30, 123, 3}},
        HeaderCase{"SecondLastOverridesWhenLastHasNone",
                   {kH, "*** SEQ=0123+  4567", "NO = 00020", "END"},
                   {20, 123, 3}},
        HeaderCase{"NoOverrideWithLetters", {kH, "*** SEQ=0123+  4567", "NO = ABCDE"}, {0, 123, 3}},
        HeaderCase{"RrnAbove32767IsNoRrn", {kH, "", "***        40000", "text"}, {0, 0, 3}},
        HeaderCase{"OverrideAbove32767KeepsHeaderRrn",
                   {kH, "*** SEQ=0123+  4567", "NO = 99999"},
                   {4567, 123, 3}},
        HeaderCase{"TwoLineReportReadsMissingLineAsEmpty", {kH, ""}, {0, 0, 0}},
        HeaderCase{"EightBitAndNulBytes",
                   {kH, std::string("\xff\x00*=\x80\x01+", 7), "\x9f\x9f"},
                   {0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(FindHeaderExchange, Cases) {
  // Slot 0 is the result for no match, and the tests show that only slots 1 to 63 are searched.
  std::array<std::string, 65> names{};
  names[0] = "All Exchanges";
  names[5] = "  NORTH  ";  // blanks around a table name do not matter
  names[6] = "SOUTH";
  names[64] = "HIDDEN";
  // Blanks around table names are ignored, but blanks in front of the header name prevent a match.
  EXPECT_EQ(FindHeaderExchange(Header("NORTH"), names), 5);
  EXPECT_EQ(FindHeaderExchange(Header("SOUTH"), names), 6);
  EXPECT_EQ(FindHeaderExchange(Header("  NORTH"), names), 0);  // leading blanks in the header
  EXPECT_EQ(FindHeaderExchange(Header("HIDDEN"), names), 0);   // index 64 is not searched
  EXPECT_EQ(FindHeaderExchange(Header("UNKNOWN"), names), 0);
  // A blank name matches the highest empty entry of 1..63.
  EXPECT_EQ(FindHeaderExchange(Header(""), names), 63);
}

struct DateCase {
  const char* name;
  std::string date;
  std::string time;
  bool importing;
  bool error;
};
void PrintTo(const DateCase& c, std::ostream* os) {
  *os << c.name;
}

class DateCheck : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateCheck, GoodOrBad) {
  const DateCase& c = GetParam();
  // A fixed "now" keeps the window checks independent of the clock.
  const DateTime now{2024, 3, 10, 12, 30, 15};
  Lines lines{Header("EXCH1", c.date, c.time), "*** SEQ=0001+  35", "end"};
  DateCheckResult r = CheckReportDate(lines, {.importing = c.importing}, now);
  EXPECT_EQ(r.dateTimeError, c.error);
  // On error, a line holding the current date and time is put in front, so three lines become
  // four. Date and Time then come from now, and DateErrorText keeps the header's date and time
  // joined by one blank.
  if (c.error) {
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  Date-Time Error !!  2024-03-10  12:30:15    ");
    EXPECT_EQ(r.Date, "20240310");
    EXPECT_EQ(r.Time, "123015");
    EXPECT_EQ(r.DateErrorText, c.date + " " + c.time);
  } else {
    EXPECT_EQ(lines.size(), 3u);
    // A good header date such as "2024-03-10" comes back without dashes as "20240310", and
    // "12:59:59" as "125959".
    EXPECT_EQ(r.Date, c.date.substr(0, 4) + c.date.substr(5, 2) + c.date.substr(8, 2));
    EXPECT_EQ(r.Time, c.time.substr(0, 2) + c.time.substr(3, 2) + c.time.substr(6, 2));
  }
}

// The cases show a window of 24 whole hours either way, counted by hour only. For example, 03-09
// at hour 12 is 24 hours before hour 12 and passes, while hour 11 fails, whatever the minutes.
// Importing skips the window but not the checks on date and time-of-day validity.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateCheck,
    ::testing::Values(DateCase{"SameHour", "2024-03-10", "12:59:59", false, false},
                      DateCase{"TwentyFourHoursBefore", "2024-03-09", "12:00:00", false, false},
                      DateCase{"TwentyFiveHoursBefore", "2024-03-09", "11:59:59", false, true},
                      DateCase{"TwentyFourHoursAhead", "2024-03-11", "12:00:00", false, false},
                      DateCase{"TwentyFiveHoursAhead", "2024-03-11", "13:00:00", false, true},
                      DateCase{"OldReportDuringImport", "2003-06-04", "08:00:00", true, false},
                      DateCase{"MonthThirteen", "2024-13-10", "12:00:00", true, true},
                      DateCase{"DayThirtyFive", "2024-03-35", "12:00:00", true, true},
                      DateCase{"ThirtiethFebruary", "2024-02-30", "12:00:00", true, true},
                      // Only a time of day is one: 00:00:00 to 23:59:59, in an import too.
                      DateCase{"FirstSecondOfTheDay", "2024-03-10", "00:00:00", false, false},
                      DateCase{"LastSecondOfTheDay", "2024-03-10", "23:59:59", false, false},
                      DateCase{"LastSecondDuringImport", "2003-06-04", "23:59:59", true, false},
                      DateCase{"HourTwentyFour", "2024-03-10", "24:00:00", false, true},
                      DateCase{"HourTwentyFive", "2024-03-10", "25:00:00", false, true},
                      DateCase{"NoTimeOfDay", "2024-03-10", "25:61:61", false, true},
                      DateCase{"NoTimeOfDayDuringImport", "2024-03-10", "25:61:61", true, true},
                      DateCase{"MinuteSixty", "2024-03-10", "11:60:00", false, true},
                      DateCase{"SecondSixty", "2024-03-10", "11:59:60", false, true},
                      DateCase{"MinuteSixtyDuringImport", "2003-06-04", "23:60:59", true, true},
                      DateCase{"HourNinetyNine", "2024-03-10", "99:99:99", false, true},
                      DateCase{"LettersInTime", "2024-03-10", "12:3x:00", false, true},
                      DateCase{"LettersInTimeDuringImport", "2024-03-10", "12:3x:00", true, true},
                      DateCase{"LettersInDate", "2024-0a-10", "12:00:00", true, true},
                      DateCase{"PathInDate", "../.-..-/.", "12:00:00", true, true}),
    [](const auto& info) { return info.param.name; });

TEST(HeaderTimePlausible, PullsFieldsIntoRange) {
  // Day 35 counts as 28, month 13 as 12, a year before 1999 as 1999.
  EXPECT_TRUE(HeaderTimePlausible("20240335", "12", {2024, 3, 28, 12, 0, 0}));
  EXPECT_TRUE(HeaderTimePlausible("20241310", "12", {2024, 12, 10, 12, 0, 0}));
  // 1990 becomes 1999-01-01 hour 00, five hours before now's hour 5, so it is in the window.
  EXPECT_TRUE(HeaderTimePlausible("19900101", "00", {1999, 1, 1, 5, 0, 0}));
  // A day that does not exist counts as 29 November 1999.
  EXPECT_TRUE(HeaderTimePlausible("20230230", "10", {1999, 11, 29, 10, 0, 0}));
}

// Slashes in the date break the expected layout. Outside multi-link mode, the error line is
// inserted first, the header moves to index 1, and the line containing LOADER sets loaderFound.
TEST(DateCheck, BadLayoutOutsideMultiLinkInsertsLineAndSpotsLoader) {
  const DateTime now{2024, 3, 10, 9, 5, 7};
  Lines lines{"    EXCH1             2024/03/10  09:00:00", "  SYSTEM LOADER STARTED", "x"};
  DateCheckResult r = CheckReportDate(lines, {}, now);
  EXPECT_TRUE(r.dateTimeError);
  EXPECT_TRUE(r.loaderFound);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "    EXCH1             2024/03/10  09:00:00");
  EXPECT_EQ(r.DateErrorText, "2024/03/10 09:00:00");

  // With the nortel option, the inserted line has a different form: 16 blanks, the fixed text,
  // then now's date and time.
  Lines nortel{"no header", "x", "y"};
  r = CheckReportDate(nortel, {.nortel = true}, now);
  EXPECT_FALSE(r.loaderFound);
  EXPECT_EQ(nortel[0], std::string(16, ' ') + " NVX Quorlen 2024-03-10  09:05:07    ");
}

// In multi-link mode, the lines above the header are dropped, so six lines become four with the
// header first. The LOADER line does not set the flag here.
TEST(DateCheck, MultiLinkFindsHeaderFurtherDown) {
  const DateTime now{2024, 1, 1, 12, 0, 0};
  Lines lines{"<", "PROMPT", Header("EXCH1"), "*** SEQ=0001+  35", "LOADER", "end"};
  DateCheckResult r = CheckReportDate(lines, {.multiLink = true}, now);
  EXPECT_FALSE(r.dateTimeError);
  EXPECT_FALSE(r.loaderFound);  // only outside multi-link mode
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], Header("EXCH1"));
  EXPECT_EQ(r.Time, "120000");
}

TEST(DateCheck, MultiLinkIgnoresHeaderAmongLastTwoLinesAndBeyondLine20) {
  const DateTime now{2024, 1, 1, 12, 0, 0};
  // The header sits among the last two lines, so it is not used. An error line is added, giving
  // five lines.
  Lines tail{"x", "y", Header("EXCH1"), "end"};
  EXPECT_TRUE(CheckReportDate(tail, {.multiLink = true}, now).dateTimeError);
  EXPECT_EQ(tail.size(), 5u);

  Lines deep(20, "junk");
  deep.push_back(Header("EXCH1"));  // line 21
  deep.insert(deep.end(), 5, "body");
  EXPECT_TRUE(CheckReportDate(deep, {.multiLink = true}, now).dateTimeError);

  Lines line20(19, "junk");
  line20.push_back(Header("EXCH1"));  // line 20
  line20.insert(line20.end(), 5, "body");
  EXPECT_FALSE(CheckReportDate(line20, {.multiLink = true}, now).dateTimeError);
  EXPECT_EQ(line20.size(), 6u);
}

}  // namespace
}  // namespace quorlen
