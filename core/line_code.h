#pragma once
// The line code of the block forms of a day data file: runs of blanks and of
// rule characters are shortened, and printable characters may be substituted
// so that a data file cannot be read as plain text. One coded line is a
// "piece" of at most 255 bytes.
//
//   0x82..0xBF     a run of (byte - 0x80) blanks (the decoder also reads 0x80
//                  as nothing and 0x81 as one blank)
//   0xC0 c n       n copies of the rule character c (one of # * - . = _),
//                  never substituted
//   anything else  one character; under the substitution flag a byte b in
//                  32..127 stands for kSubstitutionConstant - b
//
// The store writer, the copy engine, every reader and the decompressor use
// these routines, so the code and the constant are fixed for good.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

// 159 maps 32..127 onto itself (32 <-> 127, 'A' <-> '^'), so the same rule
// both applies and undoes the substitution.
inline constexpr std::uint8_t kSubstitutionConstant = 159;

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';

// Run codes.
inline constexpr std::uint8_t kBlankRunBase = 0x80;  // + run length
inline constexpr std::uint8_t kCharRunCode = 0xC0;   // followed by the character and the count
inline constexpr int kMaxBlankRun = 63;
inline constexpr int kMinBlankRun = 2;
inline constexpr int kMaxCharRun = 255;
inline constexpr int kMinCharRun = 4;

// Index flag that switches the substitution on (the record's Flags bit 0x01).
inline constexpr std::uint8_t kSubstitutionFlag = 0x01;
// Index flag of the plain block form: pieces end in CR LF and carry no run codes.
inline constexpr std::uint8_t kPlainPieceFlag = 0x40;

// The substitution of one byte: bytes in 32..127 become 159 - byte, all other
// bytes stay as they are. Applying it twice gives the byte back.
constexpr char SubstituteChar(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return (b >= 32 && b <= 127) ? static_cast<char>(kSubstitutionConstant - b) : c;
}

// How a reader that scans a data file tells a substituted coded body from a
// plain one: a standard header line ("    <exchange>  yyyy-mm-dd  hh:mm:ss")
// coded under the substitution shows the two dashes of its date three bytes
// apart and, after the day and the two blanks coded as one run byte, the
// colon of its time nine bytes after the first dash. The offsets count from
// the first dash; where the date stands depends on the exchange name, so a
// reader looks for the marks from kScrambleSearchFirst to kScrambleSearchLast
// bytes after the start of the body (its STX piece, the header's length byte
// and the run byte of its leading blanks come first).
struct ScrambleMark {
  std::size_t offset;
  char byte;
};
inline constexpr ScrambleMark kScrambleMarks[] = {
    {0, SubstituteChar('-')}, {3, SubstituteChar('-')}, {9, SubstituteChar(':')}};
inline constexpr std::size_t kScrambleSearchFirst = 6;
inline constexpr std::size_t kScrambleSearchLast = 30;
// The same marks in the plain block form, where the two blanks before the
// time stay two bytes: the colon stands ten bytes after the first dash. A
// reader looks for them, substituted or not, in the body's first line.
inline constexpr ScrambleMark kPlainScrambleMarks[] = {
    {0, SubstituteChar('-')}, {3, SubstituteChar('-')}, {10, SubstituteChar(':')}};

// True for the characters whose runs of four or more get the 0xC0 code.
constexpr bool IsRuleChar(char c) {
  return c == '#' || c == '*' || c == '-' || c == '.' || c == '=' || c == '_';
}

// Whether the run-coded piece of Line gives Line back: false when it holds a
// character 0x80..0xC0, which a reader takes for a run code. The store
// writer puts a report holding such a line in the plain block form, and the
// copy engine carries it as a deflated part, so no character is lost.
bool LineCodeCarries(std::string_view Line);

// Codes one line (at most 255 characters, so the piece fits its length
// byte). With Compress on the result is the run-coded piece, never longer
// than Line; a character 0x80..0xC0 of the line itself, which a reader
// would take for a run code, is written as '?' (callers that must keep every
// character ask LineCodeCarries first). With Compress off the result
// is Line followed by CR LF, without run codes. Under Flags bit 0x01 the
// characters in 32..127 are substituted (not the run codes, not the character
// inside a 0xC0 run).
std::string Compress_NVX_Report_Line(std::string_view Line, std::uint8_t Flags, bool Compress);

// Decodes one stored piece with the Flags of the report's index record. With
// Flags bit 0x40 (plain block form) only the substitution is undone and a CR
// the caller kept stays in the result.
std::string DeCompress_NVX_Report_Line(std::string_view Piece, std::uint8_t Flags);

// The same two routines appending to out, for callers that code many lines.
void AppendCompressedLine(std::string& out, std::string_view Line, std::uint8_t Flags,
                          bool Compress);
// Returns false when the piece ends inside a 0xC0 run (the bytes of the cut
// run are dropped; everything before it is decoded).
bool AppendDecompressedPiece(std::string& out, std::string_view Piece, std::uint8_t Flags);

}  // namespace quorlen
