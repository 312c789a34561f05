// Macros another program sends: the words of the first line, the safety
// rule of a COPY target and the check of its period, on any bytes.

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
  if (why.empty()) {
    Check(!words[1].empty() && words[1][0] == '/');
    for (const char c : words[1]) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  // The period of a COPY, its words taken whole: only days of 8 digits and
  // times of 6 get through.
  const std::string period = quorlen::CopyPeriodRefusal(words[2], words[3], words[4], words[5]);
  if (period.empty()) {
    Check(words[2].size() == 8 && words[3].size() == 6 && words[4].size() == 8 &&
          words[5].size() == 6);
  }
  return 0;
}
