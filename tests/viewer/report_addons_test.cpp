/*
 * Tests RunAddOns and Compress1567 on made-up report lines. Put and At place text at fixed 1-based
 * columns, and Filler pads a report to the line count a case needs. Each test checks the rewritten
 * rows and the formula lines added below them, and that kAddOnNote is appended to a filler line.
 * It also checks that reports are left unchanged when a heading, a row count or a line total does
 * not qualify.
 */
#include "viewer/report_addons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {
namespace {

// Writes text into line from the 1-based column on, widening it with blanks.
void Put(std::string& line, std::size_t column, std::string_view text) {
  // column must be at least 1. Example: Put on an empty line at column 25 with "50" first widens
  // the line to 26 characters, 24 of them blanks.
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
}

// Fields are written in the given order, so where two overlap, the later one wins.
std::string At(std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
  std::string line;
  for (const auto& [column, text] : fields) Put(line, column, text);
  return line;
}

std::vector<std::string> Filler(std::size_t count) {
  std::vector<std::string> lines;
  // Each filler line carries its own index, so an untouched line can be compared with "    LINE
  // i".
  for (std::size_t i = 0; i < count; ++i) lines.push_back("    LINE " + std::to_string(i));
  return lines;
}

const std::string kNote = kAddOnNote;

// Worked figures: 50*100/200 = 25, 3*100/4 = 75, 7*100/7 = 100, and a zero divisor gives %00.
TEST(AddOn1661, PercentagesIncludingAFullHundred) {
  std::vector<std::string> v = Filler(22);
  v[14] = "OBJECT               OCC   TRAFFIC";
  // a at 25-31, b at 33-37; with more than 50 characters also c at 62-68, d at 70-74.
  v[15] = At({{1, "TRUNK-A"},
              {25, "     50"},
              {33, "  200"},
              {45, "SECOND"},
              {62, "      3"},
              {70, "    4"}});
  v[16] = At({{1, "TRUNK-B"}, {25, "      7"}, {33, "    7"}, {40, "x"}});
  v[17] = At({{1, "TRUNK-C"}, {25, "      7"}, {33, "    0"}, {40, "x"}});
  v[18] = "short line";
  v[19] = "------------------";
  // Saves columns 45-74. The first percentage fills the blanks at columns 38-44 ahead of them, and
  // the second is appended after column 74.
  const std::string tail15 = v[15].substr(44, 30);
  RunAddOns(v, 1661, 24, true);
  EXPECT_EQ(v[15], v[15].substr(0, 37) + " %25   " + tail15 + " %75");
  EXPECT_EQ(v[16].substr(37), " %100  ");
  EXPECT_EQ(v[17].substr(37), " %00   ");
  EXPECT_EQ(v[18], "short line");
  EXPECT_EQ(v[14], "OBJECT               OCC   TRAFFIC");
}

// A report without the heading row must come back unchanged. With the heading present, a
// line-count argument of 19 must still leave the row alone.
TEST(AddOn1661, NothingWithoutItsHeadingOrBelowItsLineCount) {
  std::vector<std::string> v = Filler(22);
  v[16] = At({{1, "TRUNK-B"}, {25, "      7"}, {33, "    7"}, {40, "x"}});
  const std::vector<std::string> before = v;
  RunAddOns(v, 1661, 24, true);
  EXPECT_EQ(v, before);
  v[14] = "OBJECT               OCC";
  v[19] = "------------------";
  RunAddOns(v, 1661, 19, true);
  EXPECT_EQ(v[16], before[16]);
}

TEST(AddOn8361, BscReportAnswerRates) {
  std::vector<std::string> v = Filler(30);
  v[8] = "    BSC-REPORT";
  v[19] = At({{10, "MORTR-SEIZ :"}, {30, "MORTR-ANSW :"}});
  v[22] = At({{1, "CELL-1"}, {10, "200"}, {30, "150"}});
  v[23] = At({{1, "CELL-1"}, {10, "1000"}, {30, "1000"}});
  v[24] = "=============:";
  RunAddOns(v, 8361, 32, true);
  // The rate replaces the row's first seven characters. Here it is 150*100/200 = 75.
  EXPECT_EQ(v[22], "MOC 75%" + At({{10, "200"}, {30, "150"}}).substr(7));
  EXPECT_EQ(v[23], "MTC100%" + At({{10, "1000"}, {30, "1000"}}).substr(7));
  EXPECT_EQ(v[28], "ANSW*100/SEIZ");
  EXPECT_EQ(v[17], "    LINE 17" + kNote);
}

// With these counters, MOC = 100*100/400 = 25%, MTC = 25*100/50 = 50% on the following row, and
// occupancy = (30+40)*100/200 = 35%.
TEST(AddOn8361, BschgReportRatesAndOccupancy) {
  std::vector<std::string> v = Filler(34);
  v[9] = "    BSCHG-REPORT";
  v[22] = At({{10, "      3772:"},
              {21, "      3770:"},
              {32, "      3777:"},
              {43, "      3773:"},
              {54, "      3771:"},
              {65, "      3765:"},
              {76, "      3776:"}});
  v[24] = At({{1, "CELL-1"},
              {10, "400"},
              {21, "100"},
              {32, "50"},
              {43, "25"},
              {54, "30"},
              {65, "200"},
              {76, "40"}});
  v[25] = "CELL-1 SECOND ROW";
  v[26] = "=============:";
  RunAddOns(v, 8361, 36, true);
  EXPECT_EQ(v[24].substr(0, 7), "MOC 25%");
  // The occupancy row takes the first 25 characters of the rewritten MTC row.
  EXPECT_EQ(v[25], "MTC 50%SECOND ROW Occupancy:        35%");
  EXPECT_EQ(v[29], "MOC=C_3770*100/C_3772   : Occupancy :((C_3771+C_3776)*100)/C_3765");
  EXPECT_EQ(v[30], "MTC=C_3773*100/C_3777   : Occupancy higher than 85% causes BSC congestion!");
  EXPECT_EQ(v[19], "    LINE 19" + kNote);
}

// TG-NORTH gives (60+10+5)*100/100 = 75% over its first seven columns and 100*100/400 = 25% in
// columns 21-24.
TEST(AddOn7403, TrunkGroupSuccessAndOfferedRates) {
  std::vector<std::string> v = Filler(26);
  v[8] = "  TRUNKGROUP REPORT RESULT";
  v[17] = At({{21, "      ANSW:"},
              {32, "      SEIZ:"},
              {43, "      OFFD:"},
              {54, "      BUSY:"},
              {65, "   NO-ANSW:"}});
  v[19] = At({{1, "TG-NORTH"}, {21, "60"}, {32, "100"}, {43, "400"}, {54, "10"}, {65, "5"}});
  v[20] = At({{1, "TG-SOUTH"}, {21, "1"}, {32, "0"}});
  v[21] = "--------------";
  const std::string old19 = v[19];
  const std::string old20 = v[20];
  RunAddOns(v, 7403, 28, true);
  EXPECT_EQ(v[19], "    75%" + old19.substr(7, 13) + " 25%" + old19.substr(24));
  EXPECT_EQ(v[20], old20);  // no seizures: left alone
  EXPECT_EQ(v[24], "(ANSW+BUSY+NO-ANSW)*100/SEIZ : SEIZ*100/OFFD");
  EXPECT_EQ(v[14], "    LINE 14" + kNote);
}

// Success is 150*100/200 = 75%, total occupancy 500*100/1000 = 50%, and conversation occupancy
// 250*100/1000 = 25%.
TEST(AddOn7403, ResultsForSuccessAndOccupancyRows) {
  std::vector<std::string> v = Filler(40);
  v[10] = "    RESULTS FOR  TG-NORTH";
  v[23] = At({{1, "        59:"},
              {12, "        30:"},
              {23, "       355:"},
              {34, "        46:"},
              {45, "        32:"}});
  v[25] = At({{1, "200"}, {12, "150"}, {23, "1000"}, {34, "500"}, {45, "250"}});
  v[26] = "=============:";
  // The inserted rows push the original rows down, which is why the closing rule is expected at
  // index 28 rather than 26.
  RunAddOns(v, 7403, 42, true);
  // The heading goes in at the first data row; each data row gets its
  // percentages in a new row below it.
  EXPECT_EQ(v[25], "                        :Succ.Calls:Total Occ :Conv. Occ :");
  EXPECT_EQ(v[27], "                        : 75%      : 50%      : 25%");
  EXPECT_EQ(v[28], "=============:");
  EXPECT_EQ(v[30], "                        :  0%      :  0%      :  0%");
  EXPECT_EQ(v[32], "       Succ. Calls = C_30*100/C_59");
  EXPECT_EQ(v[33],
            "       Total Occ.  = (C_46*100)/C_355\xA6        Conversation Occ.      = "
            "(C_32*100)/C_355");
  EXPECT_EQ(v.back(),
            "Warning : the occupancy counters from both Incoming and outgoing must be added "
            "together");
  EXPECT_EQ(v[20], "    LINE 20" + kNote);
}

// Builds 17 filler lines, then countedLines counter rows with a code at column 9 and a value at
// column 100, padded to 110 characters, and then two tail lines. The first 31 rows carry
// throughputValue, and every later row carries 2.
std::vector<std::string> BehaviourReport(int countedLines, std::int64_t throughputValue) {
  static constexpr int kCodes[] = {690,  691,  704,  705,  883,  1011, 1015, 1028, 1120, 1170,
                                   1176, 1182, 2220, 2221, 2222, 2329, 3650, 3651, 3652, 3653,
                                   3656, 3657, 3660, 3662, 3663, 3664, 3665, 3666, 3667, 3668,
                                   3669, 56,   205,  645,  3670, 3671, 3672, 3673, 3674, 3675};
  std::vector<std::string> v = Filler(17);
  for (int k = 0; k < countedLines; ++k) {
    const bool attempt = k >= 31;
    std::string line =
        At({{9, std::to_string(kCodes[k])}, {100, std::to_string(attempt ? 2 : throughputValue)}});
    line.resize(std::max<std::size_t>(line.size(), 110), ' ');
    v.push_back(line);
  }
  v.push_back("    TAIL 1");
  v.push_back("    TAIL 2");
  return v;
}

TEST(AddOn35, BehaviourIndicatorFromFortyCounterLines) {
  std::vector<std::string> v = BehaviourReport(40, 10);
  RunAddOns(v, 35, static_cast<int>(v.size()) + 2, false);
  // T = 31 x 10, C = 9 x 2: 310 x 100 / 18 = 1722, of which three characters show.
  EXPECT_EQ(v[14],
            "       Call Attempts =          18               Behaviour Indicator =722%"
            "               Throughput =         310");
  v = BehaviourReport(40, 10);
  // With the last argument true, the same report must show 100% instead of 722%.
  RunAddOns(v, 35, static_cast<int>(v.size()) + 2, true);
  EXPECT_NE(v[14].find("Behaviour Indicator =100%"), std::string::npos);
  // Ten-digit counters add up beyond 32 bits.
  v = BehaviourReport(40, 9999999999);
  RunAddOns(v, 35, static_cast<int>(v.size()) + 2, true);
  // 31 * 9999999999 = 309999999969.
  EXPECT_NE(v[14].find("Throughput =309999999969"), std::string::npos) << v[14];

  // One counter row short, at 39, the report must come back unchanged.
  v = BehaviourReport(39, 10);
  const std::vector<std::string> before = v;
  RunAddOns(v, 35, static_cast<int>(v.size()) + 2, true);
  EXPECT_EQ(v, before);
}

// A report of RRN 1567 with its send/receive table; see the condensing steps.
std::vector<std::string> Report1567() {
  std::vector<std::string> v;
  for (int i = 0; i < 40; ++i) {
    std::string line = "L" + std::to_string(i);
    line.resize(80, '.');
    v.push_back(line);
  }
  Put(v[2], 25, "01567");
  Put(v[23], 37, "    123456");
  Put(v[23], 53, "          ");
  Put(v[23], 67, "   1000   ");
  Put(v[24], 37, "         7");
  Put(v[24], 67, "    2000  ");
  Put(v[25], 12, "LOW");
  v[29] = "    NO RESULT, TIMEOUT";
  return v;
}

TEST(Compress1567, CondensesTheTableOnce) {
  std::vector<std::string> v = Report1567();
  const std::vector<std::string> old = v;
  v.insert(v.begin() + 6, "->>>");
  v[5].replace(0, 2, "->");
  bool done = false;
  ASSERT_TRUE(Compress1567(v, 1567, done));
  EXPECT_TRUE(done);
  ASSERT_EQ(v.size(), 24u);
  EXPECT_EQ(v[3], old[3]);
  EXPECT_EQ(v[4], "  " + old[5].substr(2, 24) + std::string(16, ' ') + old[5].substr(65, 15) +
                      old[6].substr(59, 21));
  EXPECT_EQ(v[12], "                          Send      Receive              Send      Receive");
  // The expected row shows 123456 as 123.456 and ends with 50%, consistent with 1000*100/2000.
  EXPECT_EQ(v[14], old[23].substr(0, 23) + "    123.456" + "          7" + "  " +
                       old[23].substr(52, 10) + old[23].substr(66, 10) + old[24].substr(66, 10) +
                       "    50%");
  EXPECT_EQ(v[15], old[31]);

  // A second call must return false and leave the condensed lines as they are.
  const std::vector<std::string> once = v;
  EXPECT_FALSE(Compress1567(v, 1567, done));
  EXPECT_EQ(v, once);
  done = false;
  std::vector<std::string> other = Report1567();
  // A different report code, or a report cut to 27 lines, must also be refused.
  EXPECT_FALSE(Compress1567(other, 1566, done));
  other.resize(27);
  EXPECT_FALSE(Compress1567(other, 1567, done));
}

// A second run over an already-noted report must not add the note again.
TEST(AddOnNote, IsNotAppendedTwice) {
  std::vector<std::string> v = Filler(26);
  v[8] = "  TRUNKGROUP REPORT RESULT";
  v[17] = At({{21, "      ANSW:"}, {32, "      SEIZ:"}});
  v[19] = At({{1, "TG"}, {21, "1"}, {32, "2"}});
  v[21] = "--------------";
  RunAddOns(v, 7403, 28, true);
  const std::string noted = v[14];
  v[8] = "  TRUNKGROUP REPORT RESULT";
  RunAddOns(v, 7403, 28, true);
  EXPECT_EQ(v[14], noted);
}

}  // namespace
}  // namespace quorlen
