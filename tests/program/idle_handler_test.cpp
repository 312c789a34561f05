/*
 * Checks the idle pass: IdleRig builds a program context with its start-up lists and scroll
 * buffer, hooks the fake other-subsystem work into the recording services, and each Pass runs
 * AppIdle once. That call gets the context's state, main port and lists, the program state, the
 * recording window and the service parts. Tests set flags on the fakes, run passes, and compare
 * the ordered call names that services and window recorded. They also check Pass's result, which
 * is true when the pass leaves work for another pass.
 */
#include "program/idle_handler.h"
#include "program/schedule.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/program_context.h"
#include "core/service_registry.h"

#include "fakes.h"

namespace quorlen {
namespace {

using testing::OtherIdleWork;
using testing::RecordingServices;
using testing::RecordingWindow;

// Kept apart from the test fixture so StepGuards can build a fresh rig for each case and no
// recorded call carries over from one case to the next.
struct IdleRig {
  // ctx is built on clock, which is declared before it and so is already constructed here.
  IdleRig() : ctx(clock) {
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // Without this registration the fake's steps, driven by flags such as callOutDue and
    // copyActive, would not be part of any pass.
    other.Register(services);
  }
  bool Pass() {
    return AppIdle(ctx.state, ctx.mainPort, ctx.lists, programState, window, services.parts);
  }

  FakeClock clock;
  ProgramContext ctx;
  ProgramState programState;
  RecordingWindow window;
  RecordingServices services;
  OtherIdleWork other;
};

class IdleTest : public ::testing::Test, public IdleRig {};

// Every step is made due at once, so the expected list pins down the whole order of one pass.
TEST_F(IdleTest, EveryStepRunsInItsFixedOrder) {
  other.callOutDue = true;
  other.flatFileDue = true;
  ctx.state.DeleteOldReportsDue = true;
  SetStatus(ctx.state, "Viewing");
  services.inboxWaiting = 2;
  other.copyActive = true;
  other.copySteps = 1;
  services.searchAllowed = true;
  other.printActive = true;
  other.printSteps = 1;
  other.paperToAdvance = true;
  // False because no step leaves work: one copy step, one print step and a search that does not go
  // on.
  EXPECT_FALSE(Pass());
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"HandleAlarmCenter", "FlatFileExportStep", "DeleteOldReports",
                                      "DrainInbox 2", "CheckCopyQueue", "SearchStep",
                                      "CheckPrintQueue", "DirectPrintChar"}));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"ShowStatusLines"}));
  // The status set above is shown once and its flag cleared, so a second pass would not repaint
  // it.
  EXPECT_FALSE(ctx.state.StatusChanged);
  EXPECT_EQ(services.inboxWaiting, 0);
}

TEST_F(IdleTest, ARunningSearchAsksForTheNextPass) {
  services.searchAllowed = true;
  services.searchGoesOn = true;
  EXPECT_TRUE(Pass());
  services.searchGoesOn = false;
  EXPECT_FALSE(Pass());
  // With the search over, this third pass records no SearchStep at all: the expected list has two
  // for three passes.
  EXPECT_FALSE(Pass());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"SearchStep", "SearchStep"}));
}

TEST_F(IdleTest, StepGuards) {
  struct Case {
    const char* name;
    void (*setup)(IdleRig&);
    std::vector<std::string> calls;
  } cases[] = {
      {"the inbox waits for the store writer",
       [](IdleRig& t) {
         t.services.inboxWaiting = 1;
         // A busy store writer holds back both the inbox and the search, so nothing is recorded.
         t.ctx.state.StoreBusy = true;
         t.services.searchAllowed = true;
       },
       {}},
      {"the inbox is drained before the import is fed",
       [](IdleRig& t) {
         t.services.inboxWaiting = 1;
         t.ctx.mainPort.ImportRunning = true;
         // ImportReportCounted@7 is the byte offset at which the ETX arrives: STX plus the six
         // letters of HEADER.
         t.services.importLines = {"\x02HEADER\x03"};
       },
       {"DrainInbox 1", "ReadImportLine", "ImportReportCounted@7"}},
      {"an imported report the inbox refused stops the import feed",
       [](IdleRig& t) {
         // The inbox holds on to the imported report, so no further import line is read this pass.
         t.services.importHeld = true;
         t.ctx.mainPort.ImportRunning = true;
         t.services.importLines = {"\x02HEADER\x03"};
       },
       {"ImportHoldsReport"}},
  };
  // A fresh rig per case; the fixture's own members are not used here.
  for (const Case& c : cases) {
    IdleRig t;
    c.setup(t);
    t.Pass();
    EXPECT_EQ(t.services.calls, c.calls) << c.name;
  }
}

TEST_F(IdleTest, KeptReportsAreTriedAgainAfterTheStoresUnlessTheWriterIsBusy) {
  services.keptReports = 1;
  services.inboxWaiting = 1;
  services.searchAllowed = true;
  Pass();
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"DrainInbox 1", "RetryKeptReports", "SearchStep"}));
  services.calls.clear();
  // With the writer busy the inbox side is skipped, and the search with it, as the empty list
  // shows.
  ctx.state.StoreBusy = true;
  Pass();
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(IdleTest, ClosingStopsEverythingEvenTheDiskFullStop) {
  ctx.state.Closing = true;
  ctx.state.DiskFull = true;
  other.copyActive = true;
  other.callOutDue = true;
  SetStatus(ctx.state, "x");
  // Closing outranks the disk-full stop: no service call and no status repaint, though DiskFull
  // and a changed status are both set.
  EXPECT_FALSE(Pass());
  EXPECT_TRUE(services.calls.empty());
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(IdleTest, DiskFullStopsOnceAndHoldsTheLaterPasses) {
  ctx.state.DiskFull = true;
  SetStatus(ctx.state, "On Line");
  services.searchAllowed = true;
  // The first pass begins the stop yet still runs its remaining steps; later passes add no call to
  // either list.
  Pass();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"BeginDiskFullStop", "ShowStatusLines"}));
  EXPECT_EQ(services.calls, (std::vector<std::string>{"SearchStep"}));  // this pass goes on
  Pass();
  Pass();
  EXPECT_EQ(window.calls.size(), 2u);
  EXPECT_EQ(services.calls.size(), 1u);
}

TEST_F(IdleTest, ACloseRefusedAfterTheDiskFullPauseLetsTheNextPassStopAgain) {
  ctx.state.DiskFull = true;
  Pass();
  DiskFullPauseEnded(programState, false);  // the viewer was shown: only back to the live view
  services.searchAllowed = true;
  // Ended without a close, the stop is pending again and this pass begins it a second time.
  Pass();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"BeginDiskFullStop", "BeginDiskFullStop"}));
  EXPECT_EQ(services.calls, (std::vector<std::string>{"SearchStep"}));
  // A close that happened changes nothing more.
  DiskFullPauseEnded(programState, true);
  EXPECT_TRUE(programState.DiskFullStopPending);
}

TEST_F(IdleTest, ImportFeedsWholeLinesUntilOneReportEnds) {
  ctx.mainPort.ImportRunning = true;
  services.importLines = {"\x02", "HEAD", "BODY\n", "\x03", "\x02", "NEXT"};
  // Fed bytes are STX CR LF (3), HEAD CR LF (6) and BODY CR LF (6), so the ETX arrives at offset
  // 15; the next report's two lines stay unread.
  Pass();
  // ETX is counted before it is fed; CR goes as CR LF; LF is dropped.
  EXPECT_EQ(services.fedChars, "\x02\r\nHEAD\r\nBODY\r\n\x03\r\n");
  EXPECT_EQ(services.calls.back(), "ImportReportCounted@15");
  EXPECT_EQ(services.importLines.size(), 2u);
  EXPECT_FALSE(programState.ImportFeedBusy);
  // The main port's backlog comes first: with 501 lines pending no line is read.
  services.backlog = 501;
  // 501 lines of backlog hold the feed back; at 500 it reads the remaining lines.
  Pass();
  EXPECT_EQ(services.importLines.size(), 2u);
  services.backlog = 500;
  Pass();
  EXPECT_EQ(services.importLines.size(), 0u);
  // An import that is ending (or a busy store writer) feeds nothing.
  services.importLines = {"MORE"};
  // A nonzero end countdown stops the feed, so the line stays queued.
  ctx.mainPort.ImportEndCountdown = 3;
  Pass();
  EXPECT_EQ(services.importLines.size(), 1u);
}

TEST_F(IdleTest, ALongReportIsFedInBoundedSlices) {
  // A "report" of 600 lines of 1,000 bytes without an ETX until its end, as
  // a file of garbage holds them.
  ctx.mainPort.ImportRunning = true;
  services.importLines.assign(600, std::string(1000, 'x'));
  services.importLines.push_back("\x03");
  const std::size_t lineBytes = 1001;  // with the CR the feed adds
  std::size_t left = services.importLines.size();
  int passes = 0;
  while (!services.importLines.empty()) {
    ASSERT_TRUE(Pass()) << "more of the file is left: come round again";
    const std::size_t fed = (left - services.importLines.size()) * lineBytes;
    left = services.importLines.size();
    // A pass feeds whole lines and stops on the first that reaches kImportFeedBytesPerPass, so it
    // feeds at least that many bytes unless the file ends, and less than one line more.
    EXPECT_LT(fed, kImportFeedBytesPerPass + lineBytes) << "pass " << passes;
    if (!services.importLines.empty()) {
      EXPECT_GE(fed, kImportFeedBytesPerPass);
    }
    ++passes;
  }
  // With 601 lines in all, the expected pass count is 601 divided by the lines one pass takes,
  // rounded up.
  const std::size_t linesPerPass = (kImportFeedBytesPerPass + lineBytes - 1) / lineBytes;
  EXPECT_EQ(passes, static_cast<int>((601 + linesPerPass - 1) / linesPerPass));
  // Each of the 600 lines counts 1,000 bytes plus CR LF, so the ETX arrives at 600 × 1002.
  EXPECT_EQ(services.calls.back(), "ImportReportCounted@" + std::to_string(600 * 1002));
  EXPECT_FALSE(Pass()) << "the file has ended";
}

TEST_F(IdleTest, RegisteredWorkLeftAsksForTheNextPass) {
  other.copyActive = true;
  other.copySteps = 2;
  // Two copy steps: the first pass leaves one and asks again; the second finishes the queue.
  EXPECT_TRUE(Pass());
  EXPECT_FALSE(Pass());
  EXPECT_FALSE(Pass());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"CheckCopyQueue", "CheckCopyQueue"}));
}

TEST_F(IdleTest, AFailingStepIsTaggedAndEndsThePass) {
  other.copyActive = true;
  other.copyFails = true;  // the copy engine fails in the middle of its batch
  services.searchAllowed = true;
  Pass();
  // The failing step's name is appended to the pass's own tag.
  EXPECT_EQ(ctx.state.ErrorLocation, "AppIdle+ CopyStatus");
  EXPECT_EQ(services.calls, (std::vector<std::string>{"CheckCopyQueue"}));  // the pass ended
}

TEST_F(IdleTest, RegisteredWorkRunsAtItsOrderAmongTheOwnSteps) {
  // A subsystem's work between the deferred store and the search step, and a
  // second one at the same order as the search, which runs after it.
  std::vector<ScheduleRow> rows(std::begin(kSchedule), std::end(kSchedule));
  // ScheduleOrder gives the order of a named program step, so this row shares the search's place.
  rows.push_back(
      {Period::Idle, ScheduleOrder(Period::Idle, "program.search"), "test.late", "test"});
  // One past the store-or-import step puts this row before the search.
  rows.push_back({Period::Idle, ScheduleOrder(Period::Idle, "program.store-or-import") + 1,
                  "test.mine", "test"});
  // The registry's schedule is replaced by these rows and the extraction table, so the two test
  // steps have places.
  services.registry.SetSchedule(rows, kExtraction);
  services.registry.AddPeriodic(Period::Idle, "test.late", "Late", [&] {
    services.Note("late");
    return false;
  });
  services.registry.AddPeriodic(Period::Idle, "test.mine", "Mine", [&] {
    services.Note("mine");
    return true;  // work left
  });
  services.inboxWaiting = 1;
  services.searchAllowed = true;
  // True only because Mine reports work left; Late returns false.
  EXPECT_TRUE(Pass());
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"DrainInbox 1", "mine", "SearchStep", "late"}));
}

}  // namespace
}  // namespace quorlen
