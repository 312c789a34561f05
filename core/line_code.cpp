#include "core/line_code.h"

#include <cstring>

namespace quorlen {
namespace {

// 0x80..0xC0, as one comparison.
constexpr bool IsCodeByte(char c) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) - kBlankRunBase) <=
         kCharRunCode - kBlankRunBase;
}

}  // namespace

bool LineCodeCarries(std::string_view Line) {
  // Branch-free, so the compiler can look at many bytes at a time: this runs
  // over every line the store writer codes.
  bool code_byte = false;
  for (const char c : Line) code_byte |= IsCodeByte(c);
  return !code_byte;
}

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
  const auto* p = reinterpret_cast<const std::uint8_t*>(Piece.data());
  const std::size_t n = Piece.size();
  const std::size_t start = out.size();

  if (Flags & kPlainPieceFlag) {
    out.resize(start + n);
    char* dst = out.data() + start;
    if (substitute) {
      for (std::size_t i = 0; i < n; ++i) *dst++ = SubstituteChar(static_cast<char>(p[i]));
    } else {
      std::memcpy(dst, p, n);
    }
    return true;
  }

  // First the decoded length, so the text is written in one pass without
  // growing the string.
  std::size_t length = 0;
  bool complete = true;
  std::size_t end = 0;  // bytes of the piece that decode completely
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    if (b < kBlankRunBase || b > kCharRunCode) {
      ++length;
    } else if (b < kCharRunCode) {
      length += b - kBlankRunBase;
    } else if (i + 2 < n) {
      length += p[i + 2];
      i += 2;
    } else {
      complete = false;
      break;
    }
    end = i + 1;
  }

  out.resize(start + length);
  char* dst = out.data() + start;
  for (std::size_t i = 0; i < end; ++i) {
    const std::uint8_t b = p[i];
    if (b < kBlankRunBase || b > kCharRunCode) {
      *dst++ = substitute ? SubstituteChar(static_cast<char>(b)) : static_cast<char>(b);
    } else if (b < kCharRunCode) {
      std::memset(dst, ' ', b - kBlankRunBase);
      dst += b - kBlankRunBase;
    } else {
      std::memset(dst, p[i + 1], p[i + 2]);
      dst += p[i + 2];
      i += 2;
    }
  }
  return complete;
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
