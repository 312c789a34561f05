/*
 * Runs the bodies of the main window's timers over a TimerRig of context, window state, settings,
 * window and services. Each timer returns at once while the program is closing. The 100 ms, send,
 * 500 ms and 60 s bodies run inside Guarded under their own names. The 1 s tick instead catches
 * failures itself and records the step it had reached through a tag. It hands two flags back to
 * its caller rather than acting on them.
 */
#include "mainwindow/main_timers.h"

#include "core/error_log.h"

namespace quorlen {
namespace {

// Records a failed tick as "Name " or "Name+ " followed by the step's tag.
void RecordTickFailure(SharedState& state, const char* name, const char* tag) {
  // The tag is appended after the exception is recorded, so it ends ErrorLocation; an empty tag,
  // from a throw before the first step, adds nothing.
  RecordCurrentException(state, name);
  state.ErrorLocation += tag;
}

// Only these four names count, so COM5 and up, and names such as COMB, get no modem greeting when
// the port first opens.
bool IsModemPort(const std::string& port) {
  return port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4";
}

}  // namespace

void Timer100MsecTimer(TimerRig& r) {
  SharedState& st = r.ctx.state;
  if (st.Closing) return;
  Guarded(st, "Timer100MsecTimer", [&] {
    r.services.EscAfterConnectTick();
    // The countdown runs in 100 ms ticks and ImportRunning drops when it reaches zero. In
    // multi-link mode with 12 items queued, the decrement is undone so the count holds. With 5
    // queued, the queue is cleared and the count restarts at 2, so the import ends two ticks later
    // unless more is queued.
    if (st.ImportEndCountdown > 0) {
      --st.ImportEndCountdown;
      if (r.settings.UseMulti) {
        const int queued = r.services.InternalLinkQueueCount();
        if (queued > 0) {
          ++st.ImportEndCountdown;  // the internal link still delivers: hold
          if (queued < 10) {
            r.services.ClearInternalLinkQueue();
            st.ImportEndCountdown = 2;
          }
        }
      }
      if (st.ImportEndCountdown == 0) st.ImportRunning = false;
    }
    // While ComFeedBusy is set the feed is skipped. The Feed object sets it for the duration of
    // EmptyComList and its destructor clears it even when EmptyComList throws, so later ticks are
    // not locked out.
    if (!r.mw.ComFeedBusy) {
      struct Feed {
        bool& busy;
        explicit Feed(bool& b) : busy(b) { busy = true; }
        ~Feed() { busy = false; }
      } feed(r.mw.ComFeedBusy);
      r.services.EmptyComList();
    }
    r.services.ReceptionTimeouts();
  });
}

void SendMsgTimerTimer(TimerRig& r, const CopyDataSender& send) {
  SharedState& st = r.ctx.state;
  if (st.Closing || !r.ctx.lists.SendMsgQueue) return;
  Guarded(st, "SendMsgTimerTimer", [&] {
    StringList& queue = *r.ctx.lists.SendMsgQueue;
    if (queue.empty()) return;
    // The item is taken off the queue before sending, so a request whose send throws is not sent
    // again; one request leaves per tick.
    const std::string item = std::move(queue.front());
    queue.pop_front();
    SendRequestToNVXcom(item, send);  // a request whose window is gone is dropped
  });
}

void Timer500msecTimer(TimerRig& r) {
  SharedState& st = r.ctx.state;
  if (st.Closing) return;
  Guarded(st, "Timer500msecTimer", [&] {
    // While positive, the cycle counts 500 ms ticks. Beeps sound at steps 1, 6, 10, 16 and 20, and
    // after 24 it wraps to 1, so the pattern repeats every 24 ticks (12 s). Zero or a negative
    // value keeps it silent.
    std::int16_t& cycle = r.ctx.services.analysisState.AlarmBeepCycle;
    if (cycle > 0) {
      switch (cycle) {
        case 1:
          r.window.MessageBeep(0x40);
          break;
        case 6:
          r.window.MessageBeep(0x30);
          break;
        case 10:
          r.window.MessageBeep(0x10);
          break;
        case 16:
          r.window.MessageBeep(0x20);
          break;
        case 20:
          r.window.MessageBeep(0);
          break;
        default:
          break;
      }
      if (++cycle == 25) cycle = 1;
    }
    // Blinking alternates the alarm box between white and the chosen colour on each tick; a
    // PopUpBlinkColour other than 1 to 3 leaves it white.
    if (r.ctx.services.callOut.PopUpBlink) {
      constexpr std::uint32_t kWhite = 0xFFFFFF;
      if (r.services.AlarmBoxColour() != kWhite) {
        r.services.SetAlarmBoxColour(kWhite);
      } else {
        switch (r.ctx.services.callOut.PopUpBlinkColour) {
          case 1:
            r.services.SetAlarmBoxColour(0x808080);  // grey
            break;
          case 2:
            r.services.SetAlarmBoxColour(0x0000FF);  // blue
            break;
          case 3:
            r.services.SetAlarmBoxColour(0xFF0000);  // red
            break;
          default:
            break;
        }
      }
    }
  });
}

Tick1sResult Timer1SecTimer(TimerRig& r) {
  SharedState& st = r.ctx.state;
  MainWindowState& mw = r.mw;
  TimerSettings& s = r.settings;
  Tick1sResult result;
  if (st.Closing) return result;
  // Names the step being run, for the error record if a step throws; it stays empty while
  // SearchProgress runs.
  const char* tag = "";
  try {
    r.services.SearchProgress();

    tag = "Start";
    const DateTime now = r.ctx.clock.Now();
    if (!st.WorkDir.empty()) {
      // A log that cannot be written keeps its lines for the next second; the
      // rest of the tick still runs, so the program keeps working.
      st.errorLog.Flush(st.WorkDir + kErrorLogFileName, now, st.ErrorLocation);
    }

    tag = "FlatFileDoW";
    // The weekday plus one is compared with FlatFileDoW, and hours are compared as two-digit
    // strings. On that day the hour FlatFileTOD raises the weekly flags once. Two hours later, if
    // the export is still due, every flag is lowered and the caller is told to clear the exchange
    // filter. For example, FlatFileTOD 2 raises the flags at 02 and clears them at 04.
    if (DayOfWeek(now.year, now.month, now.day) + 1 == s.FlatFileDoW) {
      const std::string hh = LongToStrPad(now.hour, 2, true);
      if (!mw.FlatFileWeekRaised && hh == LongToStrPad(s.FlatFileTOD, 2, true)) {
        mw.FlatFileWeekRaised = mw.FlatFileWeeklyDue = true;
        mw.FlatFileExchangeNo = 0;
      }
      if (hh == LongToStrPad(s.FlatFileTOD + 2, 2, true) && mw.FlatFileWeeklyDue) {
        mw.FlatFileWeekRaised = mw.FlatFileWeeklyDue = false;
        mw.FlatFileDoNow = mw.FlatFileExportBusy = false;
        mw.FlatFileExchangeNo = 0;
        result.clearExchangeFilter = true;
      }
    }

    r.services.AckKeepAliveSecond();

    tag = "GetWindowRect";
    const ScreenRect rect = r.window.WindowRect();
    // Geometry is tracked only after the size-to-font countdown has ended. The short display's
    // geometry is used in the live view with both ShortDisplayInOnline and UseMulti set, else the
    // screen's. Only a moved top-left corner counts as a change, though the size is stored with
    // it.
    if (mw.SizeToFontTimer == 0) {
      Geometry& g =
          (!st.ViewingMode && s.ShortDisplayInOnline && s.UseMulti) ? s.ShortDisplay : s.Screen;
      if (g.Top != rect.top || g.Left != rect.left) {
        g = Geometry{static_cast<std::int16_t>(rect.top), static_cast<std::int16_t>(rect.left),
                     static_cast<std::int16_t>(rect.width), static_cast<std::int16_t>(rect.height)};
        result.geometryChanged = true;
      }
    }

    tag = "MultiPortStartup";
    // Each start-up countdown fires once: it is decremented only while positive, and its action
    // runs on the tick it reaches zero.
    if (mw.MultiPortStartup > 0 && --mw.MultiPortStartup == 0) {
      if (s.UseMulti) {
        r.services.CreateMultiPortWindow();
        r.window.SetPortMenuCaption("Multi TCP/IP Port");
        s.ComPort1 = "COMB";
        r.services.OpenComPort();
        if (r.ctx.lists.ReceivedLines) r.ctx.lists.ReceivedLines->Clear();
      } else {
        r.services.ForgetPreferencesMultiFlag();
      }
    }

    tag = "LoadMnemTranslator";
    if (mw.LoadMnemTranslator > 0 && --mw.LoadMnemTranslator == 0) r.services.LoadMnemData();

    tag = "OpenPortFirstTime";
    // The terminal is given focus every second until the countdown ends; the port then opens, and
    // a modem on COM1 to COM4 is greeted.
    if (mw.OpenPortFirstTime > 0) {
      r.window.FocusTerminal();
      if (--mw.OpenPortFirstTime == 0) {
        r.services.OpenComPort();
        if (IsModemPort(s.ComPort1)) r.services.SendModemGreeting();
      }
    }

    tag = "StartupInitPrinter";
    if (mw.StartupInitPrinter) {
      mw.StartupInitPrinter = false;
      r.services.PrinterStartupInit();
    }

    if (mw.ModemTakenSeconds > 0 && --mw.ModemTakenSeconds == 0) st.ModemTaken = false;

    tag = "SizeToFontTimer";
    if (mw.SizeToFontTimer > 0 && --mw.SizeToFontTimer == 0) {
      mw.LayoutReady = true;
      r.window.ShowLaidOut();
      if (!mw.PrinterFound) r.services.PrinterCountdownChoice();
    }

    tag = "IpInitCounter";
    r.services.ReconnectSteps();

    tag = "PrinterTimer";
    r.services.PrinterStep();

    if (!st.ViewingMode) r.window.UpdateTerminal();
  } catch (...) {
    RecordTickFailure(st, "Timer1SecTimer", tag);
  }
  return result;
}

void Timer60SecSteps(TimerRig& r) {
  SharedState& st = r.ctx.state;
  if (r.settings.AlarmCtrActive) {
    const std::string key = r.services.NextScheduleKey();
    const DateTime now = r.ctx.clock.Now();
    // The stamp is the date followed by the first four characters of the time, compared as a
    // string with the next schedule key; a non-empty key at or before it re-reads the call-out
    // schedule.
    const std::string stamp = DateStr(now) + TimeStr(now).substr(0, 4);
    if (!key.empty() && key <= stamp) r.services.ReadCallOutSchedule();
  }
  r.services.EscKeepAliveMinute();
  if (st.ViewingMode) {
    // In the viewer with a port other than COMB, the view returns to live after kViewIdleMinutes
    // minutes. With port COMB, or once the count is zero, it is reset to kViewIdleMinutes, so a
    // new count starts.
    if (r.settings.ComPort1 != "COMB" && r.mw.ViewIdleCountdown > 0) {
      if (--r.mw.ViewIdleCountdown == 0) r.window.ReturnToLiveView();
    } else {
      r.mw.ViewIdleCountdown = kViewIdleMinutes;
    }
  }
}

}  // namespace quorlen
