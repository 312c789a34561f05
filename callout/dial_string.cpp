/*
 * Checks telephone numbers against kDialCharacters and renders them for logs and error text,
 * showing control and non-ASCII bytes as hex.
 */
#include "callout/dial_string.h"

#include <cstdio>
#include <cstring>

namespace quorlen {
namespace {

bool IsDialCharacter(char c) {
  // strchr would match the terminating NUL of kDialCharacters, so '\0' is excluded here.
  return c != '\0' && std::strchr(kDialCharacters, c) != nullptr;
}

std::string Printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string(1, c);
  char hex[8];
  std::snprintf(hex, sizeof hex, "<%02X>", u);
  return hex;
}

}  // namespace

bool IsDialString(std::string_view number) {
  for (const char c : number) {
    if (!IsDialCharacter(c)) return false;
  }
  return true;
}

std::string PrintableNumber(std::string_view number) {
  std::string out;
  for (const char c : number) out += Printable(c);
  return out;
}

std::string DialStringProblem(std::string_view number) {
  for (const char c : number) {
    if (IsDialCharacter(c)) continue;
    // Only the first bad character is named, so an empty or valid number yields an empty text.
    return "\"" + PrintableNumber(number) + "\" holds " + Printable(c) + ": only " +
           kDialCharactersText + " can be dialled";
  }
  return {};
}

}  // namespace quorlen
