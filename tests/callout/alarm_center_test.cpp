#include "callout/alarm_center.h"

#include <gtest/gtest.h>

#include "callout_fakes.h"

namespace quorlen {
namespace {

using testing::EngineRig;

// Only the channel under test is on.
void ChannelsOff(CallOutSettings& s) {
  s.DoEmails = s.DoVoiceCallOut = s.DoPaging = s.SendToOtherPC = false;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(AlarmCenter, PagingOnlyDialsThePagerHangsUpAfterItsDelayAndEnds) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoPaging = true;
  t.settings().PagerCallNumber = "5551234";
  t.settings().PagerId = "987";
  t.settings().PagerDelay = 6;
  t.Store();
  t.Pump();
  EXPECT_EQ(t.line.dials, std::vector<std::string>{"T5551234,,,,987"});
  EXPECT_EQ(t.engine->CallOutState(), 2250);
  const auto cancelsNow = [&] {
    return std::count(t.line.actions.begin(), t.line.actions.end(), "cancel");
  };
  const auto before = cancelsNow();
  t.Tick(35);
  t.Pump();
  EXPECT_EQ(cancelsNow(), before);
  t.Tick();  // the 36th second
  t.Pump();
  EXPECT_EQ(cancelsNow(), before + 1);
  t.Tick(9);
  t.Pump();
  EXPECT_EQ(t.Mask(), 7);
  t.Tick();
  t.Pump();
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_FALSE(t.shared.CallOutBusy);
  EXPECT_EQ(t.line.dials.size(), 1u);
}

TEST(AlarmCenter, VoiceAttemptsWalkTheNumbersByPhaseUntilAllFailed) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoVoiceCallOut = true;
  t.settings().NbrAttemptPerNbr = 2;
  t.line.failDials = true;
  t.Persons({"Ann", "111", "", ""}, {"Bob", "333", "444", ""});
  t.Store();
  t.RunToEnd();
  const std::vector<std::string> want = {"111,,,,,", "111,,,,,", "333,,,,,", "333,,,,,",
                                         "333,,,,,", "333,,,,,", "444,,,,,", "444,,,,,"};
  EXPECT_EQ(t.line.dials, want);
  EXPECT_NE(t.Log().find("All calls failed, all reset, but previous reports are still active"),
            std::string::npos);
  EXPECT_EQ(t.Mask(), 6);  // the e-mail bit went at the start of the voice part
  EXPECT_EQ(t.KelpoCodes().back(), 9u);
}

TEST(AlarmCenter, AttendedWithoutHelpDeskEndsAtOnceAndMarksEverythingDone) {
  EngineRig t;
  t.settings().HelpDeskAlways = false;
  t.Persons({"Attended", "", "", ""}, {"Attended", "", "", ""});
  t.Store();
  t.Engine().HandleAlarmCenter();
  EXPECT_EQ(t.engine->CallOutState(), 0);
  EXPECT_FALSE(t.shared.CallOutBusy);
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_TRUE(t.mail.sent.empty());
  EXPECT_TRUE(t.line.dials.empty());
}

TEST(AlarmCenter, EveryChannelOffRunsThroughWithoutShowingTheWindow) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.Store();
  t.Pump();
  EXPECT_FALSE(t.shared.CallOutBusy);
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_EQ(t.window.shown, 0);
}

TEST(AlarmCenter, ManualResetHangsUpReturnsTheModemAndClearsTheMasks) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoVoiceCallOut = true;
  t.Persons({"Ann", "111", "", ""}, {"Bob", "333", "", ""});
  t.Store();
  t.Pump();
  ASSERT_EQ(t.engine->CallOutState(), 3110);
  t.line.actions.clear();
  t.companions.sent.clear();
  t.engine->ResetCallFromButton();
  EXPECT_EQ(t.line.actions, std::vector<std::string>{"cancel"});
  EXPECT_EQ(t.KelpoCodes(), std::vector<std::uint32_t>{9});
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_EQ(t.engine->CallOutState(), 0);
  EXPECT_FALSE(t.shared.CallOutBusy);
  EXPECT_NE(t.Log().find("Manual reset, previous reports set to inactive"), std::string::npos);
}

TEST(AlarmCenter, ADroppedDialogueCountsOneFailureNotTwo) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoVoiceCallOut = true;
  t.settings().NbrAttemptPerNbr = 2;
  t.settings().TimeBetweenCalls = 300;
  t.Persons({"Ann", "111", "112", ""}, {"Bob", "333", "", ""});
  t.Store();
  t.Pump();
  t.line.Answer();
  t.Pump();
  EXPECT_EQ(t.engine->DialogueTimeout(), 180);
  t.line.events->TapiDevice1TapiPortClose();  // the person hung up
  EXPECT_EQ(t.engine->CallOutState(), 7300);
  for (int s = 0; s < 299; ++s) {
    t.Tick();
    t.Pump();
  }
  EXPECT_EQ(t.engine->CallOutState(), 7300);
  t.Tick();
  t.Pump();
  // The same number again: a second failure would have moved on to 112.
  EXPECT_EQ(t.line.dials, (std::vector<std::string>{"111,,,,,", "111,,,,,"}));
  EXPECT_EQ(Count(t.Log(), "Wait before new attempt"), 1);
}

TEST(AlarmCenter, EmailPartWalksTheDialUpAndBothMails) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoEmails = true;
  t.settings().CompressedEMail = "sms@gw";
  t.companions.rasDial = true;
  t.Store();
  t.Pump();
  EXPECT_EQ(t.engine->CallOutState(), 6201);
  t.Reply(kDialUpMessage, 1);  // connected
  t.Pump();
  EXPECT_EQ(t.mail.sent, std::vector<MailKind>{MailKind::AllDestinations});
  t.engine->MailSessionEnded();
  t.Pump();
  EXPECT_EQ(t.mail.sent.back(), MailKind::Compressed);
  t.Tick(119);
  t.Pump();
  EXPECT_EQ(t.engine->CallOutState(), 6211);
  t.Tick();  // two minutes without the session's end
  t.Pump();
  EXPECT_EQ(t.mail.aborted, 1);
  EXPECT_EQ(t.engine->CallOutState(), 6221);
  t.Reply(kDialUpMessage, 2);  // disconnected
  t.Pump();
  t.Tick(15);
  t.Pump();
  EXPECT_FALSE(t.shared.CallOutBusy);
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_NE(t.Log().find("compressed email did not finished for two minutes, aborted"),
            std::string::npos);
}

TEST(AlarmCenter, MissingDialUpProgramSkipsTheMail) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoEmails = true;
  t.Store();
  t.Pump();
  EXPECT_TRUE(t.mail.sent.empty());
  EXPECT_NE(t.Log().find("Loading of program " + t.dir.path() + "Rasdial.exe failed"),
            std::string::npos);
  EXPECT_NE(t.Log().find("Email Skipped"), std::string::npos);
  // With the program there (any case, ".exe" or not) it is started.
  EngineRig u;
  ChannelsOff(u.settings());
  u.settings().DoEmails = true;
  u.dir.WriteFile("RASDIAL", "");
  u.Store();
  u.Pump();
  EXPECT_EQ(u.started, std::vector<std::string>{u.dir.path() + "RASDIAL"});
  EXPECT_EQ(u.engine->CallOutState(), 6201);
}

TEST(AlarmCenter, ScheduleAndTriggerFilesFillTheRecordAndTheList) {
  EngineRig t;
  t.dir.WriteFile("Quorlen.sch",
                  "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5) 333 6) 444 7) a@x 8) "
                  "b@y 9) 91 10) 92\r\n"
                  "2024, 03, 10, 09:31 Mar,Sun 1) Attended 2) Attended 3) \r\n");
  t.dir.WriteFile("Quorlen.Str", "Tq+r|a|b\r\nFx|\r\n");
  CreateStartupLists(t.ctx);
  t.Engine().ReadCallOutSchedule();
  t.engine->ReadTriggerStrings();
  const CallOutRecord& r = t.engine->store().NewCallOutRecord;
  EXPECT_EQ(r.Person1.Name, "Ann");
  EXPECT_EQ(r.Person2.TelNbr2, "444");
  EXPECT_EQ(r.Person1.TelNbr2, "");
  EXPECT_EQ(r.Person2SMSNbr, "92");
  EXPECT_EQ(t.engine->NextScheduleKey(), "202403100931");
  EXPECT_EQ(*t.ctx.lists.TriggerList, (StringList{"q", "r", "F", "F", "a|b"}));
}

}  // namespace
}  // namespace quorlen
