/*
 * Checks the call-out subsystem, which registers periodic work, menu commands, start-up and close
 * steps with the registry of the program context and passes them on to a call-out engine and a
 * pop-up window attached later. RecordingEngine logs each engine call by name, and FakePopUp keeps
 * its boxes' lines and colour and counts raises and front requests. CallOutRig ticks the registry
 * for one period at a time, so each test can check which calls went through.
 */
#include "callout/callout_subsystem.h"

#include <gtest/gtest.h>

#include "callout/alarm_line.h"

namespace quorlen {
namespace {

// Records the name of each call, with the SMS text or the message number where one is passed;
// CallOutState and NextScheduleKey return what the test sets.
class RecordingEngine : public CallOutEngine {
 public:
  std::vector<std::string> calls;
  int state = 0;
  std::string nextKey;

  void StoreAlarmRecord(const ReportInHand&, const std::string& sms) override {
    calls.push_back("StoreAlarmRecord " + sms);
  }
  int CallOutState() override { return state; }
  void HandleAlarmCenter() override { calls.push_back("HandleAlarmCenter"); }
  // IdleWork is not recorded.
  bool IdleWork() override { return false; }
  void ReadCallOutSchedule() override { calls.push_back("ReadCallOutSchedule"); }
  std::string NextScheduleKey() override { return nextKey; }
  void HandleCopyDataMessage(std::uint32_t m, const std::string&) override {
    calls.push_back("HandleCopyDataMessage " + std::to_string(m));
  }
  void ResetCallFromButton() override { calls.push_back("ResetCallFromButton"); }
  void ResetAtStartup() override { calls.push_back("ResetAtStartup"); }
  void EndedByClose() override { calls.push_back("EndedByClose"); }
  void SetupCallOutPageControl() override { calls.push_back("SetupCallOutPageControl"); }
  void ReadTriggerStrings() override { calls.push_back("ReadTriggerStrings"); }
  void CloseTapiWithWait() override { calls.push_back("CloseTapiWithWait"); }
};

class FakePopUp : public PopUpService {
 public:
  std::uint32_t colour = 0xFFFFFF;
  int raised = 0;
  std::vector<std::string> alarm, reload;
  // Any box other than Box::Alarm maps to the reload lines.
  std::vector<std::string>& Of(Box b) { return b == Box::Alarm ? alarm : reload; }
  const std::vector<std::string>& Of(Box b) const { return b == Box::Alarm ? alarm : reload; }
  int LineCount(Box b) const override { return static_cast<int>(Of(b).size()); }
  std::string Line(Box b, int i) const override { return Of(b)[static_cast<std::size_t>(i)]; }
  // Renumbers each line of the box with RenumberAlarmLine and reports whether any line changed.
  bool RenumberLines(Box b, const std::string& Date, std::int32_t,
                     const std::function<std::int32_t(std::int32_t)>& newNumber) override {
    bool changed = false;
    for (std::string& l : Of(b)) changed |= RenumberAlarmLine(l, Date, newNumber);
    return changed;
  }
  void AddAlarmLine(const std::string& line) override { alarm.push_back(line); }
  // shown holds how many alarm lines there were when they were last shown.
  void ShowNewLines() override { shown = alarm.size(); }
  void ScrollToNewestLine() override { ++scrolled; }
  std::size_t shown = 0;
  int scrolled = 0;
  std::uint32_t AlarmBoxColour() override { return colour; }
  void SetAlarmBoxColour(std::uint32_t rgb) override { colour = rgb; }
  void ApplyGeometry() override {}
  void StoreGeometry() override {}
  void BringToFront() override { ++raised; }
  // A menu is open while menuOpen: the window asks to be asked again.
  bool AlarmToFront() override {
    ++alarmAsks;
    return !menuOpen;
  }
  int alarmAsks = 0;
  bool menuOpen = false;
};

// clock, ctx and callOut are declared in the order their constructors need them; engine and popUp
// are attached by each test as it needs them.
struct CallOutRig {
  CallOutRig() : ctx(clock), callOut(ctx, ctx.registry) {}
  // Runs the work registered for the period, in the registry's order.
  void Tick(Period period) {
    for (const PeriodicWork* w : ctx.registry.InOrder(period, {})) w->run();
  }
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  ProgramContext ctx;
  CallOutSubsystem callOut;
  RecordingEngine engine;
  FakePopUp popUp;
};

TEST(CallOutSubsystem, IdleStepRunsOnlyWhileTheEngineCallsAndNothingIsStored) {
  // Only the first case steps: the alarm centre is switched on, no alarm is being stored, a
  // call-out is busy, an engine is attached and its state is 999, while state 1000 counts as
  // waiting and does not step.
  struct Case {
    const char* name;
    bool active, storing, busy, engine;
    int state;
    bool steps;
  } cases[] = {
      {"calling", true, false, true, true, 999, true},
      {"switched off", false, false, true, true, 0, false},
      {"storing an alarm", true, true, true, true, 0, false},
      {"not calling", true, false, false, true, 0, false},
      {"in a waiting state", true, false, true, true, 1000, false},
      {"no engine", true, false, true, false, 0, false},
  };
  for (const Case& c : cases) {
    CallOutRig t;
    t.ctx.settings.preferences.AlarmCtrActive = c.active;
    t.callOut.state().AlarmStoring = c.storing;
    t.callOut.state().CallOutBusy = c.busy;
    t.engine.state = c.state;
    if (c.engine) t.callOut.SetEngine(&t.engine);
    t.Tick(Period::Idle);
    EXPECT_EQ(t.engine.calls.size(), c.steps ? 1u : 0u) << c.name;
  }
}

TEST(CallOutSubsystem, PopUpBlinksBetweenWhiteAndItsUrgencyColour) {
  CallOutRig t;
  t.callOut.SetPopUp(&t.popUp);
  t.callOut.state().PopUpBlink = true;
  t.callOut.state().PopUpBlinkColour = 2;
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    t.Tick(Period::Tick500ms);
    seen.push_back(t.popUp.colour);
  }
  // Half-second ticks alternate between the urgency colour and white, beginning with the colour.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x0000FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF}));
  t.callOut.state().PopUpBlinkColour = 7;  // no colour of its own: stays white
  t.Tick(Period::Tick500ms);
  EXPECT_EQ(t.popUp.colour, 0xFFFFFFu);
}

// An alarm asks the pop-up to the front at the main window's next 100-ms
// step; while a menu is open the window says not yet, and every later step
// asks again until it has come up. Without "Show with each alarm" it is
// never asked.
TEST(CallOutSubsystem, AnAlarmAsksThePopUpUpUntilNoMenuHoldsItBack) {
  for (const bool bringToFront : {true, false}) {
    SCOPED_TRACE(bringToFront);
    CallOutRig t;
    t.callOut.SetPopUp(&t.popUp);
    t.ctx.settings.terminal.PopUpBringToFront = bringToFront;
    TDayIndexRecord record;
    record.Stars = 3;
    const std::vector<std::string> lines{"    NORTH", "***    SEQ=0001+  100 X", "    LINE"};
    t.callOut.Filed(ReportInHand{lines, record}, 0, false);
    t.popUp.menuOpen = true;
    t.callOut.FrontStep();
    t.callOut.FrontStep();
    t.popUp.menuOpen = false;
    t.callOut.FrontStep();
    t.callOut.FrontStep();  // it came up: nothing more is asked
    // The two steps while the menu is open are refused, the third is taken and the fourth asks
    // nothing, giving three asks.
    EXPECT_EQ(t.popUp.alarmAsks, bringToFront ? 3 : 0);
    EXPECT_EQ(t.popUp.raised, 0);  // the menu's own bringing to the front is another
  }
}

TEST(CallOutSubsystem, ScheduleIsReadWhenItsNextPeriodBegins) {
  CallOutRig t;
  t.ctx.settings.preferences.AlarmCtrActive = true;
  t.callOut.SetEngine(&t.engine);
  // The key names the minute 14:06 on the clock's day.
  t.engine.nextKey = "202403021406";
  t.Tick(Period::Tick60s);  // 14:05: not yet
  t.clock.Set({2024, 3, 2, 14, 6, 0, 0});
  t.Tick(Period::Tick60s);
  EXPECT_EQ(t.engine.calls, (std::vector<std::string>{"ReadCallOutSchedule"}));
  t.engine.nextKey.clear();  // no schedule line left
  t.Tick(Period::Tick60s);
  EXPECT_EQ(t.engine.calls.size(), 1u);
}

TEST(CallOutSubsystem, MenuItemsExistWithTheirEngineAndWindow) {
  CallOutRig t;
  ServiceRegistry& r = t.ctx.registry;
  // None of the commands exist before the engine and the pop-up are attached.
  EXPECT_FALSE(r.HasMenuCommand("CallOut11") || r.HasMenuCommand("ResetCallout1") ||
               r.HasMenuCommand("PopUp1"));
  t.callOut.SetEngine(&t.engine);
  t.callOut.SetPopUp(&t.popUp);
  // Switched off in the settings, the commands do nothing.
  EXPECT_TRUE(r.RunMenuCommand("CallOut11"));
  EXPECT_TRUE(t.engine.calls.empty());
  t.ctx.settings.preferences.AlarmCtrActive = true;
  r.RunMenuCommand("CallOut11");
  r.RunMenuCommand("ResetCallout1");
  r.RunMenuCommand("PopUp1");
  // CallOut11 makes the first three engine calls, ResetCallout1 the fourth, and PopUp1 raises the
  // pop-up once.
  EXPECT_EQ(t.engine.calls,
            (std::vector<std::string>{"SetupCallOutPageControl", "ReadCallOutSchedule",
                                      "ReadTriggerStrings", "ResetCallFromButton"}));
  EXPECT_EQ(t.popUp.raised, 1);
  t.callOut.SetEngine(nullptr);
  // Detaching the engine removes its command again.
  EXPECT_FALSE(r.HasMenuCommand("CallOut11"));
}

TEST(CallOutSubsystem, StartUpAndCloseSteps) {
  CallOutRig t;
  CallOutState& c = t.callOut.state();
  // Every flag is set, so the start-up and close steps can be seen clearing them.
  c.CallOutBusy = c.AlarmStoring = c.PopUpBlink = true;
  c.PopUpBlinkColour = 3;
  t.ctx.settings.preferences.AlarmCtrActive = true;
  t.callOut.SetEngine(&t.engine);
  t.ctx.registry.ForEachSubsystem([](Subsystem& s) {
    s.Startup(StartupPhase::DataSettingsRead);
    s.Startup(StartupPhase::ReferenceFilesFound);
    s.Startup(StartupPhase::Ending);
  });
  t.ctx.registry.LocalMessage(4322, "x");
  t.ctx.registry.ForEachSubsystem([](Subsystem& s) { s.Close(ClosePhase::BeforePortClose); });
  EXPECT_FALSE(c.CallOutBusy || c.AlarmStoring || c.PopUpBlink);
  EXPECT_EQ(c.PopUpBlinkColour, 0);
  // The start-up phases read the schedule and the trigger strings and reset the engine, the local
  // message is passed on with its number, and the close ends the call-out before closing the
  // telephony.
  EXPECT_EQ(t.engine.calls,
            (std::vector<std::string>{"ReadCallOutSchedule", "ReadTriggerStrings", "ResetAtStartup",
                                      "HandleCopyDataMessage 4322", "EndedByClose",
                                      "CloseTapiWithWait"}));
}

}  // namespace
}  // namespace quorlen
