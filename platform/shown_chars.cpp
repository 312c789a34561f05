#include "platform/shown_chars.h"

namespace quorlen {
namespace {

// Code page 437's symbols for 0x00..0x1F; 0x00 is a blank there.
constexpr char16_t kC0[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\t',     u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

}  // namespace

char16_t ShownChar(unsigned char c) {
  if (c < 0x20) return kC0[c];
  if (c == 0x7F) return u'\u2302';
  if (c >= 0x80 && c < 0xA0) return u'\uFFFD';
  return c;
}

}  // namespace quorlen
