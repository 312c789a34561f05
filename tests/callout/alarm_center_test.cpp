#include "callout/alarm_center.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "callout/callout_schedule.h"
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

// An alarm stored while a call-out runs starts the next call-out only for a
// channel that is on (the pager counts: it pages for any alarm); its bits of
// the channels that are off are cleared, logged once as not sent.
TEST(AlarmCenter, AnAlarmDuringACallOutStartsAnotherOnlyForAChannelThatIsOn) {
  struct Case {
    const char* name;
    bool paging;
    int followUps;  // "New reports arrived" lines
    const char* offLine;
  } cases[] = {
      {"transfer only", false, 0, " Report Email+Voice not sent: switched off, 20240310 001"},
      {"transfer and pager", true, 1, " Report Email+Voice not sent: switched off, 20240310 001"},
  };
  for (const Case& c : cases) {
    EngineRig t;
    ChannelsOff(t.settings());
    t.settings().SendToOtherPC = true;
    t.settings().SendToOtherPcNumber = "555";
    t.settings().DoPaging = c.paging;
    t.settings().PagerCallNumber = "777";
    t.settings().PagerId = "1";
    t.Store();
    t.Pump();
    t.line.carrier = true;
    t.line.events->TapiDevice1TapiConnect();
    t.engine->HandleAlarmCenter();  // the first report
    t.engine->HandleAlarmCenter();  // its first line
    t.Store();                      // the second alarm, taken by the same transfer
    t.RunToEnd();
    const std::string log = t.Log();
    EXPECT_EQ(Count(log, "New reports arrived"), c.followUps) << c.name << "\n" << log;
    EXPECT_EQ(Count(log, c.offLine), 1) << c.name << "\n" << log;
    EXPECT_EQ(Count(log, " Report set to SendToPc send, 20240310 001"), 1) << c.name;
    EXPECT_EQ(t.Mask(1), 0) << c.name;
    EXPECT_EQ(std::count(t.line.dials.begin(), t.line.dials.end(), "555"), 1) << c.name;
    EXPECT_EQ(std::count_if(t.line.dials.begin(), t.line.dials.end(),
                            [](const std::string& d) { return d.rfind("T777", 0) == 0; }),
              c.paging ? 2 : 0)
        << c.name;
  }
}

// A call-out cut short (the close, call-out switched off) logs its end and
// each record it leaves pending by the channels that are on, and a transfer
// on its way as cut, not as nothing sent; without a call-out running it logs
// nothing. The restart's reset then names the channels that are on as set
// inactive, the others as switched off.
TEST(AlarmCenter, ACallOutCutShortSaysWhatBecameOfItsRecordsByTheChannelsThatAreOn) {
  const auto voice = [](EngineRig& t) {
    ChannelsOff(t.settings());
    t.settings().DoVoiceCallOut = true;
    t.settings().NbrAttemptPerNbr = 1;
    t.Persons({"Ann", "111", "", ""}, {"Ann", "", "", ""});
  };
  struct Case {
    const char* name;
    std::function<void(EngineRig&)> run;  // up to the moment the call-out is cut
    bool close;                           // else switched off
    std::vector<std::string> lines;       // the lines the end writes, in order
  };
  const std::vector<Case> cases = {
      {"a close during a voice call",
       [&](EngineRig& t) {
         voice(t);
         t.Store();
         t.Pump();
         t.line.Answer();
         t.Pump();
         t.Store();  // during the call: its channels that are off are not named
       },
       true,
       {"Call-out ended by the close",
        " Report Voice not sent: call-out ended by the close, 20240310 000",
        " Report Voice not sent: call-out ended by the close, 20240310 001"}},
      {"switched off during a voice call",
       [&](EngineRig& t) {
         voice(t);
         t.Store();
         t.Pump();
         t.line.Answer();
         t.Pump();
       },
       false,
       {"Call-out ended by switching call-out off",
        " Report Voice not sent: call-out ended by switching call-out off, 20240310 000"}},
      {"a close after every call failed",
       [&](EngineRig& t) {
         voice(t);
         t.line.failDials = true;
         t.Store();
         t.RunToEnd();
         ASSERT_FALSE(t.shared.CallOutBusy);
       },
       true,
       {}},
      {"a close during a transfer",
       [](EngineRig& t) {
         ChannelsOff(t.settings());
         t.settings().SendToOtherPC = true;
         t.settings().SendToOtherPcNumber = "555";
         for (int n = 0; n < 3; ++n) t.Store();
         t.Pump();
         t.line.carrier = true;
         t.line.events->TapiDevice1TapiConnect();
         // The first report written whole, the first line of the second.
         for (int step = 0; step < 6; ++step) t.engine->HandleAlarmCenter();
         ASSERT_EQ(t.line.written, "L1\r\nL2<>\r\nL3\r\nL1\r\n");
       },
       true,
       {"Call-out ended by the close",
        " Report SendToPc transfer cut by the close, not known to have arrived, 20240310 000",
        " Report SendToPc transfer cut by the close, not known to have arrived, 20240310 001",
        " Report SendToPc not sent: call-out ended by the close, 20240310 002"}},
  };
  for (const Case& c : cases) {
    EngineRig t;
    c.run(t);
    const std::size_t before = t.Log().size();
    if (c.close) {
      t.ctx.state.Closing = true;
      t.engine->EndedByClose();
      t.engine->CloseTapiWithWait();
    } else {
      t.engine->EndedBySwitchOff();
      t.engine->HangUpAndWait();
    }
    std::vector<std::string> lines;
    for (const std::string& l : SplitFileLines(t.Log().substr(before))) {
      if (l.size() > 20) lines.push_back(l.substr(20));
    }
    EXPECT_EQ(lines, c.lines) << c.name << "\n" << t.Log();
    // Every record keeps its bits: none is claimed done.
    for (int n = 0; n < t.engine->store().RecordCount("20240310"); ++n) {
      EXPECT_NE(t.Mask(n), 0) << c.name << " " << n;
    }
    t.ctx.state.Closing = false;
    const std::size_t atRestart = t.Log().size();
    t.engine->ResetAtStartup();
    const std::string restart = t.Log().substr(atRestart);
    EXPECT_EQ(Count(restart, " set inactive at start-up, not sent, "),
              static_cast<int>(t.engine->store().RecordCount("20240310")))
        << c.name << "\n"
        << restart;
    for (const std::string& l : SplitFileLines(restart)) {
      if (l.find(" set inactive ") == std::string::npos) continue;
      const bool voiceOn = t.settings().DoVoiceCallOut;
      EXPECT_NE(l.find(voiceOn ? " Report Voice set" : " Report SendToPc set"), std::string::npos)
          << c.name << ": " << l;
    }
  }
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
