#include "core/line_code.h"

#include <cstring>

namespace quorlen {
namespace {

constexpr bool IsCodeByte(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return b >= kBlankRunBase && b <= kCharRunCode;
}

}  // namespace

void AppendCompressedLine(std::string& out, std::string_view Line, std::uint8_t Flags,
                          bool Compress) {
  const bool substitute = (Flags & kSubstitutionFlag) != 0;
  const std::size_t start = out.size();
  if (!Compress) {
    out.resize(start + Line.size() + 2);
    char* dst = out.data() + start;
    if (substitute) {
      for (char c : Line) *dst++ = SubstituteChar(c);
    } else {
      std::memcpy(dst, Line.data(), Line.size());
      dst += Line.size();
    }
    dst[0] = '\r';
    dst[1] = '\n';
    return;
  }

  // Every code is at most as long as the characters it stands for, so the
  // piece fits in the line's length.
  out.resize(start + Line.size());
  char* dst = out.data() + start;
  const char* p = Line.data();
  const char* const end = p + Line.size();
  while (p < end) {
    const char c = *p;
    if (c == ' ') {
      const char* q = p + 1;
      while (q < end && *q == ' ' && q - p < kMaxBlankRun) ++q;
      const auto run = static_cast<int>(q - p);
      if (run >= kMinBlankRun) {
        *dst++ = static_cast<char>(kBlankRunBase + run);
      } else {
        *dst++ = substitute ? SubstituteChar(c) : c;
      }
      p = q;
    } else if (IsRuleChar(c)) {
      const char* q = p + 1;
      while (q < end && *q == c && q - p < kMaxCharRun) ++q;
      const auto run = static_cast<int>(q - p);
      if (run >= kMinCharRun) {
        *dst++ = static_cast<char>(kCharRunCode);
        *dst++ = c;
        *dst++ = static_cast<char>(run);
      } else {
        const char coded = substitute ? SubstituteChar(c) : c;
        for (int i = 0; i < run; ++i) *dst++ = coded;
      }
      p = q;
    } else {
      // A byte in the range of the run codes would be read back as blanks or
      // as the start of a run that swallows the next two characters.
      const char plain = IsCodeByte(c) ? '?' : c;
      *dst++ = substitute ? SubstituteChar(plain) : plain;
      ++p;
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

bool AppendDecompressedPiece(std::string& out, std::string_view Piece, std::uint8_t Flags) {
  const bool substitute = (Flags & kSubstitutionFlag) != 0;
  if (Flags & kPlainPieceFlag) {
    if (!substitute) {
      out.append(Piece);
    } else {
      const std::size_t start = out.size();
      out.resize(start + Piece.size());
      char* dst = out.data() + start;
      for (char c : Piece) *dst++ = SubstituteChar(c);
    }
    return true;
  }

  const std::size_t n = Piece.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy the stretch of plain characters up to the next code byte at once.
    std::size_t j = i;
    while (j < n && !IsCodeByte(Piece[j])) ++j;
    if (j > i) {
      if (!substitute) {
        out.append(Piece.data() + i, j - i);
      } else {
        for (std::size_t k = i; k < j; ++k) out.push_back(SubstituteChar(Piece[k]));
      }
      i = j;
      continue;
    }
    const auto b = static_cast<std::uint8_t>(Piece[i]);
    if (b < kCharRunCode) {
      out.append(b - kBlankRunBase, ' ');
      ++i;
    } else {  // 0xC0: character and count follow
      if (i + 2 >= n) return false;
      out.append(static_cast<std::uint8_t>(Piece[i + 2]), Piece[i + 1]);
      i += 3;
    }
  }
  return true;
}

std::string Compress_NVX_Report_Line(std::string_view Line, std::uint8_t Flags, bool Compress) {
  std::string out;
  AppendCompressedLine(out, Line, Flags, Compress);
  return out;
}

std::string DeCompress_NVX_Report_Line(std::string_view Piece, std::uint8_t Flags) {
  std::string out;
  AppendDecompressedPiece(out, Piece, Flags);
  return out;
}

}  // namespace quorlen
