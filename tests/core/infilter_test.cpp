/*
 * Tests Infilter, which decides whether a day-index record passes the current selection and
 * whether its report's data file exists. The fixture loads an RRN table and system defaults, and
 * sets a filter number and an exchange filter per case. Store creates the data file at the path
 * DayDataFilePath derives from a record, so a case controls whether that file exists. The cases
 * show that the selection uses the RRN's present group from the table, while the file is looked
 * for under the group stored in the record. On a pass, Infilter writes the storage folder into the
 * viewer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/store_paths.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// RRN 100 is in group 5 and RRN 200 in group 7; RRN 300 is not in the table.
class InfilterTest : public ::testing::Test {
 protected:
  // WorkDir is pointed at the temporary folder first, so the RRN file written next and every store
  // path below resolve inside it.
  InfilterTest() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    InitScrollBuffer(ctx);
    dir.WriteFile(kRrnFileName, " 00000 00 00 N\r\n 00100 05 00 N\r\n 00200 07 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    SetSystemDefaults(ctx.state, ctx.tables);
    // Per the cases below, filter 41 passes RRN 100's group 5 and refuses RRN 200's group 7.
    ctx.tables.FilterTable[41].Flags = "0000100000000000000000000000000000000000";
  }

  // Stores a data file for the record's stored group.
  void Store(const TDayIndexRecord& r) const {
    const std::string path = DayDataFilePath(dir.path(), r, ctx.tables.ExchangeNames);
    // DayDataFilePath returns a full path, but WriteFile takes one relative to the temporary
    // folder, so the folder prefix is cut off.
    dir.WriteFile(path.substr(dir.path().size()), "x");
  }

  bool Passes(const TDayIndexRecord& r, bool include00) {
    // "viewer" is the label that starts each error-log line, as the expected log text shows;
    // Infilter writes the storage folder it finds into CurrentViewStorageDir.
    return Infilter(ctx.state, ctx.tables, ctx.viewer.CurrentViewStorageDir, r, include00,
                    "viewer");
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
};

// Date and time are fixed, so every record of one RRN, exchange and stored group names the same
// data file; Date 20240302 lands in M202403/Day02/.
TDayIndexRecord Rec(std::uint16_t rrn, std::uint8_t exchange, std::uint8_t group) {
  TDayIndexRecord r;
  r.Time = "101500";
  r.Date = "20240302";
  r.Rrn = rrn;
  r.Exchange = exchange;
  r.Group = group;
  return r;
}

struct InfilterCase {
  const char* name;
  std::uint8_t filterNo;
  std::uint8_t exchangeFilter;
  bool include00;
  TDayIndexRecord rec;
  bool pass;
};

TEST_F(InfilterTest, SelectionCases) {
  // The filter-41 case stored as group 9 passes because the RRN table now puts RRN 100 in group 5,
  // and the filter judges that group.
  const std::vector<InfilterCase> cases = {
      {"no selection: group 5", 0, 0, false, Rec(100, 3, 5), true},
      {"no selection: group 0 without Include00", 0, 0, false, Rec(300, 3, 0), true},
      {"no selection: group 0 with Include00", 0, 0, true, Rec(300, 3, 0), true},
      {"exchange 3: group 0 without Include00", 0, 3, false, Rec(300, 3, 0), false},
      {"exchange 3: group 0 with Include00", 0, 3, true, Rec(300, 3, 0), true},
      {"exchange 3: group 5 of exchange 3", 0, 3, false, Rec(100, 3, 5), true},
      {"exchange 3: group 5 of exchange 4", 0, 3, true, Rec(100, 4, 5), false},
      {"exchange 3: group 0 of exchange 4", 0, 3, true, Rec(300, 4, 0), false},
      {"filter 41: RRN now in group 5, stored as 9", 41, 0, false, Rec(100, 3, 9), true},
      {"filter 41: group 7", 41, 0, false, Rec(200, 3, 7), false},
      {"filter 41: group 0 only with Include00", 41, 0, false, Rec(300, 3, 0), false},
      {"filter 41: group 0 with Include00", 41, 0, true, Rec(300, 3, 0), true},
      {"filter 41 and exchange 3: group 5 of exchange 4", 41, 3, false, Rec(100, 4, 5), false},
      {"RRN 0 is group 0", 0, 2, true, Rec(0, 2, 0), true},
  };
  for (const InfilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    SelectFilter(ctx.tables, c.filterNo);
    ctx.tables.ExchangeFilter = c.exchangeFilter;
    // The file is stored before every check, so only the selection decides the outcome.
    Store(c.rec);
    EXPECT_EQ(Passes(c.rec, c.include00), c.pass);
  }
  // No case, passing or not, may leave an error location.
  EXPECT_TRUE(ctx.state.ErrorLocation.empty());
}

// A report the selection takes whose data file is gone does not pass, and
// its data file is named once in the error log, however many of its records
// are met; one the selection leaves out is not looked for.
TEST_F(InfilterTest, DataFileMustExistUnderTheStoredGroup) {
  TDayIndexRecord r = Rec(100, 3, 9);
  EXPECT_FALSE(Passes(r, true)) << "no data file";
  // A second record that names the same missing file must not add a second log line.
  r.Time = "101600";
  EXPECT_FALSE(Passes(r, true)) << "no data file";
  // With exchange 4 selected, this exchange-3 record fails on the selection alone, so its missing
  // file is neither looked for nor logged.
  ctx.tables.ExchangeFilter = 4;
  EXPECT_FALSE(Passes(Rec(200, 3, 7), true)) << "another exchange's report";
  ctx.tables.ExchangeFilter = 0;
  // Exactly one log line is expected; its file name ends in .09, the stored group of r.
  EXPECT_EQ(std::vector<std::string>(ctx.state.errorLog.Pending().begin(),
                                     ctx.state.errorLog.Pending().end()),
            std::vector<std::string>{"viewer: " + dir.path() +
                                     "M202403/Day02/20240302.09: the record of 20240302 101500 "
                                     "finds no report (its data file is missing); it and the "
                                     "file's other such records are skipped"});
  r.Time = "101500";
  Store(Rec(100, 3, 5));
  // RRN 100's present group is 5, but the file is looked for under stored group 9, so the group-5
  // file leaves r failing.
  EXPECT_FALSE(Passes(r, true)) << "a file of the RRN's present group does not count";
  Store(r);
  EXPECT_TRUE(Passes(r, true));
  EXPECT_EQ(ctx.viewer.CurrentViewStorageDir, dir.path() + "M202403/Day02/");
  // After the file is deleted, the next call fails again, so existence is checked on each call.
  std::remove((dir.path() + "M202403/Day02/20240302.09").c_str());
  EXPECT_FALSE(Passes(r, true)) << "deleted data file";

  TDayIndexRecord sub = r;
  // With flag 0x10 the file lies in a folder named by the exchange number (03/); the following
  // block shows flag 0x18 with a name set using the name, trimmed of blanks.
  sub.Flags = 0x10;
  Store(sub);
  EXPECT_TRUE(Passes(sub, true));
  EXPECT_EQ(ctx.viewer.CurrentViewStorageDir, dir.path() + "M202403/Day02/03/");

  ctx.tables.ExchangeNames[3] = " LUND ";
  sub.Flags = 0x18;
  EXPECT_FALSE(Passes(sub, true)) << "the file lies in the number folder, not the name folder";
  Store(sub);
  EXPECT_TRUE(Passes(sub, true));
  EXPECT_EQ(ctx.viewer.CurrentViewStorageDir, dir.path() + "M202403/Day02/LUND/");

  TDayIndexRecord badDate = r;
  // A date too short to build the month and day folders fails.
  badDate.Date = "2024";
  EXPECT_FALSE(Passes(badDate, true));
}

TEST_F(InfilterTest, ExcludedRrnsNeverPass) {
  const TDayIndexRecord r = Rec(100, 3, 5);
  const TDayIndexRecord zero = Rec(0, 3, 0);
  Store(r);
  Store(zero);
  // Excluding another RRN leaves r passing; only an exact listed RRN is refused.
  ctx.tables.ExclusionList.Add("200");
  EXPECT_TRUE(Passes(r, true));
  ctx.tables.ExclusionList.Add("100");
  EXPECT_FALSE(Passes(r, true));
  EXPECT_TRUE(Passes(zero, true)) << "RRN 00000 is never excluded";
}

}  // namespace
}  // namespace quorlen
