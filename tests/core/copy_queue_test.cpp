/*
 * Checks how a copy period is turned into a queue of fixed-size entries in the store's work
 * folder, and how a DDE copy order starts from that queue. The fixture builds a small store of day
 * indexes, fixes the clock and registers a beeper. Each test sets a period with Period() and then
 * calls QueueCopyPeriod or StartCopyToFileFromDDE. It reads the queue file back through Entries()
 * and Queued() and checks the context's queue, status, filter and viewer fields.
 */
#include "core/copy_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "platform/file_names.h"
#include "support/bytes.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::IndexRecord;
using testing::WriteDay;

// Pins the exact bytes of one queue entry, for example LineCount 0x0105 stored low byte first as
// 0x05, 0x01, and requires that decoding gives back the same entry. Any change to the entry layout
// shows here first.
TEST(CopyQueueEntry, ExactBytes) {
  TDayIndexRecord r = IndexRecord("20240305", "101500", 0x01020304, 12, 7);
  r.LineCount = 0x0105;
  r.Flags = 0x98;
  const TCopyQueueEntry e = CopyQueueEntryFor("20240305", r);
  const std::string bytes = EncodeCopyQueueEntry(e);
  EXPECT_EQ(Hex(bytes), Hex(Bytes({8, '2', '0', '2', '4', '0', '3', '0', '5', 0x04, 0x03, 0x02,
                                   0x01, 12, 7, 0, 0x05, 0x01, 0x98})));
  EXPECT_EQ(DecodeCopyQueueEntry(bytes), e);
}

class Beeper : public MainWindowRequests {
 public:
  void RaiseMainWindow() override {}
  void PlayWave(const std::string&) override {}
  void MessageBeep(std::uint32_t kind) override { beeps.push_back(kind); }
  void Status() override {}
  std::vector<std::uint32_t> beeps;
};

// A store of three days: 5 March (reports at 08:00, 10:00, one with an empty
// date, 12:00, 23:59:59 of exchange 4), nothing on 6 March, 7 March (09:00,
// 18:00). DataPos numbers the reports 1..7 in time order.
class CopyQueueTest : public ::testing::Test {
 protected:
  // The clock is fixed at 20 March 2024, after every day in the fixture's store, so walks that
  // reach past it test days filed ahead of the clock.
  CopyQueueTest() : clock({2024, 3, 20, 12, 0, 0, 0}), ctx(clock) {
    ctx.state.WorkDir = dir.path();
    SetSystemDefaults(ctx.state, ctx.tables);
    SelectFilter(ctx.tables, 0);
    // Registering the beeper lets beeps raised during a copy be seen in beeper.beeps.
    ctx.registry.mainWindow = &beeper;
    InitScrollBuffer(ctx);
    // RRN 100 is in group 1.
    dir.WriteFile(kRrnFileName, " 00000 00 00 N\r\n 00100 01 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    // The record with an empty Date carries DataPos 99 and never appears in any expected queue.
    WriteDay(dir.path(), "20240305",
             {Rec("20240305", "080000", 1), Rec("20240305", "100000", 2), Rec("", "110000", 99),
              Rec("20240305", "120000", 3), Rec("20240305", "235959", 4, 4)});
    // No index is written for 6 March, so walks must pass over a day with no index.
    WriteDay(dir.path(), "20240307", {Rec("20240307", "090000", 5), Rec("20240307", "180000", 6)});
  }

  // Every record gets Rrn 100, which the RRN list puts in group 1. Exchange defaults to 0 unless a
  // test gives one, as report 4 does with exchange 4.
  static TDayIndexRecord Rec(const char* day, const char* time, std::int32_t n,
                             std::uint8_t exchange = 0) {
    TDayIndexRecord r = IndexRecord(day, time, n, 1, exchange);
    r.Rrn = 100;
    return r;
  }

  // Days are given as YYYYMMDD and times as HHMMSS. Both ends are inclusive, as the cases in
  // PeriodWalk show.
  void Period(const char* fromDay, const char* fromTime, const char* toDay, const char* toTime) {
    CopyQueue& q = ctx.copyQueue;
    q.CopyFromDay = fromDay;
    q.CopyFromTime = fromTime;
    q.CopyToDay = toDay;
    q.CopyToTime = toTime;
  }

  // Every queued entry, in queue order.
  std::vector<TCopyQueueEntry> Entries() {
    std::vector<TCopyQueueEntry> out;
    const std::string bytes = dir.ReadFile(kCopyQueueFileName);
    // Only whole entries are decoded, and a trailing partial entry is skipped.
    for (std::size_t at = 0; at + kCopyQueueEntrySize <= bytes.size(); at += kCopyQueueEntrySize) {
      // The rest of the buffer is passed, and decoding takes the entry at its front.
      out.push_back(DecodeCopyQueueEntry(std::string_view(bytes).substr(at)));
    }
    return out;
  }
  // DataPos of every queued entry, in queue order.
  std::vector<std::int32_t> Queued() {
    std::vector<std::int32_t> out;
    for (const TCopyQueueEntry& e : Entries()) out.push_back(e.DataPos);
    return out;
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  Beeper beeper;
};

TEST_F(CopyQueueTest, PeriodWalk) {
  struct Case {
    const char* name;
    const char* fromDay;
    const char* fromTime;
    const char* toDay;
    const char* toTime;
    std::vector<std::int32_t> queued;
  };
  // Traced examples: a start of 09:00 drops report 1 at 08:00; an end of 7 March 09:00 keeps
  // report 5 at exactly 09:00; a start of 6 March 12:00 moves to 7 March from 000000, so report 5
  // at 09:00 is included.
  const Case cases[] = {
      {"whole store, empty date skipped, last of each day",
       "20240301",
       "000000",
       "20240331",
       "235959",
       {1, 2, 3, 4, 5, 6}},
      {"start between two reports", "20240305", "090000", "20240305", "235959", {2, 3, 4}},
      {"end equal to a report", "20240305", "000000", "20240307", "090000", {1, 2, 3, 4, 5}},
      {"start day without an index starts at 000000",
       "20240306",
       "120000",
       "20240307",
       "235959",
       {5, 6}},
      {"one report", "20240305", "120000", "20240305", "120000", {3}},
      {"past the last stored day", "20240307", "100000", "20241231", "235959", {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case removes the queue file and clears the active flag, so Queued() sees only that
    // case's entries.
    std::remove((dir / kCopyQueueFileName).c_str());
    ctx.copyQueue.CopyQueueActive = false;
    Period(c.fromDay, c.fromTime, c.toDay, c.toTime);
    EXPECT_TRUE(QueueCopyPeriod(ctx));
    EXPECT_TRUE(ctx.copyQueue.CopyQueueActive);
    // A successful queueing leaves CopyState at 1.
    EXPECT_EQ(ctx.copyQueue.CopyState, 1);
    EXPECT_EQ(Queued(), c.queued);
  }
}

TEST_F(CopyQueueTest, EntriesCarryTheDayOfTheirIndex) {
  // The period runs from 5 March 23:00 to 7 March 10:00, so it covers exactly report 4 (23:59:59)
  // and report 5 (09:00).
  Period("20240305", "230000", "20240307", "100000");
  ASSERT_TRUE(QueueCopyPeriod(ctx));
  const std::vector<TCopyQueueEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  // The first entry must match one built from the full record, including its exchange 4, under the
  // day of its index.
  EXPECT_EQ(entries[0], CopyQueueEntryFor("20240305", Rec("20240305", "235959", 4, 4)));
  EXPECT_EQ(entries[1].Day, "20240307");
}

// The walk keeps a position of its own: the viewer's position and the
// report monitor's day stay as they were, whether the walk ends inside the
// store, past a day's last record or past the last stored day.
TEST_F(CopyQueueTest, TheWalkLeavesTheViewerWhereItIs) {
  ViewerState& v = ctx.viewer;
  v.ViewDay = "20240305";
  v.MonitorDay = "20240320";
  v.CurrentDayDir = DayFolder(dir.path(), "20240305");
  v.ViewRecordNo = 1;
  v.ViewLastRecordNo = 4;
  v.ViewRecord = Rec("20240305", "100000", 2);
  v.CurrentViewStorageDir = v.CurrentDayDir;
  // Snapshot taken before any walk, and each field is compared against it after every period.
  const ViewerState before = v;
  const char* periods[][4] = {
      {"20240305", "000000", "20240305", "090000"},
      {"20240305", "120000", "20240306", "235959"},
      {"20240307", "000000", "20241231", "235959"},
      {"20240306", "000000", "20240306", "235959"},  // nothing to walk
  };
  for (const auto& p : periods) {
    SCOPED_TRACE(std::string(p[0]) + " " + p[1] + " - " + p[2] + " " + p[3]);
    std::remove((dir / kCopyQueueFileName).c_str());
    ctx.copyQueue.CopyQueueActive = false;
    Period(p[0], p[1], p[2], p[3]);
    QueueCopyPeriod(ctx);
    EXPECT_EQ(v.ViewDay, before.ViewDay);
    EXPECT_EQ(v.MonitorDay, before.MonitorDay);
    EXPECT_EQ(v.CurrentDayDir, before.CurrentDayDir);
    EXPECT_EQ(v.ViewRecordNo, before.ViewRecordNo);
    EXPECT_EQ(v.ViewLastRecordNo, before.ViewLastRecordNo);
    EXPECT_EQ(v.ViewRecord, before.ViewRecord);
    EXPECT_EQ(v.CurrentViewStorageDir, before.CurrentViewStorageDir);
  }
}

TEST_F(CopyQueueTest, TheActiveFilterApplies) {
  // Only report 4 has exchange 4, so the whole-store period queues that report alone.
  ctx.tables.ExchangeFilter = 4;
  Period("20240301", "000000", "20240331", "235959");
  ASSERT_TRUE(QueueCopyPeriod(ctx));
  EXPECT_EQ(Queued(), (std::vector<std::int32_t>{4}));
}

TEST_F(CopyQueueTest, NothingToWalkOrNothingMatching) {
  Period("20240308", "000000", "20240331", "235959");  // no day with an index from then on
  // False means no day with an index was found from the period's start up to its end.
  EXPECT_FALSE(QueueCopyPeriod(ctx));
  Period("20240306", "000000", "20240306", "235959");  // the next day with one is later
  EXPECT_FALSE(QueueCopyPeriod(ctx));
  Period("20240305", "000100", "20240305", "070000");  // a day, but no report in the period
  // A day was found but no report matched, so the call succeeds yet leaves the queue inactive and
  // writes no queue file.
  EXPECT_TRUE(QueueCopyPeriod(ctx));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
}

TEST_F(CopyQueueTest, DdeCopyStarts) {
  ctx.copyQueue.CopyTargetName = dir / "out.txt";
  ctx.copyQueue.DdeCopyRequested = 1;
  SelectFilter(ctx.tables, kDefaultFilterNo);
  Period("20240305", "000000", "20240307", "235959");
  // The period from 5 to 7 March holds 6 matching reports. Report 99, which has an empty date, is
  // not counted.
  ASSERT_EQ(StartCopyToFileFromDDE(ctx), DdeCopyStart::Started);
  const CopyQueue& q = ctx.copyQueue;
  EXPECT_TRUE(q.CopyQueueActive);
  EXPECT_EQ(q.CopyQueueCount, 6);
  EXPECT_EQ(q.CopyQueueReadPos, 0);
  EXPECT_EQ(q.CopyState, 1);
  EXPECT_TRUE(q.CopyTargetFile.IsOpen());
  EXPECT_EQ(q.DdeCopyRequested, 1);
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  // After kDefaultFilterNo was selected, the started copy leaves filter 0 active with a mask of
  // forty '1's.
  EXPECT_EQ(ctx.tables.ActiveFilterNo, 0);
  EXPECT_EQ(ctx.tables.ActiveFilterMask, std::string(40, '1'));
  EXPECT_EQ(RunningTargetJob(ctx.printQueue, ctx.copyQueue), TargetJob::OrderedCopy);
  // A second order while this one runs changes nothing.
  EXPECT_EQ(StartCopyToFileFromDDE(ctx), DdeCopyStart::TargetInUse);
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 1);
  EXPECT_TRUE(FileExists(dir / kCopyQueueFileName));
}

TEST_F(CopyQueueTest, DdeCopyWithoutMatchingReports) {
  ctx.copyQueue.CopyTargetName = dir / "out.txt";
  ctx.copyQueue.DdeCopyRequested = 1;
  // No stored report has exchange 9, so nothing matches.
  ctx.tables.ExchangeFilter = 9;
  Period("20240305", "000000", "20240307", "235959");
  EXPECT_EQ(StartCopyToFileFromDDE(ctx), DdeCopyStart::NothingToCopy);
  // The target is still created, empty and closed, and the exchange filter is back at 0
  // afterwards.
  EXPECT_TRUE(FileExists(dir / "out.txt"));
  EXPECT_EQ(dir.ReadFile("out.txt"), "");
  EXPECT_FALSE(ctx.copyQueue.CopyTargetFile.IsOpen());
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_EQ(ctx.tables.ExchangeFilter, 0);
  // Nothing will be copied, so no acknowledge is left owing to a later copy.
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0);

  // A period without a stored day: the same empty target, which the client
  // may look for.
  ctx.copyQueue.CopyTargetName = dir / "other.txt";
  ctx.copyQueue.DdeCopyRequested = 1;
  Period("20240308", "000000", "20240331", "235959");
  EXPECT_EQ(StartCopyToFileFromDDE(ctx), DdeCopyStart::NothingToCopy);
  EXPECT_TRUE(FileExists(dir / "other.txt"));
  EXPECT_EQ(dir.ReadFile("other.txt"), "");
  EXPECT_FALSE(ctx.copyQueue.CopyTargetFile.IsOpen());
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0);
}

TEST_F(CopyQueueTest, ATargetThatCannotBeCreatedStopsTheCopy) {
  // The parent folder does not exist, so creating the target fails.
  ctx.copyQueue.CopyTargetName = dir / "missing-folder/out.txt";
  ctx.copyQueue.DdeCopyRequested = 1;
  ctx.viewer.ViewDay = "20240307";
  Period("20240305", "090000", "20240307", "235959");
  EXPECT_EQ(StartCopyToFileFromDDE(ctx), DdeCopyStart::TargetFailed);
  EXPECT_EQ(ctx.state.StatusText, "Diskette Error!!");
  // Three beeps of kind 0 mark the failure, together with the status text and an entry in the
  // error log.
  EXPECT_EQ(beeper.beeps, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0);
  EXPECT_FALSE(ctx.state.errorLog.Empty());
  // The viewer stays where it was.
  EXPECT_EQ(ctx.viewer.ViewDay, "20240307");
  // The fixture never set these, so 0 and an empty folder are the values from before the call.
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 0);
  EXPECT_EQ(ctx.viewer.CurrentDayDir, "");
}

TEST_F(CopyQueueTest, StartUpErasesALeftOverQueue) {
  Period("20240305", "000000", "20240307", "235959");
  ASSERT_TRUE(QueueCopyPeriod(ctx));

  // While Closing is set, ClearCopyQueue leaves the queue file in place.
  ctx.state.Closing = true;
  ClearCopyQueue(ctx.state, ctx.copyQueue);
  EXPECT_TRUE(FileExists(dir / kCopyQueueFileName));
  ctx.state.Closing = false;

  // With a count of 6 and Closing cleared, the clear removes the file, zeroes the count and resets
  // the status to "On Line" with no hold.
  ctx.copyQueue.CopyQueueCount = 6;
  ClearCopyQueue(ctx.state, ctx.copyQueue);
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.copyQueue.CopyQueueCount, 0);
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_FALSE(ctx.state.StatusHold);
}

TEST_F(CopyQueueTest, DaysWithoutAReadableIndexArePassedOver) {
  // 6 March has an index of one cut-off record, 7 March's index is a folder.
  dir.WriteFile("M202403/Day06/20240306.IDX",
                "\x06"
                "1200");
  // Replacing 7 March's index with a folder hides reports 5 and 6. The 8 March day added next
  // shows that the walk goes on past both unreadable days.
  std::remove((dir / "M202403/Day07/20240307.IDX").c_str());
  std::filesystem::create_directory(dir / "M202403/Day07/20240307.IDX");
  WriteDay(dir.path(), "20240308", {Rec("20240308", "010000", 8)});
  Period("20240305", "120000", "20240331", "235959");
  ASSERT_TRUE(QueueCopyPeriod(ctx));
  // Report 4 is kept here because the period starts at 5 March 12:00, which equals report 3's
  // time.
  EXPECT_EQ(Queued(), (std::vector<std::int32_t>{3, 4, 8}));
}

// The walk searches on to its period's end, past gaps of any length and
// past today (a day filed under a date ahead of the PC clock), and looks at
// no day after the period.
TEST_F(CopyQueueTest, ThePeriodWalkCrossesGapsOfAnyLength) {
  WriteDay(dir.path(), "20220601", {Rec("20220601", "120000", 10)});  // 643 days before 5 March
  WriteDay(dir.path(), "20251201", {Rec("20251201", "120000", 20)});  // 634 days after 7 March
  struct Case {
    const char* name;
    const char* fromDay;
    const char* toDay;
    std::vector<std::int32_t> queued;
  };
  const Case cases[] = {
      {"years around the store", "20000101", "20991231", {10, 1, 2, 3, 4, 5, 6, 20}},
      {"from a gap on", "20220602", "20251201", {1, 2, 3, 4, 5, 6, 20}},
      {"up to a gap", "20220601", "20251130", {10, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((dir / kCopyQueueFileName).c_str());
    ctx.copyQueue.CopyQueueActive = false;
    Period(c.fromDay, "000000", c.toDay, "235959");
    EXPECT_TRUE(QueueCopyPeriod(ctx));
    EXPECT_EQ(Queued(), c.queued);
  }
  // A period inside a gap walks nothing.
  ctx.copyQueue.CopyQueueActive = false;
  Period("20240308", "000000", "20251130", "235959");
  EXPECT_FALSE(QueueCopyPeriod(ctx));
}

}  // namespace
}  // namespace quorlen
