// Any text as an imported file or paste: the lines it gives are the same
// whatever the pieces it comes in (a CR LF across two pieces is one end), no
// line holds a CR or an LF or passes the bound, and the lines with their
// ends put back hold every byte of the text in its order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mainport/line_splitter.h"

namespace {

constexpr std::size_t kBound = 16;  // small, so that the cut is met often

std::vector<std::string> Lines(std::string_view text, std::size_t piece) {
  quorlen::LineSplitter s(kBound);
  std::vector<std::string> out;
  std::string line;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    s.Add(text.substr(at, piece));
    while (s.Next(line, false)) out.push_back(line);
  }
  while (s.Next(line, true)) out.push_back(line);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 23;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> whole = Lines(text, text.size() + 1);
  if (Lines(text, piece) != whole) std::abort();
  std::string rest;
  for (char c : text) {
    if (c != '\r' && c != '\n') rest.push_back(c);
  }
  std::string joined;
  for (const std::string& l : whole) {
    if (l.size() > kBound || l.find_first_of("\r\n") != std::string::npos) std::abort();
    joined += l;
  }
  if (joined != rest) std::abort();
  return 0;
}
