/*
 * Tests the 40-byte day index record and the file that holds these records. Encoding writes
 * length-prefixed Time and Date fields and little-endian numbers, and keeps the reserved bytes as
 * read. DayIndexFile returns errno-style codes from Open, Append, Read, Write and ReadRange, and a
 * cut-off trailing record is ignored. Every read path also judges each record against its index's
 * day, its time of day and the order of its neighbours. The judgment is skipped for files not
 * named as a day's index, and for indexes listed in the order-tails file.
 */
#include "core/day_index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "core/day_index_writer.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::TempDir;

// Every field has a distinct non-zero value, so a swapped or dropped field changes the bytes.
// PrintQueuePos -2 checks that the sign survives a round trip.
TDayIndexRecord SampleRecord() {
  TDayIndexRecord r;
  r.Time = "103015";
  r.Date = "20030604";
  r.DataPos = 0x01020304;
  r.Group = 7;
  r.Rrn = 4567;  // 0x11D7
  r.Exchange = 5;
  r.LineCount = 22;
  r.SeqNo = 123;
  r.Flags = 0x99;
  r.PrintFlags = 1;
  r.Stars = 3;
  r.PrintQueuePos = -2;
  return r;
}

TEST(DayIndexRecord, EncodesFieldByFieldLittleEndian) {
  const std::string expected = Bytes({6,    '1',  '0',  '3',  '0', '1', '5',            // Time
                                      8,    '2',  '0',  '0',  '3', '0', '6', '0', '4',  // Date
                                      0x04, 0x03, 0x02, 0x01,                           // DataPos
                                      7,                                                // Group
                                      0xD7, 0x11,                                       // Rrn
                                      5,                                                // Exchange
                                      22,   0,                                          // LineCount
                                      123,  0,                                          // SeqNo
                                      0x99, 1,    0,    3,     // Flags, PrintFlags, reserved, Stars
                                      0xFE, 0xFF, 0xFF, 0xFF,  // PrintQueuePos -2
                                      0,    0,    0,    0});   // reserved
  const std::string bytes = EncodeDayIndexRecord(SampleRecord());
  ASSERT_EQ(bytes.size(), kDayIndexRecordSize);
  EXPECT_EQ(Hex(bytes), Hex(expected));
  EXPECT_EQ(DecodeDayIndexRecord(bytes), SampleRecord());
}

// Texts longer than their fields are cut: a 7-character Time is stored with length 6, and a
// 10-character Date with length 8.
TEST(DayIndexRecord, ShortTextsAreCutToTheirFieldsBothWays) {
  TDayIndexRecord r;
  r.Time = "1234567";
  r.Date = "2003060412";
  const std::string bytes = EncodeDayIndexRecord(r);
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(bytes[7], 8);
  EXPECT_EQ(DecodeDayIndexRecord(bytes).Time, "123456");

  // A damaged length byte never reads into the next field.
  std::string damaged = EncodeDayIndexRecord(SampleRecord());
  // A Time length of 200 and a Date length of 9 are capped at 6 and 8, so each field still decodes
  // from its own bytes only.
  damaged[0] = static_cast<char>(200);
  damaged[7] = static_cast<char>(9);
  const TDayIndexRecord d = DecodeDayIndexRecord(damaged);
  EXPECT_EQ(d.Time, "103015");
  EXPECT_EQ(d.Date, "20030604");
}

TEST(DayIndexRecord, ReservedTailIsKeptAsRead) {
  std::string bytes = EncodeDayIndexRecord(SampleRecord());
  // Byte 36 lies in the final reserved four bytes, and re-encoding reproduces it unchanged.
  bytes[36] = 'x';
  EXPECT_EQ(EncodeDayIndexRecord(DecodeDayIndexRecord(bytes)), bytes);
}

TEST(DayIndexFile, AppendsReadsAndRewritesRecords) {
  TempDir dir;
  const std::string path = dir / "20030604.IDX";
  DayIndexFile index;
  // kReadWrite does not create a file and returns ENOENT, while kCreate makes an empty index.
  EXPECT_EQ(index.Open(path, DayIndexFile::Mode::kReadWrite), ENOENT);
  ASSERT_EQ(index.Open(path, DayIndexFile::Mode::kCreate), 0);
  EXPECT_EQ(index.RecordCount(), 0);

  TDayIndexRecord r = SampleRecord();
  for (int i = 0; i < 3; ++i) {
    r.SeqNo = static_cast<std::uint16_t>(i);
    std::int32_t n = -1;
    ASSERT_EQ(index.Append(r, n), 0);
    // Append reports the new record's number, counting from 0.
    EXPECT_EQ(n, i);
  }
  EXPECT_EQ(index.RecordCount(), 3);

  r.SeqNo = 99;
  ASSERT_EQ(index.Write(1, r), 0);
  TDayIndexRecord back;
  ASSERT_EQ(index.Read(1, back), 0);
  EXPECT_EQ(back.SeqNo, 99);
  // With 3 records, number 3 and -1 are out of range. Write at 4 would leave a gap and is refused
  // in the same way.
  EXPECT_EQ(index.Read(3, back), ERANGE);
  EXPECT_EQ(index.Read(-1, back), ERANGE);
  EXPECT_EQ(index.Write(4, r), ERANGE);  // no holes
  index.Close();

  std::vector<TDayIndexRecord> all;
  ASSERT_EQ(ReadDayIndex(path, all), 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].SeqNo, 0);
  EXPECT_EQ(all[1].SeqNo, 99);
  EXPECT_EQ(all[2].SeqNo, 2);

  DayIndexFile reader;
  ASSERT_EQ(reader.Open(path, DayIndexFile::Mode::kRead), 0);
  EXPECT_NE(reader.Write(0, r), 0);  // opened for reading only
  // A range reads what the file holds of it.
  std::vector<TDayIndexRecord> range;
  // A range asking for 5 records from number 1 gets only the 2 that exist. A range starting at the
  // end is empty, not an error.
  ASSERT_EQ(reader.ReadRange(1, 5, range), 0);
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[0].SeqNo, 99);
  EXPECT_EQ(range[1].SeqNo, 2);
  ASSERT_EQ(reader.ReadRange(3, 2, range), 0);
  EXPECT_TRUE(range.empty());
  EXPECT_EQ(reader.ReadRange(-1, 2, range), ERANGE);
}

TEST(DayIndexFile, CutOffLastRecordIsIgnoredAndOverwrittenByTheNextAppend) {
  TempDir dir;
  const std::string path = dir / "20030604.IDX";
  // The file holds one whole record followed by 7 stray bytes.
  dir.WriteFile("20030604.IDX", EncodeDayIndexRecord(SampleRecord()) + "partial");
  DayIndexFile index;
  ASSERT_EQ(index.Open(path, DayIndexFile::Mode::kReadWrite), 0);
  EXPECT_EQ(index.RecordCount(), 1);
  TDayIndexRecord r;
  EXPECT_EQ(index.Read(1, r), ERANGE);
  std::vector<TDayIndexRecord> range;
  ASSERT_EQ(index.ReadRange(0, 2, range), 0);
  EXPECT_EQ(range.size(), 1u);

  std::int32_t n = -1;
  ASSERT_EQ(index.Append(SampleRecord(), n), 0);
  EXPECT_EQ(n, 1);
  index.Close();
  // The append lands at number 1 over the stray bytes, so the file ends at exactly two records.
  EXPECT_EQ(dir.ReadFile("20030604.IDX").size(), 2 * kDayIndexRecordSize);

  std::vector<TDayIndexRecord> all;
  ASSERT_EQ(ReadDayIndex(path, all), 0);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(ReadDayIndex(dir / "missing.IDX", all), ENOENT);
}

// A record read from a day's index is judged by that day: a Date not the
// day, or a Time that is no time of day, makes it damaged; the record
// carries its number, and the day for a damaged one. A file of records that
// is no day's index by its name (the report monitor's ".IDM") judges none.
TEST(DayIndexFile, RecordsAreJudgedByTheDayOfTheirIndex) {
  struct Case {
    const char* date;
    const char* time;
    IndexFault fault;
  };
  // Traced examples: "20030605" is another day and gives kDate; "106015" has minute 60 and
  // "103060" has second 60, so both give kTime; "240000" is accepted.
  const Case cases[] = {
      {"20030604", "000000", IndexFault::kNone},
      {"20030604", "103015", IndexFault::kNone},
      {"20030604", "235959", IndexFault::kNone},
      {"20030604", "240000", IndexFault::kNone},  // the design's writer took 24:00:00 as it was
      {"20030605", "103015", IndexFault::kDate},
      {"202>0604", "103015", IndexFault::kDate},
      {"", "103015", IndexFault::kDate},
      {"20030604", "903015", IndexFault::kTime},
      {"20030604", "106015", IndexFault::kTime},
      {"20030604", "103060", IndexFault::kTime},
      {"20030604", "10301", IndexFault::kTime},
      {"20030604", "1030x5", IndexFault::kTime},
  };
  TempDir dir;
  std::string bytes;
  for (const Case& c : cases) {
    TDayIndexRecord r = SampleRecord();
    r.Date = c.date;
    r.Time = c.time;
    bytes += EncodeDayIndexRecord(r);
  }
  // The same bytes are written under a lower-case ".idx" name, which is still judged, and under
  // ".IDM", which is not.
  dir.WriteFile("M200306/Day04/20030604.idx", bytes);
  dir.WriteFile("M200306/Day04/20030604.IDM", bytes);
  std::vector<TDayIndexRecord> all;
  ASSERT_EQ(ReadDayIndex(dir / "M200306/Day04/20030604.idx", all), 0);
  DayIndexFile file;
  ASSERT_EQ(file.Open(dir / "M200306/Day04/20030604.idx", DayIndexFile::Mode::kRead), 0);
  std::vector<TDayIndexRecord> range;
  // The range asks for 20 records from number 2 and gets the 10 that exist, numbered 2 to 11.
  ASSERT_EQ(file.ReadRange(2, 20, range), 0);
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].fault, cases[i].fault);
    EXPECT_EQ(all[i].readNo, static_cast<std::int32_t>(i));
    // indexDay is filled only for damaged records. readNo is the record's position in the file
    // whether damaged or not.
    EXPECT_EQ(all[i].indexDay, cases[i].fault == IndexFault::kNone ? "" : "20030604");
    if (i >= 2) {
      EXPECT_EQ(range[i - 2].fault, cases[i].fault);
    }
    TDayIndexRecord one;
    ASSERT_EQ(file.Read(static_cast<std::int32_t>(i), one), 0);
    EXPECT_EQ(one.fault, cases[i].fault);
    EXPECT_EQ(one, all[i]);  // the same 40 bytes
  }
  EXPECT_EQ(IndexFaultText(all[5]), "its Date \"202>0604\" is not the day of its index");
  all[5].Date = std::string("2\x01\xFF", 3);
  // Bytes that are not printable appear in the text as \xNN escapes.
  EXPECT_EQ(IndexFaultText(all[5]), "its Date \"2\\x01\\xFF\" is not the day of its index");
  EXPECT_EQ(IndexFaultText(all[7]), "its Time \"903015\" is no time of day");

  ASSERT_EQ(ReadDayIndex(dir / "M200306/Day04/20030604.IDM", all), 0);
  for (const TDayIndexRecord& r : all) EXPECT_FALSE(r.Damaged());
}

// A record whose valid Time is out of order with both records beside it,
// which are in order with each other, is damaged, however it is read: whole,
// one record, or a range that begins or ends with it. Not so the first and
// the last record, records beside a damaged one, nor any record of an index
// its store lists as holding late records waiting at its end.
TEST(DayIndexFile, ARecordOutOfOrderWithBothNeighboursIsDamaged) {
  struct Case {
    const char* what;
    std::vector<const char*> times;
    std::vector<std::size_t> damaged;
  };
  // Traced example for "neighbours out of order": record 2 (014000) sits between 100000 and
  // 094100, which are out of order with each other, so it is not judged. Record 1 is spared the
  // same way.
  const Case cases[] = {
      {"in order, equal times too", {"080000", "080000", "090000", "093000"}, {}},
      {"a Time flipped earlier", {"093800", "093900", "014000", "094100", "094200"}, {2}},
      {"a Time flipped later", {"093800", "093900", "194000", "094100", "094200"}, {2}},
      {"the first and the last", {"194000", "093900", "094100", "014200"}, {}},
      {"beside a Time that is no time of day", {"093800", "014000", "9x4100", "094200"}, {}},
      {"neighbours out of order", {"093800", "100000", "014000", "094100"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string bytes;
    for (const char* time : c.times) {
      TDayIndexRecord r = SampleRecord();
      r.Time = time;
      bytes += EncodeDayIndexRecord(r);
    }
    const std::string path = dir / "M200306/Day04/20030604.IDX";
    dir.WriteFile("M200306/Day04/20030604.IDX", bytes);
    // Reads the index in every way and gathers the records judged kOrder. The three ranges put
    // record i alone, first and last, so the judgment must hold even when a neighbour lies outside
    // the range read.
    const auto judged = [&](bool listed) -> std::vector<TDayIndexRecord> {
      std::vector<TDayIndexRecord> all;
      EXPECT_EQ(ReadDayIndex(path, all), 0);
      DayIndexFile file;
      EXPECT_EQ(file.Open(path, DayIndexFile::Mode::kRead), 0);
      std::vector<std::size_t> out;
      for (std::size_t i = 0; i < all.size(); ++i) {
        const bool order = all[i].fault == IndexFault::kOrder;
        if (order) out.push_back(i);
        TDayIndexRecord one;
        EXPECT_EQ(file.Read(static_cast<std::int32_t>(i), one), 0);
        EXPECT_EQ(one.fault, all[i].fault) << i;
        for (const auto& [first, count] :
             {std::pair<std::size_t, std::size_t>{i, 1}, {i, all.size() - i}, {0, i + 1}}) {
          std::vector<TDayIndexRecord> range;
          EXPECT_EQ(file.ReadRange(static_cast<std::int32_t>(first),
                                   static_cast<std::int32_t>(count), range),
                    0);
          if (range.size() != count) {
            ADD_FAILURE() << "a range of " << count << " from " << first << " gave "
                          << range.size();
            continue;
          }
          EXPECT_EQ(range[i - first].fault, all[i].fault) << i;
          EXPECT_EQ(range[i - first].readNo, static_cast<std::int32_t>(i));
        }
      }
      // An index listed in the order-tails file reports no order faults at all.
      EXPECT_EQ(out, listed ? std::vector<std::size_t>{} : c.damaged);
      return all;
    };
    const std::vector<TDayIndexRecord> all = judged(false);
    if (!c.damaged.empty()) {
      const TDayIndexRecord& r = all[c.damaged[0]];
      EXPECT_EQ(IndexFaultText(r),
                "its Time \"" + r.Time + "\" is out of order with the records beside it (\"" +
                    c.times[c.damaged[0] - 1] + "\", \"" + c.times[c.damaged[0] + 1] + "\")");
    }
    // Listed by the store writer: late records may wait at its end.
    dir.WriteFile(kOrderTailsFileName, "/elsewhere/20030604.IDX\n" + path + "\n");
    judged(true);
    // Emptying the list restores the judgment, and the file still reads whole.
    dir.WriteFile(kOrderTailsFileName, "");
    EXPECT_EQ(judged(false).size(), c.times.size());
  }
}

}  // namespace
}  // namespace quorlen
