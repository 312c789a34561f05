#include "platform/shown_chars.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(ShownChars, ControlCharactersGetASymbolOfOneCell) {
  struct Case {
    unsigned char byte;
    char16_t shown;
  } cases[] = {
      {'A', u'A'},       {' ', u' '},       {0xE9, u'\u00E9'},  // Latin-1 as itself
      {0x01, u'\u263A'}, {0x07, u'\u2022'}, {0x1B, u'\u2190'},  // code page 437's symbols
      {0x1F, u'\u25BC'}, {0x00, u' '},      {0x7F, u'\u2302'}, {'\t', u'\t'},  // a tab stays one
      {0x80, u'\uFFFD'}, {0x9F, u'\uFFFD'}, {0xA0, u'\u00A0'},                 // C1 controls
  };
  for (const Case& c : cases) EXPECT_EQ(ShownChar(c.byte), c.shown) << int{c.byte};
  // Every control character but the tab is shown as something else.
  for (int b = 0; b < 0xA0; ++b) {
    if (b == '\t' || (b >= 0x20 && b < 0x7F)) continue;
    EXPECT_NE(ShownChar(static_cast<unsigned char>(b)), char16_t(b)) << b;
  }
}

}  // namespace
}  // namespace quorlen
