/*
 * Converts the link table's edit texts to stored settings and back. Credentials are cut to eight
 * characters and upper-cased, and a password edit that still shows the mask leaves the stored
 * password as it is. Port edits are parsed strictly and shown right-aligned in five characters.
 */
#include "links/link_table.h"

#include <cctype>

namespace quorlen {

std::string CredentialText(std::string_view edit) {
  std::string s(edit.substr(0, kCredentialLength));
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void TakePassword(std::string& edit, std::string& stored) {
  if (edit != kPasswordMask) stored = CredentialText(edit);
  edit = PasswordShown(stored);
}

std::optional<std::uint16_t> RowPort(std::string_view edit) {
  const std::string t = Trimmed(edit);
  // A text longer than five characters is refused before parsing, so the value stays at most 99999
  // and cannot overflow the unsigned accumulator.
  if (t.empty() || t.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string PortShown(std::uint16_t port) {
  std::string s = std::to_string(port);
  // For example, port 23 is shown as three spaces followed by "23".
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  return s;
}

std::string Trimmed(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace quorlen
