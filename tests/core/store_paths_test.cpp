/*
 * Checks how the store names its folders and files: the day folder M<year><month>/Day<day>/ under
 * the work folder, the day's .IDX index, data files named by date and two-digit group, and an
 * optional exchange sub-folder chosen by the record's flags and a 65-entry exchange name table.
 * Names that are blank give no sub-folder, and names that could not be a folder fall back to the
 * two-digit number. Dates that are not eight digits give empty paths. StoragePathMemo must return
 * exactly what StorageDir and DayDataFilePath build afresh, over a run of changing records.
 */
#include "core/store_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quorlen {
namespace {

// Each entry tests one kind of name: 5 padded with blanks, 6 a parent step, 7 and 9 a path
// separator, 8 only blanks, 10 a control byte. That literal is split and given length 3 so the hex
// escape \x01 does not take the F with it. Entries 11 and up stay empty.
std::array<std::string, 65> Names() {
  std::array<std::string, 65> names;
  names[0] = "All Exchanges";
  names[5] = "  OSLO-01  ";
  names[6] = "..";
  names[7] = "A/B";
  names[8] = "   ";
  names[9] = "C\\D";
  names[10] = std::string(
      "E\x01"
      "F",
      3);
  return names;
}

TEST(StorePaths, StorageSubDirNeverLeavesTheDayFolder) {
  const auto names = Names();
  struct Case {
    std::uint8_t exchange;
    std::uint8_t flags;
    const char* expected;
  };
  // Flag 0x10 turns the sub-folder on and 0x08 with it chooses the name over the number. 0x08
  // alone gives none, and extra bits, as in 0xFF, change nothing. An exchange past the table is
  // written as 00.
  const Case cases[] = {
      {5, 0x08, ""},
      {5, 0xFF, "OSLO-01/"},
      {64, 0x10, "64/"},
      // No name: the day folder itself.
      {8, 0x18, ""},
      {11, 0x18, ""},
      {8, 0x10, "08/"},
      // Names that cannot be a folder fall back to the two digits.
      {6, 0x18, "06/"},
      {7, 0x18, "07/"},
      {9, 0x18, "09/"},
      {10, 0x18, "10/"},
      {200, 0x18, "00/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StorageSubDir(c.exchange, c.flags, names), c.expected)
        << int(c.exchange) << " flags " << int(c.flags);
  }
  // The flags chosen for a record: 0 when exchange folders are off, 0x18 where the name is usable,
  // blank or empty, and 0x10 where a name would have to fall back to digits (6, and 200 beyond the
  // table).
  EXPECT_EQ(StorageFolderFlags(false, 5, names), 0);
  EXPECT_EQ(StorageFolderFlags(true, 5, names), 0x18);
  EXPECT_EQ(StorageFolderFlags(true, 6, names), 0x10);
  EXPECT_EQ(StorageFolderFlags(true, 8, names), 0x18);
  EXPECT_EQ(StorageFolderFlags(true, 11, names), 0x18);
  EXPECT_EQ(StorageFolderFlags(true, 200, names), 0x10);
}

TEST(StorePaths, DayFolderIndexAndDataFile) {
  const auto names = Names();
  EXPECT_EQ(DayFolder("/data/", "20030604"), "/data/M200306/Day04/");
  EXPECT_EQ(DayIndexPath("/data/", "20030604"), "/data/M200306/Day04/20030604.IDX");
  EXPECT_EQ(DayDataFileName("20030604", 7), "20030604.07");
  // Groups above 9 keep their two digits as they are.
  EXPECT_EQ(DayDataFileName("20030604", 40), "20030604.40");

  // With Flags as a new record has them, no sub-folder comes between the day folder and the file.
  TDayIndexRecord r;
  r.Date = "20030604";
  r.Group = 7;
  r.Exchange = 5;
  EXPECT_EQ(DayDataFilePath("/data/", r, names), "/data/M200306/Day04/20030604.07");
  r.Flags = 0x18;
  EXPECT_EQ(StorageDir("/data/", r, names), "/data/M200306/Day04/OSLO-01/");
  EXPECT_EQ(DayDataFilePath("/data/", r, names), "/data/M200306/Day04/OSLO-01/20030604.07");

  // Dates that are not eight digits name no folder at all.
  for (const char* bad : {"", "2003064", "200306041", "../../..", "2003-6-4", "2003060x"}) {
    // A malformed date gives an empty string from every builder instead of a path.
    EXPECT_EQ(DayFolder("/data/", bad), "") << bad;
    EXPECT_EQ(DayIndexPath("/data/", bad), "") << bad;
    r.Date = bad;
    EXPECT_EQ(DayDataFilePath("/data/", r, names), "") << bad;
  }
}

// The memo gives what StorageDir and DayDataFilePath give, record after
// record, whichever of the things the paths depend on changes between two
// calls, the exchange's name among them.
TEST(StorePaths, AMemoGivesThePathsOfEachRecordAsBuiltAfresh) {
  auto names = Names();
  struct Step {
    const char* name;
    const char* workDir;
    const char* date;
    std::uint8_t group, exchange, flags;
    const char* exchangeName;  // names[exchange] from here on; null: as it was
  };
  const std::vector<Step> steps = {
      {"first", "/data/", "20030604", 7, 5, 0, nullptr},
      {"same again", "/data/", "20030604", 7, 5, 0, nullptr},
      {"other group", "/data/", "20030604", 5, 5, 0, nullptr},
      {"exchange folder by number", "/data/", "20030604", 5, 5, 0x10, nullptr},
      {"exchange folder by name", "/data/", "20030604", 5, 5, 0x18, nullptr},
      {"a flag that chooses no folder", "/data/", "20030604", 5, 5, 0x1C, nullptr},
      {"the exchange renamed", "/data/", "20030604", 5, 5, 0x18, "BERGEN"},
      {"renamed unsafe", "/data/", "20030604", 5, 5, 0x18, ".."},
      {"renamed blank", "/data/", "20030604", 5, 5, 0x18, "  "},
      {"other exchange", "/data/", "20030604", 6, 7, 0x18, nullptr},
      {"exchange beyond the names", "/data/", "20030604", 6, 200, 0x18, nullptr},
      {"other day", "/data/", "20030605", 6, 200, 0x18, nullptr},
      {"not a store date", "/data/", "2003060x", 6, 5, 0x18, nullptr},
      {"a store date again", "/data/", "20030605", 6, 5, 0x18, nullptr},
      {"other work folder", "/other/", "20030605", 6, 5, 0x18, nullptr},
      {"back", "/data/", "20030604", 7, 5, 0, nullptr},
  };
  // Both call orders, so the memo must give the right answers whether Dir or DataFile sees a new
  // record first.
  for (const bool dirFirst : {true, false}) {
    StoragePathMemo memo;
    // Reset on each pass because some steps rename entries in place.
    names = Names();
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.name) + (dirFirst ? ", folder first" : ", file first"));
      TDayIndexRecord r;
      r.Date = step.date;
      r.Group = step.group;
      r.Exchange = step.exchange;
      r.Flags = step.flags;
      // A rename changes the table without changing the record, so the memo has to notice the name
      // itself and not only the exchange number.
      if (step.exchangeName != nullptr) names[step.exchange] = step.exchangeName;
      const std::string dir = StorageDir(step.workDir, r, names);
      const std::string file = DayDataFilePath(step.workDir, r, names);
      if (dirFirst) {
        EXPECT_EQ(memo.Dir(step.workDir, r, names), dir);
        EXPECT_EQ(memo.DataFile(step.workDir, r, names), file);
      } else {
        EXPECT_EQ(memo.DataFile(step.workDir, r, names), file);
        EXPECT_EQ(memo.Dir(step.workDir, r, names), dir);
      }
      // Asked again right after, the memo must still agree with the fresh build.
      EXPECT_EQ(memo.Dir(step.workDir, r, names), dir);
      EXPECT_EQ(memo.DataFile(step.workDir, r, names), file);
    }
  }
}

}  // namespace
}  // namespace quorlen
