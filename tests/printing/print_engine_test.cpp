/*
 * Exercises PrintEngine through PrintTestBase, which supplies the context, a recording surface,
 * the page state, a raw sink, window prompts and helpers to store reports and queue them. Each
 * test stores reports with Store, adds queue entries with Queue, then drives the engine with Run,
 * CheckPrintQueue and the once-a-second PrinterSecond. It reads back the surface's call log, each
 * queue entry's printed byte, the day index's queued flag, the status text and the prompts. The
 * tests cover paging and fonts, print files on a full or failing volume with the change-disk
 * question, the close countdown, stale links, damaged entries and direct printing to a device.
 */
#include "printing/print_engine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "print_fixture.h"
#include "support/file_size_limit.h"

namespace quorlen {
namespace {

using testing::PrintTestBase;

// An empty subclass, so TEST_F can name this suite; all state and helpers come from PrintTestBase.
class PrintEngineTest : public PrintTestBase {};

TEST_F(PrintEngineTest, PagesLinesAndFonts) {
  struct Case {
    const char* name;
    int linesUsed;  // lines already on the open page
    bool newPageFirst;
  } cases[] = {{"66 lines used: the report starts a page", 66, true},
               {"65 lines used: it follows on the page", 65, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface.calls.clear();
    // An open document with a set count of lines used. A large remaining height means only the
    // line count can force the page, and the cases show the break falls between 65 and 66 lines.
    page.PrinterOpen = true;
    page.PrintPageLine = c.linesUsed;
    page.PrintLineHeight = 10;
    page.PrintRemainingHeight = 10'000;
    Queue(Store({"ONE LINE"}));
    ASSERT_TRUE(Run());
    ASSERT_FALSE(surface.calls.empty());
    EXPECT_EQ(surface.calls.front() == "page", c.newPageFirst);
    EXPECT_EQ(surface.Count("begin"), 0) << "the open document is used";
  }
}

TEST_F(PrintEngineTest, AReportOnAFreshStartIsDrawnLineByLineAndMarked) {
  const std::string wide(200, 'W');
  // At 200 characters this line exceeds 80, so the wide font is chosen, and it is drawn cut to
  // kPaperLineMax.
  Queue(Store({"FIRST LINE", wide}));  // a line over 80: the wide font
  Queue(Store({"NARROW"}, BodyForm::kPlain, "110000"));
  ASSERT_TRUE(Run());
  const std::vector<std::string> expected = {
      // Each report's font fits its longest line (at most 152 are drawn).
      "begin Quorlen", "font Courier 10cpi 12", "name Courier 17cpi 152", "draw 0 ",
      "draw 10 FIRST LINE", "draw 20 " + wide.substr(0, kPaperLineMax), "draw 30 ",
      // The plain form's STX piece, its empty piece, the line, ETX.
      "name Courier 10cpi 6", "draw 40 ", "draw 50 ", "draw 60 NARROW", "draw 70 "};
  EXPECT_EQ(surface.calls, expected);
  // The second entry's printed byte lies kPrintQueueEntrySize bytes after the first's, so both
  // reports count as printed.
  EXPECT_EQ(QueueFile()[kPrintedByteOffset], 1);
  EXPECT_EQ(QueueFile()[kPrintQueueEntrySize + kPrintedByteOffset], 1);
  for (const TDayIndexRecord& r : Day()) EXPECT_EQ(r.PrintFlags & kPrintQueuedFlag, 0);
  // The countdown is restarted after the report, and the document stays open until it runs out.
  EXPECT_EQ(page.PrinterCloseCountdown, kCloseAfterReport);
}

TEST_F(PrintEngineTest, APageEndsAfterItsLastLine) {
  std::vector<std::string> lines(80, "L");
  Queue(Store(lines));
  ASSERT_TRUE(Run());
  // STX, then 71 lines fill the 72 of the first page.
  const auto page = std::find(surface.calls.begin(), surface.calls.end(), "page");
  ASSERT_NE(page, surface.calls.end());
  // Lines are 10 apart, so the 72nd line of the page is drawn at 710. The page call follows it at
  // once, and the next L is drawn at 0 on the new page.
  EXPECT_EQ(*(page - 1), "draw 710 L");
  EXPECT_EQ(*(page + 1), "draw 0 L");
}

TEST_F(PrintEngineTest, PrintToFileCutsLongLinesAndMarksTheEntry) {
  ctx.settings.printer.CutLongLines = true;
  ctx.settings.printer.CharsPerLine = 80;
  ctx.printQueue.PrintToFile = true;
  BufferedTarget& target = ctx.copyQueue.CopyTargetFile;
  ASSERT_EQ(target.Create(dir / "print.txt"), 0);
  target.FreeKB = 1'000'000;
  Queue(Store({std::string(100, 'A')}));
  ASSERT_TRUE(Run());
  ASSERT_EQ(target.FlushAndClose(), 0);
  // With CutLongLines and 80 characters per line, the 100 A's split into 80 and 20. STX and ETX
  // each take a line of their own, and every line ends in CRLF.
  EXPECT_EQ(dir.ReadFile("print.txt"),
            "\x02\r\n" + std::string(80, 'A') + "\r\n" + std::string(20, 'A') + "\r\n\x03\r\n");
  EXPECT_EQ(QueueFile()[kPrintedByteOffset], 1);
  EXPECT_EQ(Day()[0].PrintFlags & kPrintQueuedFlag, 0);
  EXPECT_EQ(ctx.state.StatusText, "FilePrinting 00001");
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(page.PrinterCloseCountdown, 0) << "a print file starts no countdown";
}

TEST_F(PrintEngineTest, APrintFileOnANearlyFullVolumeAsksForANewOne) {
  ctx.printQueue.PrintToFile = true;
  BufferedTarget& target = ctx.copyQueue.CopyTargetFile;
  ASSERT_EQ(target.Create(dir / "print.txt"), 0);
  target.FreeKB = 3;
  target.SetLimit(kTargetBufferSize);
  Queue(Store(std::vector<std::string>(300, std::string(80, 'B'))));  // about 24 KB
  ASSERT_TRUE(Run());
  // The engine stops at the change-disk question instead of writing past the free space; the file
  // holds exactly one buffer's write.
  ASSERT_TRUE(engine.WaitingForAnswer());
  EXPECT_EQ(windows.prompts, std::vector<std::string>{"Change Diskette, and give new filename!?"});
  EXPECT_EQ(dir.ReadFile("print.txt").size(), kTargetBufferSize) << "one write of the buffer";

  // The settings file of the data folder is refused with its reason, and
  // the question comes again.
  dir.WriteFile("Quorlenc.INI", "[Preferences]\r\n");
  engine.ChangeDiskAnswered(true, dir / "Quorlenc.INI");
  EXPECT_EQ(windows.prompts.back(), "Diskette Error !?");
  EXPECT_EQ(windows.progress.back(),
            "Print file " + dir / "Quorlenc.INI" + " refused: the program's own file Quorlenc.INI");
  // The refused file is never written: its contents are unchanged.
  EXPECT_EQ(dir.ReadFile("Quorlenc.INI"), "[Preferences]\r\n");
  EXPECT_TRUE(engine.WaitingForAnswer());

  // Cancelled: the print file ends, the rest of the report is dropped.
  engine.ChangeDiskAnswered(false, "");
  EXPECT_FALSE(ctx.printQueue.PrintToFile);
  EXPECT_EQ(windows.prompts.back(), "Copying Aborted !");
  // After Cancel, Run finishes the report without drawing, and the entry still counts as printed.
  ASSERT_TRUE(Run());
  EXPECT_TRUE(surface.calls.empty()) << "nothing painted without a document";
  EXPECT_EQ(QueueFile()[kPrintedByteOffset], 1);
}

// The N7 view printed at once into a print file that fills or fails: one
// question per target change, however many characters are left; the rest
// goes into the new target, or is dropped after Cancel.
TEST_F(PrintEngineTest, TheN7ViewAsksOnceForEachNewPrintFile) {
  struct Case {
    const char* name;
    std::string target;
    std::int64_t freeKB;
    bool newTarget;  // the answer: a new file, or Cancel
  } cases[] = {{"nearly full, a new file", dir / "full.txt", 3, true},
               {"failing, a new file", dir / "failing.txt", 1'000'000, true},
               {"nearly full, cancelled", dir / "cancel.txt", 3, false}};
  std::vector<std::string> lines;
  std::string whole;
  // 1000 lines of about 60 characters are far more than 3 KB, so the nearly full cases must ask.
  // whole is the text the files must hold together, with CRLF line ends.
  for (int i = 0; i < 1000; ++i) {
    lines.push_back("N7 LINE " + std::to_string(i) + std::string(50, '.'));
    whole += lines.back() + "\r\n";
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.prompts.clear();
    ctx.printQueue.PrintToFile = true;
    BufferedTarget& target = ctx.copyQueue.CopyTargetFile;
    ASSERT_EQ(target.Create(c.target), 0);
    target.FreeKB = c.freeKB;
    target.SetLimit(kTargetBufferSize);
    {
      // A print file is a regular file: its writes fail at a size limit of 0.
      std::optional<testing::FileSizeLimit> failing;
      // Only the failing case has ample free space. A size limit of 0 makes its writes fail, and
      // the enclosing block scopes the limit to the first print.
      if (c.freeKB > 3) failing.emplace(0);
      EXPECT_FALSE(engine.PrintLinesNow(lines));
    }
    EXPECT_EQ(windows.prompts,
              std::vector<std::string>{"Change Diskette, and give new filename!?"});
    EXPECT_TRUE(engine.LinesWaiting());
    // A second print while lines wait is refused and must not ask again; the prompt count below
    // stays at one.
    EXPECT_FALSE(engine.PrintLinesNow(lines)) << "one print at a time";
    const std::string second = dir / ("second" + std::to_string(++n) + ".txt");
    // Each case gets its own second file through n, so no case reads another's output.
    engine.ChangeDiskAnswered(c.newTarget, second);
    EXPECT_FALSE(engine.LinesWaiting());
    EXPECT_FALSE(page.PrinterOpen);
    if (!c.newTarget) {
      EXPECT_EQ(windows.prompts.back(), "Copying Aborted !");
      EXPECT_FALSE(ctx.printQueue.PrintToFile);
      continue;
    }
    EXPECT_EQ(windows.prompts.size(), 1u);
    ASSERT_EQ(target.FlushAndClose(), 0);
    // The failing case's first file is left out. Otherwise the first and second files together
    // must equal whole, so no line is lost or written twice.
    const std::string first = c.freeKB > 3 ? "" : dir.ReadFile(c.target.substr(dir.path().size()));
    EXPECT_EQ(first + dir.ReadFile(second.substr(dir.path().size())), whole);
    // Reset so the next case starts its own print file.
    ctx.printQueue.PrintToFile = false;
  }
}

// What the status line says while a job prints and where it went.
TEST_F(PrintEngineTest, TheStatusLineFollowsTheJobAndNamesWhereItWent) {
  Queue(Store({"R1"}));
  Queue(Store({"R2"}, BodyForm::kCoded, "110000"));
  surface.printer.clear();
  ASSERT_TRUE(Run());
  const std::string dest = "printer " + ctx.settings.printer.PrinterName;
  // One progress line per report, numbered out of two, then a wait line while the countdown runs.
  EXPECT_EQ(windows.progress,
            (std::vector<std::string>{PrintingText(1, 2, dest), PrintingText(2, 2, dest),
                                      PrintWaitText(dest)}));
  for (int tick = 0; tick < kCloseAfterReport; ++tick) engine.PrinterSecond();
  EXPECT_EQ(windows.progress.back(), PrintedText(dest));
  // Pins the exact wording PrintedText gives.
  EXPECT_EQ(windows.progress.back(), "Printed to " + dest);
}

TEST_F(PrintEngineTest, TheDocumentEndsAfterTheCountdownAndTheDrainedQueueGoes) {
  Queue(Store({"R1"}));
  ASSERT_TRUE(Run());
  engine.PrinterSecond();
  EXPECT_FALSE(FileExists(dir / kPrintQueueFileName)) << "erased at the first tick";
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);
  // The loop starts at 2 because one tick was already given, so kCloseAfterReport - 1 ticks in all
  // still leave the document open.
  for (int tick = 2; tick < kCloseAfterReport; ++tick) engine.PrinterSecond();
  EXPECT_EQ(surface.Count("end"), 0);
  engine.PrinterSecond();  // the 20th tick
  EXPECT_EQ(surface.Count("end"), 1);
  EXPECT_FALSE(page.PrinterOpen);

  // The eject key ends the next document at the next tick.
  Queue(Store({"R2"}, BodyForm::kCoded, "110000"));
  ASSERT_TRUE(Run());
  // Eject does not wait out the countdown: the very next tick ends the document.
  engine.Eject();
  engine.PrinterSecond();
  EXPECT_EQ(surface.Count("end"), 2);
}

TEST_F(PrintEngineTest, AReportQueuedAtTheLastSecondPrintsWhole) {
  Queue(Store({"R1"}));
  ASSERT_TRUE(Run());
  for (int tick = 1; tick < kCloseAfterReport; ++tick) engine.PrinterSecond();
  ASSERT_EQ(page.PrinterCloseCountdown, 1);
  Queue(Store({"R2 LINE 1", "R2 LINE 2"}, BodyForm::kCoded, "110000"));
  // Four steps leave R2 partly printed when the last tick of R1's countdown arrives.
  for (int step = 0; step < 4; ++step) engine.CheckPrintQueue();  // inside the report
  engine.PrinterSecond();
  EXPECT_EQ(surface.Count("end"), 0) << "never inside a report";
  ASSERT_TRUE(Run());
  // Three draws for R1 and four for R2, whose last draw at y 60 continues the same page, so R2 was
  // not split across documents.
  EXPECT_EQ(surface.Count("draw"), 3 + 4);
  EXPECT_EQ(surface.calls.back(), "draw 60 ");
}

TEST_F(PrintEngineTest, APrintFileKeepsTheQueueFile) {
  ctx.printQueue.PrintToFile = true;
  ASSERT_EQ(ctx.copyQueue.CopyTargetFile.Create(dir / "p.txt"), 0);
  ctx.copyQueue.CopyTargetFile.FreeKB = 1'000'000;
  Queue(Store({"R1"}));
  ASSERT_TRUE(Run());
  // With a printer this count of ticks would end the document. With a print file, the queue file
  // stays on disk, unlike the printer case where the first tick erases it.
  page.PrinterCloseCountdown = 2;
  engine.PrinterSecond();
  engine.PrinterSecond();
  EXPECT_TRUE(FileExists(dir / kPrintQueueFileName));
}

TEST_F(PrintEngineTest, AStaleLinkIsNotWrittenBack) {
  const std::int32_t queued = Store({"QUEUED"}, BodyForm::kCoded, "120000");
  Queue(queued);
  for (int step = 0; step < 3; ++step) engine.CheckPrintQueue();  // record read
  // The store writer files an earlier report in front of it meanwhile and
  // moves the queued one (and its entry) one place on.
  std::vector<TDayIndexRecord> day = Day();
  TDayIndexRecord earlier = testing::IndexRecord(kDay, "090000", 0, 7, 0);
  // A marker value in a field the engine has no reason to touch, so any rewrite of this record
  // would show.
  earlier.Reserved36 = 0x5A5A;
  day.insert(day.begin(), earlier);
  WriteDayIndex(day);
  // Tells the print-queue links that the queued record moved from place 0 to 1. The engine must
  // clear the flag at the new place, not at the stale one it read.
  ctx.printQueueLinks.RecordMoved(0, kDay, 0, 1);
  const std::vector<TDayIndexRecord> before = Day();
  ASSERT_TRUE(Run());
  const std::vector<TDayIndexRecord> after = Day();
  EXPECT_EQ(after[0], before[0]) << "the other record is untouched";
  EXPECT_EQ(after[1].PrintFlags & kPrintQueuedFlag, 0);
  TDayIndexRecord expect = before[1];
  expect.PrintFlags &= static_cast<std::uint8_t>(~kPrintQueuedFlag);
  EXPECT_EQ(after[1], expect) << "only bit 0 changes";
  EXPECT_EQ(surface.Count("draw 10 QUEUED"), 1);
}

TEST_F(PrintEngineTest, EntriesThatCannotBePrintedAreSkippedAndLogged) {
  struct Case {
    const char* name;
    void (*damage)(PrintEngineTest&);
  } cases[] = {
      {"missing data file",
       [](PrintEngineTest& t) {
         std::filesystem::remove(DayDataFilePath(t.Work(), t.Day()[0], t.ctx.tables.ExchangeNames));
       }},
      {"record outside the index",
       [](PrintEngineTest& t) {
         TPrintQueueEntry e;
         ASSERT_EQ(ReadPrintQueueEntry(t.ctx.state.WorkDir, 0, e), 0);
         e.RecordNo = 99;
         t.WriteQueueFile(EncodePrintQueueEntry(e) + t.QueueFile().substr(kPrintQueueEntrySize));
       }},
      {"day not of 8 digits",
       [](PrintEngineTest& t) {
         TPrintQueueEntry e;
         ASSERT_EQ(ReadPrintQueueEntry(t.ctx.state.WorkDir, 0, e), 0);
         e.Day = "2024/312";
         t.WriteQueueFile(EncodePrintQueueEntry(e) + t.QueueFile().substr(kPrintQueueEntrySize));
       }},
      {"another report at the record",
       [](PrintEngineTest& t) {
         std::vector<TDayIndexRecord> day = t.Day();
         day[0].Exchange = 5;
         t.WriteDayIndex(day);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own work folder, and the queue, page, surface and log are reset, so one
    // case's damage cannot reach the next.
    ctx.state.WorkDir = dir / ("case" + std::to_string(++n) + "/");
    std::filesystem::create_directories(ctx.state.WorkDir);
    ctx.printQueue = {};
    page = {};
    surface.calls.clear();
    ctx.state.errorLog = {};
    Queue(Store({"BAD ONE"}, BodyForm::kDeflated, "100000"));
    // GOOD ONE lives in another data file, so removing BAD ONE's data file leaves it printable.
    Queue(Store({"GOOD ONE"}, BodyForm::kCoded, "110000", 0, 0, 8));  // another data file
    c.damage(*this);
    ASSERT_TRUE(Run());
    EXPECT_EQ(surface.Count("draw 10 GOOD ONE"), 1) << "the next entry prints";
    EXPECT_EQ(surface.Count("draw 10 BAD ONE"), 0);
    EXPECT_EQ(QueueFile()[kPrintedByteOffset], 1) << "the skipped entry counts as printed";
    EXPECT_FALSE(ctx.state.errorLog.Empty());
  }
}

TEST_F(PrintEngineTest, ACutOffEntryIsPassedOver) {
  Queue(Store({"R1"}));
  // Seven zero bytes, fewer than one entry, follow the real entry, and the write position counts
  // them as a second entry.
  WriteQueueFile(QueueFile() + std::string(7, '\0'));  // a cut-off entry
  ctx.printQueue.PrintQueueWritePos = 2;
  ASSERT_TRUE(Run());
  // The read position reaches 2: the cut-off entry is passed over, not waited on.
  EXPECT_EQ(ctx.printQueue.PrintQueueReadPos, 2);
  EXPECT_EQ(surface.Count("draw 10 R1"), 1);
}

// A pseudo-terminal stands in for the printer's device.
class Pty {
 public:
  Pty() {
    // Non-blocking, so Read can drain without hanging. name_ stays empty if any setup step fails,
    // which the test checks before use.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      name_ = ptsname(master_);
    }
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& name() const { return name_; }
  // Reads until read returns 0 or less; on this non-blocking master that includes having no more
  // data.
  std::string Read() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string name_;
};

TEST_F(PrintEngineTest, ADirectPrinterGetsTheBytesAndTheEject) {
  Pty pty;
  ASSERT_FALSE(pty.name().empty());
  DeviceSink device(pty.name());
  PrintEngine direct(ctx, page, surface, device, windows);
  ctx.settings.printer.DirectPrint = true;
  Queue(Store({"DIRECT"}));
  // Steps until CheckPrintQueue returns true, at most 1000 times, so a stuck engine cannot hang
  // the test.
  for (int i = 0; i < 1000 && !direct.CheckPrintQueue(); ++i) {
  }
  direct.Eject();
  // Eject queues kEjectLineFeeds paper advances, which PaperAdvanceStep then works off.
  EXPECT_EQ(page.PaperAdvanceCount, kEjectLineFeeds);
  ctx.printQueue.PrintQueueActive = false;
  for (int i = 0; i < 20; ++i) direct.PaperAdvanceStep();
  EXPECT_EQ(page.PaperAdvanceCount, 0);
  std::string out = pty.Read();
  std::erase(out, '\r');  // the terminal's line discipline adds CRs
  // 0x12 comes first, then STX, the line, ETX and the eject's line feeds.
  EXPECT_EQ(out, "\x12\x02\nDIRECT\n\x03\n" + std::string(kEjectLineFeeds, '\n'));
  EXPECT_TRUE(surface.calls.empty());
}

// The reports are dropped, but not unsaid: one log line, and the message
// line says it for each report dropped.
TEST_F(PrintEngineTest, WithoutADeviceTheQueueDrainsWithOneLogLine) {
  DeviceSink device(dir / "no-such-device");
  PrintEngine direct(ctx, page, surface, device, windows);
  ctx.settings.printer.DirectPrint = true;
  // Pending advances that must be cleared once the device proves unusable.
  page.PaperAdvanceCount = 5;
  for (int n = 0; n < 3; ++n) Queue(Store({"R"}, BodyForm::kCoded, "10000" + std::to_string(n)));
  int steps = 0;
  while (!direct.CheckPrintQueue()) ASSERT_LT(++steps, 1000);
  EXPECT_EQ(ctx.printQueue.PrintQueueReadPos, 3);
  EXPECT_EQ(page.PaperAdvanceCount, 0);
  // Three reports dropped, yet only one log line. The message line names each drop, so it appears
  // three times.
  EXPECT_EQ(ctx.state.errorLog.Pending().size(), 1u);
  EXPECT_EQ(std::count(windows.progress.begin(), windows.progress.end(),
                       std::string(kDirectPrinterUnusable)),
            3);
}

TEST_F(PrintEngineTest, ADeviceThatWouldBlockEndsTheBatch) {
  ctx.settings.printer.DirectPrint = true;
  sink.result = RawPrintSink::Result::WouldBlock;
  Queue(Store({"R"}));
  int steps = 0;
  while (!engine.CheckPrintQueue()) ASSERT_LT(++steps, 100);
  // While the sink would block, each call returns at once instead of retrying in a loop.
  EXPECT_TRUE(engine.CheckPrintQueue()) << "still waiting: no busy loop";
  sink.result = RawPrintSink::Result::Taken;
  ASSERT_TRUE(Run());
  // The sink records raw bytes, so the CRLF line ends appear as the engine wrote them.
  EXPECT_EQ(sink.bytes, "\x12\x02\r\nR\r\n\x03\r\n");
}

TEST_F(PrintEngineTest, APrinterThatCannotBeginIsTriedAgainAfterASecond) {
  surface.canBegin = false;
  Queue(Store({"R"}));
  ASSERT_TRUE(Run());
  EXPECT_EQ(QueueFile()[kPrintedByteOffset], 0) << "the entry stays unprinted";
  ASSERT_FALSE(windows.progress.empty());
  EXPECT_EQ(windows.progress.back(), CannotBeginText(ctx.settings.printer.PrinterName));
  // No retry before PrinterSecond: begin stays at one call.
  EXPECT_TRUE(engine.CheckPrintQueue()) << "no retry before the second";
  EXPECT_EQ(surface.Count("begin"), 1);
  surface.canBegin = true;
  engine.PrinterSecond();
  ASSERT_TRUE(Run());
  EXPECT_EQ(QueueFile()[kPrintedByteOffset], 1);
  // The failed begin left one log entry, and the retry printed the entry.
  EXPECT_EQ(ctx.state.errorLog.Pending().size(), 1u);
}

}  // namespace
}  // namespace quorlen
