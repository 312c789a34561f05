#pragma once
// The parameter decoders: each prints a title, then field by field the bits
// of the field and the meaning of its value, read from the parameter's text
// file. The file holds, for each field in order, a label line starting with
// "@" and, for a field with value texts, its block: one "number blank text"
// line per value and one more line that is not used.

#include <cstdint>
#include <string>
#include <string_view>

#include "n7/digits.h"
#include "n7/expansion.h"
#include "n7/text_files.h"

namespace quorlen {

// Decodes the parameter of a code: n octets from digit position p. type is the
// message type (the range and status need it). A code without a decoder adds
// nothing. Where the dump ends inside the parameter, what it holds is shown
// and then what it lacks (the message's decoding ends there).
void DecodeParameter(N7Expansion& x, const N7Digits& d, std::string_view code, int n, int p,
                     std::string_view type);

// What a warning names when a parameter's octets from the 0-based sent on are
// not in the dump: "octet 5 of name", "octets 5 to 8 of name" (to needed).
std::string MissingOctets(int sent, int needed, std::string_view name);

// Octet k of the parameter that starts at digit position p.
inline std::uint8_t ReadParameterOctets(const N7Digits& d, int k, int p) {
  return d.Octet(p + 2 * k);
}
// Three blanks and the eight bits of octet from bit 8 down: the bit where mask
// has it, "-" elsewhere.
void BitPicture(std::string& line, std::uint8_t mask, std::uint8_t octet);
void AppendBlanks(std::string& line, int count);
// The value as shown before a text: "    A", "  $1F", " $1FF", "$1FFF".
std::string ValuePrefix(unsigned value);

// Reads the block of count value lines at the cursor, and the line after it,
// and leaves in N7OutputLine the text of the line numbered FieldValue, or the
// unknown-value line. userService: the lookup of the user service
// information (prefix always, its own unknown-value line).
void LookupValueText(N7Expansion& x, N7Cursor& cur, int count, unsigned FieldValue,
                     bool SuppressValuePrefix, bool userService = false);

}  // namespace quorlen
