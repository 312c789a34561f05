#include "core/small_routines.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

struct PadCase {
  std::int32_t value;
  std::uint16_t width;
  bool zero_fill;
  const char* expected;
};

TEST(SmallRoutines, LongToStrPadKeepsTheLastWidthCharacters) {
  const PadCase cases[] = {
      {7, 2, true, "07"},
      {123, 2, true, "23"},  // leading digits are lost, not trailing ones
      {12345, 3, false, "345"},
      {5, 3, false, "  5"},
      {5, 2, false, " 5"},
      {-5, 4, true, "00-5"},  // the minus sign stays behind the zeros
      {-5, 4, false, "  -5"},
      {-123, 3, true, "123"},  // the sign is cut off with the leading part
      {0, 0, true, ""},
      {42, 25, false, "                  42"},  // above 20: the whole 20-character field
      {2003, 4, true, "2003"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LongToStrPad(c.value, c.width, c.zero_fill), c.expected)
        << c.value << " width " << c.width;
  }
  EXPECT_EQ(IntToStrPad(65535, 5, true), "65535");
  EXPECT_EQ(IntToStrPad(7, 5, true), "00007");
}

TEST(SmallRoutines, StrToLongIsTolerant) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"0012", 12},      {" 7", 7},     {"7 ", 7},
      {"$1F", 31},       {"x1f", 31},   {"0X10", 16},
      {"", 0},           {"   ", 0},    {"12a", 12},
      {"-12a", 12},      {"-12", -12},  {"+12", 12},
      {"a b c", 0},      {"-$10", -16}, {"0", 0},
      {"-", 0},          {"$", 0},      {"2147483647", 2147483647},
      {"$FFFFFFFF", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToLong(c.text), c.expected) << '"' << c.text << '"';
}

TEST(SmallRoutines, StrToWordKeepsTheLow16Bits) {
  EXPECT_EQ(StrToWord("70000"), 4464);
  EXPECT_EQ(StrToWord("-1"), 65535);
  EXPECT_EQ(StrToWord("0012"), 12);
  EXPECT_EQ(StrToWord("$1F"), 31);
  EXPECT_EQ(StrToWord(""), 0);
}

TEST(SmallRoutines, WordsAreRunsBetweenDelimiters) {
  const CharSet comma_blank(", ");
  EXPECT_EQ(CountWords("", comma_blank), 0);
  EXPECT_EQ(CountWords(",, ,", comma_blank), 0);
  EXPECT_EQ(CountWords("a,,bc d", comma_blank), 3);
  EXPECT_EQ(CountWords(" a ", comma_blank), 1);

  EXPECT_EQ(GetWord(1, "a,,bc d", comma_blank), "a");
  EXPECT_EQ(GetWord(2, "a,,bc d", comma_blank), "bc");
  EXPECT_EQ(GetWord(3, "a,,bc d", comma_blank), "d");
  EXPECT_EQ(GetWord(4, "a,,bc d", comma_blank), "");
  EXPECT_EQ(GetWord(0, "a,,bc d", comma_blank), "");
  EXPECT_EQ(GetWord(-1, "a,,bc d", comma_blank), "");

  EXPECT_EQ(FindWordStart(2, "a,,bc d", comma_blank), 4);
  EXPECT_EQ(FindWordStart(0, "a", comma_blank), 0);
  EXPECT_EQ(FindWordStart(2, "a", comma_blank), 0);

  EXPECT_EQ(GetWord(2, "x|" + std::string(300, 'w'), "|").size(), 255u);
}

TEST(SmallRoutines, CopyTakesColumnsCountedFromOne) {
  struct Case {
    const char* s;
    int index;
    int count;
    const char* expected;
  };
  // A count past the end stops there, an index past the end gives nothing, and
  // an index below 1 counts as 1 without shortening the count.
  const Case cases[] = {
      {"abcdef", 1, 3, "abc"},  {"abcdef", 3, 2, "cd"},   {"abcdef", 6, 1, "f"},
      {"abcdef", 4, 10, "def"}, {"abcdef", 7, 1, ""},     {"abcdef", 100, 5, ""},
      {"abcdef", 0, 2, "ab"},   {"abcdef", -5, 3, "abc"}, {"abcdef", INT_MIN, INT_MAX, "abcdef"},
      {"abcdef", 2, 0, ""},     {"abcdef", 2, -1, ""},    {"", 1, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected) << c.s << " " << c.index << " " << c.count;
  }
  EXPECT_EQ(Copy(std::string_view("a\0b", 3), 2, 2), std::string("\0b", 2));
}

TEST(SmallRoutines, TextHelpers) {
  EXPECT_EQ(WordToHex(0), "$0000");
  EXPECT_EQ(WordToHex(175), "$00AF");
  EXPECT_EQ(WordToHex(65535), "$FFFF");

  EXPECT_EQ(RepeatStr("ab", 3), "ababab");
  EXPECT_EQ(RepeatStr("ab", 0), "");
  EXPECT_EQ(RepeatStr("ab", -2), "");
  EXPECT_EQ(RepeatStr("abc", 200).size(), 255u);

  EXPECT_EQ(UpCaseStr("abz\xe9-Q"), "ABZ\xe9-Q");  // accented bytes are left alone
  EXPECT_EQ(TrimRightStr("  x \t\r\n"), "  x");
  EXPECT_EQ(TrimRightStr(""), "");
  // The blanks go before the cut at 255, so a long line keeps 255 characters of text.
  EXPECT_EQ(TrimRightStr(std::string(300, 'x') + "  \t"), std::string(255, 'x'));
}

// One input, and what is left of it under each rule. The rules are the ones
// texts have always been read with: Spaces for table and import fields,
// SpacesAndTabs for the phone book, SpacesTabsAndCr for settings files,
// ControlsAndSpace for exchange names, mnemonic files and stored lines.
struct TrimCase {
  std::string_view input;
  std::string_view spaces;
  std::string_view spacesAndTabs;
  std::string_view spacesTabsAndCr;
  std::string_view controlsAndSpace;
};

TEST(SmallRoutines, TrimTakesOffOnlyWhatItsRuleNamesAndOnlyAtTheEnds) {
  using namespace std::string_view_literals;
  const TrimCase cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {" a  b ", "a  b", "a  b", "a  b", "a  b"},
      {"\ta\t", "\ta\t", "a", "a", "a"},
      {" \t a \t ", "\t a \t", "a", "a", "a"},
      {"\r a\r", "\r a\r", "\r a\r", "a", "a"},
      {"\n a \n", "\n a \n", "\n a \n", "\n a \n", "a"},
      {"\x01 a\x1f", "\x01 a\x1f", "\x01 a\x1f", "\x01 a\x1f", "a"},
      {"\0a\0"sv, "\0a\0"sv, "\0a\0"sv, "\0a\0"sv, "a"},
      {"\t\r\n\x01 ", "\t\r\n\x01", "\r\n\x01", "\n\x01", ""},
      // DEL and the bytes above 127 are text under every rule.
      {"\x7f", "\x7f", "\x7f", "\x7f", "\x7f"},
      {" \xa0"
       "a\xff ",
       "\xa0"
       "a\xff",
       "\xa0"
       "a\xff",
       "\xa0"
       "a\xff",
       "\xa0"
       "a\xff"},
  };
  const std::pair<TrimRule, std::string_view TrimCase::*> rules[] = {
      {TrimRule::Spaces, &TrimCase::spaces},
      {TrimRule::SpacesAndTabs, &TrimCase::spacesAndTabs},
      {TrimRule::SpacesTabsAndCr, &TrimCase::spacesTabsAndCr},
      {TrimRule::ControlsAndSpace, &TrimCase::controlsAndSpace},
  };
  for (const TrimCase& c : cases) {
    for (const auto& [rule, expected] : rules) {
      const std::string_view view = TrimView(c.input, rule);
      EXPECT_EQ(view, c.*expected)
          << ::testing::PrintToString(c.input) << " rule " << static_cast<int>(rule);
      EXPECT_EQ(Trim(c.input, rule), c.*expected);
      // The view lies inside the input: nothing is copied.
      EXPECT_TRUE(view.empty() || (view.data() >= c.input.data() &&
                                   view.data() + view.size() <= c.input.data() + c.input.size()));
      // The right-hand trim stops where the full trim ends and keeps the front.
      const std::size_t end = view.empty() ? 0 : view.data() + view.size() - c.input.data();
      const std::string_view right = TrimRightView(c.input, rule);
      EXPECT_EQ(right.data(), c.input.data());
      EXPECT_EQ(right, c.input.substr(0, end)) << ::testing::PrintToString(c.input);
    }
  }
}

TEST(SmallRoutines, DateAndTimeStampsComeFromOneClockReading) {
  FakeClock clock({2003, 6, 4, 7, 5, 9, 0});
  EXPECT_EQ(TodayStr(clock), "20030604");
  EXPECT_EQ(NowTimeStr(clock), "070509");
  clock.Set({2024, 12, 31, 23, 59, 59, 999});
  clock.AdvanceMs(1);
  EXPECT_EQ(TodayStr(clock), "20250101");
  EXPECT_EQ(NowTimeStr(clock), "000000");
}

TEST(SmallRoutines, RunProgramStartsWithoutAShellAndReportsMissingFiles) {
  testing::TempDir dir;
  EXPECT_EQ(RunProgram(dir / "no-such-program", 1), ENOENT);
  // A command line with arguments is a file name, not a command to a shell.
  EXPECT_EQ(RunProgram("/bin/true; touch " + (dir / "pwned"), 1), ENOENT);

  const std::string script = dir / "run.sh";
  dir.WriteFile("run.sh", "#!/bin/sh\ntouch \"$0.ran\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  EXPECT_EQ(RunProgram(script, 1), 0);
  // The program runs detached; give it a moment to leave its mark.
  for (int i = 0; i < 500 && ::access((script + ".ran").c_str(), F_OK) != 0; ++i) {
    ::usleep(10000);
  }
  EXPECT_EQ(::access((script + ".ran").c_str(), F_OK), 0);

  dir.WriteFile("plain.txt", "not a program");
  EXPECT_EQ(RunProgram(dir / "plain.txt", 1), EACCES);
}

}  // namespace
}  // namespace quorlen
