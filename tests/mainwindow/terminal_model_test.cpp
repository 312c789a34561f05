#include "mainwindow/terminal_model.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlen {
namespace {

std::string Trimmed(const TerminalModel& t, int row) {
  std::string s = t.RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(TerminalModel, WritesTextLikeAVt100) {
  TerminalModel t(5, 20);
  t.Write("abc\r\ndef\x1b[1;10HX");
  EXPECT_EQ(Trimmed(t, 0), "abc      X");
  EXPECT_EQ(Trimmed(t, 1), "def");
  t.Write(
      "\x1b[2J\x1b[H"
      "\xc4pfel \x85!");  // Latin-1 letter; a C1 code shows as '?'
  EXPECT_EQ(Trimmed(t, 0), "\xc4pfel ?!");
  EXPECT_EQ(t.cursorRow(), 0);
  EXPECT_EQ(t.cursorCol(), 8);
}

TEST(TerminalModel, ReportsTakeTheirUrgencyColoursWhileTheSwitchIsOn) {
  UrgencyPairs pairs = kDefaultUrgencyPairs;  // urgent: 15 on 9
  const std::string report = "\x02\r\nHEADER\r\n***  1107\r\nBODY\r\n\x03\r\nAFTER";
  for (bool on : {true, false}) {
    TerminalModel t(10, 20);
    t.SetUrgencyPairs(pairs);
    t.SetColours(pairs[0]);
    t.SetColourSwitch(on);
    t.Write(report);
    // Row 0 is empty (STX CR LF), row 1 the header, row 2 the stars.
    EXPECT_EQ(t.Cell(1, 0).bg, 15) << on;
    EXPECT_EQ(t.Cell(2, 2).bg, 15) << on;           // columns 1..3 still Normal
    EXPECT_EQ(t.Cell(2, 3).bg, on ? 9 : 15) << on;  // from column 4 on: Urgent
    EXPECT_EQ(t.Cell(3, 0).fg, on ? 15 : 0) << on;
    EXPECT_EQ(t.Cell(5, 0).bg, 15) << on;  // after ETX: Normal again
  }
}

TEST(TerminalModel, TheColourPairPaintsClearedAndUnwrittenCells) {
  TerminalModel t(3, 10);
  t.SetColours({4, 11});
  t.Write("ab");
  EXPECT_EQ(t.Cell(0, 0), (TerminalCell{U'a', 4, 11}));
  EXPECT_EQ(t.Cell(2, 9).bg, 11);
  t.Write("\x1b[0mc");  // an attribute reset keeps the terminal's pair
  EXPECT_EQ(t.Cell(0, 2).fg, 4);
  EXPECT_EQ(t.Cell(0, 2).bg, 11);
}

TEST(TerminalModel, ScrollBackIsKeptAndBounded) {
  TerminalModel t(3, 10, 5);
  for (int i = 0; i < 12; ++i) t.Write("line" + std::to_string(i) + "\r\n");
  // Screen: line10, line11, empty; scroll-back holds the last five that left.
  EXPECT_EQ(Trimmed(t, 0), "line10");
  EXPECT_EQ(t.scrollbackLines(), 5);
  EXPECT_EQ(Trimmed(t, -1), "line9");
  EXPECT_EQ(Trimmed(t, -5), "line5");
  EXPECT_EQ(Trimmed(t, -6), "");
  t.Resize(5, 10);  // a taller screen takes lines back from the scroll-back
  EXPECT_EQ(Trimmed(t, 0), "line8");
  EXPECT_EQ(t.scrollbackLines(), 3);
  t.Clear();
  EXPECT_EQ(t.scrollbackLines(), 0);
  EXPECT_EQ(Trimmed(t, 0), "");
}

}  // namespace
}  // namespace quorlen
