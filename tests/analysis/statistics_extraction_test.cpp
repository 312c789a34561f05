#include "analysis/statistics_extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using Lines = std::vector<std::string>;

// Puts text at column col (from 1) of line n, blanks in between.
using testing::At;

// Pads the exchange name to 22 characters, so the date starts at column 23 and the time follows
// two blanks later; the extractors name the file from this date, e.g. 2004-03-16 gives
// M200403/Day16/20040316.
std::string ExtractionHeader(std::string date = "2004-03-16", std::string time = "10:15:00") {
  std::string h = "    EXCH5";
  h.resize(22, ' ');
  return h + date + "  " + time;
}

// Gives the exact file text: each line ends in CR LF, the last one included, and no lines give an
// empty string.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

class StatisticsFiles : public ::testing::Test {
 protected:
  // Points the work folder at the temp dir, so every folder and file the writer makes lands there
  // and goes away with the fixture.
  StatisticsFiles() { state.WorkDir = dir.path(); }

  // Runs the step and writes what it built; returns the step's output.
  StatisticsOutput Run(StatisticsOutput (*step)(const StatisticsReport&), const Lines& lines,
                       std::uint8_t exchange = 5, std::size_t header = 0) {
    // header is the index of the header line within lines, 1 when a DATE/TIME ERROR line comes
    // first; exchange gives the two-digit field and the file suffix, 5 giving 05 and H05.
    const StatisticsOutput out = step(StatisticsReport{lines, header, exchange});
    // EXPECT rather than ASSERT: a failed write is reported, yet the caller still gets the output
    // to check failed and corrections.
    EXPECT_EQ(AppendStatistics(state, out, lastDir), 0);
    return out;
  }
  // An absent file reads as <missing>, so an equality check fails showing that text instead of the
  // read failing.
  std::string File(const std::string& name) const {
    return std::filesystem::exists(dir / name) ? dir.ReadFile(name) : "<missing>";
  }
  bool NothingWritten() const { return std::filesystem::is_empty(dir.path()); }

  testing::TempDir dir;
  SharedState state;
  std::string lastDir;
};

// --- the frame and the hourly traffic report ---------------------------------

Lines HourlyReport() {
  // The report needs all 38 lines after its header: with a DATE/TIME ERROR line put first and one
  // line dropped, it is too short.
  Lines l(38);
  l[0] = ExtractionHeader();
  At(l, 8, 25, " 9");
  At(l, 8, 30, "00");
  At(l, 8, 38, "10");
  At(l, 8, 43, "00");
  At(l, 15, 34, "        12");
  At(l, 27, 8, "      1234");
  At(l, 27, 33, "         7");
  // Trailing blanks: this field does not read as one number, as IsStatNumber below shows.
  At(l, 27, 66, "1234      ");
  At(l, 30, 47, "       +15");
  At(l, 37, 8, "        42");
  At(l, 37, 33, "         0");
  return l;
}

// Start and end time, exchange, then the values with the padding the report prints them with; -1
// marks a field that gives no number.
constexpr char kHourlyLine[] =
    "0900,1000,05,      1234,        -1,        42,        -1,       +15,         7,        -1,"
    "         0,         12";

TEST_F(StatisticsFiles, HourlyReportAppendsOneLinePerReport) {
  Run(&ExtractHourlyReport, HourlyReport());
  EXPECT_EQ(File("M200403/Day16/20040316.H05"), Crlf({kHourlyLine}));
  // A second run appends to the same file rather than replacing it.
  Run(&ExtractHourlyReport, HourlyReport());
  EXPECT_EQ(File("M200403/Day16/20040316.H05"), Crlf({kHourlyLine, kHourlyLine}));
}

// One variation of the hourly report: change edits the lines, header is the index passed to Run,
// lineStart is the prefix the file must begin with, and failed is the expected
// StatisticsOutput::failed.
struct FrameCase {
  const char* name;
  std::function<void(Lines&)> change;
  std::size_t header;
  const char* file;  // nullptr: nothing written
  const char* lineStart;
  bool failed;
};
// Lets gtest name each case by its name, since the std::function member cannot be printed.
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class HourlyFrame : public StatisticsFiles, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(HourlyFrame, FileAndFailure) {
  const FrameCase& c = GetParam();
  Lines l = HourlyReport();
  c.change(l);
  const StatisticsOutput out = Run(&ExtractHourlyReport, l, 5, c.header);
  EXPECT_EQ(out.failed, c.failed);
  // No file expected means the work folder stays empty, with no month or day folder either.
  if (c.file == nullptr) {
    EXPECT_TRUE(NothingWritten());
  } else {
    EXPECT_TRUE(File(c.file).starts_with(c.lineStart)) << File(c.file);
  }
}

// An end time of 24 files the report under the day before, across a month end too: 2004-03-01 goes
// to Day29 of February, as 2004 is a leap year. A header time without colons marks no statistics
// report, so nothing is written and nothing fails, while a date that is no calendar date or has no
// digits fails with nothing written.
INSTANTIATE_TEST_SUITE_P(
    Cases, HourlyFrame,
    ::testing::Values(FrameCase{"EndOf2400IsTheDayBefore", [](Lines& l) { At(l, 8, 38, "24"); }, 0,
                                "M200403/Day15/20040315.H05", "0900,2400,05,", false},
                      FrameCase{"EndOf2400OnTheFirstOfMarchIsLeapDay",
                                [](Lines& l) {
                                  At(l, 8, 38, "24");
                                  l[0] = ExtractionHeader("2004-03-01");
                                },
                                0, "M200402/Day29/20040229.H05", "0900,2400,05,", false},
                      FrameCase{"BlanksInTimeFieldsBecomeZeros",
                                [](Lines& l) {
                                  At(l, 8, 25, " 9");
                                  At(l, 8, 30, " 5");
                                  At(l, 8, 38, "14");
                                  At(l, 8, 43, " 0");
                                },
                                0, "M200403/Day16/20040316.H05", "0905,1400,05,", false},
                      FrameCase{"HeaderWithoutColonIsNoStatisticsReport",
                                [](Lines& l) { l[0] = ExtractionHeader("2004-03-16", "10.15.00"); },
                                0, nullptr, "", false},
                      FrameCase{"DateTimeErrorLineFirstAndReportTooShort",
                                [](Lines& l) {
                                  // The length stays 38, but with the header at index 1 the report
                                  // lacks its last line, so the extraction fails and writes
                                  // nothing.
                                  l.pop_back();
                                  l.insert(l.begin(), "DATE/TIME ERROR");
                                },
                                1, nullptr, "", true},
                      FrameCase{"DateTimeErrorLineFirstAndWholeReport",
                                [](Lines& l) { l.insert(l.begin(), "DATE/TIME ERROR"); }, 1,
                                "M200403/Day16/20040316.H05", "0900,1000,05,      1234,", false},
                      FrameCase{"NoCalendarDateNamesNoFolder",
                                [](Lines& l) { l[0] = ExtractionHeader("2004-02-30"); }, 0, nullptr,
                                "", true},
                      FrameCase{"NoDigitsNameNoFolder",
                                [](Lines& l) { l[0] = ExtractionHeader("20/4-..-16"); }, 0, nullptr,
                                "", true}),
    [](const auto& info) { return info.param.name; });

// A field counts only if all of it reads as one 32-bit number: leading blanks, a sign, and $ or 0x
// hex pass; trailing or inner blanks, a tab, a bare sign or prefix, other letters and 2147483648
// do not.
TEST(StatisticsNumbers, WholeFieldMustReadAsOneNumber) {
  for (const char* yes : {"      1234", "     -1234", "       $1F", "      0x1F", "+15",
                          "2147483647", "-2147483648"}) {
    EXPECT_TRUE(IsStatNumber(yes)) << yes;
  }
  for (const char* no : {"1234      ", "", "          ", "      12a4", "-", "$", "0x", "2147483648",
                         "1 2", "\t12"}) {
    EXPECT_FALSE(IsStatNumber(no)) << no;
  }
}

// --- mobile and German hourly reports ------------------------------------------

Lines MobileHourReport(const std::string& dateText) {
  Lines l(45);
  l[0] = ExtractionHeader();
  At(l, 5, 8, "ACTIVATE-MOBILE-HOURREP");
  At(l, 12, 25, dateText);
  At(l, 14, 25, "10:00");
  At(l, 14, 33, "11:00");
  At(l, 18, 23, "       250");
  At(l, 21, 43, "        40");
  return l;
}

std::string MobileLine(const std::string& date) {
  // This layout writes the values without their padding and ends the line with a comma after
  // fourteen -1 fields.
  std::string line = "EXCH5," + date + ",10:00,11:00,250,100,40,";
  for (int i = 0; i < 14; ++i) line += "        -1,";
  return line;
}

// Both spellings name the same file in the month folder, with no day folder; the header line is
// written only ahead of the first report.
TEST_F(StatisticsFiles, MobileHourReportGoesToTheMonthFolderWithItsHeaderOnce) {
  Run(&ExtractHourlyReportGMH, MobileHourReport("2004-3-16"), 7);
  Run(&ExtractHourlyReportGMH, MobileHourReport("2004-03-16"), 7);
  EXPECT_EQ(File("M200403/20040316.H07"),
            Crlf({kMobileHourHeader, MobileLine("2004-03-16"), MobileLine("2004-03-16")}));
}

TEST_F(StatisticsFiles, MobileHourDateText) {
  // A character after a one-digit-month date stays behind it.
  Run(&ExtractHourlyReportGMH, MobileHourReport("2004-3-16X"), 7);
  EXPECT_EQ(File("M200403/20040316.H07"), Crlf({kMobileHourHeader, MobileLine("2004-03-16X")}));
  // A date text that is no date names no folder.
  const StatisticsOutput out = Run(&ExtractHourlyReportGMH, MobileHourReport("2004-13-45"), 7);
  // The failure shows in failed, and the writer makes no folder for month 13.
  EXPECT_TRUE(out.failed);
  EXPECT_FALSE(std::filesystem::exists(dir / "M200413"));
}

TEST_F(StatisticsFiles, GmhHourlyLayoutGoesToTheDayFolderWithoutHeader) {
  Lines l(31);
  l[0] = ExtractionHeader();
  At(l, 9, 24, "09");
  At(l, 9, 28, "00");
  At(l, 9, 34, "10");
  At(l, 9, 38, "00");
  At(l, 17, 8, "   77     ");
  At(l, 11, 29, "        12");
  At(l, 26, 46, "         5");
  Run(&ExtractHourlyReportGMH, l);
  std::string line = "0900,1000,05,77,";
  for (int i = 0; i < 7; ++i) line += "        -1,";
  line += "        12,        -1,        -1,5,";
  EXPECT_EQ(File("M200403/Day16/20040316.H05"), Crlf({line}));
}

TEST_F(StatisticsFiles, GermanHourlyReportGivesThreeLines) {
  Lines l(25);
  l[0] = ExtractionHeader();
  At(l, 10, 31, "09");
  At(l, 10, 34, "00");
  At(l, 10, 50, "10");
  At(l, 10, 53, "00");
  At(l, 16, 40, "        100");
  At(l, 24, 66, "         -7");
  At(l, 20, 53, "12         ");  // trailing blanks: not a number
  Run(&ExtractGermanHourlyReport, l);
  // Expected line for code, with value at index at and the padded -1 in every other field; at = -1
  // gives a line of defaults, as G is here.
  auto line = [](char code, int at, const std::string& value) {
    std::string s = std::string(1, code) + ",0900,1000,05,";
    for (int i = 0; i < 9; ++i) s += (i == at ? value : std::string("         -1")) + ",";
    return s;
  };
  EXPECT_EQ(File("M200403/Day16/20040316.H05"),
            Crlf({line('B', 0, "        100"), line('G', -1, ""), line('D', 8, "         -7")}));
}

// --- trunk-group reports --------------------------------------------------------

Lines SwissReport(bool jobnbr) {
  Lines l(17);
  l[0] = ExtractionHeader();
  if (jobnbr) At(l, 9, 5, "JOBNBR 12");
  At(l, 10, 38, "09");
  At(l, 10, 41, "00");
  At(l, 10, 57, "10");
  At(l, 10, 60, "00");
  return l;
}

// A pair in the JOBNBR columns.
void SwissPair(Lines& l, std::size_t i, const std::string& id, const std::string& a,
               const std::string& b) {
  // Writes a two-line pair: id and group name, then a and b on the first line, b and a on the
  // second; the x at column 80 gives the first line its length.
  At(l, i, 11, id);
  At(l, i, 21, "TGRP01");
  At(l, i, 30, "            " + a);
  At(l, i, 58, "                 " + b);
  At(l, i, 80, "x");
  At(l, i + 1, 30, "            " + b);
  At(l, i + 1, 45, "          " + a);
}

TEST_F(StatisticsFiles, SwissReportOneLinePerPairUpToTheDashes) {
  Lines l = SwissReport(true);
  SwissPair(l, 17, "TG01", "11", "33");
  At(l, 19, 1, "short");     // skipped with its successor
  At(l, 20, 9, "--------");  // the second line of a pair: not the end
  SwissPair(l, 21, "TG02", "12", "34");
  // Dashes on the second line of the TG02 pair do not end the report.
  At(l, 22, 9, "--------");
  // These dashes are where a pair would start, so they end the report and TG03 is never read.
  At(l, 23, 9, "--------");
  SwissPair(l, 25, "TG03", "13", "35");
  Run(&ExtractSwissTKGReport, l);
  EXPECT_EQ(File("M200403/Day16/20040316.T05"), Crlf({"0900,1000,05,TG01,TGRP01,11,33,,11,33,",
                                                      "0900,1000,05,TG02,TGRP01,12,34,,12,34,"}));
}

TEST_F(StatisticsFiles, SwissBwOgLineIsCorrectedInTheReportWholly) {
  Lines l = SwissReport(true);
  SwissPair(l, 17, "TG01", "11", "33");
  // The exchange prints this line one column short from column 28 on.
  std::string corrected = l[17];
  // The short line has BW OG1 with column 28 taken out and TAIL at column 296; the expected
  // correction has the name back and TAIL at column 297, i.e. everything from column 28 on moved
  // one to the right.
  At(l, 17, 21, "BW OG1");
  l[17].erase(27, 1);
  At(l, 17, 296, "TAIL");
  corrected.replace(20, 6, "BW OG1");
  corrected.resize(296, ' ');
  corrected += "TAIL";
  const StatisticsOutput out = Run(&ExtractSwissTKGReport, l);
  // The correction comes back as the line index with the line's whole new text.
  ASSERT_EQ(out.corrections.size(), 1u);
  EXPECT_EQ(out.corrections[0].first, 17u);
  EXPECT_EQ(out.corrections[0].second, corrected);
  EXPECT_EQ(File("M200403/Day16/20040316.T05"), Crlf({"0900,1000,05,TG01,BW OG1,11,33,,11,33,"}));
}

TEST_F(StatisticsFiles, SwissPlainLayoutAndACutOffPair) {
  Lines l = SwissReport(false);
  At(l, 16, 11, "TG09");
  At(l, 16, 20, "BW OG12");  // not corrected in this layout
  At(l, 16, 31, "             7");
  At(l, 16, 80, "x");
  At(l, 17, 59, "                 8");
  At(l, 18, 80, "x");  // a pair without its second line: the report ends
  const StatisticsOutput out = Run(&ExtractSwissTKGReport, l);
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(out.corrections.empty());
  // The failed report still writes the pair it read, group name as printed, 7 from the first line
  // and 8 from the second.
  EXPECT_EQ(File("M200403/Day16/20040316.T05"), Crlf({"0900,1000,05,TG09,BW OG12,7,,,,,8"}));
}

// The four layouts of the trunk-group report: each puts its time, its
// direction and its groups elsewhere, and gives one line per group.
TEST_F(StatisticsFiles, TkgLayoutsGiveOneLinePerGroup) {
  struct Text {
    std::size_t line;
    int col;
    const char* text;
  };
  // Comma decimals become points: 12,5 gives 12.5, and 6,7,8 gives 6.7 and 8; the remaining fields
  // stay empty.
  const std::string results = "0900,1000,05,I,+GROUP 1,12.5,6.7,8,,," + std::string(21, ',');
  const struct Case {
    const char* name;
    std::vector<Text> texts;
    std::string line;
  } cases[] = {
      {"plain, incoming; its closing line ends the groups",
       {{9, 20, "09"},
        {9, 24, "00"},
        {9, 32, "10"},
        {9, 36, "00"},
        {15, 3, "TRUNK A"},
        {15, 21, "    12"},
        {15, 52, "123456789"},  // sixth character becomes the point
        {15, 62, "  abc"},
        {16, 1, "short"},
        {17, 1, "END OF REPORT"},
        {17, 70, "x"},
        {18, 3, "NOT READ"},
        {18, 70, "x"}},
       "0900,1000,05,I,TRUNK A,12,-1,-1,12345.789,abc"},
      // No closing line: the report's end ends the loop. The dot fields are
      // blanks here: their sixth character still becomes the point.
      {"spaced title, outgoing, without a closing comma",
       {{10, 5, "T R A F F I C   O U T G O I N G"},
        {9, 24, "09"},
        {9, 28, "00"},
        {9, 35, "10"},
        {9, 39, "00"},
        {15, 10, "TG1"},
        {15, 27, "    5"},
        {15, 114, "        99"}},
       "0900,1000,05,O,TG1,5,-1,-1,.,.,-1,-1,-1,99"},
      {"activation, outgoing: eleven values",
       {{5, 3, "ACTIVATE-TKG-REPORT"},
        {10, 5, "O U T G O I N G"},
        {16, 25, "09"},
        {16, 28, "00"},
        {16, 33, "10"},
        {16, 36, "00"},
        {25, 9, "  TGX"},
        {25, 26, "         1"},
        {25, 125, "        10"},
        {26, 10, "========"},
        {26, 70, "x"}},
       "0900,1000,05,O,TGX,1,-1,-1,-1,-1,-1,-1,-1,-1,10,"},
      {"results, incoming: three lines per group",
       {{5, 3, "ACTIVATE-TKG-REPORT"},
        {8, 3, "- R E S U L T S -"},
        {11, 24, "09"},
        {11, 27, "00"},
        {11, 32, "10"},
        {11, 35, "00"},
        {17, 9, "GROUP 1"},
        {17, 26, "      12,5"},
        {17, 140, "x"},
        {18, 26, "     6,7,8"},
        {18, 140, "x"},
        {19, 85, "x"},
        {20, 1, "short: ends the groups"},
        {22, 1, ""}},
       results},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no month folder and an empty lastDir, so its file holds only its own
    // line.
    std::filesystem::remove_all(dir / "M200403");
    lastDir.clear();
    Lines l(15);
    l[0] = ExtractionHeader();
    for (const Text& t : c.texts) At(l, t.line, t.col, t.text);
    Run(&ExtractTKG7403Report, l);
    EXPECT_EQ(File("M200403/Day16/20040316.T05"), Crlf({c.line}));
  }
}

TEST_F(StatisticsFiles, BscBlocksAndTheSummary) {
  Lines l(22);
  l[0] = ExtractionHeader();
  At(l, 14, 25, "09");
  At(l, 14, 28, "00");
  At(l, 14, 33, "10");
  At(l, 14, 36, "00");
  auto block = [&](std::size_t i, int nameCol, const std::string& name) {
    At(l, i, nameCol, name);
    At(l, i, 26, "      12,5");
    At(l, i, 37, "      6,7,8");
    At(l, i, 90, "x");
    At(l, i + 1, 74, "        3");
  };
  block(22, 9, "BLK1");
  At(l, 24, 9, "short");     // skipped with the line after it
  At(l, 25, 9, "========");  // second line of a block: not the end
  block(26, 9, "BLK3");
  At(l, 28, 9, "========");
  block(29, 10, "SUMM");
  Run(&ExtractBSC8361Report, l);
  auto line = [](const std::string& name) {
    // Name, the values with points for commas, six empty fields, then the 3 from the block's
    // second line.
    return "0900,1000,05," + name + ",12.5,6.7,8,,,,,,,3";
  };
  EXPECT_EQ(File("M200403/Day16/20040316.B05"), Crlf({line("BLK1"), line("BLK3"), line("SUMM")}));
}

TEST_F(StatisticsFiles, BscWithoutEqualsLineHasNoSummary) {
  Lines l(22);
  l[0] = ExtractionHeader();
  At(l, 14, 25, "09");
  At(l, 14, 28, "00");
  At(l, 14, 33, "10");
  At(l, 14, 36, "00");
  At(l, 22, 10, "SUMM");
  At(l, 22, 80, "x");
  At(l, 23, 1, "");
  const StatisticsOutput out = Run(&ExtractBSC8361Report, l);
  ASSERT_EQ(out.lines.size(), 1u);  // read as a measurement block
  // Read as a block, the name comes from column 9 on, so SUMM at column 10 gives " SUM".
  EXPECT_TRUE(out.lines[0].starts_with("0900,1000,05, SUM,"));
}

// --- the writer ----------------------------------------------------------------

TEST_F(StatisticsFiles, UnwritableFolderLeavesTheErrorAndNoFileOpen) {
  std::filesystem::create_directories(dir / "M200403");
  dir.WriteFile("M200403/Day16", "a file where the folder belongs");
  // Extracted directly, not through Run, since this write is expected to fail.
  const StatisticsOutput out = ExtractHourlyReport({HourlyReport(), 0, 5});
  // A file named Day16 keeps the day folder from being made: a nonzero return and an error left
  // pending in the log.
  EXPECT_NE(AppendStatistics(state, out, lastDir), 0);
  EXPECT_FALSE(state.errorLog.Pending().empty());
  // A folder that is there again is found at the next report, on the retry.
  std::filesystem::remove(dir / "M200403/Day16");
  EXPECT_EQ(AppendStatistics(state, out, lastDir), 0);
  // The first attempt wrote nothing, so the file holds the one line from the retry.
  EXPECT_EQ(File("M200403/Day16/20040316.H05"), Crlf({kHourlyLine}));
}

}  // namespace
}  // namespace quorlen
