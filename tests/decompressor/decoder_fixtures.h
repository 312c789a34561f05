#pragma once
// Byte fixtures of the decoder's tests.
//
// Coded copy files built with the store's own encoders, the way the copy
// function writes them: a report stored in length-coded blocks is copied as
// its blocks; a plain-stored report as each stored piece re-coded (the bytes
// before its CR, a leading LF dropped, cut to 200 characters), followed by
// the mark 01 7F (after the last report of a copy: 40 and 64 bytes 7F); a
// deflated report as the STX piece, its lines re-coded and the ETX piece.
// Re-coded text is never substituted. Nothing is aligned.

#include <string>
#include <string_view>
#include <vector>

#include "core/line_code.h"
#include "core/raw_deflate.h"
#include "core/report_body.h"

namespace quorlen::testing {

// One report in a coded 64-byte block: STX, "    AB", "X", ETX, and a filler
// piece to the block end.
inline std::string CodedBlock() {
  std::string block(
      "\x03\x02\r\n\x03\x84"
      "AB\x01X\x03\x03\r\n\x31",
      15);
  block.append(49, ' ');
  return block;
}

inline void AppendRecord(std::string& out, std::string_view text, std::uint8_t flags) {
  const std::string coded =
      Compress_NVX_Report_Line(text, flags & static_cast<std::uint8_t>(~kSubstitutionFlag), true);
  out.push_back(static_cast<char>(coded.size()));
  out += coded;
}

inline std::string CodedCopyPart(const EncodedBody& body, bool lastOfCopy) {
  std::string out;
  switch (body.form) {
    case BodyForm::kCoded:
      return body.bytes;
    case BodyForm::kPlain: {
      std::size_t at = 0;
      for (std::size_t cr; (cr = body.bytes.find('\r', at)) != std::string::npos; at = cr + 1) {
        std::string_view piece = std::string_view(body.bytes).substr(at, cr - at);
        if (!piece.empty() && piece.front() == '\n') piece = piece.substr(1, 200);
        AppendRecord(out, DeCompress_NVX_Report_Line(piece, body.Flags), body.Flags);
      }
      if (lastOfCopy) {
        out += '\x40';
        out.append(64, '\x7F');
      } else {
        out += "\x01\x7F";
      }
      return out;
    }
    case BodyForm::kDeflated: {
      std::string text;
      InflateRaw(std::string_view(body.bytes).substr(kQzHeaderSize), kMaxInflatedBody, text);
      out += std::string("\x03\x02\r\n", 4);
      for (const std::string& line : SplitTextLines(text)) {
        AppendRecord(out, line, body.Flags);
      }
      out += std::string("\x03\x03\r\n", 4);
      return out;
    }
  }
  return out;
}

}  // namespace quorlen::testing
