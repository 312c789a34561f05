/*
 * Tests the status-line helpers. GroupThousands right-aligns a number with points between groups
 * of three digits. Status builds the mode text and the second line from SharedState, StatusInputs
 * and a free-space callback, and stores what it measures in the shared state. PanelText trims the
 * column padding of that second line for the panel.
 */
#include "program/status_line.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

// The callback ignores the path and answers kb kilobytes as bytes, so FreeKB(1234567) returns
// 1,264,196,608 and Status shows 1.234.567 KB.
FreeBytesFn FreeKB(std::int64_t kb) {
  return [kb](const std::string&) { return kb * 1024; };
}

TEST(StatusLine, GroupsFreeSpaceByThousands) {
  // The field holds the digit width plus one point per group: width 8 gives 10 characters, so the
  // 9-character "1.234.567" gets one leading blank.
  EXPECT_EQ(GroupThousands(1234567, 8), " 1.234.567");
  EXPECT_EQ(GroupThousands(123, 8), "       123");
  EXPECT_EQ(GroupThousands(12345678, 8), "12.345.678");
  // 64-bit figures of today's volumes keep every digit.
  EXPECT_EQ(GroupThousands(7812500000LL, 8), "7.812.500.000");
  EXPECT_EQ(GroupThousands(1000, 12), "          1.000");  // three blank "points"
}

TEST(StatusLine, ModeTextAndOnlineHint) {
  SharedState state;
  StatusInputs in;
  // Default inputs mean online with no viewer, so the hint offers F8 and the free figure follows
  // 18 blanks.
  auto out = Status(state, in, FreeKB(1234567));
  EXPECT_EQ(out.StatusLine0, "On Line ");
  EXPECT_EQ(out.SecondText, " F8:Activate Viewer" + std::string(18, ' ') + "   1.234.567 KB Free");
  in.ViewingMode = true;
  EXPECT_EQ(Status(state, in, FreeKB(1)).StatusLine0, "Viewing ");
  in.SearchActive = true;
  EXPECT_EQ(Status(state, in, FreeKB(1)).StatusLine0, "Viewing ");  // the search has ended
  in.SearchRunning = true;
  // Searching needs SearchRunning as well as SearchActive, and PrintToFile takes precedence over
  // both.
  EXPECT_EQ(Status(state, in, FreeKB(1)).StatusLine0, "Searching ");
  in.PrintToFile = true;
  EXPECT_EQ(Status(state, in, FreeKB(1)).StatusLine0, "Print To File");
  state.Closing = true;
  // Once Closing is set, Status reports that it did not run.
  EXPECT_FALSE(Status(state, in, FreeKB(1)).ran);
}

TEST(StatusLine, DiskFullBelowFiveKilobytes) {
  struct Case {
    std::int64_t kb;
    bool full;
    bool low;
  } cases[] = {{4, true, true}, {5, false, true}, {4999, false, true}, {5000, false, false}};
  for (const Case& c : cases) {
    SharedState state;
    StatusInputs in;
    const auto out = Status(state, in, FreeKB(c.kb));
    EXPECT_EQ(state.DiskFull, c.full) << c.kb;
    EXPECT_EQ(state.FreeDiskKB, c.kb);
    EXPECT_EQ(out.SecondText.find("Low Disk space !!") != std::string::npos, c.low) << c.kb;
    EXPECT_EQ(out.lowDisk, c.low) << c.kb;
  }
  // A drive that cannot be measured is not taken for a full one.
  SharedState state;
  state.FreeDiskKB = 777;
  StatusInputs in;
  // A callback answering -1 leaves both DiskFull and the earlier figure of 777 unchanged.
  Status(state, in, [](const std::string&) { return std::int64_t{-1}; });
  EXPECT_FALSE(state.DiskFull);
  EXPECT_EQ(state.FreeDiskKB, 777);
}

TEST(StatusLine, ViewerSelectionColoursTheMessageLine) {
  SharedState state;
  StatusInputs in;
  in.ViewingMode = true;
  // Without an exchange filter the viewer keeps the ButtonFace colour, and setting one turns the
  // line yellow.
  EXPECT_EQ(Status(state, in, FreeKB(9)).line2Colour, Line2Colour::ButtonFace);
  in.ExchangeFilter = 5;
  in.ExchangeName = "STOCKHOLM";
  auto out = Status(state, in, FreeKB(9));
  EXPECT_EQ(out.line2Colour, Line2Colour::Yellow);
  // The exchange number is printed as two digits after a blank, followed by its name.
  EXPECT_EQ(out.SecondText.substr(0, 13), " 05 STOCKHOLM");
  in.ActiveFilterNo = 60;
  in.FilterName = "Default Filter";
  out = Status(state, in, FreeKB(9));
  // The slash and the filter name fill 38 columns, here 15 characters and 23 blanks, and one blank
  // follows.
  EXPECT_EQ(out.SecondText.substr(13, 39), "/Default Filter" + std::string(23, ' ') + " ");
  // The viewer measures nothing.
  EXPECT_EQ(state.FreeDiskKB, 0);
}

// The panel shows the text without its fixed columns' padding.
TEST(StatusLine, ThePanelTextKeepsTwoBlanksAtMost) {
  // Leading blanks are dropped and any longer run of blanks shrinks to two.
  EXPECT_EQ(PanelText(" F8:Activate Viewer" + std::string(18, ' ') + "   1.234.567 KB Free"),
            "F8:Activate Viewer  1.234.567 KB Free");
  EXPECT_EQ(PanelText(" 05 STOCKHOLM/Default Filter" + std::string(23, ' ') + "   9 KB Free"),
            "05 STOCKHOLM/Default Filter  9 KB Free");
  EXPECT_EQ(PanelText("   "), "");
}

TEST(StatusLine, DateTimeErrorAndSearchHint) {
  SharedState state;
  StatusInputs in;
  in.DateTimeError = true;
  in.DateErrorText = "20240302 1405";
  EXPECT_EQ(Status(state, in, FreeKB(9)).SecondText.substr(0, 30),
            "Date-Time Error! 20240302 1405");
  in.Nortel = true;
  in.SearchRunning = true;
  in.SearchString1 = "ALARM TYPE = RJA";
  // With a search running, the line quotes the first search string after the prefix, and the
  // substr checks only its start.
  EXPECT_EQ(Status(state, in, FreeKB(9)).SecondText.substr(0, 25), "Searching for : \"ALARM TY");
}

}  // namespace
}  // namespace quorlen
