/*
 * Checks the print queue: a file of fixed-size entries, each naming a day, a record number in that
 * day's index, flags, an exchange and a printed byte, plus the link back from each queued index
 * record through kPrintQueuedFlag and PrintQueuePos. Queueing takes the record the viewer shows,
 * checks it against the index, appends an entry and writes the link. Start-up recovery finds the
 * first unprinted entry, and clearing asks through PrintQueueQuestions and unlinks records not yet
 * printed. When the store's time ordering moves a record, RecordMoved makes its entry follow it,
 * or clears a link that no longer matches the entry it names.
 */
#include "core/print_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "core/thread_string_list.h"
#include "platform/file_names.h"
#include "support/bytes.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::IndexRecord;
using testing::ReadDay;
using testing::WriteDay;

constexpr const char* kDay = "20240304";

TEST(PrintQueueEntry, ExactBytes) {
  TPrintQueueEntry e;
  e.Day = "20240304";
  e.RecordNo = 258;
  e.Flags = 0x18;
  e.Exchange = 7;
  e.Printed = 1;
  const std::string bytes = EncodePrintQueueEntry(e);
  EXPECT_EQ(Hex(bytes),
            Hex(Bytes({8, '2', '0', '2', '4', '0', '3', '0', '4', 0x02, 0x01, 0, 0, 0x18, 7, 1})));
  EXPECT_EQ(DecodePrintQueueEntry(bytes), e);

  e.RecordNo = -2;
  // A negative record number survives the round trip.
  EXPECT_EQ(DecodePrintQueueEntry(EncodePrintQueueEntry(e)).RecordNo, -2);
}

// Answers the two questions the print queue asks, and counts how often clearing asked.
class Answers : public PrintQueueQuestions {
 public:
  bool PrinterInstalled() override { return printer; }
  bool ConfirmClearPrintQueue() override {
    ++asked;
    return yes;
  }
  bool printer = true;
  bool yes = false;
  int asked = 0;
};

class PrintQueueTest : public ::testing::Test {
 protected:
  PrintQueueTest() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    std::vector<TDayIndexRecord> records;
    for (int i = 0; i < 5; ++i) {
      // Five index records for kDay, numbered 0 to 4.
      records.push_back(IndexRecord(kDay, "10000" + std::to_string(i), i * 2, 3, 2));
    }
    WriteDay(dir.path(), kDay, records);
  }

  // The viewer shows record n of kDay, as read from its index.
  void Show(std::int32_t n) {
    ctx.viewer.ViewDay = kDay;
    ctx.viewer.CurrentDayDir = DayFolder(dir.path(), kDay);
    ctx.viewer.ViewRecordNo = n;
    // ViewRecord is a copy of the index record, which PutIntoPrintQueue compares with the index.
    ctx.viewer.ViewRecord = ReadDay(dir.path(), kDay).at(n);
  }

  bool Queue(std::int32_t n) {
    Show(n);
    return PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer);
  }

  std::vector<TPrintQueueEntry> Entries() {
    std::vector<TPrintQueueEntry> out;
    const std::string bytes = dir.ReadFile(kPrintQueueFileName);
    // A trailing partial entry is not returned.
    for (std::size_t at = 0; at + kPrintQueueEntrySize <= bytes.size();
         at += kPrintQueueEntrySize) {
      out.push_back(DecodePrintQueueEntry(std::string_view(bytes).substr(at)));
    }
    return out;
  }

  // A queue file left by an earlier run, with these Printed bytes.
  void LeftOver(const std::vector<int>& printed) {
    std::string bytes;
    for (std::size_t i = 0; i < printed.size(); ++i) {
      // Entry i names record i, with flags 0 and exchange 2.
      TPrintQueueEntry e{kDay, static_cast<std::int32_t>(i), 0, 2,
                         static_cast<std::uint8_t>(printed[i])};
      bytes += EncodePrintQueueEntry(e);
    }
    dir.WriteFile(kPrintQueueFileName, bytes);
  }

  bool QueueFileExists() { return FileExists(dir / kPrintQueueFileName); }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
};

TEST_F(PrintQueueTest, QueueingAppendsEntriesAndLinksTheRecords) {
  // PrintQueueState goes from 0 to 1 on the first queued report.
  ctx.printQueue.PrintQueueState = 0;
  ASSERT_TRUE(Queue(3));
  EXPECT_TRUE(ctx.printQueue.PrintQueueActive);
  EXPECT_EQ(ctx.printQueue.PrintQueueState, 1);
  ASSERT_TRUE(Queue(0));
  ASSERT_TRUE(Queue(4));

  const std::vector<TPrintQueueEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  // Entry 0 names record 3 with flags 0, exchange 2 and nothing printed, and PrintQueueWritePos
  // counts the entries written.
  EXPECT_EQ(entries[0], (TPrintQueueEntry{kDay, 3, 0, 2, 0}));
  EXPECT_EQ(entries[1].RecordNo, 0);
  EXPECT_EQ(entries[2].RecordNo, 4);
  EXPECT_EQ(ctx.printQueue.PrintQueueWritePos, 3);

  const std::vector<TDayIndexRecord> index = ReadDay(dir.path(), kDay);
  // Each queued record carries kPrintQueuedFlag and the number of its entry: record 3 has entry 0,
  // record 0 entry 1 and record 4 entry 2. Record 1 was never queued and has no flags.
  EXPECT_EQ(index[3].PrintFlags & kPrintQueuedFlag, kPrintQueuedFlag);
  EXPECT_EQ(index[3].PrintQueuePos, 0);
  EXPECT_EQ(index[0].PrintQueuePos, 1);
  EXPECT_EQ(index[4].PrintQueuePos, 2);
  EXPECT_EQ(index[1].PrintFlags, 0);
  // The viewer's copy carries the link too.
  EXPECT_EQ(ctx.viewer.ViewRecord.PrintQueuePos, 2);
}

TEST_F(PrintQueueTest, AQueueWhoseFileWentBeginsAnew) {
  ASSERT_TRUE(Queue(1));
  ASSERT_TRUE(Queue(2));
  // With the file gone, the next report starts a new queue at entry 0 with read position 0,
  // instead of being written as entry 2.
  ASSERT_EQ(ErasePrintQueueFile(ctx.state.WorkDir), 0);
  ASSERT_TRUE(Queue(3));
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].RecordNo, 3);
  EXPECT_EQ(ctx.printQueue.PrintQueueWritePos, 1);
  EXPECT_EQ(ctx.printQueue.PrintQueueReadPos, 0);
  EXPECT_EQ(ReadDay(dir.path(), kDay)[3].PrintQueuePos, 0);
}

TEST_F(PrintQueueTest, ARecordThatIsNoLongerTheViewersReportIsNotQueued) {
  Show(2);
  ctx.viewer.ViewRecord.Time = "095959";  // a late report took its place
  // The viewer's copy no longer equals the index record, so nothing is queued: the queue stays
  // inactive, no file or flag is written and an error is logged.
  EXPECT_FALSE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer));
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);
  EXPECT_FALSE(QueueFileExists());
  EXPECT_EQ(ReadDay(dir.path(), kDay)[2].PrintFlags, 0);
  EXPECT_FALSE(ctx.state.errorLog.Empty());

  // While Closing is set, a report that still matches is refused as well.
  ctx.state.Closing = true;
  EXPECT_FALSE(Queue(1));
  EXPECT_FALSE(QueueFileExists());
}

TEST_F(PrintQueueTest, StartUpRecovery) {
  struct Case {
    const char* name;
    std::vector<int> printed;
    bool active;
    std::int32_t readPos;
  };
  // Init sets ReadPos to the first entry whose Printed byte is 0, and the queue is active only if
  // such an entry exists. With all three entries printed ReadPos is 2, and for an empty file it is
  // 0; WritePos is the entry count.
  const Case cases[] = {
      {"entries 0 and 1 printed", {1, 1, 0}, true, 2},
      {"all printed", {1, 1, 1}, false, 2},
      {"first unprinted", {0, 1}, true, 0},
      {"empty file", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeftOver(c.printed);
    Answers no;
    // Answering No asks once and leaves the file for InitPrintQueue to read.
    ClearPrintQueue(ctx.state, ctx.printQueue, no);
    EXPECT_EQ(no.asked, 1);
    EXPECT_TRUE(QueueFileExists());
    InitPrintQueue(ctx.state, ctx.printQueue);
    EXPECT_EQ(ctx.printQueue.PrintQueueActive, c.active);
    EXPECT_EQ(ctx.printQueue.PrintQueueReadPos, c.readPos);
    EXPECT_EQ(ctx.printQueue.PrintQueueWritePos, static_cast<std::int32_t>(c.printed.size()));
    if (c.active) {
      EXPECT_EQ(ctx.printQueue.PrintQueueState, 1);
    }
  }
}

TEST_F(PrintQueueTest, AllPrintedQueueIsReplacedByTheNextOne) {
  // A queue whose entries are all printed is inactive, and the next report replaces the file with
  // a single entry 0 instead of appending it as entry 3.
  LeftOver({1, 1, 1});
  InitPrintQueue(ctx.state, ctx.printQueue);
  ASSERT_FALSE(ctx.printQueue.PrintQueueActive);
  ASSERT_TRUE(Queue(1));
  const std::vector<TPrintQueueEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].RecordNo, 1);
  EXPECT_EQ(entries[0].Printed, 0);
  EXPECT_EQ(ReadDay(dir.path(), kDay)[1].PrintQueuePos, 0);
}

TEST_F(PrintQueueTest, NoQueueFileAndACutOffEntry) {
  InitPrintQueue(ctx.state, ctx.printQueue);
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);
  EXPECT_EQ(ctx.printQueue.PrintQueueWritePos, 0);

  LeftOver({1, 0});
  // Adds a third entry cut short after a length byte 8 and four characters of the day.
  dir.WriteFile(kPrintQueueFileName, dir.ReadFile(kPrintQueueFileName) +
                                         "\x08"
                                         "2024");
  // The cut entry is not counted, so WritePos stays 2, and an error is logged.
  InitPrintQueue(ctx.state, ctx.printQueue);
  EXPECT_TRUE(ctx.printQueue.PrintQueueActive);
  EXPECT_EQ(ctx.printQueue.PrintQueueReadPos, 1);
  EXPECT_EQ(ctx.printQueue.PrintQueueWritePos, 2);
  EXPECT_FALSE(ctx.state.errorLog.Empty());
  // The next entry overwrites the cut-off bytes.
  ASSERT_TRUE(Queue(4));
  // Entry 2 is written at twice the entry size, over the cut bytes, so the file is exactly three
  // entries long.
  EXPECT_EQ(dir.ReadFile(kPrintQueueFileName).size(), 3 * kPrintQueueEntrySize);
  EXPECT_EQ(Entries()[2].RecordNo, 4);
}

TEST_F(PrintQueueTest, ClearingTheQueue) {
  // No printer installed: erased without a question.
  LeftOver({0});
  Answers noPrinter;
  noPrinter.printer = false;
  // Without a printer the file is erased without asking, and the status shows On Line without
  // hold.
  ClearPrintQueue(ctx.state, ctx.printQueue, noPrinter);
  EXPECT_EQ(noPrinter.asked, 0);
  EXPECT_FALSE(QueueFileExists());
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_FALSE(ctx.state.StatusHold);

  // Answer Yes: erased, and nothing is printed afterwards.
  LeftOver({1, 0});
  Answers yes;
  yes.yes = true;
  // Yes erases the file even though an entry is unprinted, so Init afterwards finds no queue.
  ClearPrintQueue(ctx.state, ctx.printQueue, yes);
  EXPECT_EQ(yes.asked, 1);
  EXPECT_FALSE(QueueFileExists());
  InitPrintQueue(ctx.state, ctx.printQueue);
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);

  // No file: no question at all.
  Answers none;
  // With no queue file there is nothing to ask.
  ClearPrintQueue(ctx.state, ctx.printQueue, none);
  EXPECT_EQ(none.asked, 0);
}

TEST_F(PrintQueueTest, ClearingUnlinksTheReportsNotPrinted) {
  ASSERT_TRUE(Queue(1));
  ASSERT_TRUE(Queue(2));
  // Entry 0, which names record 1, is marked printed before clearing.
  ASSERT_EQ(MarkPrintQueueEntryPrinted(ctx.state.WorkDir, 0), 0);
  Answers yes;
  yes.yes = true;
  ClearPrintQueue(ctx.state, ctx.printQueue, yes);
  const std::vector<TDayIndexRecord> index = ReadDay(dir.path(), kDay);
  // Record 1's entry was printed (the engine clears its flag itself); record
  // 2's was not and its link goes with the queue.
  EXPECT_EQ(index[1].PrintFlags & kPrintQueuedFlag, kPrintQueuedFlag);
  EXPECT_EQ(index[2].PrintFlags & kPrintQueuedFlag, 0);
}

TEST_F(PrintQueueTest, EngineAccessToTheFile) {
  ASSERT_TRUE(Queue(2));
  ASSERT_TRUE(Queue(3));
  TPrintQueueEntry e;
  // ReadPrintQueueEntry and MarkPrintQueueEntryPrinted work on entry numbers and give ERANGE at or
  // past the number of entries, which is 2 here; marking sets only that entry's Printed byte.
  ASSERT_EQ(ReadPrintQueueEntry(ctx.state.WorkDir, 1, e), 0);
  EXPECT_EQ(e.RecordNo, 3);
  EXPECT_EQ(ReadPrintQueueEntry(ctx.state.WorkDir, 2, e), ERANGE);
  EXPECT_EQ(MarkPrintQueueEntryPrinted(ctx.state.WorkDir, 1), 0);
  EXPECT_EQ(Entries()[1].Printed, 1);
  EXPECT_EQ(Entries()[0].Printed, 0);
  EXPECT_EQ(MarkPrintQueueEntryPrinted(ctx.state.WorkDir, 2), ERANGE);
  // Erasing a file that is already gone also returns 0.
  EXPECT_EQ(ErasePrintQueueFile(ctx.state.WorkDir), 0);
  EXPECT_EQ(ErasePrintQueueFile(ctx.state.WorkDir), 0);
}

TEST_F(PrintQueueTest, AQueueFileOfAnotherSpellingIsUsed) {
  LeftOver({1, 0});
  // The queue file is renamed to a lower-case spelling; Init reads it, and the next entry is
  // appended to it.
  std::rename((dir / kPrintQueueFileName).c_str(), (dir / "qlprtque.idx").c_str());
  InitPrintQueue(ctx.state, ctx.printQueue);
  EXPECT_TRUE(ctx.printQueue.PrintQueueActive);
  ASSERT_TRUE(Queue(0));
  EXPECT_EQ(dir.ReadFile("qlprtque.idx").size(), 3 * kPrintQueueEntrySize);
  EXPECT_FALSE(QueueFileExists());  // no second file under the other spelling
}

// The store writer's time ordering moved a queued record from old to new.
class RecordMovedTest : public PrintQueueTest {
 protected:
  // Moves record `from` to `to` in the index the way the time ordering does
  // (the records in between shift), then tells the queue.
  void Move(std::int32_t from, std::int32_t to) {
    // The moved record keeps its flag and PrintQueuePos, and the records between from and to shift
    // one place.
    std::vector<TDayIndexRecord> index = ReadDay(dir.path(), kDay);
    const TDayIndexRecord moved = index[from];
    index.erase(index.begin() + from);
    index.insert(index.begin() + to, moved);
    WriteDay(dir.path(), kDay, index);
    if (moved.PrintFlags & kPrintQueuedFlag) {
      // The queue is told only about a flagged record, and is given the entry that record's link
      // names.
      ctx.registry.printQueue->RecordMoved(moved.PrintQueuePos, kDay, from, to);
    }
  }
};

TEST_F(RecordMovedTest, TheEntryFollowsItsRecord) {
  ASSERT_EQ(ctx.registry.printQueue, &ctx.printQueueLinks);
  ASSERT_TRUE(Queue(1));
  ASSERT_TRUE(Queue(3));
  EXPECT_TRUE(ctx.registry.printQueue->PrintQueueActive());
  // Record 3 moves to index 4 and record 4 to index 3. Entry 1 now names 4 and the record at 4
  // still links to entry 1, while entry 0 keeps record 1.
  Move(3, 4);
  EXPECT_EQ(Entries()[1].RecordNo, 4);
  EXPECT_EQ(Entries()[0].RecordNo, 1);
  const TDayIndexRecord r = ReadDay(dir.path(), kDay)[4];
  EXPECT_EQ(r.PrintFlags & kPrintQueuedFlag, kPrintQueuedFlag);
  EXPECT_EQ(r.PrintQueuePos, 1);
}

TEST_F(RecordMovedTest, AStaleLinkIsClearedNotFollowed) {
  // A report queued, then the queue dropped without erasing the file (as the
  // abort of a print to a file does), and a new queue started with another
  // report: the old record still names entry 0.
  ASSERT_TRUE(Queue(1));
  // Dropping the queue without erasing the file makes the next Queue start over at entry 0. That
  // entry now names record 3, while record 1 still says entry 0.
  ctx.printQueue.PrintQueueActive = false;
  ASSERT_TRUE(Queue(3));

  // RecordMoved sees that entry 0 names record 3, not 1, so the entry stays and only the moved
  // record, now at 2, loses its flag; record 3 stays at 3.
  Move(1, 2);
  // Entry 0 names record 3 and stays so; the stale flag is gone.
  EXPECT_EQ(Entries()[0].RecordNo, 3);
  const std::vector<TDayIndexRecord> index = ReadDay(dir.path(), kDay);
  EXPECT_EQ(index[2].PrintFlags & kPrintQueuedFlag, 0);
  EXPECT_EQ(index[3].PrintFlags & kPrintQueuedFlag, kPrintQueuedFlag);

  // No queue file at all: the same.
  ASSERT_EQ(ErasePrintQueueFile(ctx.state.WorkDir), 0);
  // With no file to check the link against, the moved record at 4 loses its flag too.
  Move(3, 4);
  EXPECT_EQ(ReadDay(dir.path(), kDay)[4].PrintFlags & kPrintQueuedFlag, 0);
}

// The same through the store writer: late reports are sorted in before queued
// ones.
class StoreWriterOrderTest : public ::testing::Test {
 protected:
  // The clock is fixed at 2024-03-10 12:00, and the startup lists and scroll buffer are set up
  // before the writer takes any report.
  StoreWriterOrderTest() : clock({2024, 3, 10, 12, 0, 0, 0}), ctx(clock), writer(ctx) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
  }

  // Builds a report from an STX line, a header with NORTH, the date and time, a sequence line with
  // the text and a body line, then hands it to the store writer as coming from the main port.
  void Put(const std::string& time, const std::string& text) {
    TThreadStringList list;
    list.Clear();
    for (const std::string& l : {std::string("\x02"), "    NORTH             2024-03-10  " + time,
                                 "  * SEQ=0001+  100 " + text, std::string("    BODY")}) {
      list.Add(l);
    }
    writer.PutReportInFile(list, 0, ReportOrigin::MainPort(false));
  }

  void Show(std::int32_t n) {
    ctx.viewer.ViewDay = "20240310";
    ctx.viewer.CurrentDayDir = DayFolder(dir.path(), "20240310");
    ctx.viewer.ViewRecordNo = n;
    ctx.viewer.ViewRecord = ReadDay(dir.path(), "20240310").at(n);
  }

  // Reads entry n straight from the file, and fails the test if that read fails.
  TPrintQueueEntry Entry(std::int32_t n) {
    TPrintQueueEntry e;
    EXPECT_EQ(ReadPrintQueueEntry(ctx.state.WorkDir, n, e), 0);
    return e;
  }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  StoreWriter writer;
};

TEST_F(StoreWriterOrderTest, QueuedReportStillPrintsAfterALateReport) {
  Put("10:00:00", "FIRST");
  Put("10:05:00", "SECOND");
  Show(1);
  ASSERT_TRUE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer));

  // LATE at 10:01 is sorted in before SECOND, so SECOND moves from 1 to 2; its queue entry, its
  // flag and the viewer all follow it.
  Put("10:01:00", "LATE");
  const std::vector<TDayIndexRecord> index = ReadDay(dir.path(), "20240310");
  ASSERT_EQ(index.size(), 3u);
  // Index times are stored without colons, so 10:05:00 becomes 100500.
  EXPECT_EQ(index[2].Time, "100500");
  EXPECT_EQ(Entry(0).RecordNo, 2);
  EXPECT_EQ(index[2].PrintFlags & kPrintQueuedFlag, kPrintQueuedFlag);
  // The viewer follows its report too.
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 2);
}

TEST_F(StoreWriterOrderTest, AStaleLinkNeverRedirectsTheNewQueue) {
  Put("10:00:00", "FIRST");
  Put("10:05:00", "SECOND");
  Put("10:10:00", "THIRD");
  Show(1);
  ASSERT_TRUE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer));
  ctx.printQueue.PrintQueueActive = false;  // dropped, the file left behind
  Show(2);
  ASSERT_TRUE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue,
                                ctx.viewer));  // a new queue: its entry 0 is THIRD

  // SECOND still links to entry 0 of the dropped queue. When it moves, entry 0 names THIRD, so the
  // writer clears SECOND's flag and keeps entry 0 on THIRD, now record 3.
  Put("10:01:00", "LATE");  // SECOND and THIRD move one down
  EXPECT_EQ(Entry(0).RecordNo, 3);
  const std::vector<TDayIndexRecord> index = ReadDay(dir.path(), "20240310");
  EXPECT_EQ(index[2].PrintFlags & kPrintQueuedFlag, 0);  // SECOND: stale link cleared
  EXPECT_EQ(index[3].PrintFlags & kPrintQueuedFlag, kPrintQueuedFlag);
}

}  // namespace
}  // namespace quorlen
