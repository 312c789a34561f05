// The byte examples of the store format in one table: the line code, each
// body form, the block boundaries, and the exchange sub-folders.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "core/line_code.h"
#include "core/raw_deflate.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;

// In the examples below this flag stores each character c of a line as the byte 159 - c (DEL
// becomes 0x20), while bytes such as 0xE9, the control bytes of the STX piece and the rule runs
// are left as they are.
constexpr std::uint8_t kSubst = kSubstitutionFlag;

// n blanks, used for the blank tails that fill out a block.
std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

// Defers one call of the line coder so the table can hold it and run it later under its example's
// name. With compress on, a run of two to 63 blanks becomes one byte 0x80 + n (65 blanks: 0xBF for
// 63, then 0x82 for 2). A run of four or more of one rule character becomes 0xC0, the character
// and a count of at most 255. Shorter runs stay as they are. With compress off the line keeps its
// runs and gets CR LF.
std::function<std::string()> Code(std::string line, std::uint8_t flags, bool compress) {
  return [=] { return Compress_NVX_Report_Line(line, flags, compress); };
}

// The inverse of the line coder; the table uses it only to show that the STX piece reads back
// unchanged.
std::function<std::string()> Decode(std::string piece, std::uint8_t flags) {
  return [=] { return DeCompress_NVX_Report_Line(piece, flags); };
}

// The body of lines in form from byte `from` on; the whole body must read
// back to the same lines.
std::function<std::string()> Body(std::vector<std::string> lines, BodyForm form,
                                  std::uint8_t flags = 0, std::size_t from = 0) {
  // Checked when the table runs, so these expectations report under the example's trace. LineCount
  // is the lines plus two for the STX and ETX pieces, and the record used for decoding carries
  // only Flags and LineCount. In the one-block coded example, 19 bytes of pieces, the filler byte
  // 44 at position 20 and 44 blanks make 64. In the plain example, 19 bytes, 44 blanks and a CR
  // also make 64.
  return [=] {
    EncodedBody body;
    EXPECT_TRUE(EncodeReportBody(lines, flags, form, body).ok());
    EXPECT_EQ(body.LineCount, lines.size() + 2);
    EXPECT_EQ(body.bytes.size() % kBlockSize, 0u);
    TDayIndexRecord record;
    record.Flags = body.Flags;
    record.LineCount = body.LineCount;
    const ReportBody back = DecodeReportBody(body.bytes, record);
    EXPECT_TRUE(back.ok()) << back.message;
    EXPECT_EQ(back.lines, lines);
    return body.bytes.substr(from);
  };
}

// A deflated body as "QZ", "=" when the length bytes give the stream's
// length, and the inflated text.
std::function<std::string()> Deflated(std::vector<std::string> lines, std::uint8_t flags) {
  // The header is "QZ" and two length bytes, high byte first, followed by a raw deflate stream,
  // which is inflated here with a 100000-byte limit. In the example the inflated text is only the
  // lines with CR LF, the trailing blanks of "AB  " gone and no substitution, with no STX or ETX
  // piece.
  return [=] {
    EncodedBody body;
    EXPECT_TRUE(EncodeReportBody(lines, flags, BodyForm::kDeflated, body).ok());
    EXPECT_EQ(body.LineCount, lines.size() + 2);
    const std::size_t length =
        static_cast<std::uint8_t>(body.bytes[2]) * 256u + static_cast<std::uint8_t>(body.bytes[3]);
    std::string text;
    EXPECT_EQ(InflateRaw(body.bytes.substr(kQzHeaderSize), 100000, text), InflateStatus::kOk);
    return body.bytes.substr(0, 2) + (length + kQzHeaderSize == body.bytes.size() ? "=" : "?") +
           text;
  };
}

// Only index 5 has a name, padded with blanks. Flags 0x10 give the exchange's two digits, 0x18 its
// trimmed name, and 0 no sub-folder.
std::function<std::string()> SubDir(std::uint8_t exchange, std::uint8_t flags) {
  return [=] {
    std::array<std::string, 65> names;
    names[5] = "  OSLO-01 ";
    return StorageSubDir(exchange, flags, names);
  };
}

// produce runs only inside the loop, after SCOPED_TRACE, so a failed check inside it names its
// example.
struct Example {
  const char* name;
  std::function<std::string()> produce;
  std::string expected;
};

TEST(StoreFormat, ByteExamplesHoldExactly) {
  // With 4 bytes of STX piece and 1 length byte before it, x56 puts the second line's length byte
  // at position 62, so its piece crosses the block end after two characters. Coded filler is a
  // count byte and that many blanks (ETX ending at 63 leaves byte 0, at 64 nothing); plain filler
  // is blanks and a CR, a whole extra block when ETX ends at 64.
  const std::string x56(56, 'x'), x57(57, 'x'), x58(58, 'x');
  const Example examples[] = {
      // Line code.
      {"A, four blanks, B", Code("A    B", 0, true), Bytes({0x41, 0x84, 0x42})},
      {"65 blanks", Code(Blanks(65), 0, true), Bytes({0xBF, 0x82})},
      {"64 blanks end in one blank", Code(Blanks(64), 0, true), Bytes({0xBF, 0x20})},
      {"two blanks", Code("A  B", 0, true), Bytes({0x41, 0x82, 0x42})},
      {"single blank stays", Code("A B", 0, true), "A B"},
      {"single blank substituted", Code("A B", kSubst, true),
       Bytes({159 - 'A', 159 - ' ', 159 - 'B'})},
      {"----", Code("----", 0, true), Bytes({0xC0, '-', 0x04})},
      {"--- stays", Code("---", 0, true), "---"},
      {"--- substituted", Code("---", kSubst, true), Bytes({159 - '-', 159 - '-', 159 - '-'})},
      {"rule run not substituted", Code("====", kSubst, true), Bytes({0xC0, '=', 0x04})},
      {"300 =", Code(std::string(300, '='), 0, true), Bytes({0xC0, '=', 0xFF, 0xC0, '=', 0x2D})},
      {"257 # end in two characters", Code(std::string(257, '#'), 0, true),
       Bytes({0xC0, '#', 0xFF, '#', '#'})},
      {"each rule character", Code("****....____####", 0, true),
       Bytes({0xC0, '*', 4, 0xC0, '.', 4, 0xC0, '_', 4, 0xC0, '#', 4})},
      {"mixed rules are separate runs", Code("--==", 0, true), "--=="},
      {"empty line", Code("", 0, true), ""},
      {"8-bit outside the codes", Code(Bytes({'A', 0xE9, 0x7F}), kSubst, true),
       Bytes({159 - 'A', 0xE9, 0x20})},
      {"code-range bytes become ?", Code(Bytes({0x80, 0xA0, 0xC0, 'x'}), 0, true), "???x"},
      {"Compress off: AB", Code("AB", 0, false), "AB\r\n"},
      {"Compress off keeps runs", Code("A    B", 0, false), "A    B\r\n"},
      {"Compress off substituted", Code("AB", kSubst, false),
       Bytes({159 - 'A', 159 - 'B', 0x0D, 0x0A})},
      {"STX piece coded", Code("\x02\r\n", kSubst, true), "\x02\r\n"},
      {"STX piece decoded", Decode("\x02\r\n", kSubst), "\x02\r\n"},
      {"STX piece, Compress off", Code("\x02\r\n", kSubst, false), "\x02\r\n\r\n"},

      // Body forms.
      {"3 short lines, coded: one block", Body({"    OSLO", "AB", "C"}, BodyForm::kCoded),
       Bytes({0x03, 0x02, 0x0D, 0x0A,            // STX piece
              0x05, 0x84, 'O',  'S',  'L', 'O',  // the lines
              0x02, 'A',  'B',                   //
              0x01, 'C',                         //
              0x03, 0x03, 0x0D, 0x0A,            // ETX piece
              44}) +                             // filler at position 20
           Blanks(44)},
      {"empty line: length byte 0", Body({"A", "", "B"}, BodyForm::kCoded, 0, 0),
       Bytes({3, 2, 13, 10, 1, 'A', 0, 1, 'B', 3, 3, 13, 10, 50}) + Blanks(50)},
      {"3 lines, plain", Body({"AB", "", "C"}, BodyForm::kPlain, kSubst),
       Bytes({0x02, 0x0D, 0x0A, 0x0D, 0x0A,                  // STX piece
              159 - 'A', 159 - 'B', 0x0D, 0x0A, 0x0D, 0x0A,  // the lines
              159 - 'C', 0x0D, 0x0A,                         //
              0x03, 0x0D, 0x0A, 0x0D, 0x0A}) +               // ETX piece
           Blanks(44) +
           "\r"},
      {"3 lines, deflated", Deflated({"AB  ", "", "C"}, kSubst), "QZ=AB\r\n\r\nC\r\n"},

      // Block boundaries: line 1 of k characters puts the next piece at k + 6.
      {"coded piece at 62 goes on at 1 of the next block",
       Body({x56, "ABCDEFGH"}, BodyForm::kCoded, 0, 61),
       Bytes({8, 'A', 'B', /* block end */ 'C', 'D', 'E', 'F', 'G', 'H', 3, 3, 13, 10, 53}) +
           Blanks(53)},
      {"coded piece at 63", Body({x57, "ABCDEFGH"}, BodyForm::kCoded, 0, 61),
       Bytes({'x', 8, 'A', /* block end */ 'B', 'C', 'D', 'E', 'F', 'G', 'H', 3, 3, 13, 10, 52}) +
           Blanks(52)},
      {"coded piece at 64", Body({x58, "AB"}, BodyForm::kCoded, 0, 61),
       Bytes({'x', 'x', 2, /* block end */ 'A', 'B', 3, 3, 13, 10, 57}) + Blanks(57)},
      {"coded ETX ends at 64: no filler", Body({std::string(55, 'x')}, BodyForm::kCoded, 0, 61),
       Bytes({3, 13, 10})},
      {"coded ETX ends at 63: filler byte 0", Body({std::string(54, 'x')}, BodyForm::kCoded, 0, 61),
       Bytes({13, 10, 0})},
      {"coded ETX ends at 62: one blank", Body({std::string(53, 'x')}, BodyForm::kCoded, 0, 61),
       Bytes({10, 1, ' '})},
      {"plain ETX ends at 64: a whole filler block",
       Body({std::string(52, 'x')}, BodyForm::kPlain, 0, 61),
       Bytes({10, 13, 10}) + Blanks(63) + "\r"},
      {"plain ETX ends at 63: CR at 64", Body({std::string(51, 'x')}, BodyForm::kPlain, 0, 61),
       Bytes({13, 10, 13})},
      {"plain ETX ends at 62: blank and CR", Body({std::string(50, 'x')}, BodyForm::kPlain, 0, 61),
       Bytes({10, ' ', 13})},

      // Exchange sub-folders.
      {"exchange 5, flags 0x10", SubDir(5, 0x10), "05/"},
      {"exchange 5, flags 0x18", SubDir(5, 0x18), "OSLO-01/"},
      {"exchange 5, flags 0", SubDir(5, 0x00), ""},
  };
  // Compared as hex so a failure shows both byte strings readably.
  for (const auto& e : examples) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(Hex(e.produce()), Hex(e.expected));
  }
}

}  // namespace
}  // namespace quorlen
