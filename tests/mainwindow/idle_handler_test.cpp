/*
 * These tests drive AppIdle, the idle-pass handler, through IdleRig, which owns a fake clock, a
 * program context, the main window state, the idle inputs and the recording fakes. Pass returns
 * AppIdle's answer, which is whether another pass is wanted. The tests check the fixed order of
 * steps, the guards that skip a step, the closing and disk-full stops, the line-by-line import
 * feed and its backlog limit, the bounded batches and the tagging of a step that throws. The
 * constructor sets up the start-up lists and the scroll buffer, because passes read and empty
 * those lists.
 */
#include "mainwindow/idle_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes.h"

namespace quorlen {
namespace {

using testing::RecordingServices;
using testing::RecordingWindow;

struct IdleRig {
  // ctx is built from clock, which works only because clock is declared before ctx and so is
  // constructed first.
  IdleRig() : ctx(clock) {
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
  }
  bool Pass() { return AppIdle(ctx, mw, in, window, services); }

  FakeClock clock;
  ProgramContext ctx;
  MainWindowState mw;
  IdleInputs in;
  RecordingWindow window;
  RecordingServices services;
};

// The fixture inherits IdleRig so TEST_F bodies use its members directly; StepGuards still builds
// a fresh IdleRig for each case.
class IdleTest : public ::testing::Test, public IdleRig {};

TEST_F(IdleTest, EveryStepRunsInItsFixedOrder) {
  in = {true, false, true, true};
  mw.FlatFileWeeklyDue = true;
  ctx.state.DeleteOldReportsDue = true;
  SetStatus(ctx.state, "Viewing");
  mw.MainStoreDeferred = true;
  // These two received lines lead to "PutReportInFile 2 flags 0", and the list is empty after the
  // pass.
  ctx.lists.ReceivedLines->Add("\x02");
  ctx.lists.ReceivedLines->Add("HEADER");
  services.copyActive = true;
  services.copySteps = 1;
  services.searchAllowed = true;
  services.printActive = true;
  services.printSteps = 1;
  mw.PaperAdvanceCount = 2;
  services.directPrintOk = true;
  // The copy and print checks finish on their first step and the search does not go on, so nothing
  // is left and the pass returns false.
  EXPECT_FALSE(Pass());
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"HandleAlarmCenter", "FlatFileExportStep", "DeleteOldReports",
                                      "PutReportInFile 2 flags 0", "CheckCopyQueue", "SearchStep",
                                      "CheckPrintQueue", "DirectPrintChar"}));
  // The status is drawn once and StatusChanged is cleared, so a later pass will not draw it again.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"Status Viewing"}));
  EXPECT_FALSE(ctx.state.StatusChanged);
  EXPECT_EQ(ctx.lists.ReceivedLines->Count(), 0);
  EXPECT_FALSE(mw.MainStoreDeferred);
  // A pass sends one paper-advance character; because DirectPrintChar succeeds, the count drops
  // from 2 to 1.
  EXPECT_EQ(mw.PaperAdvanceCount, 1);
}

TEST_F(IdleTest, ARunningSearchAsksForTheNextPass) {
  services.searchAllowed = true;
  services.searchGoesOn = true;
  // The first pass returns true because the search goes on. The second pass still steps, since its
  // step was allowed, but that step ends the search, so it returns false. The third pass makes no
  // step, which is why only two SearchStep entries appear.
  EXPECT_TRUE(Pass());
  services.searchGoesOn = false;
  EXPECT_FALSE(Pass());
  EXPECT_FALSE(Pass());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"SearchStep", "SearchStep"}));
}

TEST_F(IdleTest, StepGuards) {
  struct Case {
    const char* name;
    void (*setup)(IdleRig&);
    std::vector<std::string> calls;
  } cases[] = {
      {"call-out while storing an alarm",
       [](IdleRig& t) {
         t.in = {true, true, true, false};
       },
       {}},
      {"call-out in a waiting state",
       [](IdleRig& t) {
         t.in = {true, false, true, false};
         t.services.callOutState = 1000;
       },
       {}},
      {"flat file switched off", [](IdleRig& t) { t.mw.FlatFileDoNow = true; }, {}},
      {"flat file export already busy",
       [](IdleRig& t) {
         t.in.FlatFileFlag = true;
         t.mw.FlatFileDoNow = true;
         t.mw.FlatFileExportBusy = true;
       },
       {}},
      {"deferred store waits for the store writer",
       [](IdleRig& t) {
         t.mw.MainStoreDeferred = true;
         t.ctx.lists.ReceivedLines->Add("x");
         // A busy store writer holds the deferred store and also the search step, even though the
         // search is allowed, so no calls are made.
         t.ctx.state.StoreBusy = true;
         t.services.searchAllowed = true;
       },
       {}},
      {"both stores deferred: the main port first",
       [](IdleRig& t) {
         // Only the main store runs, with its one line; the two import lines wait for a later
         // pass.
         t.mw.MainStoreDeferred = true;
         t.mw.ImportStoreDeferred = true;
         t.ctx.lists.ReceivedLines->Add("a");
         t.ctx.lists.ImportLines->Add("b");
         t.ctx.lists.ImportLines->Add("c");
       },
       {"PutReportInFile 1 flags 0"}},
      {"an empty deferred store only clears its flag",
       [](IdleRig& t) { t.mw.MainStoreDeferred = true; },
       {}},
      {"paper advance waits for the print queue",
       [](IdleRig& t) {
         // The print check repeats within the same pass until it reports done on its second call;
         // then one advance character is tried, and that fails because directPrintOk is false.
         t.mw.PaperAdvanceCount = 3;
         t.services.printActive = true;
         t.services.printSteps = 2;
       },
       {"CheckPrintQueue", "CheckPrintQueue", "DirectPrintChar"}},
      {"no paper advance into a print file",
       [](IdleRig& t) {
         t.mw.PaperAdvanceCount = 3;
         // PrintToFile suppresses paper advance entirely, even with a count of 3.
         t.ctx.state.PrintToFile = true;
       },
       {}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh rig, so no calls or state carry over from one case to the next.
    IdleRig t;
    c.setup(t);
    t.Pass();
    EXPECT_EQ(t.services.calls, c.calls) << c.name;
  }
  // After "both stores deferred" the import store follows at the next pass.
  IdleRig t;
  t.mw.MainStoreDeferred = t.mw.ImportStoreDeferred = true;
  t.ctx.lists.ImportLines->Add("b");
  // The first pass only clears the empty main store's flag; the import store's single line is
  // stored on the second pass.
  t.Pass();
  t.Pass();
  EXPECT_EQ(t.services.calls, (std::vector<std::string>{"PutReportInFile 1 flags 0"}));
  EXPECT_FALSE(t.mw.ImportStoreDeferred);
}

TEST_F(IdleTest, KeptReportsAreTriedAgainAfterTheStoresUnlessTheWriterIsBusy) {
  services.keptReports = 1;
  mw.MainStoreDeferred = true;
  ctx.lists.ReceivedLines->Add("x");
  services.searchAllowed = true;
  // The retry of kept reports runs after the store and before the search step.
  Pass();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"PutReportInFile 1 flags 0",
                                                      "RetryKeptReports", "SearchStep"}));
  services.calls.clear();
  // While StoreBusy is set the retry is skipped; the search would not run either, because the
  // first pass's step ended it.
  ctx.state.StoreBusy = true;
  Pass();
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(IdleTest, ClosingStopsEverythingEvenTheDiskFullStop) {
  ctx.state.Closing = true;
  ctx.state.DiskFull = true;
  services.copyActive = true;
  SetStatus(ctx.state, "x");
  // With Closing set the pass returns false at once: no step runs, not even the status draw or the
  // disk-full stop.
  EXPECT_FALSE(Pass());
  EXPECT_TRUE(services.calls.empty());
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(IdleTest, DiskFullStopsOnceAndHoldsTheLaterPasses) {
  ctx.state.DiskFull = true;
  SetStatus(ctx.state, "On Line");
  services.searchAllowed = true;
  Pass();
  // The stop is begun once, and the same pass still draws the status and runs the search step.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"BeginDiskFullStop", "Status On Line"}));
  EXPECT_EQ(services.calls, (std::vector<std::string>{"SearchStep"}));  // this pass goes on
  // Later passes do nothing more, as the unchanged sizes of both call lists show.
  Pass();
  Pass();
  EXPECT_EQ(window.calls.size(), 2u);
  EXPECT_EQ(services.calls.size(), 1u);
}

TEST_F(IdleTest, ACloseRefusedAfterTheDiskFullPauseLetsTheNextPassStopAgain) {
  ctx.state.DiskFull = true;
  Pass();
  // With false, DiskFullPauseEnded re-arms the stop, so the next pass begins it again and still
  // goes on to the search step.
  DiskFullPauseEnded(mw, false);  // the viewer was shown: only back to the live view
  services.searchAllowed = true;
  Pass();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"BeginDiskFullStop", "BeginDiskFullStop"}));
  EXPECT_EQ(services.calls, (std::vector<std::string>{"SearchStep"}));
  // A close that happened changes nothing more.
  DiskFullPauseEnded(mw, true);
  EXPECT_TRUE(mw.DiskFullStopPending);
}

TEST_F(IdleTest, ImportFeedsWholeLinesUntilOneReportEnds) {
  ctx.state.ImportRunning = true;
  // The lines are an STX, two text lines, an ETX, then the start of a second report. One pass
  // feeds up to and including the ETX, leaving two lines unread.
  services.importLines = {"\x02", "HEAD", "BODY\n", "\x03", "\x02", "NEXT"};
  Pass();
  // ETX is counted before it is fed; CR goes as CR LF; LF is dropped.
  EXPECT_EQ(services.fedChars, "\x02\r\nHEAD\r\nBODY\r\n\x03\r\n");
  // 15 is 3 characters for the STX line plus 6 for HEAD and 6 for BODY (its own LF dropped, CR LF
  // added), counted before the ETX line is fed.
  EXPECT_EQ(services.calls.back(), "ImportReportCounted@15");
  EXPECT_EQ(services.importLines.size(), 2u);
  EXPECT_FALSE(mw.ImportFeedBusy);
  // The main port's backlog comes first: with 501 lines pending no line is read.
  in.ReceptionBacklog = 501;
  Pass();
  EXPECT_EQ(services.importLines.size(), 2u);
  // A backlog of exactly 500 still allows feeding, and with no ETX left the pass reads both
  // remaining lines.
  in.ReceptionBacklog = 500;
  Pass();
  EXPECT_EQ(services.importLines.size(), 0u);
  // An import that is ending (or a busy store writer) feeds nothing.
  services.importLines = {"MORE"};
  // A nonzero end countdown stops the feed, so the line stays unread.
  ctx.state.ImportEndCountdown = 3;
  Pass();
  EXPECT_EQ(services.importLines.size(), 1u);
}

TEST_F(IdleTest, BatchesAreBoundedAndSayWhenWorkIsLeft) {
  services.copyActive = true;  // never finishes
  // A copy that never finishes uses exactly kIdleBatchSteps checks in one pass, and the pass asks
  // to run again.
  EXPECT_TRUE(Pass());
  EXPECT_EQ(services.calls.size(), static_cast<std::size_t>(kIdleBatchSteps));
  services.calls.clear();
  services.copySteps = 10;
  // Ten steps fit inside one batch: ten checks are made, the pass returns false and the
  // CopyStepBusy guard is cleared.
  EXPECT_FALSE(Pass());
  EXPECT_EQ(services.calls.size(), 10u);
  EXPECT_FALSE(mw.CopyStepBusy);
}

// A copy engine that fails in the middle of its batch.
class FailingCopy : public RecordingServices {
 public:
  bool CopyQueueActive() override { return true; }
  bool CheckCopyQueue() override { throw std::runtime_error("disk gone"); }
};

TEST_F(IdleTest, AFailingStepIsTaggedAndItsGuardCleared) {
  FailingCopy failing;
  AppIdle(ctx, mw, in, window, failing);
  // The exception is caught inside AppIdle, which tags the handler and the step and resets
  // CopyStepBusy so later passes can run the step again.
  EXPECT_EQ(ctx.state.ErrorLocation, "AppIdle+ CopyStatus");
  EXPECT_FALSE(mw.CopyStepBusy);
}

}  // namespace
}  // namespace quorlen
