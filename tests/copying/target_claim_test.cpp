// One job at a time writes into the copy target: every job that writes into
// a file started through its own door while another job runs. The running
// job is never cut; the new one waits (an export) or is refused.
#include "core/target_claim.h"

#include <gtest/gtest.h>

#include <string>

#include "copy_fixture.h"
#include "copying/copy_dialog_model.h"
#include "copying/dde_server.h"
#include "copying/flat_files.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

constexpr const char* kClaimDay = "20240312";

class NoClient : public DdeClient {
 public:
  bool Execute(const std::string&, const std::string&, const std::string&) override { return true; }
};

// A store with two reports of the exchange "NORTH" and every door a job
// comes in by.
class World : public testing::CopyTestBase {
 public:
  World() {
    ctx.tables.ExchangeNames[1] = "NORTH";
    ctx.settings.preferences.FlatFileFlag = true;
    Store(kClaimDay, {"REPORT ONE"}, BodyForm::kCoded, 0, 7, 1, "080000");
    Store(kClaimDay, {"REPORT TWO"}, BodyForm::kCoded, 0, 7, 1, "090000");
    WriteIndexes();
  }
  void TestBody() override {}
  using CopyTestBase::ctx;
  using CopyTestBase::dir;
  using CopyTestBase::engine;
  using CopyTestBase::flat;
  using CopyTestBase::host;

  // Starts job into name; what the door answered.
  TargetClaim Start(TargetJob job, const std::string& name) {
    switch (job) {
      case TargetJob::None:
        return TargetClaim::Runs;
      case TargetJob::Copy:
      case TargetJob::PrintToFile: {
        CopyDialogModel dialog(ctx, flat, host);
        dialog.FormCreate();
        dialog.CopyDialogMode = job == TargetJob::Copy ? 1 : 2;
        dialog.fields.CopyName1 = dialog.fields.CopyName2 = out / name;
        dialog.fields.BeginDate1 = dialog.fields.EndDate1 = kClaimDay;
        dialog.fields.BeginTime1 = "000000";
        dialog.fields.EndTime1 = "235959";
        if (!dialog.OKBtnClick()) return TargetClaim::Refused;
        dialog.Closed(true);
        return TargetClaim::Runs;
      }
      case TargetJob::OrderedCopy:
        return dde.Execute("COPY " + (out / name) + " " + kClaimDay + " 000000 " + kClaimDay +
                           " 235959")
                   ? TargetClaim::Runs
                   : TargetClaim::Refused;
      case TargetJob::FlatFileExport: {
        // An export already runs: a second order joins it when it ends.
        if (flat.FlatFileExportBusy) return TargetClaim::Waits;
        // "Do Now" for the day, then the idle pass's step.
        flat.FlatFileFrom = flat.FlatFileTo = {2024, 3, 12, 0, 0, 0, 0};
        flat.FlatFileDoNowExchange = 0;
        flat.FlatFileDoNow = true;
        flat.FlatFileExchangeNo = 0;
        if (!FlatFileExportDue(ctx.settings, flat)) return TargetClaim::Refused;
        FlatFileExportStep(ctx, flat, host);
        return RunningTargetJob(ctx.printQueue, ctx.copyQueue) == TargetJob::FlatFileExport
                   ? TargetClaim::Runs
                   : TargetClaim::Waits;
      }
    }
    return TargetClaim::Refused;
  }

  // Lets the running job end the way it ends.
  void Finish(TargetJob job) {
    if (job == TargetJob::PrintToFile) {
      engine.AbortCopying();  // "Abort Copying" ends printing to a file
      return;
    }
    while (ctx.copyQueue.CopyQueueActive) engine.CheckCopyQueue();
  }

  testing::TempDir out;  // the targets, outside the data folder
  DdeState ddeState;
  NoClient client;
  DdeServer dde{ctx, ddeState, client};
};

const char* Name(TargetJob job) {
  const char* text = TargetJobText(job);
  return *text != 0 ? text : "nothing";
}

TEST(TargetClaim, RunningJobAgainstNewJob) {
  const TargetJob jobs[] = {TargetJob::Copy, TargetJob::FlatFileExport, TargetJob::OrderedCopy,
                            TargetJob::PrintToFile};
  for (const TargetJob running : {TargetJob::None, TargetJob::Copy, TargetJob::FlatFileExport,
                                  TargetJob::OrderedCopy, TargetJob::PrintToFile}) {
    for (const TargetJob incoming : jobs) {
      const std::string what = std::string(Name(incoming)) + " while " + Name(running) + " runs";
      const TargetClaim expected = running == TargetJob::None              ? TargetClaim::Runs
                                   : incoming == TargetJob::FlatFileExport ? TargetClaim::Waits
                                                                           : TargetClaim::Refused;
      EXPECT_EQ(ClaimTarget(running, incoming), expected) << what;

      World w;
      ASSERT_EQ(w.Start(running, "running.txt"), TargetClaim::Runs) << what;
      ASSERT_EQ(RunningTargetJob(w.ctx.printQueue, w.ctx.copyQueue), running) << what;
      const std::string runningTarget = w.ctx.copyQueue.CopyTargetName;
      const std::size_t notes = w.ctx.state.errorLog.Pending().size();

      EXPECT_EQ(w.Start(incoming, "incoming.txt"), expected) << what;
      if (expected == TargetClaim::Runs) continue;

      // The running job goes on into its own file, untouched.
      EXPECT_EQ(RunningTargetJob(w.ctx.printQueue, w.ctx.copyQueue), running) << what;
      EXPECT_EQ(w.ctx.copyQueue.CopyTargetName, runningTarget) << what;
      EXPECT_TRUE(w.ctx.copyQueue.CopyTargetFile.IsOpen()) << what;
      EXPECT_FALSE(FileExists(w.out / "incoming.txt")) << what;
      if (expected == TargetClaim::Refused) {
        // Said where the one who asked looks: the dialog's message, or the
        // error log for another program (which is answered "0").
        const bool dialog = incoming != TargetJob::OrderedCopy;
        EXPECT_EQ(w.host.targetProblems.size(), dialog ? 1u : 0u) << what;
        ASSERT_GT(w.ctx.state.errorLog.Pending().size(), notes) << what;
        EXPECT_NE(w.ctx.state.errorLog.Pending().back().find(runningTarget), std::string::npos)
            << what;
      } else if (running != TargetJob::FlatFileExport) {
        ASSERT_FALSE(w.host.exportOutcomes.empty()) << what;
        EXPECT_NE(w.host.exportOutcomes.back().find("waits"), std::string::npos) << what;
      }
      if (running == TargetJob::PrintToFile) {
        w.ctx.copyQueue.CopyTargetFile.Put("printed line\r\n");
        w.ctx.copyQueue.CopyTargetFile.Flush();
        EXPECT_EQ(w.out.ReadFile("running.txt"), "printed line\r\n") << what;
      }
      w.Finish(running);
      if (running != TargetJob::PrintToFile && running != TargetJob::FlatFileExport) {
        const std::string copy = w.out.ReadFile("running.txt");
        EXPECT_NE(copy.find("REPORT ONE"), std::string::npos) << what;
        EXPECT_NE(copy.find("REPORT TWO"), std::string::npos) << what;
      }
      if (expected == TargetClaim::Waits && running != TargetJob::FlatFileExport) {
        // The target is free: the export that waited starts now.
        FlatFileExportStep(w.ctx, w.flat, w.host);
        EXPECT_EQ(RunningTargetJob(w.ctx.printQueue, w.ctx.copyQueue), TargetJob::FlatFileExport)
            << what;
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
