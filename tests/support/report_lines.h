#pragma once
// Report lines built by column, as the extraction steps read them: text t
// put at 1-based column c of line n, blanks before it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen::testing {

inline void At(std::vector<std::string>& lines, std::size_t n, int col, std::string_view text) {
  if (lines.size() <= n) lines.resize(n + 1);
  std::string& s = lines[n];
  const std::size_t from = static_cast<std::size_t>(col - 1);
  if (s.size() < from + text.size()) s.resize(from + text.size(), ' ');
  s.replace(from, text.size(), text);
}

}  // namespace quorlen::testing
