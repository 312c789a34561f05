#pragma once
// A text without its leading and trailing blanks (other characters stay).

#include <string>
#include <string_view>

namespace quorlen {

inline std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace quorlen
