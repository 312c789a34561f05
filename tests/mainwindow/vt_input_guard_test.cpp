/*
 * Tests of VtInputGuard, which trims a byte stream in place before a terminal parser sees it. Each
 * case is admitted whole and then a byte at a time, and both runs must keep the same bytes, so the
 * guard's parser state has to carry from one Admit call to the next. The second test checks that
 * ModesChanged flags sequences that change modes, scroll regions, character sets or tab stops,
 * that ScreenReset clears the flag, and that InSequence tells whether a sequence is still open.
 */
#include "mainwindow/vt_input_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlen {
namespace {

// Joins n copies of each with separator: Parameters(3) gives "1;1;1" and Parameters(2, "2", ":")
// gives "2:2".
std::string Parameters(int n, const char* each = "1", const char* separator = ";") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? separator : "") + std::string(each);
  return s;
}

// The bytes are taken by value because Admit cuts this copy in place, and the cut copy is what is
// returned; width is the screen's column count, at which text lines are cut.
std::string Admitted(VtInputGuard& guard, std::string bytes, int width) {
  guard.Admit(bytes, 0, width);
  return bytes;
}

// What the guard keeps of a stream, whole and a byte at a time: the parser's
// state carries over from one write to the next.
TEST(VtInputGuard, KeepsWhatTheParserTakes) {
  const std::string csi = "\x1b[";
  const std::string sixteen = csi + Parameters(16) + "m";
  // kept is what must remain of in after admitting it; width is 80 wherever no text line reaches
  // the edge.
  struct Case {
    const char* name;
    std::string in;
    int width;
    std::string kept;
  } cases[] = {
      {"sixteen parameters stay", sixteen, 80, sixteen},
      {"a seventeenth goes", csi + Parameters(17) + "m", 80, sixteen},
      {"ten thousand go", csi + Parameters(10000, "12") + "m", 80,
       csi + Parameters(16, "12") + "m"},
      {"sub-parameters count as parameters", csi + Parameters(20, "2", ":") + "m", 80,
       csi + Parameters(16, "2", ":") + "m"},
      {"the next sequence counts afresh", sixteen + "x" + sixteen, 80, sixteen + "x" + sixteen},
      {"an ESC inside a sequence starts another", csi + Parameters(10) + csi + Parameters(17) + "m",
       80, csi + Parameters(10) + sixteen},
      {"CAN ends a sequence: text again", csi + Parameters(10) + "\x18" + Parameters(20), 5,
       csi + Parameters(10) + "\x18" + Parameters(20).substr(0, 5)},
      {"a private sequence is bounded too", csi + "?" + Parameters(40) + "h", 80,
       csi + "?" + Parameters(16) + "h"},
      {"a parameter stops at 99999", csi + "1234567890C", 80, csi + "12345C"},
      {"leading zeros are no value", csi + "000000000000001;0000000002H", 80,
       csi + "000000000000001;0000000002H"},
      {"digits of a string are no parameters", "\x1b]0;" + Parameters(40) + "\x07", 80,
       "\x1b]0;" + Parameters(40) + "\x07"},
      {"text of a string is no line", "\x1b]0;" + std::string(300, 'T') + "\x1b\\ab", 4,
       "\x1b]0;" + std::string(300, 'T') + "\x1b\\ab"},
      {"a line is cut at the screen's edge", "abcdefgh\r\nxy\nABCDEFG", 5, "abcde\r\nxy\nABCDE"},
      {"a character goes with its continuation bytes", "ab\xc3\xa4\xc3\xb6\xc3\xbc", 3,
       "ab\xc3\xa4"},
      {"control characters stay past the edge", "abcd\x07\x08\tef", 2, "ab\x07\x08\t"},
      {"a placed cursor starts a line",
       "abcdef\x1b[1;1Hghijkl\x1b"
       "Emnopq",
       3,
       "abc\x1b[1;1Hghi\x1b"
       "Emno"},
      {"a pen does not", "abc\x1b[1mdef", 3, "abc\x1b[1m"},
      {"after a byte no sequence takes, text again",
       csi + "1\xc3\xa4"
             "abcd",
       2,
       csi + "1\xc3\xa4"
             "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtInputGuard whole;
    EXPECT_EQ(Admitted(whole, c.in, c.width), c.kept);
    // One byte per call means a sequence's parameters arrive over many calls, so the seventeenth
    // is dropped only if the count survives between them.
    VtInputGuard bytewise;
    std::string kept;
    for (char ch : c.in) kept += Admitted(bytewise, std::string(1, ch), c.width);
    EXPECT_EQ(kept, c.kept);
  }
}

// A mode change is not cleared by plain text, pens, erasing or cursor placement, which is why the
// first case stays false.
TEST(VtInputGuard, SaysWhenALineFeedMayNoLongerScrollAsUsual) {
  struct Case {
    const char* in;
    bool changed;
  } cases[] = {
      {"\x1b[1;31mtext\r\n\x1b[2J\x1b[5;1H", false},
      {"\x1b[?7l", true},          // a private mode
      {"\x1b[2;10r", true},        // a scroll region
      {"\x1b[4h", true},           // insert mode
      {"\x1b(0", true},            // another character set
      {"\x0e", true},              // shift out
      {"\x1bH", true},             // a tab stop
      {"\x1b[3g", true},           // tab stops cleared
      {"\x1b]2;[?7l\x07", false},  // inside a string: no sequence
  };
  // Every case ends outside any sequence, and ScreenReset clears the flag whatever the case set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    VtInputGuard guard;
    Admitted(guard, c.in, 80);
    EXPECT_EQ(guard.ModesChanged(), c.changed);
    EXPECT_FALSE(guard.InSequence());
    guard.ScreenReset();
    EXPECT_FALSE(guard.ModesChanged());
  }
  // The input stops inside the parameter list, so the guard still reports an open sequence.
  VtInputGuard open;
  Admitted(open, "\x1b[12;", 80);
  EXPECT_TRUE(open.InSequence());
}

}  // namespace
}  // namespace quorlen
