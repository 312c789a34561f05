// Feeds arbitrary bytes to the N7 decoder, both as the viewer's lines and as
// one of its text files. Input: a flags byte (bit 0: NewN7Type; the rest
// chooses the text file), then the lines, a NUL, and the file's bytes (with no
// NUL the same bytes serve as both).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "n7/digits.h"
#include "n7/expansion.h"
#include "n7/message_decoder.h"
#include "n7/parameter_decoders.h"
#include "n7/parameter_tables.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlen;
  if (size == 0) return 0;
  const bool newType = data[0] & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view lineBytes = rest.substr(0, nul);
  const std::string_view fileBytes = nul == std::string_view::npos ? rest : rest.substr(nul + 1);

  const auto files = N7ParameterFiles();
  const std::size_t pick = (data[0] >> 1) % (files.size() + 3);
  const std::string_view fileName =
      pick < files.size() ? files[pick].file
                          : std::string_view(pick == files.size()       ? "ssf.txt"
                                             : pick == files.size() + 1 ? "si.txt"
                                                                        : "msg_type.txt");
  N7TextFiles texts("/nonexistent/n7/");
  texts.Preload(fileName, std::string(fileBytes));

  // The report as the viewer's lines, with and without a section keyword.
  std::vector<std::string> lines = SplitLines(lineBytes);
  Check(ExpandN7Messages(lines, 120, texts, newType) == lines);
  ExpandN7Messages(lines, 121, texts, newType);
  lines.insert(lines.begin(), "N7-SIGNALLING");
  ExpandN7Messages(lines, 121, texts, newType);

  // The bytes as one collected dump, in both layouts.
  for (std::uint8_t state : {3, 12}) {
    N7Expansion x(texts, newType);
    x.SetHexBuffer(lineBytes);
    x.N7LineState = state;
    DecodeN7Message(x);
    Check(x.N7HexBuffer.empty() && x.N7LineState == 0);
  }

  // Every parameter decoder over the bytes as digits, with the chosen file.
  const std::string digits(lineBytes.substr(0, kN7LastDigit));
  const N7Digits d(digits);
  const int n = d.Octet(1);
  for (int code = 0; code < 256; ++code) {
    const char hex[] = {"0123456789ABCDEF"[code >> 4], "0123456789ABCDEF"[code & 15], 0};
    N7Expansion x(texts, newType);
    DecodeParameter(x, d, hex, n, 3, digits.size() > 4 ? digits.substr(3, 2) : "18");
    // Without the file's text in them, a decoder's lines are bounded by the
    // fields it walks and the octets it shows.
    Check(x.N7TextList.size() <= 600);
  }
  return 0;
}
