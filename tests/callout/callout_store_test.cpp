/*
 * Checks the call-out store, which keeps each day's reports as text in 64-byte blocks in a .Alm
 * file, one fixed-size record per report in the .IDX file of the same day, and a .log of what
 * became of them, all in the CallOut folder. StoreRig builds a store over a temporary folder and a
 * fake clock. The tests write reports, walk them with the mask-filtered readers over yesterday and
 * today, clear and expire their pending bits, and check that writes refused by a full disk leave
 * nothing behind and are retried later.
 */
#include "callout/callout_store.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

// The store is declared after dir and clock, so both exist when the constructor hands them to it;
// each test gets its own empty folder.
struct StoreRig {
  StoreRig() : store(dir.path(), clock) {}
  std::string File(const std::string& name) const { return dir.ReadFile("CallOut/" + name); }
  // Stores a report on the PC day the clock shows, then sets its mask.
  void Put(const std::vector<std::string>& lines, std::uint8_t mask = kMaskAll) {
    store.StoreReport("20240310", "093015", 11, 3, lines, "", false);
    // The report goes under the day the clock shows, not the date passed above, so the record just
    // appended is the last one of Today().
    const std::string day = store.Today();
    CallOutRecord r;
    // A failed ASSERT here leaves only Put, and the rewrite below is then skipped.
    ASSERT_TRUE(store.ReadRecord(day, store.RecordCount(day) - 1, r));
    r.PendingMask = mask;
    store.WriteRecord(day, store.RecordCount(day) - 1, r);
  }
  TempDir dir;
  // The dates "20240310" and the log timestamps in the tests below rely on this starting time.
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  CallOutStore store;
};

TEST(CallOutStore, StoresTheTextInBlocksAndTheRecordFieldByField) {
  StoreRig t;
  t.store.NewCallOutRecord.Person1.Name = "Ann";
  // The trailing spaces of the first line are dropped, and the SMS text is joined to the second
  // line with "<>".
  t.store.StoreReport("20240310", "093015", 11, 3, {"L1   ", "L2", "L3"}, "SMS", false);

  const std::string alm = t.File("20240310.Alm");
  // Worked size: STX 1, two blank line ends 4, "L1" 4, "L2<>SMS" 9, "L3" 4, ETX 1 and two line
  // ends 4 make 27 bytes; 36 spaces bring it to 63, and a carriage return closes the 64-byte
  // block.
  const std::string text = std::string("\x02\r\n\r\nL1\r\nL2<>SMS\r\nL3\r\n\x03\r\n\r\n");
  ASSERT_EQ(alm.size(), 64u);
  EXPECT_EQ(alm.substr(0, text.size()), text);
  EXPECT_EQ(alm.substr(text.size(), 36), std::string(36, ' '));
  EXPECT_EQ(alm.back(), '\r');

  const std::string idx = t.File("20240310.IDX");
  ASSERT_EQ(idx.size(), kCallOutRecordSize);
  EXPECT_EQ(idx[0], 7);
  // Numbers in the record are little-endian, so RRN 11 is stored as 0B 00.
  EXPECT_EQ(idx.substr(18, 2), std::string("\x0B\x00", 2));
  EXPECT_EQ(idx.substr(20, 4), std::string(4, '\0'));  // AlmBlock 0
  EXPECT_EQ(idx.substr(24, 2), std::string("\x05\x00", 2));
  EXPECT_EQ(idx[26], 3);
  // Strings are stored as a length byte followed by their characters, so "Ann" takes four bytes.
  EXPECT_EQ(idx.substr(48, 4),
            "\x03"
            "Ann");
  EXPECT_EQ(idx.substr(1, 7),
            "\x06"
            "093015");
  // A second call-out while the first runs keeps the record that started it.
  t.store.NewCallOutRecord.Person1.Name = "Bob";
  t.store.StoreReport("20240310", "093016", 12, 3, {"X"}, "", true);
  // With the last argument true, the store keeps StartCallOutRecord from the first call and does
  // not take Bob's.
  EXPECT_EQ(t.store.StartCallOutRecord.Person1.Name, "Ann");
  CallOutRecord second;
  ASSERT_TRUE(t.store.ReadRecord("20240310", 1, second));
  // The first text filled one block, so the second text starts in block 1.
  EXPECT_EQ(second.AlmBlock, 1u);
}

TEST(CallOutStore, TextEndingOnABlockBoundaryGetsAFullBlankBlock) {
  StoreRig t;
  // STX, two blank line ends, the 52 characters with their line end, ETX and two more line ends
  // come to exactly 64 bytes.
  t.store.StoreReport("20240310", "093015", 11, 3, {std::string(52, 'A')}, "", false);
  EXPECT_EQ(t.File("20240310.Alm").size(), 128u);
  // A text ending on the boundary still gets a padding block of 63 spaces and a carriage return,
  // which is why the next text starts in block 2.
  EXPECT_EQ(t.File("20240310.Alm").substr(64), std::string(63, ' ') + "\r");
  t.store.StoreReport("20240310", "093015", 11, 3, {"B"}, "", false);
  CallOutRecord r;
  ASSERT_TRUE(t.store.ReadRecord("20240310", 1, r));
  EXPECT_EQ(r.AlmBlock, 2u);
}

TEST(CallOutStore, LongLinesKeepTheirEndSoTheReaderCountsLinesRight) {
  StoreRig t;
  // The second line with its SMS text is far over 255 characters.
  t.store.StoreReport("20240310", "093015", 11, 3,
                      {"first", std::string(300, 'x'), "third", "fourth"}, std::string(40, 's'),
                      false);
  ASSERT_TRUE(t.store.GetFirstReport(kMaskAll));
  ASSERT_EQ(t.store.CallOutReportLines.size(), 4u);
  EXPECT_EQ(t.store.CallOutReportLines[1], std::string(152, 'x'));  // the reader keeps 152
  EXPECT_EQ(t.store.CallOutReportLines[2], "third");
  EXPECT_EQ(t.store.CallOutReportLines[3], "fourth");
}

TEST(CallOutStore, ReadersWalkYesterdayThenToday) {
  StoreRig t;
  // Put follows the clock, so these two records go to 20240309 and the next one to 20240310.
  t.clock.Set({2024, 3, 9, 10, 0, 0, 0});
  t.Put({"y0"});
  t.Put({"y1"});
  t.clock.Set({2024, 3, 10, 10, 0, 0, 0});
  t.Put({"t0"});
  CallOutStore& s = t.store;
  // Gives the readers' position as day and record index.
  auto where = [&] { return s.CallOutDay + ":" + std::to_string(s.CallOutIndexPos); };

  ASSERT_TRUE(s.GetFirstReport(kMaskVoice));
  EXPECT_EQ(where(), "20240309:0");
  EXPECT_EQ(s.CallOutReportLines, std::vector<std::string>{"y0"});
  ASSERT_TRUE(s.GetNextReport(kMaskVoice));
  EXPECT_EQ(where(), "20240309:1");
  ASSERT_TRUE(s.GetNextReport(kMaskVoice));  // on to today's record 0
  EXPECT_EQ(where(), "20240310:0");
  EXPECT_FALSE(s.GetNextReport(kMaskVoice));
  // A failed step forward leaves the position where it was.
  EXPECT_EQ(where(), "20240310:0");
  // After a failed step forward, a step back reads the current record again.
  ASSERT_TRUE(s.GetPreviousReport(kMaskVoice));
  EXPECT_EQ(where(), "20240310:0");
  ASSERT_TRUE(s.GetPreviousReport(kMaskVoice));  // back to yesterday's last
  EXPECT_EQ(where(), "20240309:1");
  ASSERT_TRUE(s.GetPreviousReport(kMaskVoice));
  EXPECT_FALSE(s.GetPreviousReport(kMaskVoice));  // never to the day before
  EXPECT_EQ(where(), "20240309:0");
  ASSERT_TRUE(s.GetNextReport(kMaskVoice));  // reads the current one again
  EXPECT_EQ(where(), "20240309:0");
}

TEST(CallOutStore, ReadersSkipRecordsWithoutTheMaskAndStopAtOne) {
  StoreRig t;
  t.Put({"a"}, kMaskEmail);
  t.Put({"b"}, kMaskVoice);
  t.Put({"c"}, kMaskEmail);
  CallOutStore& s = t.store;
  // Record 0 holds only the email bit, so the reader passes it and stops at record 1.
  ASSERT_TRUE(s.GetFirstReport(kMaskVoice));
  EXPECT_EQ(s.CallOutIndexPos, 1);
  EXPECT_FALSE(s.GetNextReport(kMaskVoice));  // one record examined: c has no voice bit
  EXPECT_EQ(s.CallOutIndexPos, 1);

  // A read that finds nothing leaves the last report's lines as they were.
  s.CallOutReportLines = {"kept"};
  EXPECT_FALSE(s.GetFirstReport(kMaskSendToPc));
  EXPECT_EQ(s.CallOutReportLines, std::vector<std::string>{"kept"});
}

TEST(CallOutStore, SetRecordsAsPlayedClearsOnlyTheGivenRecordsAndNamesTheBitsItCleared) {
  StoreRig t;
  t.Put({"a"});              // 000: every channel pending
  t.Put({"b"}, kMaskVoice);  // 001: the voice call only
  t.Put({"c"});              // 002: not given below
  t.store.GetFirstReport(kMaskAll);
  // The reader's record is copied, to show below that clearing bits does not move the reader.
  const CallOutRecord reader = t.store.ReadCallOutRecord;
  // Bits are cleared only where the record has them: record 0 loses Email and Voice, record 1 only
  // Voice, and record 2 is not named.
  t.store.SetRecordsAsPlayed({{"20240310", 0}, {"20240310", 1}}, kMaskEmail | kMaskVoice,
                             RecordOutcome::Sent);
  const auto mask = [&](int n) {
    CallOutRecord r;
    EXPECT_TRUE(t.store.ReadRecord("20240310", n, r));
    return r.PendingMask;
  };
  EXPECT_EQ(mask(0), kMaskSendToPc);
  EXPECT_EQ(mask(1), 0);
  EXPECT_EQ(mask(2), kMaskAll);
  const std::string log = t.File("20240310.log");
  EXPECT_NE(log.find("2024-03-10 09:30:15> Report set to Email+Voice send, 20240310 000\r\n"),
            std::string::npos);
  // Only the bit it had: the name of the mask given is not claimed.
  EXPECT_NE(log.find("> Report set to Voice send, 20240310 001\r\n"), std::string::npos);
  EXPECT_EQ(log.find("002"), std::string::npos);
  // The list line carries the "Ptr=" prefix in place of the log's timestamp.
  EXPECT_EQ(t.store.ListBox1.Lines().back(), "Ptr=  1: Report set to Voice send, 20240310 001");
  EXPECT_EQ(t.store.ReadCallOutRecord, reader);  // the reader stays where it was
  // Nothing changes a second time: no second line.
  EXPECT_EQ(t.store.SetRecordsAsPlayed({{"20240310", 0}}, kMaskEmail, RecordOutcome::Sent), 0);
  EXPECT_EQ(t.File("20240310.log"), log);

  // The records pending for a mask, and those stored before a moment.
  const RecordHorizon before = t.store.Horizon();
  t.Put({"d"}, kMaskSendToPc);
  // Record 1 holds no bits, so only records 0, 2 and 3 are pending for SendToPc.
  EXPECT_EQ(t.store.PendingRecords(kMaskSendToPc),
            (std::vector<RecordRef>{{"20240310", 0}, {"20240310", 2}, {"20240310", 3}}));
  EXPECT_EQ(t.store.PendingRecords(kMaskSendToPc, &before),
            (std::vector<RecordRef>{{"20240310", 0}, {"20240310", 2}}));
  EXPECT_FALSE(CallOutStore::Within({"20240310", 3}, before));

  // Counts the records that hold any of the given bits: 0 and 3 with SendToPc and 2 with all of
  // them, while 1 holds none.
  t.store.CountActiveReports(kMaskVoice | kMaskSendToPc);
  EXPECT_EQ(t.store.ActiveReportCount, 3);
  EXPECT_FALSE(t.store.GetNextReport(kMaskAll));  // the position stands at the last record
}

TEST(CallOutStore, EachOutcomeHasItsLogLineAndOnlyTheLastTwoKeepTheBits) {
  struct Case {
    RecordOutcome outcome;
    const char* line;
    bool clears;
  };
  const std::vector<Case> cases = {
      {RecordOutcome::Sent, " Report set to Email send, 20240310 000", true},
      {RecordOutcome::Failed, " Report set to Email failed, 20240310 000", true},
      {RecordOutcome::SwitchedOff, " Report Email not sent: switched off, 20240310 000", true},
      {RecordOutcome::Attended, " Report Email not sent: Attended, 20240310 000", true},
      {RecordOutcome::InactiveAtStartup,
       " Report Email set inactive at start-up, not sent, 20240310 000", true},
      {RecordOutcome::ManualReset,
       " Report Email set inactive by the manual reset, not sent, 20240310 000", true},
      {RecordOutcome::Expired, " Report Email expired, not sent, 20240310 000", true},
      {RecordOutcome::FailedStillPending, " Report Email failed, still pending, 20240310 000",
       false},
      {RecordOutcome::EndedByClose,
       " Report Email not sent: call-out ended by the close, 20240310 000", false},
  };
  for (const Case& c : cases) {
    StoreRig t;
    t.Put({"a"}, kMaskEmail);
    // The mask given is kMaskAll, but the record holds only Email, so the line names Email alone.
    t.store.SetRecordsAsPlayed({{"20240310", 0}}, kMaskAll, c.outcome);
    // Each case has a fresh rig, so the log holds just this one line.
    EXPECT_EQ(t.File("20240310.log"), "2024-03-10 09:30:15>" + std::string(c.line) + "\r\n");
    CallOutRecord r;
    ASSERT_TRUE(t.store.ReadRecord("20240310", 0, r));
    EXPECT_EQ(r.PendingMask, c.clears ? 0 : kMaskEmail) << c.line;
  }
  // The close's lines are written while the program closes; the others not.
  bool closing = true;
  TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  // A store built with the closing flag set.
  CallOutStore store(dir.path(), clock, &closing);
  store.StoreReport("20240310", "093015", 11, 3, {"a"}, "", false);
  store.SetRecordsAsPlayed({{"20240310", 0}}, kMaskAll, RecordOutcome::Sent);
  // The Sent call above cleared every bit, so this one has none left and writes no line either.
  store.SetRecordsAsPlayed({{"20240310", 0}}, kMaskAll, RecordOutcome::EndedByClose);
  EXPECT_EQ(dir.ReadFile("CallOut/20240310.log"), "");
}

TEST(CallOutStore, RecordsOlderThanYesterdayAreExpiredOnce) {
  StoreRig t;
  t.clock.Set({2024, 3, 7, 9, 0, 0, 0});
  t.Put({"a"}, kMaskVoice);
  // Record b has no bits pending, so it is neither expired nor logged.
  t.Put({"b"}, 0);
  t.clock.Set({2024, 3, 8, 9, 0, 0, 0});
  t.Put({"c"}, kMaskSendToPc);
  t.clock.Set({2024, 3, 9, 9, 0, 0, 0});
  t.Put({"d"});  // yesterday's, seen by the readers
  t.clock.Set({2024, 3, 10, 9, 30, 15, 0});
  // Two records expire, a and c; yesterday's d is left alone, and both lines go to today's log
  // with today's time.
  EXPECT_EQ(t.store.ExpireOldRecords(), 2);
  const std::string log = t.File("20240310.log");
  EXPECT_EQ(log,
            "2024-03-10 09:30:15> Report Voice expired, not sent, 20240307 000\r\n"
            "2024-03-10 09:30:15> Report SendToPc expired, not sent, 20240308 000\r\n");
  CallOutRecord r;
  ASSERT_TRUE(t.store.ReadRecord("20240307", 0, r));
  EXPECT_EQ(r.PendingMask, 0);
  ASSERT_TRUE(t.store.ReadRecord("20240309", 0, r));
  EXPECT_EQ(r.PendingMask, kMaskAll);
  // A second run finds nothing pending on the old days and writes nothing.
  EXPECT_EQ(t.store.ExpireOldRecords(), 0);
  EXPECT_EQ(t.File("20240310.log"), log);
}

TEST(CallOutStore, ACallOutIsWholeOrAbsentAndKeptUntilItCanBeWritten) {
  // One report of three short lines: one 64-byte text block and a record.
  const std::vector<std::string> lines = {"L1", "L2", "L3"};
  // The disk takes the given number of bytes: 0 refuses the text, 30 cuts the 64-byte block, 64
  // takes the block but refuses the record, and 64 + 176 breaks off inside the record.
  struct Case {
    const char* name;
    std::int64_t room;  // what the disk takes of the second call-out
    const char* file;   // named in the error log
  } const cases[] = {
      {"text refused", 0, "CallOut/20240310.Alm"},
      {"text cut part-way", 30, "CallOut/20240310.Alm"},
      {"index refused", 64, "CallOut/20240310.IDX"},
      {"index cut part-way through the record", 64 + 176, "CallOut/20240310.IDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRig t;
    std::vector<std::string> errors;
    // Errors go to this callback and not to the program's log.
    t.store.errorLog = [&](const std::string& e) { errors.push_back(e); };
    ASSERT_EQ(t.store.StoreReport("20240310", "093015", 11, 3, lines, "", false), 1);
    {
      // The disk's limit holds only until the end of this block.
      SimulatedDisk disk(c.room);
      // A refused call-out returns 0 and is kept by the store to be written later.
      EXPECT_EQ(t.store.StoreReport("20240310", "093016", 12, 3, lines, "", true), 0);
      // Nothing of it stays in the files: the first call-out reads as before.
      EXPECT_EQ(t.File("20240310.Alm").size(), 64u);
      EXPECT_EQ(t.File("20240310.IDX").size(), kCallOutRecordSize);
      // A later call-out is kept as well; after the retry the records come out in the order the
      // call-outs arrived.
      EXPECT_EQ(t.store.StoreReport("20240310", "093017", 13, 3, lines, "", true), 0);
      EXPECT_EQ(t.store.UnwrittenCount(), 2u);
      // While the disk is still full, a retry writes none of them and logs no further error.
      EXPECT_EQ(t.store.WriteUnwritten(), 0);
      ASSERT_EQ(errors.size(), 2u);  // one line for each, not one for each try
      EXPECT_NE(errors[0].find("093016 (RRN 12) could not be written to " + std::string(c.file) +
                               ": No space left on device"),
                std::string::npos)
          << errors[0];
      EXPECT_NE(errors[1].find("093017 (RRN 13)"), std::string::npos) << errors[1];
    }
    EXPECT_EQ(t.store.WriteUnwritten(), 2);
    EXPECT_EQ(t.store.UnwrittenCount(), 0u);
    EXPECT_EQ(t.store.RecordCount("20240310"), 3);
    EXPECT_EQ(t.File("20240310.IDX").size(), 3 * kCallOutRecordSize);
    for (int n = 0; n < 3; ++n) {
      CallOutRecord r;
      ASSERT_TRUE(t.store.ReadRecord("20240310", n, r));
      EXPECT_EQ(r.Rrn, 11 + n);
      // Each text took one block, so record n starts at block n.
      EXPECT_EQ(r.AlmBlock, static_cast<std::uint32_t>(n));
      EXPECT_EQ(r.PendingMask, kMaskAll);
    }
    t.store.GetFirstReport(kMaskAll);
    for (int n = 0; n < 3; ++n) {
      // Even an empty SMS text leaves "<>" on the second line.
      EXPECT_EQ(t.store.CallOutReportLines, (std::vector<std::string>{"L1", "L2<>", "L3"}));
      t.store.GetNextReport(kMaskAll);
    }
    EXPECT_NE(errors.back().find("after all"), std::string::npos);
  }
}

TEST(CallOutStore, APartialRecordIsCutAtOpenAndARefusedRewriteKeepsItsBits) {
  StoreRig t;
  std::vector<std::string> errors;
  t.store.errorLog = [&](const std::string& e) { errors.push_back(e); };
  t.Put({"a"});
  // An earlier run stopped 176 bytes into the next record.
  AppendToFile(t.dir / "CallOut/20240310.IDX", std::string(176, 'x'));
  CallOutStore reopened(t.dir.path(), t.clock);
  reopened.errorLog = t.store.errorLog;
  // Cuts the .IDX back to its last whole record and says so in the error log.
  reopened.CutPartialRecords();
  EXPECT_EQ(t.File("20240310.IDX").size(), kCallOutRecordSize);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("the 176 bytes of a record written in part were cut"),
            std::string::npos);

  // Clearing the bits on a full disk: the record keeps them, the error log
  // says why and the call-out log does not call it sent.
  const std::string log = t.File("20240310.log");
  {
    SimulatedDisk full(0);
    reopened.SetRecordsAsPlayed({{"20240310", 0}}, kMaskEmail, RecordOutcome::Sent);
  }
  CallOutRecord r;
  ASSERT_TRUE(reopened.ReadRecord("20240310", 0, r));
  EXPECT_EQ(r.PendingMask, kMaskAll);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("Call-out record 0 of CallOut/20240310.IDX could not be written"),
            std::string::npos);
  EXPECT_EQ(t.File("20240310.log").find(" Report set to Email send"), std::string::npos);
  // With the disk free again, a later outcome for the same bits is logged as usual.
  reopened.SetRecordsAsPlayed({{"20240310", 0}}, kMaskEmail, RecordOutcome::Failed);
  EXPECT_NE(t.File("20240310.log").find(" Report set to Email failed, 20240310 000"),
            std::string::npos);
}

TEST(CallOutStore, LogListKeeps250LinesAndOnlyPointsWhileARecordIsCurrent) {
  StoreRig t;
  // CallOutIndexPos does not yet point at a record, so nothing goes to the list.
  t.store.WriteLog("no record");
  EXPECT_TRUE(t.store.ListBox1.Lines().empty());
  t.store.CallOutIndexPos = 7;
  // Of 260 lines the list keeps the last 250, so it starts at "10" once the ten oldest are
  // dropped.
  for (int i = 0; i < 260; ++i) t.store.WriteLog(std::to_string(i));
  EXPECT_EQ(t.store.ListBox1.Lines().size(), 250u);
  EXPECT_EQ(t.store.ListBox1.Lines().front(), "Ptr=  7:10");
  bool closing = true;
  CallOutStore closed(t.dir.path(), t.clock, &closing);
  const std::string before = t.File("20240310.log");
  // While the program closes, WriteLog leaves the log file untouched.
  closed.WriteLog("while closing");
  EXPECT_EQ(t.File("20240310.log"), before);
}

TEST(CallOutStore, DamagedFilesAreReadAsFarAsTheyGo) {
  StoreRig t;
  t.Put({"a", "b"});
  // A cut-off record at the end: the next record goes after the last whole one.
  AppendToFile(t.dir / "CallOut/20240310.IDX", "junk");
  EXPECT_EQ(t.store.RecordCount("20240310"), 1);
  t.Put({"c"});
  // The new record overwrote the stray bytes, so the file holds exactly two records.
  EXPECT_EQ(t.File("20240310.IDX").size(), 2 * kCallOutRecordSize);

  struct Case {
    const char* name;
    std::uint32_t block;
    std::uint16_t lineCount;
    const char* first;  // the first line read, null for none
    const char* log;
  } cases[] = {
      {"block past the end", 99, 4, nullptr, "record-         99 of File 20240310.Alm"},
      {"line count far too high", 0, 65535, "a", "record+ "},
  };
  int beeps = 0;
  // Counts the beeps the store sounds on damaged text.
  t.store.beep = [&] { ++beeps; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.store.ReadCallOutRecord.AlmBlock = c.block;
    t.store.ReadCallOutRecord.LineCount = c.lineCount;
    t.store.CallOutDay = "20240310";
    // Reads the text that the block and line count set by hand in ReadCallOutRecord point to.
    t.store.GetReportText();
    // The second report's text follows in the next blocks and is read on.
    if (c.first == nullptr) {
      EXPECT_TRUE(t.store.CallOutReportLines.empty());
    } else {
      ASSERT_FALSE(t.store.CallOutReportLines.empty());
      EXPECT_EQ(t.store.CallOutReportLines[0], c.first);
    }
    EXPECT_NE(t.File("20240310.log").find(c.log), std::string::npos);
  }
  EXPECT_EQ(beeps, 2);

  // Length bytes above their field's width are read as the width.
  std::string bytes(kCallOutRecordSize, '\xFF');
  // Every length byte here is 255, above the width of any field.
  const CallOutRecord r = CallOutRecord::Decode(bytes);
  EXPECT_EQ(r.Time.size(), 6u);
  EXPECT_EQ(r.Person1.Email.size(), 160u);
  EXPECT_EQ(r.Person2SMSNbr.size(), 20u);
}

}  // namespace
}  // namespace quorlen
