#pragma once
// Byte strings written inline in tests, and a readable form for messages.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorlen::testing {

// Bytes({0x03, 0x02, 0x0D, 0x0A}) is the four-byte string 03 02 0D 0A.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// "03 02 0D 0A": bytes as hexadecimal pairs, for failure messages.
inline std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
    out += buf;
  }
  return out;
}

}  // namespace quorlen::testing
