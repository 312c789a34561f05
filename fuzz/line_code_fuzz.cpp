// Feeds arbitrary pieces to the line decoder, and arbitrary lines through the
// coder and back. Input: one flags byte, then the piece or line bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/line_code.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlen;
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Any piece decodes without running past its end, and a piece of n bytes
  // never gives more than 85 characters per byte (the longest run code).
  std::string line;
  AppendDecompressedPiece(line, bytes, flags);
  Check(line.size() <= 85 * bytes.size() + 1);

  // Any line codes to a piece no longer than itself that decodes back to the
  // line, with the bytes the code cannot carry turned into '?'; exactly the
  // lines LineCodeCarries names come back whole.
  const std::string_view text = bytes.substr(0, 255);
  const std::uint8_t code_flags = flags & kSubstitutionFlag;
  const std::string piece = Compress_NVX_Report_Line(text, code_flags, true);
  Check(piece.size() <= text.size());
  std::string expected(text);
  for (char& c : expected) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x80 && b <= 0xC0) c = '?';
  }
  const std::string back = DeCompress_NVX_Report_Line(piece, code_flags);
  Check(back == expected);
  Check(LineCodeCarries(text) == (back == text));

  const std::string plain = Compress_NVX_Report_Line(text, code_flags, false);
  Check(DeCompress_NVX_Report_Line(plain, code_flags | kPlainPieceFlag) ==
        std::string(text) + "\r\n");
  return 0;
}
