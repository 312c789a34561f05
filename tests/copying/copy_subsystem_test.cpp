/*
 * Tests the copy subsystem, which ties a DDE server and the copy engine to one program context. An
 * ordered copy is driven by calling CopyBatch until the queue goes inactive, and the IDENTITY
 * registered beforehand gets acknowledged. A batch returns false while the engine waits for disk
 * space. The weekly flat-file trigger stays off between Startup(Begins) and Startup(Ending).
 */
#include "copying/copy_subsystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_fixture.h"

namespace quorlen {
namespace {

using testing::CopyTestBase;

// Keeps each acknowledge as "service|topic|macro" and always reports it delivered, so tests can
// compare the exact text sent.
class RecordingClient : public DdeClient {
 public:
  bool Execute(const std::string& service, const std::string& topic,
               const std::string& macro) override {
    sent.push_back(service + "|" + topic + "|" + macro);
    return true;
  }
  std::vector<std::string> sent;
};

class CopySubsystemTest : public CopyTestBase {
 protected:
  CopySubsystemTest() {
    // The two reports differ only in text and time, and both fall inside the ordered period, so
    // the copy must contain both words.
    Store("20240312", {"ONE"}, BodyForm::kCoded, 0, 7, 0, "080000");
    Store("20240312", {"TWO"}, BodyForm::kCoded, 0, 7, 0, "090000");
    WriteIndexes();
  }
  testing::TempDir out;
  CopySubsystem copying{ctx};
  RecordingClient client;
};

TEST_F(CopySubsystemTest, AnOrderedCopyRunsAndIsAcknowledgedWithoutWindows) {
  copying.Attach(nullptr, &client);
  ASSERT_TRUE(copying.ddeServer().Execute("IDENTITY svc top item done"));
  ASSERT_TRUE(
      copying.ddeServer().Execute("COPY " + (out / "c.txt") + " 20240312 000000 20240312 235959"));
  int passes = 0;
  // The limit of 100 passes ends the test if the queue never goes inactive, instead of hanging.
  while (ctx.copyQueue.CopyQueueActive && passes < 100) {
    copying.CopyBatch();
    ++passes;
  }
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  // The IDENTITY words come back upper-cased: "svc top item done" is sent as "SVC|TOP|DONE".
  EXPECT_EQ(client.sent, std::vector<std::string>{"SVC|TOP|DONE"});
  const std::string text = out.ReadFile("c.txt");
  EXPECT_NE(text.find("ONE"), std::string::npos);
  EXPECT_NE(text.find("TWO"), std::string::npos);
}

TEST_F(CopySubsystemTest, ABatchEndsWhileTheEngineWaitsForAnAnswer) {
  copying.Attach(&host, nullptr);
  // QueueCopy creates the target file with its free-space figure; the queue is then marked
  // inactive so the DDE order below may start its own copy.
  QueueCopy({}, false);
  ctx.copyQueue.CopyQueueActive = false;
  ASSERT_TRUE(
      copying.ddeServer().Execute("COPY " + (out / "c.txt") + " 20240312 000000 20240312 235959"));
  // With only 2 KB free the engine stops and waits, and CopyBatch must return instead of looping.
  ctx.copyQueue.CopyTargetFile.FreeKB = 2;
  EXPECT_FALSE(copying.CopyBatch()) << "no spinning while the copy waits";
  // Nobody is asked about a copy another program ordered: it waits for space.
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_TRUE(copying.engine().WaitingForSpace());
}

TEST_F(CopySubsystemTest, WeeklyTriggerIsHeldDuringStartUp) {
  ctx.settings.preferences.FlatFileDoW = 3;
  ctx.settings.preferences.FlatFileTOD = 10;  // the fixture's clock: Tuesday 10:00
  copying.Startup(StartupPhase::Begins);
  copying.WeeklyTick();
  EXPECT_FALSE(copying.flat().FlatFileWeeklyDue);
  copying.Startup(StartupPhase::Ending);
  copying.WeeklyTick();
  EXPECT_TRUE(copying.flat().FlatFileWeeklyDue);
}

}  // namespace
}  // namespace quorlen
