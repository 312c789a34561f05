/*
 * Tests the terminal palette, the urgency colour pairs and their sample. The palette checks cover
 * the sixteen default colours and the start-up colour pair. UrgencyColourDetector is fed one
 * character at a time, and the tests record only the characters where it selects a new urgency
 * class. ColourWork and ColourSampleText are checked as the colour dialog's edit buffer and its
 * preview text.
 */
#include "mainwindow/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlen {
namespace {

TEST(Palette, SixteenStandardColoursInTerminalOrder) {
  PaletteState state;
  // The true argument both fills the sixteen entries and turns on the terminal colour switch;
  // called with false it only clears the switch here.
  SetDefaultPalette(state, true);
  EXPECT_TRUE(state.TerminalColourSwitch);
  EXPECT_EQ(state.Palette[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(state.Palette[4], (Rgb{0, 0, 128}));      // navy
  EXPECT_EQ(state.Palette[7], (Rgb{192, 192, 192}));  // silver
  EXPECT_EQ(state.Palette[9], (Rgb{255, 0, 0}));      // red
  EXPECT_EQ(state.Palette[11], (Rgb{255, 255, 0}));   // yellow
  EXPECT_EQ(state.Palette[12], (Rgb{0, 0, 255}));     // blue
  EXPECT_EQ(state.Palette[15], (Rgb{255, 255, 255}));
  SetDefaultPalette(state, false);
  EXPECT_FALSE(state.TerminalColourSwitch);
  // With the switch off the stored pair is ignored and the fixed pair 0 on 15 is used; with it on
  // the stored pair comes back unchanged.
  EXPECT_EQ(StartupTerminalColours(false, {ColourPair{4, 11}}), (ColourPair{0, 15}));
  EXPECT_EQ(StartupTerminalColours(true, {ColourPair{4, 11}}), (ColourPair{4, 11}));
}

// The classes the detector selects while a text is written, with the index of
// the character each takes effect on.
std::vector<std::pair<std::size_t, Urgency>> Selections(const std::string& text) {
  UrgencyColourDetector d;
  std::vector<std::pair<std::size_t, Urgency>> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Feed returns a value only when the class changes, so out holds the changes in the order they
    // happen, each paired with the index of the character that caused it.
    if (auto u = d.Feed(text[i])) out.emplace_back(i, *u);
  }
  return out;
}

TEST(UrgencyDetector, StarsOfTheSecondLineSelectThePair) {
  // The STX opens a report, and the heading line follows. The star line appended after it is the
  // line whose first columns carry the urgency marks.
  const std::string head = "\x02\r\n    STR24             1994-10-13  12:39:49  MO\r\n";
  struct Case {
    std::string starLine;
    std::optional<Urgency> expected;
  } cases[] = {
      {"  *  1107", Urgency::LowUrgent}, {" **  1107", Urgency::NonUrgent},
      {"***  1107", Urgency::Urgent},    {"***- 1107", Urgency::Urgent},
      {"**** 1107", std::nullopt},       {"     1107", std::nullopt},
      {"*    1107", std::nullopt},       {"* *  1107", std::nullopt},
  };
  for (const Case& c : cases) {
    // A trailing line is added so the detector has text to read past the star columns before the
    // input ends.
    const auto got = Selections(head + c.starLine + "\r\n    ALARM\r\n");
    ASSERT_GE(got.size(), 1u);
    // Every case first selects Normal on the STX at index 0, before any star is read.
    EXPECT_EQ(got[0], (std::pair<std::size_t, Urgency>{0, Urgency::Normal}));  // the STX
    if (c.expected) {
      // Three columns are read. Right-aligned runs of one, two or three stars select LowUrgent,
      // NonUrgent and Urgent. Four stars, none, a single leading star or a gap select nothing.
      ASSERT_EQ(got.size(), 2u) << c.starLine;
      // From column 4 of the star line on.
      EXPECT_EQ(got[1].first, head.size() + 3) << c.starLine;
      EXPECT_EQ(got[1].second, *c.expected);
    } else {
      EXPECT_EQ(got.size(), 1u) << c.starLine;
    }
  }
}

TEST(UrgencyDetector, LooksAtThreeLinesOnlyAndResetsAtStxAndEtx) {
  // Stars on the fourth line (after the fourth LF) still count...
  auto got = Selections("\x02\r\nH\r\n\r\n\r\n***  x\r\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].second, Urgency::Urgent);
  // ...on the fifth they do not: the detector is done at column 5 of line 4.
  got = Selections("\x02\r\nH\r\n\r\n\r\nabcdef\r\n***  x\r\n");
  EXPECT_EQ(got.size(), 1u);
  // Without STX nothing is examined; ETX returns to Normal.
  EXPECT_TRUE(Selections("\r\nH\r\n***  \r\n").empty());
  // The ETX is the last character and gives the third selection, Normal again.
  got = Selections("\x02\r\nH\r\n***  \r\n\x03");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].second, Urgency::Normal);
}

TEST(ColourWork, ClicksChooseTextAndBackgroundOfTheTab) {
  ColourWork work;
  // The second argument chooses background (true) or text (false). Two clicks on the same class
  // set both halves of its pair.
  work.Choose(Urgency::Urgent, false, 11);
  work.Choose(Urgency::Urgent, true, 4);
  // Urgent is kept at index 3, and the pair is stored as text then background, giving {11, 4}.
  // Index 0 keeps its default, so a click touches only its own class.
  EXPECT_EQ(work.pairs[3], (ColourPair{11, 4}));
  EXPECT_EQ(work.pairs[0], kDefaultUrgencyPairs[0]);
}

TEST(ColourSample, TwelveLinesOf53ColumnsWithTheTabsStars) {
  const std::string text = ColourSampleText(Urgency::NonUrgent);
  // The sample starts with a fixed five-byte prefix. The lines are counted from offset 5.
  ASSERT_EQ(text.substr(0, 5), "\r\n\x1b[H");
  std::vector<std::string> lines;
  std::size_t at = 5;
  for (;;) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  // Twelve lines of 53 columns, split on CRLF. The last line has no CRLF after it, so the npos
  // branch takes the rest of the text.
  ASSERT_EQ(lines.size(), 12u);
  for (const auto& l : lines) EXPECT_EQ(l.size(), 53u);
  EXPECT_EQ(lines[2].substr(0, 24), " **                 1107");
  EXPECT_EQ(ColourSampleText(Urgency::Normal).substr(5 + 2 * 55, 3), "   ");
}

}  // namespace
}  // namespace quorlen
