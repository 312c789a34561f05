/*
 * Checks that a number passes only if each of its characters is one that a dial string takes. A
 * refusal names the first character it rejects, with control and non-ASCII bytes shown as hex in
 * angle brackets, so the log line stays a single line.
 */
#include "callout/dial_string.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(DialString, OnlyTheDialCharactersPass) {
  // Spaces and the plus sign pass, but the hyphen and the brackets do not.
  struct Case {
    std::string number;
    bool dialable;
    const char* shown;  // how a refusal shows the character
  } const cases[] = {
      {"", true, ""},
      {"0049 89 1234-5", false, "-"},
      {"+49 (89) 12", false, "("},
      {"T0123,,,,456", true, ""},
      {"w9p123*#!@", true, ""},
      {"111\rATS0=1", false, "<0D>"},
      {"111;ATH", false, ";"},
      {"111\n", false, "<0A>"},
      {"12A", false, "A"},  // the DTMF letters are not taken
      {std::string("12\xE9", 3), false, "<E9>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDialString(c.number), c.dialable) << c.number;
    const std::string problem = DialStringProblem(c.number);
    EXPECT_EQ(problem.empty(), c.dialable) << c.number;
    if (!c.dialable) {
      EXPECT_NE(problem.find(std::string(" holds ") + c.shown + ":"), std::string::npos) << problem;
      EXPECT_EQ(problem.find_first_of("\r\n"), std::string::npos) << "a log line stays one line";
    }
  }
  EXPECT_EQ(PrintableNumber("111\rATS0=1"), "111<0D>ATS0=1");
}

}  // namespace
}  // namespace quorlen
