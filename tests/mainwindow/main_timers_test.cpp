/*
 * These tests exercise the main window's timer handlers (one-second, 100 ms, 500 ms, 60 s and the
 * send-message timer) and WMCopyData. Each handler takes a TimerRig bound to the fixture's
 * context, window state, settings and recording fakes. The fake clock starts on Saturday 2 March
 * 2024 at 14:05. Tests move it with Seconds or Set to reach countdowns, the weekly export window
 * and minute stamps, and they read the written files from the temporary work directory. Each test
 * checks what a handler records or changes after a given number of ticks, for example one beep
 * cycle per 24 half-second ticks.
 */
#include "mainwindow/main_timers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes.h"
#include "platform/copy_data.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::RecordingServices;
using testing::RecordingWindow;

// This is the slot shape Timer60SecTimer reads: an active flag, a delay it lowers by one per call,
// and the KPI text to write.
struct KpiSlot {
  bool Active = false;
  std::uint8_t Delay = 0;
  std::string Text;
};

struct TimerFixture {
  // rig is declared after every object it refers to and dir before ctx, so all of them exist when
  // the initialiser list and the body use them.
  TimerFixture() : ctx(clock), rig{ctx, mw, settings, window, services} {
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    ctx.state.WorkDir = dir.path();
  }
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};  // a Saturday
  ProgramContext ctx;
  MainWindowState mw;
  TimerSettings settings;
  RecordingWindow window;
  RecordingServices services;
  TimerRig rig;

  // n ticks of the one-second timer, the clock moving with them.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before each tick so every tick sees a new second.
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
  // The line is "yyyy mm dd hh:mm : " plus the location and CR LF, with the seconds dropped
  // (14:05:30 becomes 14:05); the location is cleared once written.
  EXPECT_EQ(dir.ReadFile("Errorlog.txt"), "2024 03 02 14:05 : Communicate+ \r\n");
  EXPECT_EQ(ctx.state.ErrorLocation, "");
  // An empty location writes nothing, so the file keeps its single line.
  Timer1SecTimer(rig);  // nothing new, nothing written
  EXPECT_EQ(dir.ReadFile("Errorlog.txt"), "2024 03 02 14:05 : Communicate+ \r\n");
}

TEST_F(TimersTest, StartUpCountdownsRunOnceEachInTheirSecond) {
  mw.StartupInitPrinter = true;
  mw.SizeToFontTimer = 3;
  mw.OpenPortFirstTime = 4;
  // A MultiPortStartup of 0 leaves multi-link start-up off.
  mw.MultiPortStartup = 0;
  mw.LoadMnemTranslator = 6;
  // A real port name lets the port-open countdown open it and send the modem greeting.
  settings.ComPort1 = "COM2";
  std::vector<std::vector<std::string>> perSecond;
  for (int i = 0; i < 7; ++i) {
    services.calls.clear();
    window.calls.clear();
    Seconds(1);
    std::vector<std::string> got;
    for (const auto& c : services.calls) {
      // Steps that run every second are filtered out, leaving only the countdown actions.
      if (c != "SearchProgress" && c != "AckKeepAliveSecond" && c != "ReconnectSteps" &&
          c != "PrinterStep") {
        got.push_back(c);
      }
    }
    for (const auto& c : window.calls) {
      if (c != "UpdateTerminal") got.push_back(c);
    }
    perSecond.push_back(got);
  }
  // A countdown of n acts in the nth tick: SizeToFontTimer 3 lays the window out in the third,
  // OpenPortFirstTime 4 opens the port in the fourth and LoadMnemTranslator 6 loads in the sixth.
  EXPECT_EQ(perSecond[0], (std::vector<std::string>{"PrinterStartupInit", "FocusTerminal"}));
  EXPECT_EQ(perSecond[1], (std::vector<std::string>{"FocusTerminal"}));
  EXPECT_EQ(perSecond[2],
            (std::vector<std::string>{"PrinterCountdownChoice", "FocusTerminal", "ShowLaidOut"}));
  EXPECT_EQ(perSecond[3],
            (std::vector<std::string>{"OpenComPort", "SendModemGreeting", "FocusTerminal"}));
  EXPECT_EQ(perSecond[4], (std::vector<std::string>{}));
  EXPECT_EQ(perSecond[5], (std::vector<std::string>{"LoadMnemData"}));
  EXPECT_EQ(perSecond[6], (std::vector<std::string>{}));
  // The layout in the third tick sets LayoutReady, which later geometry saves depend on.
  EXPECT_TRUE(mw.LayoutReady);
}

TEST_F(TimersTest, MultiLinkModeStartsItsWindowAfterFiveSeconds) {
  settings.UseMulti = true;
  mw.MultiPortStartup = 5;
  ctx.lists.ReceivedLines->Add("stale");
  Seconds(4);
  // After four of the five seconds the window is not yet created; the fifth tick creates it.
  EXPECT_TRUE(std::find(services.calls.begin(), services.calls.end(), "CreateMultiPortWindow") ==
              services.calls.end());
  Seconds(1);
  EXPECT_NE(std::find(services.calls.begin(), services.calls.end(), "CreateMultiPortWindow"),
            services.calls.end());
  // Multi-link start-up also sets the main port name to "COMB", clears the received lines and sets
  // the port menu caption.
  EXPECT_EQ(settings.ComPort1, "COMB");
  EXPECT_EQ(ctx.lists.ReceivedLines->Count(), 0);
  EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "Caption Multi TCP/IP Port"),
            window.calls.end());
}

TEST_F(TimersTest, AMovedWindowIsSavedAtTheNextSecondAResizedOneIsNot) {
  settings.Screen = {0, 0, 640, 480};
  window.rect = {0, 0, 800, 600};  // resized only
  // A change of size alone is not saved.
  EXPECT_FALSE(Timer1SecTimer(rig).geometryChanged);
  window.rect = {30, 20, 800, 600};  // moved
  EXPECT_TRUE(Timer1SecTimer(rig).geometryChanged);
  // The rect {30, 20, ...} is saved as Geometry {20, 30, ...}, so the first two values swap places
  // between ScreenRect and Geometry.
  EXPECT_EQ(settings.Screen, (Geometry{20, 30, 800, 600}));
  // Until the start-up countdown has laid the window out nothing is saved.
  mw.SizeToFontTimer = 30;
  window.rect = {99, 99, 800, 600};
  // A nonzero SizeToFontTimer means the layout has not happened yet, so even a move is not saved.
  EXPECT_FALSE(Timer1SecTimer(rig).geometryChanged);
  // The live view of multi-link mode keeps the short display's geometry.
  mw.SizeToFontTimer = 0;
  settings.UseMulti = settings.ShortDisplayInOnline = true;
  // With UseMulti and ShortDisplayInOnline both set the save goes to ShortDisplay, and Screen
  // keeps its earlier value.
  EXPECT_TRUE(Timer1SecTimer(rig).geometryChanged);
  EXPECT_EQ(settings.ShortDisplay, (Geometry{99, 99, 800, 600}));
  EXPECT_EQ(settings.Screen, (Geometry{20, 30, 800, 600}));
}

TEST_F(TimersTest, ModemLendingEndsAfter120SecondsOrAtCode201) {
  // Each block is a CopyDataPayload with empty text and the given code, encoded as the message
  // body.
  const auto block = [](std::uint32_t code) { return CopyDataPayload{"", code}.EncodeAsString(); };
  WMCopyData(ctx.state, mw, false, services, kModemSharingMessage, block(kModemTakenCode));
  EXPECT_TRUE(ctx.state.ModemTaken);
  // The lending holds through 119 seconds, and the 120th tick ends it.
  Seconds(119);
  EXPECT_TRUE(ctx.state.ModemTaken);
  Seconds(1);
  EXPECT_FALSE(ctx.state.ModemTaken);
  WMCopyData(ctx.state, mw, false, services, kModemSharingMessage, block(kModemTakenCode));
  // The returned code ends the lending at once and sets the seconds counter back to 0.
  WMCopyData(ctx.state, mw, false, services, kModemSharingMessage, block(kModemReturnedCode));
  EXPECT_FALSE(ctx.state.ModemTaken);
  EXPECT_EQ(mw.ModemTakenSeconds, 0);
  // Other numbers, other codes and short blocks change nothing here; the
  // call-out engine hears every message first while it runs.
  services.calls.clear();
  // Only this call has the call-out flag set, so it is the one recorded as "HandleCopyDataMessage
  // 4322"; its different message number also leaves ModemTaken false.
  WMCopyData(ctx.state, mw, true, services, kDialUpMessage, block(kModemTakenCode));
  WMCopyData(ctx.state, mw, false, services, kModemSharingMessage, block(202));
  WMCopyData(ctx.state, mw, false, services, kModemSharingMessage, "short");
  EXPECT_FALSE(ctx.state.ModemTaken);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"HandleCopyDataMessage 4322"}));
}

TEST_F(TimersTest, WeeklyFlatFileWindowOpensAtItsHourAndClosesTwoHoursLater) {
  // With Tuesday as 3, the numbering makes Sunday 1.
  settings.FlatFileDoW = 3;  // Tuesday
  settings.FlatFileTOD = 2;
  clock.Set({2024, 3, 5, 2, 10, 0, 0});  // Tuesday 02:10
  // Tuesday at 02:10 lies inside the window that starts at hour 2, so the export becomes due and
  // is marked raised.
  Timer1SecTimer(rig);
  EXPECT_TRUE(mw.FlatFileWeeklyDue);
  EXPECT_TRUE(mw.FlatFileWeekRaised);
  mw.FlatFileWeeklyDue = false;  // raised once only in the window
  Timer1SecTimer(rig);
  EXPECT_FALSE(mw.FlatFileWeeklyDue);
  mw.FlatFileWeeklyDue = true;
  mw.FlatFileExportBusy = true;
  // At 04:00, two hours after the start, the window closes: the due, raised and busy flags are
  // cleared and the tick asks for the exchange filter to be cleared.
  clock.Set({2024, 3, 5, 4, 0, 0, 0});
  EXPECT_TRUE(Timer1SecTimer(rig).clearExchangeFilter);
  EXPECT_FALSE(mw.FlatFileWeeklyDue || mw.FlatFileWeekRaised || mw.FlatFileExportBusy);
  clock.Set({2024, 3, 6, 2, 10, 0, 0});  // Wednesday: not the export day
  Timer1SecTimer(rig);
  EXPECT_FALSE(mw.FlatFileWeeklyDue);
}

class FailingPort : public RecordingServices {
 public:
  void OpenComPort() override { throw std::logic_error("null port"); }
};

TEST_F(TimersTest, AFailingStepEndsTheTickWithItsTag) {
  FailingPort failing;
  TimerRig r{ctx, mw, settings, window, failing};
  mw.OpenPortFirstTime = 1;
  mw.SizeToFontTimer = 2;
  // The exception is caught and tagged with the handler and the step, and the rest of the tick is
  // skipped, so SizeToFontTimer stays at 2.
  Timer1SecTimer(r);
  EXPECT_EQ(ctx.state.ErrorLocation, "Timer1SecTimer OpenPortFirstTime");
  EXPECT_EQ(mw.SizeToFontTimer, 2);  // the rest of the tick did not run
  ctx.state.Closing = true;
  ctx.state.ErrorLocation.clear();
  // While Closing is set the tick runs no step, so nothing is tagged.
  Timer1SecTimer(r);
  EXPECT_EQ(ctx.state.ErrorLocation, "");
}

TEST_F(TimersTest, ImportEndWaitsForTheInternalLink) {
  ctx.state.ImportRunning = true;
  ctx.state.ImportEndCountdown = 1;
  settings.UseMulti = true;
  services.linkQueue = 10;
  // Ten items in the internal link queue hold the end countdown where it is.
  Timer100MsecTimer(rig);
  EXPECT_EQ(ctx.state.ImportEndCountdown, 1);  // 10 items: hold
  services.linkQueue = 9;
  Timer100MsecTimer(rig);  // 1 to 9 left: discarded, the end 0.2 s later
  EXPECT_EQ(services.linkQueue, 0);
  // The countdown goes from 1 back up to 2, which is 0.2 s at 100 ms per tick.
  EXPECT_EQ(ctx.state.ImportEndCountdown, 2);
  Timer100MsecTimer(rig);
  EXPECT_TRUE(ctx.state.ImportRunning);
  Timer100MsecTimer(rig);
  // The second tick after that reset ends the import.
  EXPECT_FALSE(ctx.state.ImportRunning);
}

TEST_F(TimersTest, HundredMillisecondTickOrderAndFeedGuard) {
  Timer100MsecTimer(rig);
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"EscAfterConnectTick", "EmptyComList", "ReceptionTimeouts"}));
  services.calls.clear();
  mw.ComFeedBusy = true;  // a feed is still running further up the stack
  Timer100MsecTimer(rig);
  // ComFeedBusy skips only EmptyComList; the other two steps keep their order.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"EscAfterConnectTick", "ReceptionTimeouts"}));
}

TEST_F(TimersTest, SendTimerPassesOneRequestPerTick) {
  std::vector<std::tuple<std::string, std::uint32_t, std::string>> sent;
  // The sender returns false for the title "gone", as for a window that does not exist.
  CopyDataSender send = [&](const std::string& title, std::uint32_t m, const std::string& b) {
    if (title == "gone") return false;
    sent.emplace_back(title, m, b);
    return true;
  };
  // Each entry is title|code|message|text. This one goes to NVXCom with message 4323, and its text
  // and code 7 are packed into the payload.
  ctx.lists.SendMsgQueue->push_back("NVXCom|7|4323|DISPLAY-CONN:EN=1-2;");
  ctx.lists.SendMsgQueue->push_back("gone|1|4323|x");
  ctx.lists.SendMsgQueue->push_back("Kelpo|200|4321|a|b");
  SendMsgTimerTimer(rig, send);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<0>(sent[0]), "NVXCom");
  EXPECT_EQ(std::get<1>(sent[0]), 4323u);
  EXPECT_EQ(std::get<2>(sent[0]), (CopyDataPayload{"DISPLAY-CONN:EN=1-2;", 7}.EncodeAsString()));
  // A failed send is dropped rather than put back, so the next tick sends the third entry.
  SendMsgTimerTimer(rig, send);  // no such window: dropped
  SendMsgTimerTimer(rig, send);
  SendMsgTimerTimer(rig, send);  // queue empty
  ASSERT_EQ(sent.size(), 2u);
  // Text after the third separator is kept whole, including its own '|'.
  EXPECT_EQ(CopyDataPayload::Decode(std::get<2>(sent[1]))->Text, "a|b");
  EXPECT_TRUE(ctx.lists.SendMsgQueue->empty());
}

TEST_F(TimersTest, BeepCycleOfTwelveSecondsUntilAKeyStopsIt) {
  ctx.services.analysisState.AlarmBeepCycle = 1;
  // 48 half-second ticks are 24 seconds, two 12-second cycles of five beeps each, so most ticks
  // are silent.
  for (int i = 0; i < 48; ++i) Timer500msecTimer(rig);
  const std::vector<std::string> cycle = {"MessageBeep 64", "MessageBeep 48", "MessageBeep 16",
                                          "MessageBeep 32", "MessageBeep 0"};
  std::vector<std::string> twice = cycle;
  twice.insert(twice.end(), cycle.begin(), cycle.end());
  EXPECT_EQ(window.calls, twice);
  // Setting the cycle to 0 stops the beeps, so the call count stays at ten.
  ctx.services.analysisState.AlarmBeepCycle = 0;  // any key
  Timer500msecTimer(rig);
  EXPECT_EQ(window.calls.size(), 10u);
}

TEST_F(TimersTest, PopUpBlinksBetweenWhiteAndItsUrgencyColour) {
  ctx.services.callOut.PopUpBlink = true;
  ctx.services.callOut.PopUpBlinkColour = 2;
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    Timer500msecTimer(rig);
    seen.push_back(services.alarmBoxColour);
  }
  // Colour 2 gives 0x0000FF on the first tick and then alternates with white.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x0000FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF}));
  ctx.services.callOut.PopUpBlinkColour = 7;  // no colour of its own: stays white
  Timer500msecTimer(rig);
  EXPECT_EQ(services.alarmBoxColour, 0xFFFFFFu);
}

TEST(KpiFile, RecordLineColumns) {
  const std::string text = "20240302:1415;CATT=0000012345;BHI=0000000042;C3759=0000000007;";
  // The line is the name padded or cut to 16 characters plus ";", then the 14-character date
  // field, then 14 fields of ten digits each followed by ";", which is 185 characters.
  const std::string line = KpiRecordLine("STOCKHOLM-CENTRAL-1", text);
  EXPECT_EQ(line.substr(0, 17), "STOCKHOLM-CENTRA;");  // 20 characters cut to 16
  EXPECT_EQ(line.substr(17, 14), "20240302:1415;");
  EXPECT_EQ(line.substr(31, 11), "0000012345;");            // CATT
  EXPECT_EQ(line.substr(42, 11), "0000000042;");            // BHI
  EXPECT_EQ(line.substr(53, 11), "9999999999;");            // VLROCC missing
  // C3759 is the eleventh field (index 10); fields are matched by their exact key, so C759 stays
  // missing.
  EXPECT_EQ(line.substr(31 + 10 * 11, 11), "0000000007;");  // C3759
  EXPECT_EQ(line.substr(31 + 11 * 11, 11), "9999999999;");  // C759 is not C3759
  EXPECT_EQ(line.size(), 17u + 14u + 14u * 11u);
  // A short name is padded with spaces to 16 characters.
  EXPECT_EQ(KpiRecordLine("ABCDE", text).substr(0, 17), "ABCDE           ;");
  // The day comes from the second argument here, since the text does not start with a usable date.
  EXPECT_EQ(KpiFileDay("../../etc:00;", "20240302"), "20240302");
}

TEST_F(TimersTest, KpiSlotsAreWrittenWhenTheirDelayRunsOut) {
  std::array<KpiSlot, 65> slots{};
  std::array<std::string, 65> names{};
  names[3] = "LUND";
  slots[3] = {true, 2, "20240302:1400;CATT=0000000001;"};
  // A delay of 2 drops to 1 on the first call and nothing is written; the second call writes the
  // line and clears the slot.
  Timer60SecTimer(rig, slots, names);
  EXPECT_FALSE(dir.ReadFile("BHI/Kpi_20240302.TXT").size() > 0);
  EXPECT_EQ(slots[3].Delay, 1);
  Timer60SecTimer(rig, slots, names);
  EXPECT_FALSE(slots[3].Active);
  EXPECT_EQ(slots[3].Text, "");
  slots[4] = {true, 1, "20240302:1400;BHI=0000000002;"};
  // A slot with delay 1 is written in the same call. The file gets the header once, then one line
  // per slot, and slot 4 has an empty name because names[4] was never set.
  Timer60SecTimer(rig, slots, names);
  const std::string file = dir.ReadFile("BHI/Kpi_20240302.TXT");
  EXPECT_EQ(file, std::string(kKpiHeader) + "\r\n" +
                      KpiRecordLine("LUND", "20240302:1400;CATT=0000000001;") + "\r\n" +
                      KpiRecordLine("", "20240302:1400;BHI=0000000002;") + "\r\n");
}

TEST_F(TimersTest, TheViewerFallsBackToTheLiveViewAfterTenIdleMinutes) {
  ctx.state.ViewingMode = true;
  mw.ViewIdleCountdown = 10;
  std::array<KpiSlot, 65> slots{};
  std::array<std::string, 65> names{};
  // Nine idle minutes do nothing; the tenth returns the window to the live view.
  for (int i = 0; i < 9; ++i) Timer60SecTimer(rig, slots, names);
  EXPECT_TRUE(window.calls.empty());
  Timer60SecTimer(rig, slots, names);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"ReturnToLiveView"}));
  // Without a main port the viewer stays.
  window.calls.clear();
  // With "COMB" as the main port the viewer stays, and the countdown is held at 10 instead of
  // counting down.
  settings.ComPort1 = "COMB";
  for (int i = 0; i < 20; ++i) Timer60SecTimer(rig, slots, names);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(mw.ViewIdleCountdown, 10);
}

TEST_F(TimersTest, CallOutScheduleIsReadWhenItsNextPeriodBegins) {
  settings.AlarmCtrActive = true;
  std::array<KpiSlot, 65> slots{};
  std::array<std::string, 65> names{};
  // The key has the form yyyymmddhhmm and names 14:06, so the 14:05 tick does not read the
  // schedule and the 14:06 tick reads it exactly once.
  services.nextScheduleKey = "202403021406";
  Timer60SecTimer(rig, slots, names);  // 14:05: not yet
  clock.Set({2024, 3, 2, 14, 6, 0, 0});
  Timer60SecTimer(rig, slots, names);
  EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "ReadCallOutSchedule"), 1);
}

}  // namespace
}  // namespace quorlen
