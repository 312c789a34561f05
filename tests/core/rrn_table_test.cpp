/*
 * Tests for reading the RRN and sound files into `ctx.tables`, looking RRNs up, and writing both
 * files back. Each test runs in a fixture whose `WorkDir` is a fresh temporary folder. Reading
 * fills `RrnTypeTable` with an all-default sentinel at index 1 and the sorted entries from index 2
 * up. `RrnCount` counts the sentinel too, so a table with no RRNs has a count of 1. `LookupRrn`
 * and `RrnToType` search that layout and are checked against a linear search. `ReadRrnLstFromFile`
 * also loads the sound file into `SoundTable`.
 */
#include "core/rrn_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/small_routines.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

class RrnTableTest : public ::testing::Test {
 protected:
  // `WorkDir` is set before `InitScrollBuffer`, so every file the tests read or write lies in the
  // temporary folder; one test undoes the init with `ReleaseScrollBuffer` to see lookups without
  // tables.
  RrnTableTest() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    InitScrollBuffer(ctx);
  }

  // Reads text as Quorlen.Rrn and returns the entries after the sentinel.
  std::vector<TRrnTypeEntry> Read(const std::string& text) {
    // For example, the single line " 00007 05 03 Y" gives `RrnCount` 2 and returns the one entry
    // {7, 5, 3, 1}.
    dir.WriteFile(kRrnFileName, text);
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    EXPECT_GE(ctx.tables.RrnCount, 1);
    EXPECT_EQ((*ctx.tables.RrnTypeTable)[1], TRrnTypeEntry{}) << "sentinel";
    std::vector<TRrnTypeEntry> out;
    for (int i = 2; i <= ctx.tables.RrnCount; ++i) out.push_back((*ctx.tables.RrnTypeTable)[i]);
    return out;
  }

  // Fills the table directly: the sentinel, then entries.
  void Fill(const std::vector<TRrnTypeEntry>& entries) {
    (*ctx.tables.RrnTypeTable)[1] = TRrnTypeEntry{};
    // This skips the parser: entry i goes to slot i + 2 and the count includes the sentinel, so an
    // empty vector leaves `RrnCount` at 1.
    for (std::size_t i = 0; i < entries.size(); ++i) (*ctx.tables.RrnTypeTable)[i + 2] = entries[i];
    ctx.tables.RrnCount = static_cast<std::int16_t>(entries.size() + 1);
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
};

struct RrnFileCase {
  const char* name;
  std::string text;
  std::vector<TRrnTypeEntry> entries;  // after the sentinel
  // True when the read put at least one line in the error log, as for unsorted input or
  // out-of-range fields, even though the entries are still kept or skipped.
  bool noted;                          // a line went to the error log
};

// The cases trace the column layout of " 01234 05 07 Y": the RRN is in columns 2-6, the group in
// 8-9, the sound in 10-12 and the alarm letter in 14. A field the line stops before reads 0, and a
// sound field shorter than its three columns, as in " 01234 05 7", also reads 0.
TEST_F(RrnTableTest, ReadsLinesAsTheFileLayoutSays) {
  const std::vector<RrnFileCase> cases = {
      {"full line", " 01234 05 07 Y\r\n", {{1234, 5, 7, 1}}, false},
      {"cut after column 12", " 01234 05 07\r\n", {{1234, 5, 7, 0}}, false},
      {"cut after column 11", " 01234 05 7\r\n", {{1234, 5, 0, 0}}, false},
      {"cut after the group", " 01234 05\r\n", {{1234, 5, 0, 0}}, false},
      {"blank and A give sound 64", " 01234 05 A9 Y\r\n", {{1234, 5, 64, 1}}, false},
      {"lower-case a is no sound", " 01234 05 a9 Y\r\n", {{1234, 5, 0, 1}}, false},
      {"lower-case y sets no alarm", " 01234 05 07 y\r\n", {{1234, 5, 7, 0}}, false},
      {"sound in columns 10-12", " 01234 05012 N\r\n", {{1234, 5, 12, 0}}, false},
      {"LF alone and no last line end",
       " 00010 01 00 N\n 00020 02 00 Y",
       {{10, 1, 0, 0}, {20, 2, 0, 1}},
       false},
      {"sentinel and 00000 lines are skipped",
       " 00000 00 00 N\r\n 00000 07 00 Y\r\n 00003 01 00 N\r\n",
       {{3, 1, 0, 0}},
       false},
      {"same RRN text twice: second skipped",
       " 01234 05 07 Y\r\n 01234 06 08 N\r\n",
       {{1234, 5, 7, 1}},
       false},
      {"same RRN in two spellings: two entries",
       " 01234 05 07 Y\r\n  1234 06 08 N\r\n",
       {{1234, 5, 7, 1}, {1234, 6, 8, 0}},
       false},
      {"empty line at the start is skipped", "\r\n 00005 01 00 N\r\n", {{5, 1, 0, 0}}, false},
      {"a line without an RRN after an RRN line is skipped",
       " 00005 01 00 N\r\n\r\n      03 00 N\r\n 00009 02 00 N\r\n\r\n",
       {{5, 1, 0, 0}, {9, 2, 0, 0}},
       true},
      {"unsorted lines are put in order",
       " 00020 02 00 N\r\n 00010 01 00 N\r\n 00030 03 00 N\r\n",
       {{10, 1, 0, 0}, {20, 2, 0, 0}, {30, 3, 0, 0}},
       true},
      {"RRN above 32767 is skipped", " 40000 05 07 N\r\n 00007 01 00 N\r\n", {{7, 1, 0, 0}}, true},
      {"group above 40 reads as 0", " 00007 55 03 Y\r\n", {{7, 0, 3, 1}}, true},
      {"sound above 99 reads as 0", " 00007 05123 Y\r\n", {{7, 5, 0, 1}}, true},
      {"file cut in the middle of a line",
       " 00007 05 03 Y\r\n 00008 0",
       {{7, 5, 3, 1}, {8, 0, 0, 0}},
       false},
      {"empty file", "", {}, false},
  };
  for (const RrnFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is reset for each case so that `noted` reflects only that case's text.
    ctx.state.errorLog = ErrorLog{};
    EXPECT_EQ(Read(c.text), c.entries);
    EXPECT_EQ(!ctx.state.errorLog.Empty(), c.noted);
    // No case counts as a fault: even noted lines leave `ErrorLocation` empty.
    EXPECT_TRUE(ctx.state.ErrorLocation.empty());
  }
}

TEST_F(RrnTableTest, MissingFileGivesTheSentinelAlone) {
  Read(" 00007 05 03 Y\r\n");
  ASSERT_EQ(ctx.tables.RrnCount, 2);
  // After a good read, removing the file must shrink the table back to the sentinel, not leave the
  // earlier entry behind.
  std::remove((dir / kRrnFileName).c_str());
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  EXPECT_EQ(ctx.tables.RrnCount, 1);
  EXPECT_EQ(RrnToType(ctx.state, ctx.tables, 7), 0);
  EXPECT_FALSE(LookupRrn(ctx.state, ctx.tables, 7).found);
}

TEST_F(RrnTableTest, MoreRrnsThanTheTableHoldsAreSkipped) {
  std::string text;
  for (int rrn = 1; rrn <= 2100; ++rrn) {
    text += " " + IntToStrPad(static_cast<std::uint16_t>(rrn), 5, true) + " 01 00 N\r\n";
  }
  auto entries = Read(text);
  EXPECT_EQ(ctx.tables.RrnCount, kRrnTableEntries);
  EXPECT_EQ(entries.back().Rrn, 1999);
  EXPECT_FALSE(ctx.state.errorLog.Empty());
  EXPECT_EQ(RrnToType(ctx.state, ctx.tables, 1999), 1);
  EXPECT_EQ(RrnToType(ctx.state, ctx.tables, 2000), 0);
}

TEST_F(RrnTableTest, FileNameIsFoundWhateverItsCase) {
  // The file is written under an upper-case spelling of its name and is still read.
  dir.WriteFile("QUORLEN.RRN", " 00042 07 00 N\r\n");
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  EXPECT_EQ(RrnToType(ctx.state, ctx.tables, 42), 7);
}

TEST_F(RrnTableTest, LookupMatchesALinearSearchForEveryRrn) {
  // Tables of every size up to 40 entries, with gaps, so every shape of the
  // upper-middle search is walked.
  for (int size = 0; size <= 40; ++size) {
    std::vector<TRrnTypeEntry> entries;
    for (int i = 0; i < size; ++i) {
      // RRNs 2, 5, 8, ... leave gaps of two, and the query loop runs to 3*size+4, past the last
      // RRN, so misses below, between and above the entries are all tried. Group and sound are
      // never 0, so a hit can't pass for the zeroed miss.
      entries.push_back({static_cast<std::int16_t>(3 * i + 2),
                         static_cast<std::uint8_t>(i % 40 + 1),
                         static_cast<std::uint8_t>(i % 99 + 1), static_cast<std::uint8_t>(i % 2)});
    }
    Fill(entries);
    for (std::uint32_t rrn = 0; rrn <= 3u * size + 4; ++rrn) {
      SCOPED_TRACE("size " + std::to_string(size) + " rrn " + std::to_string(rrn));
      const TRrnTypeEntry* hit = nullptr;
      for (const auto& e : entries) {
        if (e.Rrn == static_cast<std::int16_t>(rrn)) hit = &e;
      }
      const RrnInfo info = LookupRrn(ctx.state, ctx.tables, static_cast<std::uint16_t>(rrn));
      EXPECT_EQ(RrnToType(ctx.state, ctx.tables, static_cast<std::uint16_t>(rrn)), info.group);
      if (hit != nullptr) {
        EXPECT_TRUE(info.found);
        EXPECT_EQ(info.group, hit->Group);
        EXPECT_EQ(info.sound, hit->Sound);
        EXPECT_EQ(info.alarmFlag, hit->AlarmFlag);
      } else {
        EXPECT_EQ(info.group, 0);
        EXPECT_EQ(info.sound, 0);
        EXPECT_EQ(info.alarmFlag, 0);
        // RRN 0 meets only the sentinel, and only in a table without RRNs.
        EXPECT_EQ(info.found, rrn == 0 && size == 0);
      }
    }
  }
}

TEST_F(RrnTableTest, LookupEdges) {
  Fill({{1234, 5, 7, 1}});
  const RrnInfo single = LookupRrn(ctx.state, ctx.tables, 1234);
  EXPECT_EQ(single.group, 5) << "a single RRN besides the sentinel is found";
  EXPECT_EQ(single.sound, 7);
  EXPECT_EQ(single.alarmFlag, 1);

  // With the sentinel, RRN 100 sits in slot 2 and 32767 in slot 3. The misses include 32768 and
  // 65535, which are beyond the 16-bit signed range the entries hold.
  Fill({{100, 5, 7, 1}, {32767, 9, 8, 1}});
  const std::uint16_t misses[] = {0, 99, 101, 32766, 32768, 65535};
  for (std::uint16_t rrn : misses) {
    SCOPED_TRACE(rrn);
    const RrnInfo miss = LookupRrn(ctx.state, ctx.tables, rrn);
    EXPECT_FALSE(miss.found);
    EXPECT_EQ(miss.group, 0);
    EXPECT_EQ(miss.sound, 0);
    EXPECT_EQ(miss.alarmFlag, 0);
  }
  EXPECT_EQ(RrnToType(ctx.state, ctx.tables, 32767), 9) << "the last entry is reached";
  // The search's last probe is slot 3, the final filled slot, so the upper end of the table is
  // reached.
  EXPECT_EQ(SearchRrn(*ctx.tables.RrnTypeTable, ctx.tables.RrnCount, 32767).lastProbe, 3);
}

TEST_F(RrnTableTest, LookupWithoutTablesRecordsTheFaultAndGivesGroup0) {
  // Once the tables are released, each call records its name in `ErrorLocation`, and the next call
  // moves the previous name into the error log. The write still reports failure and leaves no
  // file.
  ReleaseScrollBuffer(ctx);
  EXPECT_EQ(RrnToType(ctx.state, ctx.tables, 7), 0);
  EXPECT_FALSE(LookupRrn(ctx.state, ctx.tables, 7).found);
  EXPECT_EQ(ctx.state.ErrorLocation, "RrnToType ");
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  EXPECT_EQ(ctx.state.errorLog.Pending().back(), "RrnToType ");
  EXPECT_EQ(ctx.state.ErrorLocation, "ReadRrnLstFromFile ");
  EXPECT_NE(WriteRrnLstToFile(ctx.state, ctx.tables), 0);
  EXPECT_EQ(ctx.state.ErrorLocation, "WriteRrnLstToFile ");
  EXPECT_FALSE(FileExists(dir / kRrnFileName));
}

TEST_F(RrnTableTest, RrnFileReadAndWriteGiveTheSameBytes) {
  // The 00000 line is read as the sentinel, so five lines give `RrnCount` 5. Both `RrnLstText` and
  // the written file reproduce the zero padding and CRLF ends byte for byte.
  const std::string file =
      " 00000 00 00 N\r\n"
      " 00011 01 00 N\r\n"
      " 00168 12 64 Y\r\n"
      " 04445 40 99 Y\r\n"
      " 32767 03 05 N\r\n";
  dir.WriteFile(kRrnFileName, file);
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  ASSERT_EQ(ctx.tables.RrnCount, 5);
  EXPECT_EQ(RrnLstText(ctx.tables), file);
  std::remove((dir / kRrnFileName).c_str());
  ASSERT_EQ(WriteRrnLstToFile(ctx.state, ctx.tables), 0);
  EXPECT_EQ(dir.ReadFile(kRrnFileName), file);
}

TEST_F(RrnTableTest, WriteFailureIsReportedAndKeepsNoFile) {
  // A `WorkDir` under a folder that doesn't exist makes the write fail, which gives a nonzero
  // result and a log line.
  ctx.state.WorkDir = dir / "missing/";
  Fill({{7, 1, 0, 0}});
  EXPECT_NE(WriteRrnLstToFile(ctx.state, ctx.tables), 0);
  EXPECT_FALSE(ctx.state.errorLog.Empty());
}

struct SoundCase {
  const char* name;
  std::string line;
  int number;
  std::string fileName;
};

TEST_F(RrnTableTest, SoundFileLines) {
  // A sound line holds its number in columns 1-2 (a leading blank is allowed), any character in
  // column 3, and the name from column 4, cut at 255 characters. For a number with a fixed system
  // name, such as 3, the fixed name replaces the file's text.
  const std::vector<SoundCase> cases = {
      {"blank and digit", " 7 /home/ops/sounds/bell.wav", 7, "/home/ops/sounds/bell.wav"},
      {"two digits", "42 horn.wav", 42, "horn.wav"},
      {"any character in column 3", "42_horn.wav", 42, "horn.wav"},
      {"digit and blank is skipped", "7 bell.wav", 7, ""},
      {"letter first is skipped", "x7 bell.wav", 7, ""},
      {"number without name", "08", 8, ""},
      {"sound 0 is ignored", "00 zero.wav", 0, ""},
      {"fixed name of sound 3 stays", "03 my.wav", 3, "(Windows) Critical stop"},
      {"name cut at 255 characters", "09 " + std::string(300, 'n'), 9, std::string(255, 'n')},
  };
  // An empty RRN file is present so that each read finds both files.
  dir.WriteFile(kRrnFileName, "");
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile(kSoundFileName, c.line + "\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    const SoundArray& s = *ctx.tables.SoundTable;
    EXPECT_EQ(s[c.number].FileName, c.fileName);
    // Every slot from 1 up keeps its own number, and all names but the one line's stay empty, so
    // each read drops the names left by the previous case.
    for (int n = 1; n < kSoundTableEntries; ++n) {
      EXPECT_EQ(s[n].Number, n);
      if (n != c.number) {
        EXPECT_TRUE(s[n].FileName.empty()) << n;
      }
    }
  }
}

TEST_F(RrnTableTest, MissingSoundFileLeavesEveryNameEmpty) {
  dir.WriteFile(kSoundFileName, "01 x\r\n07 bell.wav\r\n");
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  ASSERT_EQ((*ctx.tables.SoundTable)[1].FileName, "(Windows) Asterisk");
  // With the sound file gone, even the fixed system names are cleared.
  std::remove((dir / kSoundFileName).c_str());
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  for (const TSoundEntry& e : *ctx.tables.SoundTable) EXPECT_TRUE(e.FileName.empty());
}

TEST_F(RrnTableTest, SoundFileReadAndWriteGiveTheSameBytes) {
  std::string file;
  for (int n = 1; n <= 99; ++n) {
    std::string name;
    if (n <= 5) name = std::string(kSystemSounds[n - 1].Name);
    if (n == 6) name = "/srv/quorlen/sounds/alarm one.wav";
    if (n == 99) name = "c:\\waves\\last.wav";
    file += IntToStrPad(static_cast<std::uint16_t>(n), 2, true) + " " + name + "\r\n";
  }
  dir.WriteFile(kSoundFileName, file);
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  ASSERT_EQ(WriteSoundTableToFile(ctx.state, ctx.tables), 0);
  EXPECT_EQ(dir.ReadFile(kSoundFileName), file);
  EXPECT_EQ(file.substr(0, 24), "01 (Windows) Asterisk\r\n0");
}

}  // namespace
}  // namespace quorlen
