/*
 * Tests the print subsystem through the fixture's recording surface, sink and fake windows plus a
 * list of printers. PrintSubsystem is built on the test's own flags (PrinterFound, N7Expanded,
 * ViewIdleCountdown), and the tests read and set them around its calls. Start-up runs in two
 * phases, FirstTimerSecond and then LaidOut. Questions a phase puts off wait in posted until Drain
 * runs them. Queued printing is driven by running the registry's Idle and Tick1s entries, as the
 * program's timers would.
 */
#include "printing/print_subsystem.h"

#include <gtest/gtest.h>

#include "print_fixture.h"
#include "support/post_queue.h"

namespace quorlen {
namespace {

using testing::PrintTestBase;

class PrintSubsystemTest : public PrintTestBase {
 protected:
  // Two names share the prefix "Office", so a prefix lookup has to choose between them. Attach
  // must be called again by any test that swaps in other windows.
  PrintSubsystemTest() {
    catalog.printers = {{"Office_A", "Office A"}, {"Office_B", "Office B"}, {"Lab", ""}};
    printing.Attach(&surface, &catalog, &windows, &sink);
  }
  // One idle pass: every entry registered for Period::Idle runs once, in the registry's order.
  void Idle() {
    for (auto* w : ctx.registry.InOrder(Period::Idle, {})) w->run();
  }
  // One simulated second: every Tick1s entry runs once.
  void Second() {
    for (auto* w : ctx.registry.InOrder(Period::Tick1s, {})) w->run();
  }

  // These flags are declared before printing, so they already exist when printing's initializer
  // hands them to it; tests then read them after each call to see what the subsystem set.
  bool PrinterFound = false;
  bool N7Expanded = false;
  std::int16_t ViewIdleCountdown = 0;
  testing::ListCatalog catalog;
  // The questions a pass puts off, run when the test says so.
  testing::PostQueue posted;
  // Deferred questions go into posted, so a test can check the state before and after they run.
  PrintSubsystem printing{ctx, &ctx.registry,
                          PrintWindowState{PrinterFound, N7Expanded, ViewIdleCountdown}, posted};
};

// "Office" is a prefix of both Office_A and Office_B, and the later one, Office_B, is chosen.
// Finding a printer also switches DirectPrint off and shows the print menu items.
TEST_F(PrintSubsystemTest, FirstSecondFindsThePrinterByPrefix) {
  ctx.settings.printer.PrinterName = "Office";
  ctx.settings.printer.DirectPrint = true;
  printing.Startup(StartupPhase::FirstTimerSecond);
  EXPECT_TRUE(PrinterFound);
  EXPECT_EQ(printing.currentPrinter(), "Office_B");
  EXPECT_FALSE(ctx.settings.printer.DirectPrint);
  EXPECT_TRUE(windows.visible["Print1"] && windows.visible["PrintJob1"]);
  EXPECT_TRUE(windows.enabled["Printer1"]);
  EXPECT_EQ(windows.clearAsked, 0) << "no queue file, no question";

  // Found: no choice at the end of the countdown.
  printing.Startup(StartupPhase::LaidOut);
  // An empty offered means ChoosePrinter was never called.
  EXPECT_TRUE(windows.offered.empty());
}

// The start-up asks only what it must: the printer when none is found (with
// the reason), nothing when the PDF stand-in is all there is; the printer
// menu's Select asks the printer and then the font.
TEST_F(PrintSubsystemTest, TheFirstStartAsksOnlyForAPrinterAndSaysWhy) {
  // asked lists the expected questions in order. why is matched only as a prefix of the reason
  // shown. stored is the PrinterName left in the settings. found is the expected PrinterFound.
  struct Case {
    const char* name;
    bool onlyPdf;
    const char* PrinterName;
    bool menu;  // the menu's Select instead of the start-up
    std::vector<std::string> asked;
    const char* why;  // the start of the reason shown
    const char* stored;
    bool found;
  } cases[] = {
      {"fresh start", false, "", false, {"Printer Select"}, "No printer is chosen", "Lab", false},
      {"the stored printer is gone",
       false,
       "Gone",
       false,
       {"Printer Select"},
       "The printer \"Gone\" is not installed.",
       "Lab",
       false},
      {"only the PDF stand-in", true, "", false, {}, "", kPdfPrinterName, true},
      {"the menu's Select", false, "", true, {"Printer Select", "font"}, "", "Lab", false},
  };
  // Each case gets its own windows, so questions and visibility start empty; the fixture's windows
  // are attached again after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePrintWindows w;
    printing.Attach(&surface, &catalog, &w, &sink);
    // The "epson" entry is what a fresh start preselects.
    catalog.printers = {{"Office_A", "Office A"}, {"epson", "Epson SQ-870"}, {"Lab", ""}};
    if (c.onlyPdf) catalog.OnlyPdf();
    // Default settings, so nothing from the previous case carries over.
    ctx.settings.printer = PrinterSettings{};
    ctx.settings.printer.PrinterName = c.PrinterName;
    // Whenever a printer is asked for, "Lab" is the answer, so "Lab" ends up stored.
    w.chosenPrinter = "Lab";
    w.chosenFont = FontSpec{0, -12, 11, "Courier 12cpi", true, 1};
    w.fonts = {"Courier 12cpi", "Courier 17cpi"};
    printing.Startup(StartupPhase::FirstTimerSecond);
    if (c.menu) {
      printing.PrinterType1Click();
    } else {
      printing.Startup(StartupPhase::LaidOut);
    }
    posted.Drain();  // the start-up's question, once the pass has returned
    EXPECT_EQ(w.asked, c.asked);
    // An empty expected reason compares a zero-length prefix, so it accepts any text.
    EXPECT_EQ(w.why.substr(0, std::string(c.why).size()), c.why);
    EXPECT_EQ(ctx.settings.printer.PrinterName, c.stored);
    EXPECT_EQ(PrinterFound, c.found);
    EXPECT_EQ(w.visible["Print1"], c.found);
    if (std::string(c.name) == "fresh start") {
      EXPECT_EQ(w.offered, "epson") << "the Epson is preselected";
    }
    if (c.menu) {
      // With "Courier 12cpi" chosen and "Courier 17cpi" on offer, the wide font becomes the 17cpi
      // sister, following the 12-to-17 rule tested in WideFontFor.
      EXPECT_EQ(ctx.settings.printer.PNameW, "Courier 17cpi");
      EXPECT_EQ(ctx.settings.printer.PrinterFont.Size, 11);
      EXPECT_EQ(ctx.settings.printer.LinesPerPage, 72);
    }
  }
  printing.Attach(&surface, &catalog, &windows, &sink);
}

TEST_F(PrintSubsystemTest, ALeftOverQueueIsResumedOrErased) {
  struct Case {
    const char* name;
    bool answer;
    bool emptyFile;
    bool printed;
    bool onlyPdf = false;
  } cases[] = {{"No: resumed and printed", false, false, true},
               {"Yes: erased, links cleared", true, false, false},
               {"an empty file: nothing", false, true, false},
               {"only the PDF stand-in: erased without a question", false, false, false, true}};
  // Counts the cases, so each one gets its own folder below dir.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh data folder per case keeps an earlier case's queue file and day index out of this
    // one.
    ctx.state.WorkDir = dir / ("case" + std::to_string(++n) + "/");
    std::filesystem::create_directories(ctx.state.WorkDir);
    ctx.printQueue = {};
    surface.calls.clear();
    windows.clearAnswer = c.answer;
    windows.clearAsked = 0;
    catalog.printers = {{"Office_A", "Office A"}};
    if (c.onlyPdf) catalog.OnlyPdf();
    if (c.emptyFile) {
      WriteQueueFile("");
    } else {
      // Queue writes the entry to the queue file on disk. Clearing the in-memory queue then leaves
      // only the file, as after a restart.
      Queue(Store({"LEFT OVER"}));
      ctx.printQueue = {};  // a new run
    }
    printing.Startup(StartupPhase::FirstTimerSecond);
    posted.Drain();
    // Ten idle passes give a resumed queue room to print.
    for (int pass = 0; pass < 10; ++pass) Idle();
    EXPECT_EQ(windows.clearAsked, c.onlyPdf ? 0 : 1);
    EXPECT_EQ(surface.Count("draw 10 LEFT OVER"), c.printed ? 1 : 0);
    if (!c.emptyFile) {
      // The record's queued flag is cleared in every case with a stored report, whether it was
      // printed or erased.
      EXPECT_EQ(Day()[0].PrintFlags & kPrintQueuedFlag, 0);
      // The queue file survives only when the question was answered No and a real printer is
      // listed.
      EXPECT_EQ(FileExists(Work() + kPrintQueueFileName), !c.answer && !c.onlyPdf);
    }
  }
}

// With DirectPrint on, the paper key feeds kEjectLineFeeds lines to the device. With it off and a
// document open, it marks an eject as pending instead.
TEST_F(PrintSubsystemTest, PaperKeyAdvancesTheDirectPrinterOrEndsTheDocument) {
  ctx.settings.printer.DirectPrint = true;
  ASSERT_TRUE(ctx.registry.RunMenuCommand("PaperKey"));
  EXPECT_EQ(printing.page().PaperAdvanceCount, kEjectLineFeeds);
  ctx.settings.printer.DirectPrint = false;
  printing.page().PrinterOpen = true;
  ASSERT_TRUE(ctx.registry.RunMenuCommand("PaperKey"));
  EXPECT_TRUE(printing.page().EjectPending);
}

TEST_F(PrintSubsystemTest, PrintJobQueuesTheSequenceOfTheExchange) {
  // Pairs of sequence number and exchange. Records 0, 2 and 4 share (15, 3); record 1 differs in
  // exchange and record 3 in sequence.
  const std::pair<std::uint16_t, std::uint8_t> reports[] = {
      {15, 3}, {15, 4}, {15, 3}, {7, 3}, {15, 3}};
  int t = 0;
  for (auto [seq, exch] : reports) {
    // Times 100000 to 100004 keep the five records apart.
    Store({"R"}, BodyForm::kCoded, "10000" + std::to_string(t++), seq, exch);
  }
  PrinterFound = true;
  View(2);
  printing.PrintJob1Click();
  EXPECT_EQ(windows.jobAsked, 1);
  std::vector<std::int32_t> queued;
  for (std::int32_t n = 0; n < ctx.printQueue.PrintQueueWritePos; ++n) {
    TPrintQueueEntry e;
    ASSERT_EQ(ReadPrintQueueEntry(ctx.state.WorkDir, n, e), 0);
    queued.push_back(e.RecordNo);
  }
  // Only the records matching the shown report's sequence and exchange are queued, in record
  // order.
  EXPECT_EQ(queued, (std::vector<std::int32_t>{0, 2, 4}));
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 2) << "the viewer stays on the report shown";
  EXPECT_EQ(ViewIdleCountdown, 10);

  // A report without sequence number: no question, nothing queued.
  Store({"R"}, BodyForm::kCoded, "110000", 0, 3);
  View(5);
  printing.PrintJob1Click();
  EXPECT_EQ(windows.jobAsked, 1);
  // The queue stays at the three entries of the first job.
  EXPECT_EQ(ctx.printQueue.PrintQueueWritePos, 3);
}

TEST_F(PrintSubsystemTest, PrintCommandsNeedThePrinterAndTheViewer) {
  Store({"R"});
  View(0);
  ctx.viewer.ViewingMode = false;
  PrinterFound = true;
  // The command reports that it ran even though nothing was queued.
  EXPECT_TRUE(ctx.registry.RunMenuCommand("Print1"));
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive) << "the viewer is not shown";
  ctx.viewer.ViewingMode = true;
  PrinterFound = false;
  printing.Print1Click();
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive) << "no printer";
  PrinterFound = true;
  EXPECT_TRUE(ctx.registry.RunMenuCommand("Print"));  // Ctrl+P
  EXPECT_TRUE(ctx.printQueue.PrintQueueActive);
}

// Print asked for a report that cannot be queued (its record is gone from
// under the viewer): the message line says so, and the error log why.
TEST_F(PrintSubsystemTest, AReportNotQueuedSaysSoOnTheMessageLine) {
  std::vector<std::string> said;
  // Captures each message-line text so the test can check what was said.
  printing.SetMainOutput([&](const std::string& text) { said.push_back(text); }, nullptr);
  Store({"R"});
  View(0);
  PrinterFound = true;
  ctx.viewer.ViewRecordNo = 1;  // past the day's last record
  printing.Print1Click();
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);
  EXPECT_EQ(said, (std::vector<std::string>{kReportNotQueued}));
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("report not queued for print"),
            std::string::npos);
  ctx.viewer.ViewRecordNo = 0;
  printing.Print1Click();
  EXPECT_TRUE(ctx.printQueue.PrintQueueActive);
  // The successful print adds no message.
  EXPECT_EQ(said.size(), 1u);
}

// In the N7 view, the lines come from the view itself and go straight to the surface without a
// queue entry.
TEST_F(PrintSubsystemTest, TheN7ViewPrintsAtOnceWithoutAnEntry) {
  PrinterFound = true;
  N7Expanded = true;
  ctx.viewer.ViewingMode = true;
  windows.view = {"N7 LINE ONE", "N7 LINE TWO"};
  printing.Print1Click();
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);
  // The normal font, fitting the view's longest line.
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"begin Quorlen", "font Courier 10cpi 12",
                                                     "name Courier 10cpi 11", "draw 0 N7 LINE ONE",
                                                     "draw 10 N7 LINE TWO", "end"}));
  EXPECT_FALSE(printing.page().PrinterOpen);
}

// One idle pass prints the queued report; the document is closed only after kCloseAfterReport
// seconds of ticks.
TEST_F(PrintSubsystemTest, TheRegisteredStepsPrintAndCloseTheDocument) {
  PrinterFound = true;
  Queue(Store({"R"}));
  Idle();
  EXPECT_EQ(surface.Count("draw 10 R"), 1);
  for (int s = 0; s < kCloseAfterReport; ++s) Second();
  EXPECT_EQ(surface.Count("end"), 1);
  EXPECT_FALSE(ctx.printQueue.PrintQueueActive);
}

}  // namespace
}  // namespace quorlen
