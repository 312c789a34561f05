#include "core/report_body.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>

#include "core/line_code.h"
#include "core/raw_deflate.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/regular_file.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::TempDir;

EncodedBody Encode(const std::vector<std::string>& lines, BodyForm form, std::uint8_t flags = 0) {
  EncodedBody body;
  EXPECT_TRUE(EncodeReportBody(lines, flags, form, body).ok());
  return body;
}

TDayIndexRecord RecordFor(const EncodedBody& body, std::int32_t data_pos) {
  TDayIndexRecord r;
  r.Date = "20030604";
  r.Time = "100000";
  r.Flags = body.Flags;
  r.LineCount = body.LineCount;
  r.DataPos = data_pos;
  return r;
}

std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

TEST(ReportBody, EveryFormRoundTrips) {
  const std::string long_line = std::string(255, 'L');
  const std::vector<std::string> lines = {
      "    OSLO-01           2003-06-04  10:00:00",
      "*** ALARM =0123+  4567",
      "",
      "  A  " + Blanks(70) + "B   ",  // trailing blanks are not stored
      "=====================================================================================",
      "  ---  ===  ...  ###  ___  ***  " + std::string(81, '-'),
      std::string(90, 'W'),
      long_line,
      std::string(300, 'Z'),  // stored as two lines
      std::string("tab\there\x01", 9),
      std::string("cr\rlf\nin the middle"),
      // Split where a stored line never ends otherwise: in a control
      // character, STX too, and in blanks.
      std::string(254, 'S') + "\x02" + "REST",
      std::string(250, 'Q') + Blanks(10) + "AFTER",
  };
  std::vector<std::string> expected = lines;
  expected[3] = "  A  " + Blanks(70) + "B";
  expected[8] = std::string(255, 'Z');
  expected.insert(expected.begin() + 9, std::string(45, 'Z'));
  expected[10] = std::string("tab\there", 8);
  expected[11] = "cr lf in the middle";
  expected[12] = std::string(254, 'S') + "\x02";
  expected.insert(expected.begin() + 13, "REST");
  expected[14] = std::string(250, 'Q') + Blanks(5);
  expected.push_back(Blanks(5) + "AFTER");

  for (BodyForm form : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
    for (std::uint8_t flags : {std::uint8_t{0}, std::uint8_t{0x01}, std::uint8_t{0x1B}}) {
      const EncodedBody body = Encode(lines, form, flags);
      EXPECT_EQ(body.LineCount, expected.size() + 2);
      EXPECT_TRUE(body.Flags & IndexFlags::kWideLines);
      EXPECT_EQ(body.Flags & 0x1B, flags);
      // Put it behind some other bytes so DataPos matters.
      const std::string lead =
          form == BodyForm::kDeflated ? std::string(77, 'q') : std::string(128, 'q');
      const std::int32_t pos = form == BodyForm::kDeflated ? 77 : 2;
      const ReportBody back = DecodeReportBody(lead + body.bytes, RecordFor(body, pos));
      EXPECT_TRUE(back.ok()) << back.message;
      EXPECT_EQ(back.lines, expected) << "form " << int(form) << " flags " << int(flags);
    }
  }
}

// Every byte value, inside a line, alone at its end and as a long run, in
// every form asked for, with and without the substitution: each reads back
// as it was written (a CR or LF as the blank it is stored as; controls and
// blanks at a line's end are not stored). A report the coded form cannot
// carry goes in the plain block form; every other keeps the form asked for.
TEST(ReportBody, EveryByteValueReadsBackInEveryForm) {
  const std::string header = "    NORTH             2024-03-10  11:00:00";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool line_end = c == '\r' || c == '\n';
    const bool trimmed = b <= ' ';  // CR and LF among them
    const char kept = line_end ? ' ' : c;
    const std::vector<std::string> lines = {header, "<" + std::string(1, c) + ">",
                                            "x" + std::string(1, c),
                                            "[" + std::string(200, c) + "]"};
    const std::vector<std::string> expected = {header, "<" + std::string(1, kept) + ">",
                                               trimmed ? "x" : "x" + std::string(1, c),
                                               "[" + std::string(200, kept) + "]"};
    const bool code_range = b >= 0x80 && b <= 0xC0;
    for (BodyForm form : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
      for (std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
        const EncodedBody body = Encode(lines, form, flags);
        const BodyForm stored = form == BodyForm::kCoded && code_range ? BodyForm::kPlain : form;
        EXPECT_EQ(body.form, stored) << b;
        EXPECT_EQ(BodyFormOf(body.Flags), stored) << b;
        const ReportBody back = DecodeReportBody(body.bytes, RecordFor(body, 0));
        EXPECT_TRUE(back.ok()) << back.message;
        EXPECT_EQ(back.lines, expected)
            << "byte " << b << " form " << int(form) << " flags " << int(flags);
      }
    }
  }
}

TEST(ReportBody, LongReportsReadBackWhereverTheirPiecesMeetTheReadChunks) {
  // The reader takes a file a few kilobytes at a time; a piece or its line end
  // may fall on either side of a chunk's end.
  for (std::size_t shift = 0; shift < 210; ++shift) {
    std::vector<std::string> lines = {std::string(shift, 's')};
    for (int i = 0; i < 150; ++i) {
      lines.push_back(std::to_string(i) +
                      std::string(static_cast<std::size_t>(i * 37 % 250), 'a' + i % 26));
    }
    for (BodyForm form : {BodyForm::kCoded, BodyForm::kPlain}) {
      const EncodedBody body = Encode(lines, form);
      const ReportBody back = DecodeReportBody(body.bytes, RecordFor(body, 0));
      ASSERT_TRUE(back.ok()) << back.message;
      ASSERT_EQ(back.lines, lines) << "shift " << shift << " form " << int(form);
    }
  }
}

TEST(ReportBody, FormFlagsAreSetForEachBody) {
  const std::uint8_t stale = 0x01 | 0x02 | 0x18 | 0x20 | 0x40 | 0x80;
  EXPECT_EQ(Encode({"a", "b"}, BodyForm::kCoded, stale).Flags, 0x1B);
  EXPECT_EQ(Encode({"a", "b"}, BodyForm::kPlain, stale).Flags, 0x5B);
  EXPECT_EQ(Encode({"a", "b"}, BodyForm::kDeflated, stale).Flags, 0x3B);
  EXPECT_EQ(Encode({std::string(80, 'a')}, BodyForm::kCoded).Flags, 0x00);
  EXPECT_EQ(Encode({std::string(81, 'a')}, BodyForm::kCoded).Flags, 0x80);
  // Trailing blanks do not make a line wide.
  EXPECT_EQ(Encode({std::string(80, 'a') + "   "}, BodyForm::kCoded).Flags, 0x00);

  EXPECT_EQ(BodyFormFor(true, false), BodyForm::kDeflated);
  EXPECT_EQ(BodyFormFor(false, true), BodyForm::kCoded);
  EXPECT_EQ(BodyFormFor(false, false), BodyForm::kPlain);
  EXPECT_EQ(BodyFormOf(0x60), BodyForm::kDeflated);
  EXPECT_EQ(BodyFormOf(0x41), BodyForm::kPlain);
  EXPECT_EQ(BodyFormOf(0x99), BodyForm::kCoded);
}

// In the coded block form, or in the plain one when the coded form cannot
// carry the report.
TEST(ReportBody, DeflatedBodyBeyondTheHeaderLengthIsStoredInBlocks) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> printable('!', '~');
  std::vector<std::string> lines(400);
  for (auto& line : lines) {
    for (int i = 0; i < 255; ++i) line.push_back(static_cast<char>(printable(random)));
  }
  for (const bool degrees : {false, true}) {
    if (degrees) lines[399][100] = '\xB0';
    const EncodedBody body = Encode(lines, BodyForm::kDeflated, kSubstitutionFlag);
    EXPECT_EQ(body.form, degrees ? BodyForm::kPlain : BodyForm::kCoded);
    EXPECT_EQ(body.Flags, kSubstitutionFlag | IndexFlags::kWideLines |
                              (degrees ? IndexFlags::kPlainBlocks : 0));
    const ReportBody back = DecodeReportBody(body.bytes, RecordFor(body, 0));
    EXPECT_TRUE(back.ok()) << back.message;
    EXPECT_EQ(back.lines, lines);
  }
}

// A coded copy's deflated parts: each readable as a deflated body, together
// the lines in order, none longer than the header's length can say.
TEST(ReportBody, DeflatedPartsHoldEveryLineWhateverTheirLength) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> any(0x21, 0xFF);
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{900}}) {
    std::vector<std::string> lines(count);
    for (auto& line : lines) {
      for (int i = 0; i < 255; ++i) line.push_back(static_cast<char>(any(random)));
    }
    std::string parts;
    AppendDeflatedParts(lines, parts);
    std::vector<std::string> back;
    std::size_t at = 0;
    int n = 0;
    while (at < parts.size()) {
      TDayIndexRecord r;
      r.Date = "20030604";
      r.Flags = IndexFlags::kDeflated;
      r.DataPos = static_cast<std::int32_t>(at);
      const ReportBody part = DecodeReportBody(parts, r);
      ASSERT_TRUE(part.ok()) << part.message;
      back.insert(back.end(), part.lines.begin(), part.lines.end());
      at += kQzHeaderSize + static_cast<std::uint8_t>(parts[at + 2]) * 256u +
            static_cast<std::uint8_t>(parts[at + 3]);
      ++n;
    }
    EXPECT_EQ(at, parts.size());
    EXPECT_EQ(back, lines);
    // 900 incompressible lines need several parts; a few lines one.
    EXPECT_EQ(n > 1, count == 900) << n;
  }
}

TEST(ReportBody, LineCountLimit) {
  EncodedBody body;
  std::vector<std::string> lines(kMaxStoredLines);
  ASSERT_TRUE(EncodeReportBody(lines, 0, BodyForm::kCoded, body).ok());
  EXPECT_EQ(body.LineCount, 65535);
  lines.emplace_back();
  const StoreStatus status = EncodeReportBody(lines, 0, BodyForm::kCoded, body);
  EXPECT_EQ(status.error, EFBIG);
  EXPECT_FALSE(status.message.empty());
}

TEST(ReportBody, AlignmentFillerLength) {
  const std::pair<std::int64_t, std::size_t> cases[] = {
      {1000, 24}, {1022, 66}, {1024, 64}, {1019, 5}, {1020, 68}, {0, 64}, {63, 65},
  };
  for (const auto& [size, expected] : cases) {
    EXPECT_EQ(AlignmentFillerLength(size), expected) << size;
  }
}

TEST(ReportBodyFile, AppendsEachFormAndPadsUnalignedFilesBeforeBlocks) {
  TempDir dir;
  const std::string path = dir / "20030604.07";
  const std::vector<std::string> lines = {"    OSLO-01           2003-06-04  10:00:00", "AB", "C"};
  struct Step {
    BodyForm form;
    std::int64_t size_before;
    std::int32_t data_pos;
    std::size_t filler;
  };
  std::vector<Step> steps;
  std::vector<TDayIndexRecord> records;
  auto store = [&](BodyForm form) {
    TDayIndexRecord r;
    r.Date = "20030604";
    r.Flags = kSubstitutionFlag;
    const std::int64_t before = static_cast<std::int64_t>(dir.ReadFile("20030604.07").size());
    ASSERT_TRUE(StoreReportBody(path, lines, form, r).ok());
    records.push_back(r);
    steps.push_back({form, before, r.DataPos, 0});
  };
  dir.WriteFile("20030604.07", "");
  store(BodyForm::kDeflated);
  EXPECT_EQ(records.back().DataPos, 0);
  EXPECT_EQ(records.back().LineCount, 5);
  store(BodyForm::kDeflated);
  EXPECT_EQ(records.back().DataPos, steps.back().size_before);  // the previous length
  store(BodyForm::kCoded);                                      // the writer pads to the next block
  store(BodyForm::kPlain);
  store(BodyForm::kDeflated);
  // The filler a switch of the form setting appends, then a block form again.
  const std::string so_far = dir.ReadFile("20030604.07");
  dir.WriteFile("20030604.07",
                so_far + std::string(AlignmentFillerLength(std::ssize(so_far)), kAlignFiller));
  store(BodyForm::kCoded);

  const std::string file = dir.ReadFile("20030604.07");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ReportBody back = ReadReportBody(path, records[i]);
    EXPECT_TRUE(back.ok()) << i << ": " << back.message;
    EXPECT_EQ(back.lines, lines) << i;
    if (steps[i].form != BodyForm::kDeflated) {
      // Everything between the old end and the block start is 0xAA filler.
      const std::int64_t start = std::int64_t{records[i].DataPos} * 64;
      ASSERT_GE(start, steps[i].size_before);
      const std::int64_t filler = start - steps[i].size_before;
      EXPECT_TRUE(filler == 0 || (filler >= 5 && filler <= 68)) << i << ": " << filler;
      EXPECT_EQ(file.substr(static_cast<std::size_t>(steps[i].size_before),
                            static_cast<std::size_t>(filler)),
                std::string(static_cast<std::size_t>(filler), kAlignFiller));
    }
  }
}

TEST(ReportBodyFile, PaddingFollowsTheFillerRule) {
  const std::pair<std::size_t, std::int32_t> cases[] = {{1000, 16}, {1022, 17}, {1024, 16}};
  for (const auto& [size, data_pos] : cases) {
    TempDir dir;
    dir.WriteFile("d.01", std::string(size, 'x'));
    std::int32_t pos = -1;
    ASSERT_TRUE(AppendReportBody(dir / "d.01", Encode({"a"}, BodyForm::kCoded), pos).ok());
    EXPECT_EQ(pos, data_pos) << size;
  }
}

TEST(ReportBodyFile, FailedWriteLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir / "20030604.07";
  dir.WriteFile("20030604.07", std::string(1000, 'x'));
  const EncodedBody body =
      Encode(std::vector<std::string>(200, std::string(200, 'y')), BodyForm::kCoded);
  ASSERT_GT(body.bytes.size(), 8192u);

  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::int32_t pos = -1;
  const StoreStatus status = AppendReportBody(path, body, pos);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(status.error, EFBIG);
  EXPECT_NE(status.message.find(path), std::string::npos);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(dir.ReadFile("20030604.07"), std::string(1000, 'x'));

  const StoreStatus missing = AppendReportBody(dir / "no/such/folder/x.01", body, pos);
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(ReportBodyFile, ReadStoredReportFindsTheDataFileThroughTheRecord) {
  TempDir dir;
  std::array<std::string, 65> names;
  names[5] = " OSLO-01 ";
  TDayIndexRecord r;
  r.Date = "20030604";
  r.Group = 7;
  r.Exchange = 5;
  r.Flags = 0x18;
  dir.WriteFile("M200306/Day04/OSLO-01/.keep", "");
  ASSERT_TRUE(
      StoreReportBody(dir / "M200306/Day04/OSLO-01/20030604.07", {{"AB", "C"}}, BodyForm::kCoded, r)
          .ok());
  ReportBody back = ReadStoredReport(dir.path(), r, names);
  EXPECT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(back.lines, (std::vector<std::string>{"AB", "C"}));

  r.Group = 8;
  back = ReadStoredReport(dir.path(), r, names);
  EXPECT_EQ(back.error, BodyError::kNoDataFile);
  EXPECT_NE(back.message.find("20030604.08"), std::string::npos);

  r.Date = "../../x";
  back = ReadStoredReport(dir.path(), r, names);
  EXPECT_EQ(back.error, BodyError::kBadRecord);
}

// A reader given something other than a regular file in a data file's place
// says so at once: it neither follows a link nor waits on a FIFO.
TEST(ReportBodyFile, ReaderRefusesWhatIsNotARegularFile) {
  TempDir dir;
  TDayIndexRecord r;
  r.Date = "20030604";
  r.Group = 7;
  dir.WriteFile("M200306/Day04/real.07", "");
  ASSERT_TRUE(StoreReportBody(dir / "M200306/Day04/real.07", {{"AB"}}, BodyForm::kCoded, r).ok());
  const std::string path = dir / "M200306/Day04/20030604.07";
  for (const char* kind : {"link", "fifo"}) {
    SCOPED_TRACE(kind);
    std::filesystem::remove(path);
    if (kind == std::string("link")) {
      std::filesystem::create_symlink(dir / "M200306/Day04/real.07", path);
    } else {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    const ReportBody back = ReadStoredReport(dir.path(), r, {});
    EXPECT_EQ(back.error, BodyError::kReadFailed);
    EXPECT_NE(back.message.find("not a regular file"), std::string::npos) << back.message;
  }
}

// Damaged files: every case ends with a clear error and the lines that could
// be read before the damage.
TEST(ReportBodyDamage, EachDamageGivesItsErrorAndTheLinesBeforeIt) {
  const std::vector<std::string> lines = {"LINE ONE", "LINE TWO", "LINE THREE"};
  const EncodedBody coded = Encode(lines, BodyForm::kCoded);  // one block
  const EncodedBody plain = Encode(lines, BodyForm::kPlain);  // one block
  const EncodedBody deflated = Encode(lines, BodyForm::kDeflated);
  const EncodedBody two_blocks =
      Encode({std::string(40, 'a'), std::string(40, 'b')}, BodyForm::kCoded);
  ASSERT_EQ(two_blocks.bytes.size(), 128u);

  std::string cut_run = coded.bytes;  // line 2 becomes "LINE" + 0xC0 '-' at the piece's end
  ASSERT_EQ(cut_run[13], 8);
  cut_run.replace(14, 8, Bytes({'L', 'I', 'N', 'E', ' ', 'T', 0xC0, '-'}));

  std::string bomb_text(kMaxInflatedBody + 1, ' ');
  const std::string bomb_stream = DeflateRaw(bomb_text);
  ASSERT_LE(bomb_stream.size(), kMaxDeflatedLength);
  const std::string bomb = Bytes({'Q', 'Z', static_cast<int>(bomb_stream.size() >> 8),
                                  static_cast<int>(bomb_stream.size() & 0xFF)}) +
                           bomb_stream;

  struct Case {
    const char* name;
    std::string file;
    std::uint8_t flags;
    std::int32_t data_pos;
    std::uint16_t line_count;
    BodyError error;
    std::vector<std::string> lines;
  };
  const std::uint8_t kDefl = IndexFlags::kDeflated;
  const std::uint8_t kPlain = IndexFlags::kPlainBlocks;
  const Case cases[] = {
      {"negative DataPos", coded.bytes, 0, -1, 5, BodyError::kNoReportAt, {}},
      {"DataPos past the end", coded.bytes, 0, 1, 5, BodyError::kNoReportAt, {}},
      {"huge DataPos", coded.bytes, 0, 0x7FFFFFFF, 5, BodyError::kNoReportAt, {}},
      {"file cut inside line 2",
       coded.bytes.substr(0, 18),
       0,
       0,
       5,
       BodyError::kTruncated,
       {"LINE ONE"}},
      {"length byte runs off the file",
       coded.bytes.substr(0, 4) + Bytes({0x50, 'a', 'b'}),
       0,
       0,
       5,
       BodyError::kTruncated,
       {}},
      {"empty file", "", 0, 0, 5, BodyError::kNoReportAt, {}},
      {"DataPos in the middle of a report",
       two_blocks.bytes,
       0,
       1,
       5,
       BodyError::kNoReportStart,
       {}},
      {"0xAA filler instead of a report",
       std::string(64, kAlignFiller),
       0,
       0,
       5,
       BodyError::kNoReportStart,
       {}},
      {"run code cut at the end of a piece",
       cut_run,
       0,
       0,
       5,
       BodyError::kBadPiece,
       {"LINE ONE", "LINE T", "LINE THREE"}},
      // The ETX piece must come where the count says: a body without it, or
      // with it before, is no whole report of that record (a reader going by
      // the count would run on through the reports after it).
      {"LineCount too large: the ETX comes first", coded.bytes + two_blocks.bytes, 0, 0, 60000,
       BodyError::kRunsPastEnd, lines},
      {"LineCount one too large", coded.bytes, 0, 0, 6, BodyError::kRunsPastEnd, lines},
      {"LineCount too small finds no ETX",
       coded.bytes,
       0,
       0,
       3,
       BodyError::kRunsPastEnd,
       {"LINE ONE", "LINE TWO"}},
      {"LineCount zero", coded.bytes, 0, 0, 0, BodyError::kRunsPastEnd, {}},
      {"plain cut", plain.bytes.substr(0, 20), kPlain, 0, 5, BodyError::kTruncated, {"LINE ONE"}},
      {"plain line without end",
       plain.bytes.substr(0, 5) + std::string(300, 'x') + "\r\n",
       kPlain,
       0,
       5,
       BodyError::kRunsPastEnd,
       {}},
      {"plain read as coded", plain.bytes, 0, 0, 5, BodyError::kNoReportStart, {}},
      {"coded read as plain", coded.bytes, kPlain, 0, 5, BodyError::kNoReportStart, {}},
      {"deflated DataPos past the end", deflated.bytes, kDefl, 500, 5, BodyError::kNoReportAt, {}},
      {"deflated header cut", "QZ", kDefl, 0, 5, BodyError::kTruncated, {}},
      {"no QZ marker", "XZ" + deflated.bytes.substr(2), kDefl, 0, 5, BodyError::kNoQzMarker, {}},
      {"QZ length past the end",
       deflated.bytes.substr(0, deflated.bytes.size() - 1),
       kDefl,
       0,
       5,
       BodyError::kQzPastEnd,
       {}},
      {"garbage instead of deflate",
       "QZ" + Bytes({0, 8}) + "\xFF\xFF\xFF\xFF garbage",
       kDefl,
       0,
       5,
       BodyError::kBadDeflate,
       {}},
      {"empty deflate stream", "QZ" + Bytes({0, 0}), kDefl, 0, 5, BodyError::kBadDeflate, {}},
      {"deflate stream cut",
       "QZ" + Bytes({0, 4}) + deflated.bytes.substr(4, 4),
       kDefl,
       0,
       5,
       BodyError::kBadDeflate,
       {}},
      {"inflates beyond the bound", bomb, kDefl, 0, 5, BodyError::kTooLarge, {}},
      // A cut stream that the bytes after it complete: it must end where its
      // length says and hold the lines its record counts.
      {"stream ends before its length",
       Bytes({'Q', 'Z', 0, static_cast<int>(deflated.bytes.size() - 4 + 3)}) +
           deflated.bytes.substr(4) + "QZ\x01",
       kDefl,
       0,
       5,
       BodyError::kBadDeflate,
       {}},
      {"other lines than the record counts",
       deflated.bytes,
       kDefl,
       0,
       6,
       BodyError::kBadDeflate,
       {}},
  };
  for (const auto& c : cases) {
    TDayIndexRecord r;
    r.Flags = c.flags;
    r.DataPos = c.data_pos;
    r.LineCount = c.line_count;
    const ReportBody back = DecodeReportBody(c.file, r);
    EXPECT_EQ(back.error, c.error) << c.name << ": " << back.message;
    EXPECT_EQ(back.lines, c.lines) << c.name;
    EXPECT_EQ(back.ok(), back.message.empty()) << c.name;
  }
}

std::size_t LongestFillerRun(std::string_view bytes) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : bytes) {
    run = c == kAlignFiller ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// A reader tells filler from a coded body by five 0xAA in a row: lines of
// every byte value, in runs around every length at which the line code
// writes 0xAA (a run of 42 blanks, a rule run or a piece of 170), never give
// more than four in a row. Four stand where a line longer than 255
// characters is split after a rule run of 170 and 42 blanks, and the next
// piece, 170 bytes long, begins with 42 blanks; three where a piece ends in
// the rule run.
TEST(ReportBody, CodedBodiesNeverHoldWhatFillerIsMadeOf) {
  const EncodedBody three =
      Encode({std::string(170, '-'), Blanks(42) + std::string(169, 'y')}, BodyForm::kCoded);
  EXPECT_EQ(LongestFillerRun(three.bytes), 3u) << Hex(three.bytes.substr(0, 12));
  const EncodedBody four =
      Encode({std::string(43, 'x') + std::string(170, '-') + Blanks(84) + std::string(169, 'y')},
             BodyForm::kCoded);
  EXPECT_EQ(LongestFillerRun(four.bytes), 4u) << Hex(four.bytes.substr(44, 12));

  std::size_t longest = 0;
  const std::size_t runs[] = {1, 2, 3, 4, 5, 41, 42, 43, 63, 64, 105, 106, 169, 170, 171, 255};
  for (int b = 0; b < 256; ++b) {
    for (const std::size_t run : runs) {
      const std::string of(run, static_cast<char>(b));
      std::vector<std::string> lines = {of, Blanks(42) + of, of + Blanks(42) + "x", "x" + of};
      for (const std::size_t blanks : {42u, 63u, 105u}) {
        lines.push_back(Blanks(blanks) + of.substr(0, 255 - blanks));
        // Split after 255 characters, in the blanks.
        lines.push_back(std::string(255 - blanks, 'x') + Blanks(2 * blanks) + of);
        lines.push_back(of.substr(0, 255 - blanks) + Blanks(blanks) + Blanks(blanks) + "z");
      }
      for (const std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
        const EncodedBody body = Encode(lines, BodyForm::kCoded, flags);
        if (body.form != BodyForm::kCoded) continue;  // bytes 0x80..0xC0 go in the plain form
        longest = std::max(longest, LongestFillerRun(body.bytes));
        ASSERT_LT(LongestFillerRun(body.bytes), kFillerRun) << "byte " << b << " run " << run;
        const ReportBody back = DecodeReportBody(body.bytes, RecordFor(body, 0));
        ASSERT_TRUE(back.ok()) << "byte " << b << " run " << run << ": " << back.message;
      }
    }
  }
  EXPECT_LE(longest, 4u);
}

// A report cut by a crash, then a new report appended the way the store
// writer appends it (behind 0xAA filler where the day index still reaches,
// and to a block boundary for the block forms): wherever the cut falls, the
// cut report is a damaged record, never a report running into the filler
// or the new one, and the reports around it read whole.
TEST(ReportBodyDamage, AReportCutByACrashIsDamagedAndTheNextReadsWhole) {
  const std::vector<std::string> first = {"    NORTH             2026-12-17  10:00:00",
                                          "  *    SEQ=1001+  00100 TEST", "    FIRST REPORT"};
  std::vector<std::string> cut = {"    NORTH             2026-12-17  10:00:01",
                                  "  *    SEQ=1002+  00100 TEST"};
  for (int i = 0; i < 6; ++i) {
    cut.push_back("    LINE " + std::to_string(i) + Blanks(20) + std::string(20, '-') + " END");
  }
  const std::vector<std::string> next = {"    NORTH             2026-12-17  10:00:02",
                                         "  *    SEQ=1003+  00100 TEST", "    NEW REPORT"};
  struct Pair {
    BodyForm cut, next;
  };
  const Pair pairs[] = {{BodyForm::kCoded, BodyForm::kCoded},
                        {BodyForm::kCoded, BodyForm::kPlain},
                        {BodyForm::kPlain, BodyForm::kPlain},
                        {BodyForm::kPlain, BodyForm::kCoded},
                        {BodyForm::kDeflated, BodyForm::kDeflated}};
  for (const Pair& pair : pairs) {
    for (const std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
      std::string file;
      std::vector<TDayIndexRecord> records;
      const auto append = [&](const std::vector<std::string>& lines, BodyForm form) {
        const EncodedBody body = Encode(lines, form, flags);
        std::int64_t reach = 0;
        for (const TDayIndexRecord& r : records) {
          reach = std::max(reach, r.DataPos < 0 ? 0
                                  : BodyFormOf(r.Flags) == BodyForm::kDeflated
                                      ? std::int64_t{r.DataPos} + 4
                                      : (std::int64_t{r.DataPos} + 1) * 64);
        }
        const std::int64_t start =
            BodyStart(static_cast<std::int64_t>(file.size()), reach, body.form);
        file.resize(static_cast<std::size_t>(start), kAlignFiller);
        file += body.bytes;
        records.push_back(RecordFor(
            body,
            static_cast<std::int32_t>(body.form == BodyForm::kDeflated ? start : start / 64)));
        return body;
      };
      append(first, pair.cut);
      const EncodedBody whole = append(cut, pair.cut);
      const std::string before = file;
      const std::size_t at = static_cast<std::size_t>(BodyOffset(records[1]));
      // Cut anywhere before its end: its ETX piece (ETX and the CR after it
      // in the plain form) or the end of its stream.
      std::size_t end = whole.bytes.size();
      if (pair.cut == BodyForm::kCoded) end = whole.bytes.rfind(std::string("\x03\x03\r\n", 4)) + 4;
      if (pair.cut == BodyForm::kPlain) end = whole.bytes.rfind("\x03\r\n\r\n") + 2;
      ASSERT_GT(end, pair.cut == BodyForm::kDeflated ? 64u : 128u) << "the report spans blocks";
      for (std::size_t keep = 0; keep < end; ++keep) {
        file = before.substr(0, at + keep);
        records.resize(2);
        append(next, pair.next);
        const std::string what = "form " + std::to_string(int(pair.cut)) + " then " +
                                 std::to_string(int(pair.next)) + ", flags " +
                                 std::to_string(flags) + ", cut " + std::to_string(keep) +
                                 " bytes into the report";
        const ReportBody back = DecodeReportBody(file, records[1]);
        ASSERT_TRUE(DamagedRecord(back.error)) << what << ": " << back.message;
        for (const std::size_t i : {0u, 2u}) {
          const ReportBody other = DecodeReportBody(file, records[i]);
          ASSERT_TRUE(other.ok()) << what << ", record " << i << ": " << other.message;
          ASSERT_EQ(other.lines, i == 0 ? first : next) << what;
        }
      }
    }
  }
}

// The appender keeps its file open between reports, but what happened to the
// path meanwhile decides where the next body goes: never into a file that is
// no longer there under that name, never over bytes someone else added.
TEST(DataFileAppender, LooksAtThePathBeforeEveryAppend) {
  const EncodedBody body = Encode({"LINE ONE", "LINE TWO"}, BodyForm::kCoded);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> meanwhile;
    std::int32_t dataPos;      // of the second body
    std::size_t oldFileBytes;  // what the file first written holds at the end
    int error = 0;
  };
  const std::vector<Case> cases{
      {"nothing", [](const std::string&) {}, 1, 2 * kBlockSize},
      {"replaced by a copy",
       [](const std::string& path) {
         std::filesystem::copy_file(path, path + ".new");
         std::filesystem::rename(path + ".new", path);
       },
       1, kBlockSize},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }, 0, kBlockSize},
      {"grown by another writer",
       [](const std::string& path) { AppendToFile(path, std::string(kBlockSize, 'x')); }, 2,
       3 * kBlockSize},
      {"a link in its place",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_symlink(path + ".elsewhere", path);
       },
       0, kBlockSize, kNotRegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "20030604.05";
    DataFileAppender appender;
    std::int32_t pos = -1;
    ASSERT_TRUE(appender.Append(path, body, pos).ok());
    const int first = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    c.meanwhile(path);
    const StoreStatus status = appender.Append(path, body, pos);
    EXPECT_EQ(status.error, c.error) << status.message;
    if (c.error == 0) {
      EXPECT_EQ(pos, c.dataPos);
    }
    struct stat st {};
    ASSERT_EQ(::fstat(first, &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), c.oldFileBytes);
    ::close(first);
    EXPECT_FALSE(std::filesystem::exists(path + ".elsewhere"));
  }
}

// A data file read through a small window reads every body, whole or damaged,
// exactly as reading it on its own does, in whatever order the bodies come.
TEST(DataFileReader, ReadsEveryBodyAsReadReportBodyDoes) {
  TempDir dir;
  const std::string path = dir / "20030604.05";
  std::vector<TDayIndexRecord> records;
  std::mt19937 rng(4);
  for (int n = 0; n < 60; ++n) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < 1 + rng() % 12; ++k) {
      lines.push_back("REPORT " + std::to_string(n) + " LINE " + std::to_string(k) +
                      std::string(rng() % 120, k % 2 ? ' ' : '='));
    }
    const auto form = static_cast<BodyForm>(n % 3);
    TDayIndexRecord r;
    r.Date = "20030604";
    ASSERT_TRUE(StoreReportBody(path, lines, form, r).ok());
    records.push_back(r);
  }
  // Damage: a body past the end, one read from the wrong place, a line count
  // that runs past the file's end.
  TDayIndexRecord past = records[5];
  past.DataPos = 1 << 24;
  TDayIndexRecord wrong = records[6];
  wrong.DataPos += 1;
  TDayIndexRecord longer = records.back();
  longer.LineCount = 5000;
  records.insert(records.begin() + 20, {past, wrong, longer});

  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  const std::vector<std::pair<const char*, std::vector<std::size_t>>> orders{
      {"forward", order}, {"backward", {order.rbegin(), order.rend()}}, {"shuffled", [&] {
                                                                           auto o = order;
                                                                           std::shuffle(o.begin(),
                                                                                        o.end(),
                                                                                        rng);
                                                                           return o;
                                                                         }()}};
  for (const auto& [name, sequence] : orders) {
    DataFileReader reader(256);
    ASSERT_EQ(reader.Open(path), 0);
    for (std::size_t i : sequence) {
      const ReportBody alone = ReadReportBody(path, records[i]);
      const ReportBody windowed = reader.Read(records[i]);
      ASSERT_EQ(windowed.lines, alone.lines) << name << " record " << i;
      ASSERT_EQ(windowed.error, alone.error) << name << " record " << i;
      ASSERT_EQ(windowed.message, alone.message) << name << " record " << i;
      ASSERT_EQ(reader.Check(records[i]).error, alone.error) << name << " record " << i;
      std::vector<std::string> visited;
      const bool whole =
          reader.ReadsWhole(records[i], [&](std::string_view l) { visited.emplace_back(l); });
      ASSERT_EQ(whole, alone.ok()) << name << " record " << i;
      if (whole) {
        ASSERT_EQ(visited, alone.lines) << name << " record " << i;
      }
    }
  }
  DataFileReader missing;
  EXPECT_EQ(missing.Open(dir / "20030604.07"), ENOENT);
  EXPECT_EQ(missing.Read(records[0]).error, BodyError::kNoDataFile);
}

TEST(ReportBody, SplitTextLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitTextLines(""), Lines{});
  EXPECT_EQ(SplitTextLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines("a\rb\nc\n\rd"), (Lines{"a", "b", "c", "", "d"}));
  EXPECT_EQ(SplitTextLines("\r\n"), (Lines{""}));
}

}  // namespace
}  // namespace quorlen
