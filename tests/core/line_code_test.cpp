/*
 * Checks the report line code: the byte substitution that swaps printable characters in pairs, the
 * decoding of pieces where bytes 0x80 to 0xBF stand for blanks and 0xC0 opens a run, round trips
 * through coder and decoder, and which lines the coder can carry at all. Every decode case goes
 * through both the appending decoder and the whole-line call, and the two must agree.
 */
#include "core/line_code.h"

#include <gtest/gtest.h>

#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;

constexpr std::uint8_t kSubst = kSubstitutionFlag;

TEST(LineCode, SubstitutionMapsPrintableBytesOntoThemselvesAndUndoesItself) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const auto s = static_cast<std::uint8_t>(SubstituteChar(c));
    if (b >= 32 && b <= 127) {
      // 159 - b mirrors the range 32..127 onto itself: 'A' (65) becomes 94 and 94 becomes 65
      // again, while 32 and 127 swap.
      EXPECT_EQ(s, 159 - b);
      EXPECT_TRUE(s >= 32 && s <= 127) << b;
    } else {
      EXPECT_EQ(s, b);
    }
    EXPECT_EQ(SubstituteChar(SubstituteChar(c)), c) << b;
  }
}

struct DecodeCase {
  const char* name;
  std::string piece;
  std::uint8_t flags;
  std::string line;
  bool complete;
};

TEST(LineCode, DecodesPiecesToTheseLines) {
  // Code byte 0x80+n stands for n blanks, so 0xBF gives 63. 0xC0 is followed by a run character
  // and a count, and that character is taken as it stands even under substitution. A piece
  // starting with 0x02 is left as it is, and a plain piece only has its substitution undone. A run
  // cut short still yields the text before it, but the piece is reported as incomplete.
  const DecodeCase cases[] = {
      {"0x80 is nothing", Bytes({'A', 0x80, 'B'}), 0, "AB", true},
      {"0x81 is one blank", Bytes({'A', 0x81, 'B'}), 0, "A B", true},
      {"63 blanks", Bytes({0xBF}), 0, std::string(63, ' '), true},
      {"run of zero", Bytes({'A', 0xC0, '-', 0x00}), 0, "A", true},
      {"run character not substituted", Bytes({0xC0, '=', 0x05}), kSubst, "=====", true},
      {"substitution undone", Bytes({159 - 'A', 0x82, 159 - 'B'}), kSubst, "A  B", true},
      {"STX piece unchanged", Bytes({0x02, 0x0D, 0x0A}), kSubst, Bytes({0x02, 0x0D, 0x0A}), true},
      {"run cut after 0xC0", Bytes({'A', 0xC0}), 0, "A", false},
      {"run cut after its character", Bytes({'A', 0xC0, '-'}), 0, "A", false},
      {"plain: substitution only, CR kept", Bytes({159 - 'A', 0x84, 0x0D}),
       kSubst | kPlainPieceFlag, Bytes({'A', 0x84, 0x0D}), true},
      {"plain without substitution", Bytes({0xC0, 'A'}), kPlainPieceFlag, Bytes({0xC0, 'A'}), true},
  };
  for (const auto& c : cases) {
    std::string line;
    EXPECT_EQ(AppendDecompressedPiece(line, c.piece, c.flags), c.complete) << c.name;
    EXPECT_EQ(Hex(line), Hex(c.line)) << c.name;
    // The whole-line decoder must give the same bytes as appending to an empty line.
    EXPECT_EQ(DeCompress_NVX_Report_Line(c.piece, c.flags), line) << c.name;
  }
}

TEST(LineCode, EveryLineWithoutCodeRangeBytesSurvivesTheCode) {
  std::vector<std::string> lines = {
      "",
      " ",
      "    BIGEXCH01         2003-06-04  10:00:00",
      "*** ALARM =0123+  4567",
      std::string(255, ' '),
      std::string(255, '-'),
      "A" + std::string(63, ' ') + "B" + std::string(64, ' ') + "C" + std::string(65, ' '),
      "---=== ...*** ###___ ----====....****####____",
  };
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    // all_bytes holds the 191 bytes outside 0x80..0xC0, so the two substrings add one line of 191
    // bytes and one of 91, with control and high bytes in them.
    if (b < 0x80 || b > 0xC0) all_bytes.push_back(static_cast<char>(b));
  }
  lines.push_back(all_bytes.substr(0, 200));
  lines.push_back(all_bytes.substr(100));
  for (const std::string& line : lines) {
    for (std::uint8_t flags : {std::uint8_t{0}, kSubst}) {
      const std::string piece = Compress_NVX_Report_Line(line, flags, true);
      EXPECT_LE(piece.size(), line.size());
      EXPECT_EQ(DeCompress_NVX_Report_Line(piece, flags), line) << Hex(line);
      const std::string plain = Compress_NVX_Report_Line(line, flags, false);
      // A line coded with false as the third argument decodes under kPlainPieceFlag to the line
      // followed by CR LF.
      EXPECT_EQ(DeCompress_NVX_Report_Line(plain, flags | kPlainPieceFlag), line + "\r\n");
    }
  }
}

// The characters a reader takes for run codes are the ones the coder cannot
// carry: it says so beforehand, and writes '?' for them when asked anyway.
TEST(LineCode, OnlyCharactersOfTheRunCodeRangeAreNotCarried) {
  // Each byte is tried inside a short line and again after 300 other characters, so the check must
  // look past the start of a long line.
  for (int b = 0; b < 256; ++b) {
    const std::string line = "A" + std::string(1, static_cast<char>(b)) + "B";
    const bool code_range = b >= 0x80 && b <= 0xC0;
    EXPECT_EQ(LineCodeCarries(line), !code_range) << b;
    EXPECT_EQ(LineCodeCarries(std::string(300, 'x') + line), !code_range) << b;
    if (code_range) {
      EXPECT_EQ(DeCompress_NVX_Report_Line(Compress_NVX_Report_Line(line, kSubst, true), kSubst),
                "A?B");
    }
  }
  EXPECT_TRUE(LineCodeCarries(""));
}

}  // namespace
}  // namespace quorlen
