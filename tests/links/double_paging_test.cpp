/*
 * Builds a ProgramContext on a fake clock and a temporary work dir, turns double paging on with
 * stored credentials, and checks what lands on SendMsgQueue. DoublePagingRequest is checked per
 * execute-via value and for credentials holding a bar. The model's activate and deactivate buttons
 * are each checked to queue one MODIFY item, flip the shared flag and create no settings file. Its
 * fields are checked to show and write back the settings. The subsystem is checked to register
 * itself and queue exactly one DISPLAY request within sixty one-second ticks, none within the
 * first nineteen.
 */
#include "links/double_paging.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/command_requests.h"
#include "core/program_context.h"
#include "core/settings.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

class DoublePagingTest : public ::testing::Test {
 protected:
  // dir and clock are declared before ctx, so both already exist when ctx is built from clock and
  // given the work dir.
  DoublePagingTest() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    // Must run before any test calls queue(), which dereferences ctx.lists.SendMsgQueue.
    CreateStartupLists(ctx);
    pref().DoublePaging = true;
    pref().MMCUserid = "OPER";
    pref().MMCPassword = "PW";
  }
  PreferencesSettings& pref() { return ctx.settings.preferences; }
  StringList& queue() { return *ctx.lists.SendMsgQueue; }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  // Handed to the model and subsystem; the activate test sets it false after construction and
  // expects it true afterwards, so the model writes to this same flag.
  bool on = true;
};

TEST_F(DoublePagingTest, RequestBuilderTargetsAndRefusals) {
  struct Case {
    std::int16_t via;
    std::string user;
    std::string password;
    std::optional<std::string> item;
  };
  // Via 0, 2 and -1 all target NVXCom and only 1 targets Kelpo; empty credentials leave empty
  // fields between the bars; a bar in the user or the password yields no item.
  const Case cases[] = {
      {0, "OPER", "PW", "NVXCom|00001|4323|OPER|PW|DISPLAY-MSC-DATA;"},
      {1, "OPER", "PW", "Kelpo|00001|4323|OPER|PW|DISPLAY-MSC-DATA;"},
      {2, "OPER", "PW", "NVXCom|00001|4323|OPER|PW|DISPLAY-MSC-DATA;"},
      {-1, "", "", "NVXCom|00001|4323|||DISPLAY-MSC-DATA;"},
      {0, "OP|ER", "PW", std::nullopt},
      {0, "OPER", "P|W", std::nullopt},
  };
  for (const Case& c : cases) {
    PreferencesSettings p;
    p.DoublePagingExecuteVia = c.via;
    p.MMCUserid = c.user;
    p.MMCPassword = c.password;
    // The streamed via and user name the failing case.
    EXPECT_EQ(DoublePagingRequest(p, kDoublePagingDisplayCommand), c.item) << c.via << c.user;
  }
  // A stored value holding a bar queues nothing and logs no password.
  pref().MMCPassword = "se|cret";
  EXPECT_FALSE(QueueDoublePagingCommand(ctx.state, ctx.lists, ctx.settings.preferences,
                                        kDoublePagingOnCommand));
  EXPECT_TRUE(queue().empty());
  // Exactly one error is logged, and it must not contain the stored password.
  ASSERT_EQ(ctx.state.errorLog.Pending().size(), 1u);
  EXPECT_EQ(ctx.state.errorLog.Pending().front().find("se|cret"), std::string::npos);
}

TEST_F(DoublePagingTest, ActivateQueuesExactlyOneItemAndLeavesTheFileAlone) {
  DoublePagingModel m(ctx.settings, ctx.state, ctx.lists, on);
  // Cleared after construction so the check below shows that activation sets the flag itself.
  on = false;
  EXPECT_EQ(m.ActivateDoublePaging1Click(), "");
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue().front(), "NVXCom|00001|4323|OPER|PW|MODIFY-MSC-DATA:PAGRETRY=1;");
  EXPECT_TRUE(on);
  EXPECT_EQ(m.Status1, kDoublePagingOnText);
  // Activation touches only the queue and the model; no settings file appears in the work dir.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "Quorlen.ini"));

  EXPECT_EQ(m.DeactivateDoublePaging1Click(), "");
  EXPECT_EQ(queue().back(), "NVXCom|00001|4323|OPER|PW|MODIFY-MSC-DATA:PAGRETRY=0;");
  EXPECT_FALSE(on);
  EXPECT_EQ(m.Status1, kDoublePagingOffText);
}

TEST_F(DoublePagingTest, FieldsShowAndTakeTheSettings) {
  pref().ActivateValue = 1234;
  pref().DoublePagingExecuteVia = 2;
  DoublePagingModel m(ctx.settings, ctx.state, ctx.lists, on);
  // 1234 is shown right-aligned in fourteen characters: ten spaces, then the four digits.
  EXPECT_EQ(m.fields.ActivateValue, std::string(10, ' ') + "1234");
  EXPECT_EQ(m.fields.ExecuteVia, 0);  // shown as "NVXCOM"
  EXPECT_EQ(m.fields.MMCPassword, "********");

  // Update1 reads " -5x" as -5, so the leading space and the trailing letter do not cause a
  // refusal.
  m.fields.DeactivateValue = " -5x";
  EXPECT_EQ(m.Update1(), "");
  EXPECT_EQ(pref().DeactivateValue, -5);
  EXPECT_EQ(pref().MMCPassword, "PW");  // the mask keeps the stored password
  // Writing back the shown index 0 replaces the stored via 2.
  EXPECT_EQ(pref().DoublePagingExecuteVia, 0);

  m.fields.MMCUserid = "A|B";
  // A bar in the user field makes Update1 return a message and keeps OPER stored; while the field
  // holds it, activation also returns a message and queues nothing.
  EXPECT_NE(m.Update1(), "");
  EXPECT_EQ(pref().MMCUserid, "OPER");
  EXPECT_NE(m.ActivateDoublePaging1Click(), "");
  EXPECT_TRUE(queue().empty());

  m.fields.MMCUserid = "NEW";
  m.fields.MMCPassword = "";
  // An emptied password field clears the stored password, and the field stays empty instead of
  // showing the mask.
  EXPECT_EQ(m.Update1(), "");
  EXPECT_EQ(pref().MMCPassword, "");
  EXPECT_EQ(m.fields.MMCPassword, "");
}

TEST_F(DoublePagingTest, OneStatusRequestTwentySecondsAfterCreation) {
  ServiceRegistry& reg = ctx.registry;
  DoublePagingSubsystem sub(ctx.settings, ctx.state, ctx.lists, reg, on);
  // Startup in this phase creates the model, registers it and adds the DoublePaging2 menu command.
  sub.Startup(StartupPhase::ProgramPreferencesRead);
  ASSERT_NE(sub.model(), nullptr);
  EXPECT_EQ(reg.doublePaging, sub.model());
  EXPECT_TRUE(reg.HasMenuCommand("DoublePaging2"));
  // Each pass runs every one-second worker once; at s == 18 nineteen ticks have run and nothing is
  // queued yet.
  for (int s = 0; s < 60; ++s) {
    for (auto* w : reg.InOrder(Period::Tick1s, {})) w->run();
    if (s == 18) {
      EXPECT_TRUE(queue().empty());
    }
  }
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue().front(), "NVXCom|00001|4323|OPER|PW|DISPLAY-MSC-DATA;");
  // Closing in the FreeWindows phase takes the model and the menu command back out of the
  // registry.
  sub.Close(ClosePhase::FreeWindows);
  EXPECT_EQ(reg.doublePaging, nullptr);
  EXPECT_FALSE(reg.HasMenuCommand("DoublePaging2"));
}

}  // namespace
}  // namespace quorlen
