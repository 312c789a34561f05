/*
 * Checks the program's timer ticks (100 ms, 500 ms, 1 s, 60 s and the send-message tick) and the
 * copy-data handler. TimerFixture builds a context, program state, timer settings and recording
 * fakes, then a TimerRig that bundles references to them. Every Timer…Timer call takes that rig,
 * so changing the fixture's members before a tick steers what the tick does. Seconds moves the
 * fake clock before each one-second tick. Tests compare recorded call names, the error location,
 * the error log file and state fields after the ticks.
 */
#include "program/main_timers.h"
#include "program/schedule.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes.h"
#include "platform/copy_data.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::RecordingServices;
using testing::RecordingSubsystem;
using testing::RecordingWindow;

struct TimerFixture {
  // rig is declared last, so every member it refers to is constructed before it.
  TimerFixture() : ctx(clock), rig{ctx, programState, settings, window, services.parts} {
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // The error log is written into the temporary folder, where the tests read it back.
    ctx.state.WorkDir = dir.path();
  }
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};  // a Saturday
  ProgramContext ctx;
  ProgramState programState;
  TimerSettings settings;
  RecordingWindow window;
  RecordingServices services;
  RecordingSubsystem subsystem{services};
  TimerRig rig;

  // n ticks of the one-second timer, the clock moving with them.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so each tick sees a new second.
      clock.AdvanceSeconds(1);
      Timer1SecTimer(rig);
    }
  }
};

class TimersTest : public ::testing::Test, public TimerFixture {};

TEST_F(TimersTest, ErrorLocationGoesToTheLogWithTheMinuteStamp) {
  clock.Set({2024, 3, 2, 14, 5, 30, 0});
  ctx.state.ErrorLocation = "Communicate+ ";
  Timer1SecTimer(rig);
  // Seconds are dropped from the stamp: 14:05:30 is written as 14:05.
  EXPECT_EQ(dir.ReadFile("Errorlog.txt"), "2024 03 02 14:05 : Communicate+ \r\n");
  // Writing the line clears the location, so the next tick has nothing to write.
  EXPECT_EQ(ctx.state.ErrorLocation, "");
  Timer1SecTimer(rig);  // nothing new, nothing written
  EXPECT_EQ(dir.ReadFile("Errorlog.txt"), "2024 03 02 14:05 : Communicate+ \r\n");
}

TEST_F(TimersTest, StartUpCountdownsRunOnceEachInTheirSecond) {
  programState.StartupInitPrinter = true;
  programState.SizeToFontTimer = 3;
  programState.OpenPortFirstTime = 4;
  programState.MultiPortStartup = 0;
  programState.LoadMnemTranslator = 6;
  settings.ComPort1 = "COM2";
  std::vector<std::vector<std::string>> perSecond;
  for (int i = 0; i < 7; ++i) {
    services.calls.clear();
    window.calls.clear();
    Seconds(1);
    std::vector<std::string> got;
    for (const auto& c : services.calls) {
      // These three and the terminal update come every second, so they are left out and only the
      // countdowns remain.
      if (c != "SearchProgress" && c != "AckKeepAliveSecond" && c != "ReconnectSteps") {
        got.push_back(c);
      }
    }
    for (const auto& c : window.calls) {
      if (c != "UpdateTerminal") got.push_back(c);
    }
    perSecond.push_back(got);
  }
  // Countdowns fire in the second their value names: SizeToFontTimer 3 in the third (index 2),
  // OpenPortFirstTime 4 in the fourth and LoadMnemTranslator 6 in the sixth; MultiPortStartup 0
  // never fires.
  EXPECT_EQ(perSecond[0], (std::vector<std::string>{"FirstSecond", "FocusTerminal"}));
  EXPECT_EQ(perSecond[1], (std::vector<std::string>{"FocusTerminal"}));
  EXPECT_EQ(perSecond[2], (std::vector<std::string>{"LaidOut", "FocusTerminal", "ShowLaidOut"}));
  EXPECT_EQ(perSecond[3],
            (std::vector<std::string>{"OpenComPort", "SendModemGreeting", "FocusTerminal"}));
  EXPECT_EQ(perSecond[4], (std::vector<std::string>{}));
  EXPECT_EQ(perSecond[5], (std::vector<std::string>{"LoadMnemonicFile"}));
  EXPECT_EQ(perSecond[6], (std::vector<std::string>{}));
  EXPECT_TRUE(programState.LayoutReady);
}

TEST_F(TimersTest, MultiLinkModeStartsItsWindowAfterFiveSeconds) {
  settings.UseMulti = true;
  programState.MultiPortStartup = 5;
  // MultiPortStartup 5 means nothing happens in the first four seconds and multi-link comes on in
  // the fifth, which also switches the main port to COMB.
  Seconds(4);
  EXPECT_TRUE(std::find(services.calls.begin(), services.calls.end(), "MultiLink on") ==
              services.calls.end());
  Seconds(1);
  EXPECT_NE(std::find(services.calls.begin(), services.calls.end(), "MultiLink on"),
            services.calls.end());
  EXPECT_EQ(settings.ComPort1, "COMB");
  EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "Caption Multi TCP/IP Port"),
            window.calls.end());
}

TEST_F(TimersTest, AMovedWindowIsSavedAtTheNextSecondAResizedOneIsNot) {
  settings.Screen = {0, 0, 640, 480};
  window.rect = {0, 0, 800, 600};  // resized only
  // Only the size changed, so nothing is saved.
  EXPECT_FALSE(Timer1SecTimer(rig).geometryChanged);
  window.rect = {30, 20, 800, 600};  // moved
  EXPECT_TRUE(Timer1SecTimer(rig).geometryChanged);
  // The first two values change places between the window rect and the stored geometry: {30, 20,
  // 800, 600} is saved as {20, 30, 800, 600}.
  EXPECT_EQ(settings.Screen, (Geometry{20, 30, 800, 600}));
  // Until the start-up countdown has laid the window out nothing is saved.
  programState.SizeToFontTimer = 30;
  window.rect = {99, 99, 800, 600};
  EXPECT_FALSE(Timer1SecTimer(rig).geometryChanged);
  // The live view of multi-link mode keeps the short display's geometry.
  programState.SizeToFontTimer = 0;
  settings.UseMulti = settings.ShortDisplayInOnline = true;
  // With multi-link and the short display in the live view, the moved rect goes to ShortDisplay
  // and Screen keeps its last value.
  EXPECT_TRUE(Timer1SecTimer(rig).geometryChanged);
  EXPECT_EQ(settings.ShortDisplay, (Geometry{99, 99, 800, 600}));
  EXPECT_EQ(settings.Screen, (Geometry{20, 30, 800, 600}));
}

TEST_F(TimersTest, ModemLendingEndsAfter120SecondsOrAtCode201) {
  // A copy-data block carrying only a code, encoded as the handler receives it.
  const auto block = [](std::uint32_t code) { return CopyDataPayload{"", code}.EncodeAsString(); };
  WMCopyData(ctx.state, programState, services.registry, kModemSharingMessage,
             block(kModemTakenCode));
  EXPECT_TRUE(programState.ModemTaken);
  Seconds(119);
  EXPECT_TRUE(programState.ModemTaken);
  // 119 seconds leave the modem lent; the 120th tick gives it back.
  Seconds(1);
  EXPECT_FALSE(programState.ModemTaken);
  WMCopyData(ctx.state, programState, services.registry, kModemSharingMessage,
             block(kModemTakenCode));
  WMCopyData(ctx.state, programState, services.registry, kModemSharingMessage,
             block(kModemReturnedCode));
  // A return code ends the lending at once and resets the seconds counted.
  EXPECT_FALSE(programState.ModemTaken);
  EXPECT_EQ(programState.ModemTakenSeconds, 0);
  // Other numbers, other codes and short blocks change nothing here; the
  // registered subsystems hear every message first.
  services.calls.clear();
  WMCopyData(ctx.state, programState, services.registry, kDialUpMessage, block(kModemTakenCode));
  WMCopyData(ctx.state, programState, services.registry, kModemSharingMessage, block(202));
  WMCopyData(ctx.state, programState, services.registry, kModemSharingMessage, "short");
  EXPECT_FALSE(programState.ModemTaken);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"LocalMessage 4322", "LocalMessage 4321",
                                                      "LocalMessage 4321"}));
}

// A service set whose port opening throws, to show how a failing tick step is tagged.
class FailingPort : public RecordingServices {
 public:
  void OpenComPort() override { throw std::logic_error("null port"); }
};

TEST_F(TimersTest, AFailingStepEndsTheTickWithItsTag) {
  FailingPort failing;
  TimerRig r{ctx, programState, settings, window, failing.parts};
  programState.OpenPortFirstTime = 1;
  programState.SizeToFontTimer = 2;
  Timer1SecTimer(r);
  EXPECT_EQ(ctx.state.ErrorLocation, "Timer1SecTimer OpenPortFirstTime");
  // The tick stops at the throw, so SizeToFontTimer, which a later step would count down, stays at
  // 2.
  EXPECT_EQ(programState.SizeToFontTimer, 2);  // the rest of the tick did not run
  // The terminal's repaint at the end of the second fails under its own name.
  struct FailingRepaint : RecordingWindow {
    void UpdateTerminal() override { throw std::runtime_error("no terminal"); }
  } repaintFails;
  TimerRig repaint{ctx, programState, settings, repaintFails, services.parts};
  ctx.state.ErrorLocation.clear();
  Timer1SecTimer(repaint);
  EXPECT_EQ(ctx.state.ErrorLocation, "Timer1SecTimer+ UpdateTerminal");
  ctx.state.Closing = true;
  ctx.state.ErrorLocation.clear();
  // While closing, the tick runs no step, so the throwing port is never reached and no tag is
  // left.
  Timer1SecTimer(r);
  EXPECT_EQ(ctx.state.ErrorLocation, "");
}

TEST_F(TimersTest, ImportEndWaitsForTheInternalLink) {
  ctx.mainPort.ImportRunning = true;
  ctx.mainPort.ImportEndCountdown = 1;
  settings.UseMulti = true;
  subsystem.pendingImports = 10;
  Timer100MsecTimer(rig);
  // Ten reports still pending in the subsystem hold the countdown at 1 instead of letting it end
  // the import.
  EXPECT_EQ(ctx.mainPort.ImportEndCountdown, 1);  // reports on their way: hold
  subsystem.pendingImports = 1;
  for (int i = 0; i < 50; ++i) Timer100MsecTimer(rig);
  EXPECT_EQ(ctx.mainPort.ImportEndCountdown, 1);  // even the last one is waited for, never dropped
  EXPECT_TRUE(ctx.mainPort.ImportRunning);
  subsystem.pendingImports = 0;
  Timer100MsecTimer(rig);
  // The countdown ends the import only once nothing is pending.
  EXPECT_FALSE(ctx.mainPort.ImportRunning);
}

TEST_F(TimersTest, RegisteredWorkRunsAtItsOrderInEachTimer) {
  std::vector<std::string> ran;
  // Rows placed relative to the program's own steps: one just before the reception feed in the 100
  // ms tick, one ten before the terminal repaint in the 1 s tick.
  static constexpr ScheduleRow kRows[] = {
      {Period::Tick100ms, ScheduleOrder(Period::Tick100ms, "program.reception-feed") - 1,
       "test.before-feed", "test"},
      {Period::Tick500ms, 10, "test.half-second", "test"},
      {Period::Tick1s, ScheduleOrder(Period::Tick1s, "program.terminal-repaint") - 10,
       "test.printer", "test"},
      {Period::Tick60s, 10, "test.minute", "test"}};
  // Replaces the schedule with these rows and no extraction rows.
  services.registry.SetSchedule(kRows, {});
  services.registry.AddPeriodic(Period::Tick100ms, "test.before-feed", "", [&] {
    ran.push_back("before the feed");
    return false;
  });
  services.registry.AddPeriodic(Period::Tick500ms, "test.half-second", "", [&] {
    ran.push_back("half second");
    return false;
  });
  // The third argument is the label the error location takes when this step throws.
  services.registry.AddPeriodic(Period::Tick1s, "test.printer", "PrinterTimer", [&] {
    throw std::runtime_error("no printer");
    return false;
  });
  services.registry.AddPeriodic(Period::Tick60s, "test.minute", "", [&] {
    ran.push_back("minute");
    return false;
  });
  Timer100MsecTimer(rig);
  // The program's own 100 ms steps still run in order; the registered one records into ran
  // instead.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"EscAfterConnectTick", "EmptyComList", "ReceptionTimeouts"}));
  Timer500msecTimer(rig);
  Timer60SecTimer(rig);
  EXPECT_EQ(ran, (std::vector<std::string>{"before the feed", "half second", "minute"}));
  // A registered step that throws ends the tick under its own tag.
  window.calls.clear();
  Timer1SecTimer(rig);
  EXPECT_EQ(ctx.state.ErrorLocation, "Timer1SecTimer+ PrinterTimer");
  EXPECT_TRUE(window.calls.empty());  // the terminal's update after it did not run
  // While closing no tick runs anything.
  ctx.state.Closing = true;
  ran.clear();
  Timer100MsecTimer(rig);
  Timer500msecTimer(rig);
  Timer60SecTimer(rig);
  EXPECT_TRUE(ran.empty());
}

TEST_F(TimersTest, HundredMillisecondTickOrderAndFeedGuard) {
  Timer100MsecTimer(rig);
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"EscAfterConnectTick", "EmptyComList", "ReceptionTimeouts"}));
  services.calls.clear();
  programState.ComFeedBusy = true;  // a feed is still running further up the stack
  Timer100MsecTimer(rig);
  // Only EmptyComList is skipped while a feed runs; the other two steps still run.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"EscAfterConnectTick", "ReceptionTimeouts"}));
}

TEST_F(TimersTest, SendTimerPassesOneRequestPerTick) {
  std::vector<std::tuple<std::string, std::uint32_t, std::string>> sent;
  // Fakes the send to another window: a window titled gone is missing, and sending to it fails.
  CopyDataSender send = [&](const std::string& title, std::uint32_t m, const std::string& b) {
    if (title == "gone") return false;
    sent.emplace_back(title, m, b);
    return true;
  };
  // Entries read title|code|message|text: this one goes to window NVXCom as message 4323, with the
  // text and code 7 in the payload.
  ctx.lists.SendMsgQueue->push_back("NVXCom|7|4323|DISPLAY-CONN:EN=1-2;");
  ctx.lists.SendMsgQueue->push_back("gone|1|4323|x");
  ctx.lists.SendMsgQueue->push_back("Kelpo|200|4321|a|b");
  // One queue entry goes out per tick.
  SendMsgTimerTimer(rig, send);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<0>(sent[0]), "NVXCom");
  EXPECT_EQ(std::get<1>(sent[0]), 4323u);
  EXPECT_EQ(std::get<2>(sent[0]), (CopyDataPayload{"DISPLAY-CONN:EN=1-2;", 7}.EncodeAsString()));
  // A failed send drops its entry; it is not tried again.
  SendMsgTimerTimer(rig, send);  // no such window: dropped
  SendMsgTimerTimer(rig, send);
  SendMsgTimerTimer(rig, send);  // queue empty
  ASSERT_EQ(sent.size(), 2u);
  // Only the first three fields are split off, so the text keeps its own bars.
  EXPECT_EQ(CopyDataPayload::Decode(std::get<2>(sent[1]))->Text, "a|b");
  EXPECT_TRUE(ctx.lists.SendMsgQueue->empty());
}

TEST_F(TimersTest, TheViewerFallsBackToTheLiveViewAfterTenIdleMinutes) {
  ctx.viewer.ViewingMode = true;
  // Counted down once a minute: nine ticks keep the viewer, and the tenth returns to the live
  // view.
  programState.ViewIdleCountdown = 10;
  for (int i = 0; i < 9; ++i) Timer60SecTimer(rig);
  EXPECT_TRUE(window.calls.empty());
  Timer60SecTimer(rig);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"ReturnToLiveView"}));
  // Without a main port the viewer stays.
  window.calls.clear();
  settings.ComPort1 = "COMB";
  // With COMB as the main port the viewer is kept, and after twenty minutes the countdown still
  // reads 10.
  for (int i = 0; i < 20; ++i) Timer60SecTimer(rig);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(programState.ViewIdleCountdown, 10);
}

}  // namespace
}  // namespace quorlen
