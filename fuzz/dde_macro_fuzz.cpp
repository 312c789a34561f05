// Macros another program sends: the words of the first line and the safety
// rule of a COPY target, on any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "copying/dde_server.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto words = quorlen::MacroWords(in);
  Check(words.size() == 10);
  std::size_t total = 0;
  for (const std::string& w : words) {
    Check(w.find_first_of(" ,\r\n") == std::string::npos);
    total += w.size();
  }
  Check(total <= 255);
  const std::string why = quorlen::CopyTargetRefusal(words[1], "/nonexistent-quorlen-work/");
  if (why.empty()) Check(!words[1].empty() && words[1][0] == '/');
  return 0;
}
