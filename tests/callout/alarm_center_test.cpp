#include "callout/alarm_center.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "callout/dial_string.h"
#include "callout_fakes.h"
#include "platform/file_io.h"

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
  EXPECT_TRUE(t.shared.CallOutBusy);
  t.Tick();
  t.Pump();
  // The channels that are off never had the alarm: it is no longer pending
  // for them, and the log does not say it was sent.
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_NE(t.Log().find(" Report Email+Voice+SendToPc not sent: switched off, 20240310 000"),
            std::string::npos)
      << t.Log();
  EXPECT_EQ(t.Log().find(" send, "), std::string::npos);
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
  // Ann's empty standby number gives its turn to Bob's first number, which
  // gets its own attempts once.
  const std::vector<std::string> want = {"111,,,,,", "111,,,,,", "333,,,,,",
                                         "333,,,,,", "444,,,,,", "444,,,,,"};
  EXPECT_EQ(t.line.dials, want);
  EXPECT_NE(t.Log().find("All calls failed, all reset, but previous reports are still active"),
            std::string::npos);
  EXPECT_EQ(t.Mask(), kMaskVoice);  // still to call; the channels that are off are not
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

TEST(AlarmCenter, TheOtherPcIsADataCallWhoseConnectStartsTheTransferAtOnce) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().SendToOtherPC = true;
  t.settings().SendToOtherPcNumber = "555";
  t.settings().DoVoiceCallOut = true;  // voice on: still a data call
  t.Persons({"Ann", "111", "", ""}, {"Ann", "", "", ""});
  t.Store({"L1", "L2", "L3"});
  t.Pump();
  EXPECT_EQ(t.engine->CallOutState(), 2231);
  EXPECT_EQ(t.line.dials, std::vector<std::string>{"555"});
  EXPECT_EQ(t.line.kinds, std::vector<CallKind>{CallKind::Data});
  t.line.carrier = true;
  t.line.events->TapiDevice1TapiConnect();  // between two ticks
  EXPECT_EQ(t.engine->CallOutState(), 233);
  t.Pump();
  EXPECT_EQ(t.line.written, "L1\r\nL2<>\r\nL3\r\n");
  // Nothing written is thrown away: the hang-up follows once it has left.
  ASSERT_FALSE(t.line.actions.empty());
  EXPECT_EQ(t.line.actions.back(), "cancel");
  t.Tick(10);
  t.Pump();
  EXPECT_EQ(t.line.dials.back(), "111,,,,,");
  EXPECT_EQ(t.line.kinds.back(), CallKind::Voice);
  EXPECT_NE(t.Log().find(" Report set to SendToPc send, 20240310 000"), std::string::npos);
}

// A lost carrier throws nothing away: the records whose text was written go
// again on the next connection, and only what a connection finished counts
// as sent.
TEST(AlarmCenter, ALostCarrierSendsTheTransferAgainOnTheNextConnection) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().SendToOtherPC = true;
  t.settings().SendToOtherPcNumber = "555";
  t.settings().NbrAttemptsToConnectToOtherPC = 2;
  t.Store({"L1", "L2", "L3"});
  t.Pump();
  t.line.carrier = true;
  t.line.events->TapiDevice1TapiConnect();
  t.engine->HandleAlarmCenter();  // the first report
  t.engine->HandleAlarmCenter();  // its first line
  t.line.carrier = false;         // the far end hangs up
  t.Pump();
  EXPECT_EQ(t.engine->CallOutState(), 2231);
  EXPECT_EQ(t.Mask(), kMaskSendToPc);
  t.Tick();  // the attempt left: dialled again
  EXPECT_EQ(t.line.dials, (std::vector<std::string>{"555", "555"}));
  t.line.carrier = true;
  t.line.events->TapiDevice1TapiConnect();
  t.RunToEnd();
  EXPECT_EQ(t.line.written, "L1\r\nL1\r\nL2<>\r\nL3\r\n");
  EXPECT_EQ(t.Mask(), 0);
  EXPECT_EQ(Count(t.Log(), " Report set to SendToPc send, 20240310 000"), 1) << t.Log();
  EXPECT_EQ(Count(t.Log(), "Carrier of the other PC lost"), 1);
}

TEST(AlarmCenter, NumbersThatCannotBeDialledAreRefusedNamingWhoseAndWhichField) {
  struct Case {
    const char* name;
    std::function<void(EngineRig&)> set;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"voice",
       [](EngineRig& t) {
         t.settings().DoVoiceCallOut = true;
         t.Persons({"Ann", "111\rATS0=1", "", ""}, {"Bob", "333", "", ""});
       },
       "Not dialled: the first number of Ann \"111<0D>ATS0=1\" holds <0D>"},
      {"standby",
       [](EngineRig& t) {
         t.settings().DoVoiceCallOut = true;
         t.Persons({"Ann", "111", "", ""}, {"Bob", "333", "444;ATH", ""});
       },
       "Not dialled: the standby number of Bob \"444;ATH\" holds ;"},
      {"other PC",
       [](EngineRig& t) {
         t.settings().SendToOtherPC = true;
         t.settings().SendToOtherPcNumber = "555\r+++";
       },
       "Not dialled: the other PC's number (SendToOtherPcNumber) \"555<0D>+++\" holds <0D>"},
      {"pager identity",
       [](EngineRig& t) {
         t.settings().DoPaging = true;
         t.settings().PagerCallNumber = "5551234";
         t.settings().PagerId = "98;7";
       },
       "Not dialled: the pager's identity (PagerId) \"98;7\" holds ;"},
  };
  for (const Case& c : cases) {
    EngineRig t;
    ChannelsOff(t.settings());
    t.settings().NbrAttemptPerNbr = 1;
    t.line.failDials = true;
    t.Persons({"Ann", "111", "", ""}, {"Bob", "333", "", ""});
    c.set(t);
    t.Store();
    t.RunToEnd();
    EXPECT_FALSE(t.shared.CallOutBusy) << c.name;
    EXPECT_NE(t.Log().find(c.logged), std::string::npos) << c.name << "\n" << t.Log();
    for (const std::string& d : t.line.dials) {
      EXPECT_TRUE(IsDialString(d)) << c.name << ": " << d;
    }
    EXPECT_EQ(t.ctx.state.StatusText.rfind("Call-Out: ", 0), 0u) << c.name;
  }
}

TEST(AlarmCenter, FailedChannelsAreLoggedAsFailedNeverAsSent) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.settings().DoEmails = true;
  t.settings().EmailViaDun = false;
  t.settings().SendToOtherPC = true;
  t.settings().SendToOtherPcNumber = "555";
  t.settings().NbrAttemptsToConnectToOtherPC = 2;
  t.Store();
  t.Pump();
  ASSERT_EQ(t.mail.sent, std::vector<MailKind>{MailKind::AllDestinations});
  t.engine->MailSessionEnded(false, "Couldn't connect to server");
  EXPECT_EQ(t.statusLine, "Call-Out: Email failed: Couldn't connect to server");
  const auto& listed = t.engine->store().ListBox1.Lines();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const std::string& l) {
    return l.find("Email failed: Couldn't connect to server") != std::string::npos;
  }));
  t.RunToEnd();  // the other PC never answers its two attempts
  const std::string log = t.Log();
  EXPECT_NE(log.find("Email failed: Couldn't connect to server"), std::string::npos);
  EXPECT_NE(log.find("Sending to other PC failed, no connection after 2 attempts"),
            std::string::npos);
  // The voice call is off: not sent. The e-mail failed and is not repeated;
  // the transfer failed and waits for the next call-out.
  EXPECT_NE(log.find(" Report Voice not sent: switched off, 20240310 000"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" Report set to Email failed, 20240310 000"), std::string::npos) << log;
  EXPECT_NE(log.find(" Report SendToPc failed, still pending, 20240310 000"), std::string::npos)
      << log;
  EXPECT_EQ(log.find(" send, "), std::string::npos) << log;
  EXPECT_EQ(t.Mask(), kMaskSendToPc);

  // The next call-out's e-mail goes, and only its own; its transfer takes
  // the earlier alarm too.
  const std::size_t before = t.Log().size();
  t.Store();
  t.Pump();
  t.engine->MailSessionEnded(true, "");
  t.line.carrier = true;
  t.Pump();
  t.line.events->TapiDevice1TapiConnect();
  t.RunToEnd();
  const std::string next = t.Log().substr(before);
  EXPECT_NE(next.find(" Report set to Email send, 20240310 001"), std::string::npos) << next;
  EXPECT_EQ(next.find(" Report set to Email send, 20240310 000"), std::string::npos) << next;
  EXPECT_NE(next.find(" Report set to SendToPc send, 20240310 000"), std::string::npos) << next;
  EXPECT_NE(next.find(" Report set to SendToPc send, 20240310 001"), std::string::npos) << next;
  EXPECT_EQ(next.find("failed"), std::string::npos) << next;
  EXPECT_EQ(t.Mask(0), 0);
  EXPECT_EQ(t.Mask(1), 0);
}

TEST(AlarmCenter, AnAlarmThatCannotBeStoredWaitsInMemoryAndStartsWhenWritten) {
  EngineRig t;
  ChannelsOff(t.settings());
  t.Engine();
  {
    SimulatedDisk full(0);
    t.Store();
    EXPECT_FALSE(t.shared.CallOutBusy);  // nothing on disk to work off yet
    EXPECT_EQ(t.engine->store().RecordCount("20240310"), 0);
    EXPECT_EQ(t.ctx.state.StatusText.rfind("Call-Out: an alarm could not be stored", 0), 0u);
    ASSERT_EQ(t.ctx.state.errorLog.Pending().size(), 1u);
    EXPECT_NE(t.ctx.state.errorLog.Pending()[0].find("could not be written to CallOut/20240310"),
              std::string::npos);
    t.Tick();  // still full
    EXPECT_FALSE(t.shared.CallOutBusy);
  }
  t.Tick();
  EXPECT_TRUE(t.shared.CallOutBusy);
  EXPECT_EQ(t.engine->store().RecordCount("20240310"), 1);
  t.RunToEnd();
  EXPECT_EQ(t.Mask(), 0);
}

TEST(AlarmCenter, AMissingTextBlockBeepsOnTheMainWindow) {
  struct Window : MainWindowRequests {
    std::vector<std::uint32_t> beeps;
    void RaiseMainWindow() override {}
    void PlayWave(const std::string&) override {}
    void MessageBeep(std::uint32_t kind) override { beeps.push_back(kind); }
    void Status() override {}
  } window;
  EngineRig t;
  t.ctx.registry.mainWindow = &window;
  ChannelsOff(t.settings());
  t.settings().DoVoiceCallOut = true;
  t.line.failDials = true;
  t.Store();
  // The text file lost its end: the record points past it.
  ASSERT_EQ(::truncate((t.dir / "CallOut/20240310.Alm").c_str(), 0), 0);
  t.Pump();
  // One beep for each read that found no text, each logged.
  const std::string log = t.Log();
  const std::string missing = " Error, no report found at record-          0 of File 20240310.Alm";
  std::size_t logged = 0;
  for (std::size_t at = log.find(missing); at != std::string::npos;
       at = log.find(missing, at + 1)) {
    ++logged;
  }
  EXPECT_GE(logged, 1u) << log;
  EXPECT_EQ(window.beeps, std::vector<std::uint32_t>(logged, 0));
  t.ctx.registry.mainWindow = nullptr;
}

TEST(AlarmCenter, ScheduleAndTriggerFilesFillTheRecordAndTheList) {
  EngineRig t;
  t.dir.WriteFile("Quorlen.sch",
                  "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5) 333 6) 444 7) a@x 8) "
                  "b@y 9) 91 10) 92\r\n"
                  "2024, 03, 10, 09:31 Mar,Sun 1) Attended 2) Attended 3) \r\n");
  t.dir.WriteFile("Quorlen.Str", "Tq+r|a|b\r\nFx|\r\n");
  t.Engine().ReadCallOutSchedule();
  t.engine->ReadTriggerStrings();
  const CallOutRecord& r = t.engine->store().NewCallOutRecord;
  EXPECT_EQ(r.Person1.Name, "Ann");
  EXPECT_EQ(r.Person2.TelNbr2, "444");
  EXPECT_EQ(r.Person1.TelNbr2, "");
  EXPECT_EQ(r.Person2SMSNbr, "92");
  EXPECT_EQ(t.engine->NextScheduleKey(), "202403100931");
  EXPECT_EQ(t.shared.TriggerList, (StringList{"q", "r", "F", "F", "a|b"}));
}

}  // namespace
}  // namespace quorlen
