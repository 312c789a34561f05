// The call-out engine as the program makes and drives it: made at start-up
// when call-out is on, fed by the store writer's decision, stepped by the
// registry's idle pass and one-second timer, freed at the close.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "callout/alarm_center.h"
#include "callout/callout_fakes.h"
#include "callout/callout_subsystem.h"
#include "core/day_index.h"
#include "platform/copy_data.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

struct ProgramRig {
  ProgramRig() : ctx(clock), callOut(ctx, ctx.registry) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
  }
  // One pass of the period's work; true when the idle pass asks for the
  // next one at once.
  bool Run(Period period) {
    bool more = false;
    for (const PeriodicWork* w : ctx.registry.InOrder(period, {})) more = w->run() || more;
    return more;
  }
  // Idle passes and seconds until the call-out ends (bounded).
  void RunCallOut(int maxSeconds) {
    for (int s = 0; s < maxSeconds && callOut.state().CallOutBusy; ++s) {
      for (int i = 0; i < 20; ++i) Run(Period::Idle);
      clock.AdvanceSeconds(1);
      Run(Period::Tick1s);
    }
  }
  // A report of these lines filed now, handed to the call-out.
  bool Alarm(const std::vector<std::string>& lines) {
    return callOut.CallOut(ReportInHand{lines, alarmRecord});
  }
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  CallOutSubsystem callOut;
  TDayIndexRecord alarmRecord = [] {
    TDayIndexRecord rec;
    rec.Date = "20240310";
    rec.Time = "093015";
    return rec;
  }();
};

// Voice calls only, on a fake modem, to the persons of the schedule's
// fields "1) <name> 2) <name> 3) <number> 4) <standby> 5) ... 6) ...".
struct VoiceRig : ProgramRig {
  explicit VoiceRig(const std::string& persons) {
    ctx.settings.preferences.AlarmCtrActive = true;
    ctx.settings.callOut.DoEmails = false;
    callOut.SetChannelMaker([this] {
      CallOutChannelSet set;
      auto l = std::make_unique<testing::FakeLine>();
      line = l.get();
      set.line = std::move(l);
      return set;
    });
    dir.WriteFile("Quorlen.Str", "TPUMP|\r\n");
    dir.WriteFile("Quorlen.sch",
                  "2024, 03, 01, 08:00 Mar,Fri " + persons + " 7)  8)  9)  10) \r\n");
  }
  // The engine made and an alarm handed to it.
  bool Start() {
    callOut.Startup(StartupPhase::DataSettingsRead);
    return Alarm({"hdr", "PUMP 4", "end"});
  }
  void Idle() {
    for (int i = 0; i < 20; ++i) Run(Period::Idle);
  }
  void Key(char k) {
    line->events->TapiDevice1TapiDTMF1(k);
    Idle();
  }
  std::string Log() const { return dir.ReadFile("CallOut/20240310.log"); }
  testing::FakeLine* line = nullptr;
};

TEST(CallOutProgram, TriggeredReportIsCalledOutWithoutAModemAndEndsAfterItsAttempts) {
  ProgramRig t;
  t.ctx.settings.preferences.AlarmCtrActive = true;
  CallOutSettings& s = t.ctx.settings.callOut;
  s.DoEmails = false;
  s.NbrAttemptPerNbr = 1;
  s.TimeBetweenCalls = 5;
  t.dir.WriteFile("Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  t.dir.WriteFile("Quorlen.sch",
                  "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5) 333 6)  7)  8)  9)  "
                  "10) \r\n");
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  ASSERT_NE(t.callOut.engine(), nullptr);
  EXPECT_TRUE(t.ctx.registry.HasMenuCommand("ResetCallout1"));

  const std::vector<std::string> lines = {"hdr", "PUMP 4 STOPPED", "end"};
  EXPECT_TRUE(t.Alarm(lines));
  EXPECT_TRUE(t.callOut.state().CallOutBusy);
  t.RunCallOut(60);
  EXPECT_FALSE(t.callOut.state().CallOutBusy);
  const std::string log = t.dir.ReadFile("CallOut/20240310.log");
  EXPECT_NE(log.find("Starting callout to first number 111"), std::string::npos);
  EXPECT_NE(log.find("Starting callout to second number 333"), std::string::npos);
  EXPECT_NE(log.find("No standby second number"), std::string::npos);
  EXPECT_NE(log.find("Call-Out aborted, no replies"), std::string::npos);
  // The SMS text of the trigger rides on the stored second line.
  EXPECT_NE(t.dir.ReadFile("CallOut/20240310.Alm").find("PUMP 4 STOPPED<>Pump stopped\r\n"),
            std::string::npos);

  t.callOut.Close(ClosePhase::FreeWindows);
  EXPECT_EQ(t.callOut.engine(), nullptr);
  EXPECT_FALSE(t.ctx.registry.HasMenuCommand("ResetCallout1"));
}

// The voice calls go through the four numbers of the two persons that the
// schedule names, one attempt each here: a failed number waits and gives
// way to the next, an empty one is skipped, a person who ended a call with
// 7 7 is not called again.
TEST(CallOutProgram, TheVoiceCallsGoThroughBothPersonsNumbers) {
  struct Person {
    const char* name;
    const char* number;
    const char* standby;
  };
  struct Case {
    const char* what;
    Person p1, p2;
    bool both;            // VoiceCallBoth
    const char* answers;  // of each dial in turn: 'A' answered and ended with 7 7, else failed
    std::vector<std::string> dials;
    std::vector<std::string> logged;  // in this order
  };
  const Person ann{"Ann", "111", "112"}, bob{"Bob", "333", "334"};
  const Case cases[] = {
      {"each number fails in turn",
       ann,
       bob,
       false,
       "",
       {"111", "112", "333", "334"},
       {"Starting callout to first number 111",
        "Wait before new attempt to call first standby number",
        "New attempt to call first standby number", "Starting callout to first standy number 112",
        "Starting callout to second number 333", "Starting callout to standby second number 334",
        "All calls failed, all reset, but previous reports are still active"}},
      // An empty number gives its turn to the next one, which is not tried
      // twice as often for it.
      {"person 1 without a standby number",
       {"Ann", "111", ""},
       bob,
       false,
       "",
       {"111", "333", "334"},
       {"No first standy number", "Starting callout to second number 333",
        "New attempt to call second standby number", "All calls failed"}},
      {"person 1's empty first number is dialled as it is",
       {"Ann", "", "112"},
       bob,
       false,
       "",
       {"", "112", "333", "334"},
       {"Starting callout to first number \r\n", "All calls failed"}},
      {"person 2 without a first number",
       ann,
       {"Bob", "", "334"},
       false,
       "",
       {"111", "112", "334"},
       {"No second number", "Starting callout to standby second number 334", "All calls failed"}},
      {"person 2 without a standby number",
       ann,
       {"Bob", "333", ""},
       false,
       "",
       {"111", "112", "333"},
       {"No standby second number", "Call-Out aborted, no replies"}},
      {"person 2 of person 1's name",
       ann,
       {"Ann", "333", "334"},
       false,
       "",
       {"111", "112", "111", "111"},
       {"New attempt to call second number", "Starting callout to first number 111",
        "All calls failed"}},
      {"the first person to end the call ends the call-out",
       ann,
       bob,
       false,
       "A",
       {"111"},
       {"Call to first number successful(111", "End Call-1", "End Call-2\r\n"}},
      {"both persons called: person 2 after person 1",
       ann,
       bob,
       true,
       "AA",
       {"111", "333"},
       {"End Call-2(Callout Person 1)", "Starting callout to second number 333",
        "Call to second number successful(333", "End Call-2(Callout Person 2)"}},
      {"both persons called: person 1 after person 2",
       ann,
       bob,
       true,
       "FFAA",
       {"111", "112", "333", "111"},
       {"End Call-2(Callout Person 2)", "Starting callout to first number 111",
        "End Call-2(Callout Person 1)"}},
      {"both persons called: the person done is passed over",
       ann,
       bob,
       true,
       "A",
       {"111", "333", "333", "333", "334"},
       {"End Call-2(Callout Person 1)", "New attempt to call first standby number",
        "Starting callout to second number 333", "All calls failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceRig t(std::string("1) ") + c.p1.name + " 2) " + c.p2.name + " 3) " + c.p1.number + " 4) " +
               c.p1.standby + " 5) " + c.p2.number + " 6) " + c.p2.standby);
    CallOutSettings& s = t.ctx.settings.callOut;
    s.NbrAttemptPerNbr = 1;
    s.TimeBetweenCalls = 5;
    s.VoiceCallBoth = c.both;
    ASSERT_TRUE(t.Start());
    std::size_t answered = 0;  // dials that had their answer
    for (int second = 0; second < 200 && t.callOut.state().CallOutBusy; ++second) {
      t.Idle();
      if (t.line->dials.size() > answered) {
        const char a = c.answers[std::min(answered, std::strlen(c.answers))];
        ++answered;
        if (a == 'A') {
          t.line->Answer();
          t.Idle();
          t.Key('7');
          t.Key('7');
        } else {
          t.line->events->TapiDevice1TapiFail();
        }
        continue;
      }
      t.clock.AdvanceSeconds(1);
      t.Run(Period::Tick1s);
    }
    EXPECT_FALSE(t.callOut.state().CallOutBusy);
    std::vector<std::string> dialled;
    for (const std::string& d : t.line->dials) dialled.push_back(d.substr(0, d.size() - 5));
    EXPECT_EQ(dialled, c.dials);
    const std::string log = t.Log();
    std::size_t at = 0;
    for (const std::string& text : c.logged) {
      at = log.find(text, at);
      if (at == std::string::npos) {
        ADD_FAILURE() << text << " not logged in this order:\n" << log;
        break;
      }
    }
  }
}

// With both persons to call, the silence time-out of person 1's dialogue
// ends with that dialogue: it must not cut person 2's call, which may ring
// for minutes while the modem redials, nor count a failure of its own.
TEST(CallOutProgram, AnEndedDialogueLeavesNoTimeOutForTheNextPersonsCall) {
  VoiceRig t("1) Ann 2) Bob 3) 111 4)  5) 333 6) ");
  t.ctx.settings.callOut.VoiceCallBoth = true;
  ASSERT_TRUE(t.Start());
  t.Idle();
  ASSERT_EQ(t.line->dials, std::vector<std::string>{"111,,,,,"});
  t.line->Answer();
  t.Idle();
  t.Key('7');
  t.Key('7');
  ASSERT_EQ(t.line->dials.back(), "333,,,,,");
  t.line->actions.clear();
  for (int second = 0; second < 240; ++second) {  // person 2's telephone rings on
    t.clock.AdvanceSeconds(1);
    t.Run(Period::Tick1s);
    t.Idle();
  }
  EXPECT_EQ(t.line->actions, std::vector<std::string>{}) << "the ringing call was cut";
  EXPECT_EQ(t.line->dials.size(), 2u);
  EXPECT_EQ(t.Log().find("Wait before new attempt"), std::string::npos);
  EXPECT_TRUE(t.callOut.state().CallOutBusy);  // still waiting for person 2's answer
}

// A hand-edited schedule whose line holds a bare CR: the program names the
// line in the error log, and the period's persons are called all the same.
TEST(CallOutProgram, AScheduleLineCutByABareCrIsNamedAndItsPeriodKept) {
  VoiceRig t("1) Ann 2) Ann 3) 111\r 4)  5)  6)");
  t.ctx.settings.callOut.NbrAttemptPerNbr = 1;
  ASSERT_TRUE(t.Start());
  t.Idle();
  ASSERT_NE(t.line, nullptr);
  EXPECT_EQ(t.line->dials, std::vector<std::string>{"111,,,,,"});
  const auto& noted = t.ctx.state.errorLog.Pending();
  EXPECT_NE(std::find(noted.begin(), noted.end(),
                      "Quorlen.sch line 1: 1 control character(s) (the first <0D> at column 49) "
                      "read as nothing"),
            noted.end());
}

TEST(CallOutProgram, PreferencesSwitchCallOutOffAndOnWithoutLosingAStoredAlarm) {
  ProgramRig t;
  PreferencesSettings& p = t.ctx.settings.preferences;
  p.AlarmCtrActive = true;
  CallOutSettings& s = t.ctx.settings.callOut;
  s.DoEmails = false;
  s.NbrAttemptPerNbr = 1;
  t.dir.WriteFile("Quorlen.Str", "TPUMP|\r\n");
  t.dir.WriteFile("Quorlen.sch",
                  "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Ann 3) 111 4)  5)  6)  7)  8)  9)  "
                  "10) \r\n");
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  const std::vector<std::string> lines = {"hdr", "PUMP 4", "end"};
  ASSERT_TRUE(t.Alarm(lines));

  // Switched off before the engine took the alarm up.
  p.AlarmCtrActive = false;
  ASSERT_TRUE(t.ctx.registry.SwitchService("AlarmCtrActive", false));
  EXPECT_EQ(t.callOut.engine(), nullptr);
  EXPECT_FALSE(t.callOut.state().CallOutBusy);
  EXPECT_FALSE(t.ctx.registry.HasMenuCommand("CallOut11"));
  EXPECT_FALSE(t.Alarm(lines));  // off: nothing is stored
  for (int i = 0; i < 5; ++i) t.Run(Period::Idle);
  t.Run(Period::Tick1s);

  p.AlarmCtrActive = true;
  t.ctx.registry.SwitchService("AlarmCtrActive", true);
  ASSERT_NE(t.callOut.engine(), nullptr);
  EXPECT_TRUE(t.ctx.registry.HasMenuCommand("CallOut11"));
  t.RunCallOut(200);
  EXPECT_FALSE(t.callOut.state().CallOutBusy);
  const std::string log = t.dir.ReadFile("CallOut/20240310.log");
  EXPECT_NE(log.find("Starting callout to first number 111"), std::string::npos);
  // The one alarm stored before the switch, taken up after it.
  EXPECT_EQ(t.callOut.engine()->store().RecordCount("20240310"), 1);
}

TEST(CallOutProgram, PendingCallOutKeepsItsPeopleAcrossASwitchOffAndOn) {
  ProgramRig t;
  PreferencesSettings& p = t.ctx.settings.preferences;
  p.AlarmCtrActive = true;
  CallOutSettings& s = t.ctx.settings.callOut;
  s.DoEmails = false;
  s.HelpDeskAlways = false;
  s.NbrAttemptPerNbr = 1;
  t.dir.WriteFile("Quorlen.Str", "TPUMP|\r\n");
  // Attended when the alarm came; by the time call-out is on again the
  // schedule names someone to call.
  t.dir.WriteFile("Quorlen.sch", "2024, 03, 01, 08:00 Mar,Fri 1) Attended 2) Attended 3) \r\n");
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  const std::vector<std::string> lines = {"hdr", "PUMP 4", "end"};
  ASSERT_TRUE(t.Alarm(lines));
  t.dir.WriteFile("Quorlen.sch",
                  "2024, 03, 01, 08:00 Mar,Fri 1) Cid 2) Cid 3) 999 4)  5)  6)  7)  8)  9)  "
                  "10) \r\n");

  p.AlarmCtrActive = false;
  t.ctx.registry.SwitchService("AlarmCtrActive", false);
  p.AlarmCtrActive = true;
  t.ctx.registry.SwitchService("AlarmCtrActive", true);
  ASSERT_NE(t.callOut.engine(), nullptr);
  EXPECT_EQ(t.callOut.engine()->store().StartCallOutRecord.Person1.Name, "Attended");
  EXPECT_EQ(t.callOut.engine()->store().CallOutIndexPos, -1);
  t.RunCallOut(200);
  EXPECT_FALSE(t.callOut.state().CallOutBusy);
  EXPECT_EQ(t.dir.ReadFile("CallOut/20240310.log").find("Starting callout"), std::string::npos);
  CallOutRecord stored;
  ASSERT_TRUE(t.callOut.engine()->store().ReadRecord("20240310", 0, stored));
  EXPECT_EQ(stored.PendingMask, 0);
}

TEST(CallOutProgram, IdlePassesFollowEachOtherWhileTheEngineMovesOn) {
  testing::FakeWindow window;  // outlives the engine that shows it
  ProgramRig t;
  t.ctx.settings.preferences.AlarmCtrActive = true;
  CallOutSettings& s = t.ctx.settings.callOut;
  s.DoEmails = false;
  s.DoVoiceCallOut = true;  // the modem-sharing program takes the voice call-out
  testing::FakeCompanions* companions = nullptr;
  t.callOut.SetChannelMaker([&] {
    CallOutChannelSet set;
    auto c = std::make_unique<testing::FakeCompanions>();
    c->kelpo = true;
    companions = c.get();
    set.companions = std::move(c);
    set.window = &window;
    return set;
  });
  t.dir.WriteFile("Quorlen.Str", "TPUMP|\r\n");
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  std::vector<std::string> report;
  for (int i = 0; i < 40; ++i) report.push_back("PUMP LINE " + std::to_string(i));
  ASSERT_TRUE(t.Alarm(report));
  ASSERT_TRUE(t.Alarm(report));
  // The steps up to the wait for the modem follow each other without a timer.
  int passes = 0;
  while (t.Run(Period::Idle) && passes < 100) ++passes;
  EXPECT_LE(passes, 10);
  ASSERT_EQ(t.callOut.engine()->CallOutState(), 6100);
  // "Send the alarm texts": one line a pass, every pass asking for the next.
  CopyDataPayload p;
  p.Code = 4;
  t.callOut.LocalMessage(kModemSharingMessage, p.EncodeAsString());
  passes = 0;
  while (t.Run(Period::Idle) && passes < 1000) ++passes;
  int lines = 0;
  for (const auto& sent : companions->sent) lines += sent.code == 100 ? 1 : 0;
  EXPECT_EQ(lines, 2 * 40);  // every line of both reports
  EXPECT_LE(passes, lines + 5);
  EXPECT_FALSE(t.callOut.state().CallOutBusy);
  EXPECT_GE(window.hidden, 1);
  // A waiting engine asks for no pass.
  EXPECT_FALSE(t.Run(Period::Idle));
}

TEST(CallOutProgram, NoEngineWhileCallOutIsOff) {
  ProgramRig t;
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  EXPECT_EQ(t.callOut.engine(), nullptr);
}

}  // namespace
}  // namespace quorlen
