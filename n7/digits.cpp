/*
 * Converts dump characters to digit values. HexDigitValue maps non-hex characters to 0; Octet uses
 * the offset form and masks the result to 0..255.
 */
#include "n7/digits.h"

namespace quorlen {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

int HexDigitOffset(char c) {
  return static_cast<unsigned char>(c) >= 'A' ? 55 : 48;
}

std::uint8_t N7Digits::Octet(int pos) const {
  const auto value = [](char c) { return static_cast<unsigned char>(c) - HexDigitOffset(c); };
  return static_cast<std::uint8_t>((16 * value(Digit(pos)) + value(Digit(pos + 1))) & 0xFF);
}

}  // namespace quorlen
