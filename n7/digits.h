#pragma once
// The collected dump of one message as hexadecimal digits, addressed by
// 1-based digit position (octet k of the message is digits 2k-1 and 2k); a
// dump holds at most kN7LastDigit digits. Pointers and lengths inside a
// message come from the line, so every read is checked: an octet is always
// 0..255 and a digit past the collected ones reads "0", but the decoders
// show nothing read there: they ask HasOctet first and, where the dump ends,
// say what it lacks.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

inline constexpr int kN7LastDigit = 255;

// 0-9 for "0"-"9", 10-15 for "A"-"F", 0 for any other character.
int HexDigitValue(char c);
// The offset that turns a character into its digit value: 55 from "A" up,
// 48 below it (a lower-case "a" thus gives 42).
int HexDigitOffset(char c);

class N7Digits {
 public:
  explicit N7Digits(std::string_view digits) : digits_(digits) {}

  int Count() const { return static_cast<int>(digits_.size()); }
  // Both digits of the octet at pos were collected.
  bool HasOctet(int pos) const { return pos >= 1 && pos < Count(); }
  // How many whole octets the dump holds from pos on.
  int OctetsFrom(int pos) const { return pos >= 1 && pos <= Count() ? (Count() - pos + 1) / 2 : 0; }
  // The digit at a position; "0" outside the collected digits.
  char Digit(int pos) const {
    return pos >= 1 && pos <= Count() ? digits_[static_cast<std::size_t>(pos - 1)] : '0';
  }
  // The two digits of the octet at pos.
  std::string Pair(int pos) const { return {Digit(pos), Digit(pos + 1)}; }
  // 16 times the first digit plus the second, digit values as HexDigitOffset
  // gives them, kept to 0..255.
  std::uint8_t Octet(int pos) const;
  // 16 times the first digit plus the second, digit values as HexDigitValue
  // gives them (pointers and the lengths they lead to).
  std::uint8_t PointerOctet(int pos) const {
    return static_cast<std::uint8_t>(16 * HexDigitValue(Digit(pos)) +
                                     HexDigitValue(Digit(pos + 1)));
  }

 private:
  std::string_view digits_;
};

}  // namespace quorlen
