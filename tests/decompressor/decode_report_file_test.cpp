#include "decompressor/decode_report_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "core/line_code.h"
#include "core/raw_deflate.h"
#include "core/report_body.h"
#include "decompressor/decoder_fixtures.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::CodedCopyPart;
using testing::Hex;
using testing::TempDir;

constexpr std::string_view kStxLine("\x02", 1);
constexpr std::string_view kEtxLine("\x03", 1);

std::string Decode(ReportFileDecoder& decoder, std::string_view bytes, bool controlChars,
                   std::size_t chunk = 0) {
  MemoryInput input(bytes, chunk);
  StringSink sink;
  const DecodeResult result = decoder.Decode(input, sink, controlChars);
  EXPECT_TRUE(result.ok()) << result.message;
  return sink.text();
}

std::string Decode(std::string_view bytes, bool controlChars, std::size_t chunk = 0) {
  ReportFileDecoder decoder;
  return Decode(decoder, bytes, controlChars, chunk);
}

EncodedBody Encode(const std::vector<std::string>& lines, BodyForm form, std::uint8_t flags = 0) {
  EncodedBody body;
  EXPECT_TRUE(EncodeReportBody(lines, flags, form, body).ok());
  return body;
}

// The lines of a decoded report as each form frames them.
std::vector<std::string> Framed(const std::vector<std::string>& lines, BodyForm form,
                                bool controlChars) {
  std::vector<std::string> out;
  if (form != BodyForm::kDeflated || controlChars) out.emplace_back(controlChars ? kStxLine : "");
  // The plain form's STX piece carries its own CR LF before the line's.
  if (form == BodyForm::kPlain) out.emplace_back();
  out.insert(out.end(), lines.begin(), lines.end());
  if (form != BodyForm::kDeflated || controlChars) out.emplace_back(controlChars ? kEtxLine : "");
  return out;
}

// The lines as the decoder writes them: each ended by CR LF.
std::string Text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

const std::string kCodedBlock = testing::CodedBlock();

std::string QzPart(std::string_view text) {
  const std::string stream = DeflateRaw(text);
  return "QZ" +
         Bytes({static_cast<int>(stream.size() >> 8), static_cast<int>(stream.size() & 0xFF)}) +
         stream;
}

// Filler to the next block boundary, as the store writer puts it.
std::string Padded(std::string bytes) {
  bytes.append(AlignmentFillerLength(static_cast<std::int64_t>(bytes.size())), '\xAA');
  return bytes;
}

std::string Coded(std::initializer_list<std::string> records) {
  std::string out = Bytes({0x03, 0x02, 0x0D, 0x0A});
  for (const std::string& r : records) {
    out.push_back(static_cast<char>(r.size()));
    out += r;
  }
  out += Bytes({0x03, 0x03, 0x0D, 0x0A});
  if (out.size() % kBlockSize != 0) {
    const std::size_t blanks = kBlockSize - 1 - out.size() % kBlockSize;
    out.push_back(static_cast<char>(blanks));
    out.append(blanks, ' ');
  }
  return out;
}

// kCodedBlock decoded without and with control characters.
const std::string block_off = Bytes(
    {0x0D, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x41, 0x42, 0x0D, 0x0A, 0x58, 0x0D, 0x0A, 0x0D, 0x0A});
const std::string block_on = Bytes({0x02, 0x0D, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x41, 0x42, 0x0D,
                                    0x0A, 0x58, 0x0D, 0x0A, 0x03, 0x0D, 0x0A});

TEST(DecodeReportFile, BytesOfEachKind) {
  struct Case {
    const char* what;
    std::string in;
    std::string off;  // without control characters
    std::string on;   // with them
  };
  const std::string text = "    AB\r\nX\r\n";
  const std::string long_record(255, 'L');
  const Case cases[] = {
      {"coded block", kCodedBlock, block_off, block_on},
      {"deflated, filler, coded block", Padded(QzPart(text)) + kCodedBlock, text + block_off,
       "\x02\r\n" + text + "\x03\r\n" + block_on},
      {"two deflated reports", QzPart(text) + QzPart("Y\r\n"), text + "Y\r\n",
       "\x02\r\n" + text + "\x03\r\n\x02\r\nY\r\n\x03\r\n"},
      {"run codes 80, BF and C0", Coded({Bytes({0x80, 0xBF, 0xC0, 0x2D, 0x05})}),
       "\r\n" + std::string(63, ' ') + "-----\r\n\r\n",
       "\x02\r\n" + std::string(63, ' ') + "-----\r\n\x03\r\n"},
      {"255-byte record, then the next", Coded({long_record, "X"}),
       "\r\n" + long_record + "\r\nX\r\n\r\n", "\x02\r\n" + long_record + "\r\nX\r\n\x03\r\n"},
      // 4 + 56 + 4 bytes: the ETX piece ends on the block end, the next
      // report follows without filler.
      {"ETX piece ending on a block end", Coded({std::string(55, 'E')}) + kCodedBlock,
       "\r\n" + std::string(55, 'E') + "\r\n\r\n" + block_off,
       "\x02\r\n" + std::string(55, 'E') + "\r\n\x03\r\n" + block_on},
      {"two coded reports", kCodedBlock + kCodedBlock, block_off + block_off, block_on + block_on},
      // The plain form as stored, through its ETX piece: the LF after the
      // last line stays.
      {"plain report", Encode({" A", "B"}, BodyForm::kPlain).bytes, "\r\n\r\n A\r\nB\r\n\r\n",
       "\x02\r\n\r\n A\r\nB\r\n\x03\r\n"},
      {"empty file", "", "", ""},
      {"filler only", std::string(68, '\xAA'), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Decode(c.in, false)), Hex(c.off)) << c.what;
    EXPECT_EQ(Hex(Decode(c.in, true)), Hex(c.on)) << c.what;
  }
}

// Report lines that a store of exchange printouts holds: a header, run
// material, long and empty lines.
std::vector<std::string> ReportLines(int n) {
  return {"    OSLO-01           2003-06-04  10:00:" + std::to_string(10 + n % 50),
          "*** ALARM   =0123+  4567      TRUNK GROUP FAULT " + std::to_string(n),
          "",
          "    OBJECT               OCC     TRAFFIC VALUE",
          "    ---------------------------------------------------",
          std::string(200, static_cast<char>('a' + n % 26)),
          "    ====  ....  ####  ____  ****   end"};
}

// A day data file written by the store writer, one report after another in
// the given forms (the writer pads with 0xAA where a block form follows a
// deflated report).
struct DayFile {
  std::string bytes;
  std::vector<std::string> expected_on;
  std::vector<std::string> expected_off;
};

DayFile WriteDayFile(const TempDir& dir, const std::vector<BodyForm>& forms, std::uint8_t flags) {
  const std::string path = dir / "20030604.07";
  ::unlink(path.c_str());
  DayFile file;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const std::vector<std::string> lines = ReportLines(static_cast<int>(i));
    const EncodedBody body = Encode(lines, forms[i], flags);
    std::int32_t data_pos = 0;
    EXPECT_TRUE(AppendReportBody(path, body, data_pos).ok());
    for (bool on : {true, false}) {
      const std::vector<std::string> framed = Framed(lines, forms[i], on);
      auto& expected = on ? file.expected_on : file.expected_off;
      expected.insert(expected.end(), framed.begin(), framed.end());
    }
  }
  file.bytes = dir.ReadFile("20030604.07");
  return file;
}

TEST(DecodeReportFile, DayFilesOfMixedFormsReadBackEveryLine) {
  using F = BodyForm;
  const std::vector<std::vector<BodyForm>> days = {
      {F::kCoded, F::kCoded, F::kDeflated, F::kDeflated, F::kPlain, F::kCoded, F::kDeflated,
       F::kPlain},
      {F::kDeflated, F::kPlain, F::kPlain, F::kDeflated, F::kCoded},
      {F::kPlain, F::kDeflated, F::kCoded, F::kPlain},
  };
  TempDir dir;
  for (std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
    for (const auto& forms : days) {
      const DayFile file = WriteDayFile(dir, forms, flags);
      for (bool on : {true, false}) {
        ReportFileDecoder decoder;
        const std::string path_out = dir / "20030604.07t";
        const DecodeResult result = decoder.DecodeReportFile(dir / "20030604.07", path_out, on);
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(dir.ReadFile("20030604.07t"), Text(on ? file.expected_on : file.expected_off))
            << "flags " << int{flags} << " forms " << forms.size() << " control " << on;
      }
    }
  }
}

TEST(DecodeReportFile, DeflatedReportNearTheLargestLength) {
  // Random text barely compresses: find a report whose stream just fits.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter('A', 'Z');
  std::vector<std::string> lines;
  EncodedBody body;
  for (;;) {
    std::string line(200, ' ');
    for (char& c : line) c = static_cast<char>(letter(random));
    lines.push_back(line);
    if (lines.size() % 20 != 0) continue;
    EncodedBody next = Encode(lines, BodyForm::kDeflated);
    if (next.form != BodyForm::kDeflated) break;
    body = std::move(next);
  }
  lines.resize(lines.size() - 20);
  ASSERT_EQ(body.form, BodyForm::kDeflated);
  ASSERT_GT(body.bytes.size(), 60000u);
  const std::string file = Padded(body.bytes + QzPart("tail\r\n")) + kCodedBlock;
  std::vector<std::string> expected = Framed(lines, BodyForm::kDeflated, true);
  expected.insert(expected.end(), {std::string(kStxLine), "tail", std::string(kEtxLine),
                                   std::string(kStxLine), "    AB", "X", std::string(kEtxLine)});
  EXPECT_EQ(SplitTextLines(Decode(file, true)), expected);
}

TEST(DecodeReportFile, SubstitutedHeaderIsDetected) {
  // The date stands nearer or further from the start as the exchange name
  // is shorter or longer; a report without a standard header is not taken
  // for substituted. In the plain form too, whose first line may start
  // with a letter.
  const std::vector<std::vector<std::string>> reports = {
      {"    OSLO-01           2003-06-04  10:00:00", "A line"},
      {"    ABCDEFGHIJKLMNOPQ 2003-06-04  10:00:00", "Longest name"},
      {"                      2003-06-04  10:00:00", "No name"},
      {"  Date-Time Error !!  2003-06-04  10:00:00", "Date error line"},
      {"ALARM OSLO-01 2003-06-04  10:00:00", "Letter first"},
      {"PROGRESS  \xB0"
       "C \xB5s \xA7 \xBD 2003-06-04  10:00:00 LONG HEADER " +
           std::string(200, 'L'),
       "Late date"},
  };
  for (const auto& lines : reports) {
    for (BodyForm form : {BodyForm::kCoded, BodyForm::kPlain}) {
      for (std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
        const EncodedBody body = Encode(lines, form, flags);
        if (body.form != form) continue;  // the coded form cannot carry the last report
        ReportFileDecoder decoder;
        const std::string text = Decode(decoder, body.bytes, true);
        EXPECT_EQ(SplitTextLines(text), Framed(lines, form, true)) << lines[0];
        EXPECT_EQ(decoder.scrambled(), flags != 0) << lines[0] << " form " << int(form);
      }
    }
  }
}

// Characters 0x80..0xC0, which the line code reads as run codes, in day files
// of every mix of forms and in coded copies: every character comes back.
TEST(DecodeReportFile, CharactersOfTheRunCodeRangeComeBack) {
  using F = BodyForm;
  const std::string latin1 =
      "    TEMP 21\xB0"
      "C \xB5s \xA7 \xBD \xAB \xBB \xBF \xC0 \x80\x81\x9F";
  const auto lines = [&](int n) {
    std::vector<std::string> l = ReportLines(n);
    if (n % 2 == 0) l.insert(l.begin() + 2, latin1 + " " + std::to_string(n));
    return l;
  };
  TempDir dir;
  for (std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
    for (const std::vector<F>& forms :
         std::vector<std::vector<F>>{{F::kCoded, F::kCoded, F::kCoded, F::kDeflated, F::kCoded},
                                     {F::kDeflated, F::kCoded, F::kPlain, F::kCoded, F::kCoded}}) {
      const std::string path = dir / "20030604.07";
      ::unlink(path.c_str());
      std::vector<std::string> expected;
      for (std::size_t i = 0; i < forms.size(); ++i) {
        const EncodedBody body = Encode(lines(static_cast<int>(i)), forms[i], flags);
        std::int32_t pos = 0;
        ASSERT_TRUE(AppendReportBody(path, body, pos).ok());
        const std::vector<std::string> framed = Framed(lines(static_cast<int>(i)), body.form, true);
        expected.insert(expected.end(), framed.begin(), framed.end());
      }
      EXPECT_EQ(SplitTextLines(Decode(dir.ReadFile("20030604.07"), true)), expected)
          << "flags " << int{flags};
    }
  }
}

TEST(DecodeReportFile, PlainReportEndingOnABlockEndIsFollowedByTheNext) {
  // STX CR LF CR LF (5) + line CR LF + ETX CR LF CR LF (5): a line of 52
  // ends the piece on the block end (a whole filler block follows), one of
  // 53 ends it one byte into the next block.
  TempDir dir;
  for (std::size_t length : {51u, 52u, 53u}) {
    for (BodyForm next : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
      const std::string path = dir / "20030604.05";
      ::unlink(path.c_str());
      // An unsubstituted plain report's first line starts with a blank.
      const std::vector<std::string> first = {" " + std::string(length - 1, 'P')};
      const std::vector<std::string> second = {"    second report", "end"};
      std::int32_t pos = 0;
      ASSERT_TRUE(AppendReportBody(path, Encode(first, BodyForm::kPlain), pos).ok());
      ASSERT_TRUE(AppendReportBody(path, Encode(second, next), pos).ok());
      std::vector<std::string> expected = Framed(first, BodyForm::kPlain, true);
      const std::vector<std::string> then = Framed(second, next, true);
      expected.insert(expected.end(), then.begin(), then.end());
      EXPECT_EQ(SplitTextLines(Decode(dir.ReadFile("20030604.05"), true)), expected)
          << "line of " << length << " then form " << static_cast<int>(next);
    }
  }
}

TEST(DecodeReportFile, CodedCopiesOfMixedReportsReadBackEveryLine) {
  using F = BodyForm;
  // Each report with its form and whether it was stored substituted.
  struct Stored {
    BodyForm form;
    std::uint8_t flags;
  };
  const std::vector<std::vector<Stored>> copies = {
      {{F::kCoded, 1}, {F::kDeflated, 1}, {F::kCoded, 1}, {F::kPlain, 1}, {F::kCoded, 0}},
      {{F::kDeflated, 0}, {F::kCoded, 1}, {F::kDeflated, 1}, {F::kPlain, 0}},
      {{F::kPlain, 1}, {F::kPlain, 0}, {F::kCoded, 1}, {F::kDeflated, 1}, {F::kCoded, 1}},
      {{F::kCoded, 1}, {F::kCoded, 1}, {F::kPlain, 1}},
  };
  for (const auto& copy : copies) {
    std::string file;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      std::vector<std::string> lines = ReportLines(static_cast<int>(i));
      // A copied line keeps at most 200 characters; a line of rule
      // characters only begins a deflated report.
      if (copy[i].form == F::kDeflated && i % 2) lines.insert(lines.begin(), "=======");
      const EncodedBody body = Encode(lines, copy[i].form, copy[i].flags);
      file += CodedCopyPart(body, i + 1 == copy.size());
      // A re-coded plain report keeps the empty piece after its STX piece.
      const std::vector<std::string> framed =
          Framed(lines, copy[i].form == F::kDeflated ? F::kCoded : copy[i].form, true);
      expected.insert(expected.end(), framed.begin(), framed.end());
    }
    for (std::size_t chunk : {0u, 1u, 61u}) {
      EXPECT_EQ(SplitTextLines(Decode(file, true, chunk)), expected)
          << "copy of " << copy.size() << " reports, chunk " << chunk;
    }
  }
}

// A file that begins inside a report (a coded copy split at a diskette
// change) has no part start before its first whole report: what comes
// before it is passed over, whatever file came before.
TEST(DecodeReportFile, AFileThatBeginsInsideAReportIsReadFromItsFirstPart) {
  const std::string tail =
      Bytes({59}) + std::string(59, 'E') + Bytes({0x03, 0x03, 0x0D, 0x0A}) + kCodedBlock;
  const std::vector<std::string> lines = {"    OSLO-01           2003-06-04  10:00:00"};
  for (const BodyForm before : {BodyForm::kCoded, BodyForm::kPlain}) {
    ReportFileDecoder decoder;
    Decode(decoder, Encode(lines, before, kSubstitutionFlag).bytes, true);
    EXPECT_TRUE(decoder.scrambled());
    EXPECT_EQ(Hex(Decode(decoder, tail, true)), Hex(block_on));
    EXPECT_FALSE(decoder.scrambled()) << "the report's own start decides";
  }
}

TEST(DecodeReportFile, RefillsDoNotChangeTheText) {
  TempDir dir;
  using F = BodyForm;
  std::vector<BodyForm> forms;
  for (int i = 0; i < 300; ++i)
    forms.push_back(i % 3 == 0 ? F::kDeflated : i % 3 == 1 ? F::kCoded : F::kPlain);
  const DayFile file = WriteDayFile(dir, forms, kSubstitutionFlag);
  ASSERT_GT(file.bytes.size(), 3 * 16384u);
  const std::string whole = Decode(file.bytes, false);
  EXPECT_EQ(SplitTextLines(whole), file.expected_off);
  for (std::size_t chunk : {1u, 3u, 64u, 8191u}) {
    EXPECT_EQ(Decode(file.bytes, false, chunk), whole) << "chunk " << chunk;
  }
}

// A look ahead while the scan after damage stands on a part's first byte
// (a "QZ" whose claimed length reaches past the input's window) moves that
// window: the scan goes on from the same bytes and finds the report right
// after it, as it does in memory.
TEST(DecodeReportFile, ALookAheadThatMovesTheWindowHidesNoReport) {
  const std::string damaged =
      Coded({std::string(70, 'C'), "D"}).substr(0, 20) + std::string(44, '\xAA');
  const std::string in = damaged + std::string(5000, '\x7F') + Bytes({'Q', 'Z', 0xFF, 0xFF}) +
                         kCodedBlock + std::string(70000, '\x7F');
  TempDir dir;
  dir.WriteFile("day.00", in);
  const int fd = ::open((dir / "day.00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  for (const std::size_t window : {std::size_t{4096}, std::size_t{256} << 10}) {
    FileWindowSource input(fd, static_cast<std::int64_t>(in.size()), window);
    ReportFileDecoder decoder;
    StringSink sink;
    const DecodeResult result = decoder.Decode(input, sink, true);
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(Hex(sink.text()), Hex(block_on)) << "window " << window;
    EXPECT_EQ(result.leftOut, 1u) << "window " << window;
  }
}

// A part that holds no whole report is left out, with a note that says
// where it began and why, and the decoding goes on with the next part found
// after it; bytes that begin no part are passed over without a note.
TEST(DecodeReportFile, DamagedPartsAreLeftOutAndTheNextIsRead) {
  const std::string bomb = DeflateRaw(std::string(kMaxInflatedBody + 1000, 'x'));
  ASSERT_LT(bomb.size(), kMaxDeflatedLength);
  const std::string good = QzPart("ok\r\n");
  const std::string next = Padded(good) + kCodedBlock;  // what follows each damage
  const std::string next_on = "\x02\r\nok\r\n\x03\r\n" + block_on;
  const std::string at_good = std::to_string(good.size());
  const std::string gone = QzPart("gone\r\n");
  const std::string cut = Coded({std::string(70, 'C'), "D"});
  struct Case {
    const char* what;
    std::string in;
    std::string on;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"coded report cut by the end of the file",
       kCodedBlock.substr(0, 7),
       "",
       {"the report at byte 0 is left out: the file ends inside it"}},
      {"run code cut by the end of its record",
       Bytes({0x03, 0x02, 0x0D, 0x0A, 0x02, 0x41, 0xC0}),
       "",
       {"the report at byte 0 is left out: the file ends inside it"}},
      {"plain text without line end",
       std::string("\x02\r\n\r\n ") + std::string(20000, 'x') + next,
       next_on,
       {"the report at byte 0 is left out: line 1 has no end within 255 bytes, at byte 5: the "
        "report runs into something else"}},
      {"coded report cut, then filler and the next",
       cut.substr(0, 20) + std::string(44, '\xAA') + next,
       next_on,
       {"the report at byte 0 is left out: the report runs into filler at byte 20"}},
      {"coded report cut on a block end, then the next at once",
       cut.substr(0, 64) + kCodedBlock,
       block_on,
       {"the report at byte 0 is left out: the report runs into another report at byte 4"}},
      {"plain report cut, then the next at once",
       Encode({std::string(100, 'P'), "Q"}, BodyForm::kPlain).bytes.substr(0, 64) + kCodedBlock,
       block_on,
       {"the report at byte 0 is left out: the report runs into another report before the end "
        "of the file"}},
      {"not DEFLATE",
       good + Bytes({'Q', 'Z', 0x00, 0x05}) + std::string(5, '\xFF') + next,
       "\x02\r\nok\r\n\x03\r\n" + next_on,
       {"the report at byte " + at_good + " is left out: the compressed report at byte " + at_good +
        " is damaged"}},
      {"compressed text that does not end a line",
       QzPart("cut") + next,
       next_on,
       {"the report at byte 0 is left out: the compressed report at byte 0 is damaged: its "
        "text does not end with a line end"}},
      {"compressed length past the end",
       good + gone.substr(0, 9),
       "\x02\r\nok\r\n\x03\r\n",
       {"the report at byte " + at_good + " is left out: the compressed report at byte " + at_good +
        " claims " + std::to_string(gone.size() - 4) + " bytes, past the end of the file"}},
      {"inflates beyond the largest report",
       good + "QZ" +
           Bytes({static_cast<int>(bomb.size() >> 8), static_cast<int>(bomb.size() & 0xFF)}) + bomb,
       "\x02\r\nok\r\n\x03\r\n",
       {"the report at byte " + at_good + " is left out: the compressed report at byte " + at_good +
        " inflates beyond " + std::to_string(kMaxInflatedBody) + " bytes"}},
      {"bytes of no kind after a report",
       kCodedBlock + Bytes({0x02, 0x0D, 0x0A, 0x01, 0x5A}),
       block_on,
       {}},
      {"binary without any part start", std::string(300, '\x7F') + "\x80\x81\xC0", "", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {0u, 7u}) {
      ReportFileDecoder decoder;
      MemoryInput input(c.in, chunk);
      StringSink sink;
      const DecodeResult result = decoder.Decode(input, sink, true);
      EXPECT_TRUE(result.ok()) << c.what;
      EXPECT_EQ(Hex(sink.text()), Hex(c.on)) << c.what;
      EXPECT_EQ(result.notes, c.notes) << c.what;
      EXPECT_EQ(result.leftOut, c.notes.size()) << c.what;
    }
  }
}

// Filler of any length between reports (the store writer fills a lost or
// cut data file up to where its day index reaches, up to 64 MiB) is passed
// whole, before reports of every form.
TEST(DecodeReportFile, FillerOfAnyLengthIsPassed) {
  const std::vector<std::string> lines = {"    OSLO-01           2003-06-04  10:00:00", "AFTER"};
  for (const std::size_t filler : {5u, 64u, 68u, 192u, 300u, 832u, 70000u}) {
    for (const BodyForm form : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
      // Filler to a block boundary before a block form, right up to "QZ"
      // before a deflated one.
      std::string file = kCodedBlock + std::string(filler, '\xAA');
      if (form != BodyForm::kDeflated) file.append(kBlockSize - file.size() % kBlockSize, '\xAA');
      file += Encode(lines, form).bytes;
      for (std::size_t chunk : {0u, 61u}) {
        EXPECT_EQ(Hex(Decode(file, true, chunk)), Hex(block_on + Text(Framed(lines, form, true))))
            << filler << " bytes of filler before form " << int(form);
      }
    }
  }
}

// Gives its bytes, then fails: a file that claims more than it can give.
class FailingInput final : public ByteSource {
 public:
  explicit FailingInput(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()) + 100; }
  int ReadAt(std::int64_t offset, std::size_t n, std::string& out) override {
    const auto at = static_cast<std::size_t>(offset);
    if (at >= bytes_.size()) return EIO;
    out.append(bytes_, at, n);
    return 0;
  }

 private:
  std::string bytes_;
};

class FailingSink final : public TextSink {
 public:
  int Write(std::string_view) override { return ENOSPC; }
};

TEST(DecodeReportFile, ReadAndWriteErrorsAreTold) {
  ReportFileDecoder decoder;
  FailingInput input(kCodedBlock + kCodedBlock.substr(0, 8));
  StringSink sink;
  const DecodeResult read = decoder.Decode(input, sink, true);
  EXPECT_EQ(read.status, DecodeStatus::kReadFailed);
  EXPECT_EQ(read.sys_error, EIO);
  EXPECT_EQ(read.where, 72);
  EXPECT_EQ(sink.text(), block_on) << "the reports before the failed read";

  MemoryInput more(kCodedBlock);
  FailingSink full;
  const DecodeResult write = decoder.Decode(more, full, true);
  EXPECT_EQ(write.status, DecodeStatus::kWriteFailed);
  EXPECT_EQ(write.sys_error, ENOSPC);
}

TEST(DecodeReportFile, FilesThatAreNotReadOrReplaced) {
  TempDir dir;
  dir.WriteFile("in.07", kCodedBlock);
  dir.WriteFile("old.07t", "old text");
  ASSERT_EQ(::mkfifo((dir / "fifo.07").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "folder.07t").c_str(), 0700), 0);
  ASSERT_EQ(::link((dir / "in.07").c_str(), (dir / "hard.07t").c_str()), 0);

  struct Case {
    const char* what;
    std::string in;
    std::string out;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"missing input", "gone.07", "gone.07t", DecodeStatus::kInputUnreadable},
      {"FIFO", "fifo.07", "fifo.07t", DecodeStatus::kInputUnreadable},
      {"folder as input", "folder.07t", "x.07t", DecodeStatus::kInputUnreadable},
      {"folder as output", "in.07", "folder.07t", DecodeStatus::kOutputFailed},
      {"output in a missing folder", "in.07", "none/in.07t", DecodeStatus::kOutputFailed},
      {"output through a file", "in.07", "in.07/x", DecodeStatus::kOutputFailed},
      {"output is the input", "in.07", "in.07", DecodeStatus::kOutputIsInput},
      {"output is a link of the input", "in.07", "hard.07t", DecodeStatus::kOutputIsInput},
  };
  for (const Case& c : cases) {
    ReportFileDecoder decoder;
    const DecodeResult result = decoder.DecodeReportFile(dir / c.in, dir / c.out, true);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_FALSE(result.message.empty()) << c.what;
  }
  EXPECT_EQ(dir.ReadFile("in.07"), kCodedBlock);
  EXPECT_EQ(dir.ReadFile("old.07t"), "old text");
  struct stat st {};
  EXPECT_NE(::stat((dir / "gone.07t").c_str(), &st), 0) << "no output for an unreadable input";
  EXPECT_NE(::stat((dir / "fifo.07t").c_str(), &st), 0);

  ReportFileDecoder decoder;
  ASSERT_TRUE(decoder.DecodeReportFile(dir / "in.07", dir / "old.07t", false).ok());
  EXPECT_EQ(dir.ReadFile("old.07t"), "\r\n    AB\r\nX\r\n\r\n") << "an old output is replaced";
}

}  // namespace
}  // namespace quorlen
