/*
 * Drives the program's periodic timers. Each tick builds its own steps as PeriodicWork entries
 * placed by ScheduleOrder, and RunTick asks the ServiceRegistry to merge them with the work other
 * subsystems registered for the same period, then runs them in that merged order. Every tick
 * returns at once while SharedState::Closing is set. The one-second tick counts down the start-up
 * values in ProgramState so that each fires once on reaching zero. It also edits the TimerSettings
 * it is given and reports a window move through Tick1sResult, so the caller can take the settings
 * back.
 */
#include "program/main_timers.h"

#include "core/error_log.h"
#include "platform/free_memory.h"
#include "program/schedule.h"

namespace quorlen {
namespace {

// Only the exact, case-sensitive names COM1 to COM4 match; "COMB" or any other port gets no modem
// greeting.
bool IsModemPort(const std::string& port) {
  return port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4";
}

// Runs the tick's own steps and the registered work of its period in order.
// A step that throws ends the tick; its tag follows "Name " or "Name+ " in
// the error location.
void RunTick(SharedState& state, const ServiceRegistry& registry, Period period, const char* name,
             std::span<const PeriodicWork> own) {
  // The tag starts empty, so a throw before the first step runs adds nothing to the error
  // location.
  const std::string none;
  const std::string* tag = &none;
  try {
    for (const PeriodicWork* step : registry.InOrder(period, own)) {
      // The tag is set before the step runs, so the catch names the step that threw; the steps
      // after it are skipped for this tick only.
      tag = &step->tag;
      step->run();
    }
  } catch (...) {
    RecordCurrentException(state, name);
    state.ErrorLocation += *tag;
  }
}

void RunTick(TimerRig& r, Period period, const char* name, std::span<const PeriodicWork> own) {
  RunTick(r.ctx.state, r.parts.registry, period, name, own);
}

// A step of a tick that has no result of its own.
template <class F>
PeriodicWork Step(int order, const char* tag, F f) {
  // f is copied into a mutable lambda, so a callable with its own state may change it between
  // runs; these steps always return false.
  return PeriodicWork{order, tag, [f]() mutable {
                        f();
                        return false;
                      }};
}

}  // namespace

void Timer10MsecTimer(SharedState& state, const ServiceRegistry& registry) {
  if (state.Closing) return;
  // There are no own steps here; the tick runs only what is registered for Tick10ms.
  RunTick(state, registry, Period::Tick10ms, "Timer10MsecTimer", {});
}

void Timer100MsecTimer(TimerRig& r) {
  SharedState& st = r.ctx.state;
  if (st.Closing) return;
  // The steps capture r by reference; they live only until RunTick returns, while r is still
  // valid.
  const PeriodicWork own[] = {
      Step(ScheduleOrder(Period::Tick100ms, "program.esc-after-connect"), "",
           [&] { r.parts.port.EscAfterConnectTick(); }),
      Step(ScheduleOrder(Period::Tick100ms, "program.import-end"), "",
           [&] {
             // Each tick lowers the countdown by one, but a pending imported report on the links
             // puts it back. For example, at 1 with 2 reports pending, the count drops to 0 and is
             // raised to 1, so ImportRunning stays true; on a later tick with none pending it
             // reaches 0 and the import ends.
             if (r.ctx.mainPort.ImportEndCountdown <= 0) return;
             --r.ctx.mainPort.ImportEndCountdown;
             const ImportQueue* queue = r.parts.registry.importQueue;
             // The links still deliver imported reports: the end holds, and
             // none of them is dropped.
             if (r.settings.UseMulti && queue != nullptr && queue->PendingImportReports() > 0) {
               ++r.ctx.mainPort.ImportEndCountdown;
             }
             if (r.ctx.mainPort.ImportEndCountdown == 0) r.ctx.mainPort.ImportRunning = false;
           }),
      Step(ScheduleOrder(Period::Tick100ms, "program.reception-feed"), "",
           [&] {
             // A set flag skips this tick's feed; start-up holds it set until the shared lists
             // exist.
             if (r.programState.ComFeedBusy) return;
             // The destructor clears the flag even when EmptyComList throws and ends the tick, so
             // the next tick can feed again.
             struct Feed {
               bool& busy;
               explicit Feed(bool& b) : busy(b) { busy = true; }
               ~Feed() { busy = false; }
             } feed(r.programState.ComFeedBusy);
             r.parts.port.EmptyComList();
           }),
      Step(ScheduleOrder(Period::Tick100ms, "program.reception-timeouts"), "",
           [&] { r.parts.port.ReceptionTimeouts(); }),
  };
  RunTick(r, Period::Tick100ms, "Timer100MsecTimer", own);
}

void SendMsgTimerTimer(TimerRig& r, const CopyDataSender& send) {
  SharedState& st = r.ctx.state;
  // Without a queue nothing is sent; with one, at most one item goes per tick.
  if (st.Closing || !r.ctx.lists.SendMsgQueue) return;
  Guarded(st, "SendMsgTimerTimer", [&] {
    StringList& queue = *r.ctx.lists.SendMsgQueue;
    if (queue.empty()) return;
    // The item leaves the queue before the send, so a failing send does not repeat it on the next
    // tick.
    const std::string item = std::move(queue.front());
    queue.pop_front();
    SendRequestToNVXcom(item, send);  // a request whose window is gone is dropped
  });
}

void Timer500msecTimer(TimerRig& r) {
  if (r.ctx.state.Closing) return;
  RunTick(r, Period::Tick500ms, "Timer500msecTimer", {});
}

Tick1sResult Timer1SecTimer(TimerRig& r) {
  SharedState& st = r.ctx.state;
  ProgramState& programState = r.programState;
  TimerSettings& s = r.settings;
  ServiceRegistry& registry = r.parts.registry;
  // The result defaults to no geometry change, which is also what a closing program returns.
  Tick1sResult result;
  if (st.Closing) return result;
  const PeriodicWork own[] = {
      Step(ScheduleOrder(Period::Tick1s, "program.search-progress"), "",
           [&] { r.parts.viewer.SearchProgress(); }),
      Step(ScheduleOrder(Period::Tick1s, "program.error-log"), "Start",
           [&] {
             // A log that cannot be written keeps its lines for the next
             // second; the rest of the tick still runs.
             if (!st.WorkDir.empty()) {
               st.errorLog.Flush(st.WorkDir + kErrorLogFileName, r.ctx.clock.Now(),
                                 st.ErrorLocation);
             }
           }),
      // The weekly flat-file trigger (copying) runs at this order too.
      Step(ScheduleOrder(Period::Tick1s, "program.ack-keep-alive"), "FlatFileDoW",
           [&] { r.parts.port.AckKeepAliveSecond(); }),
      Step(ScheduleOrder(Period::Tick1s, "program.window-position"), "GetWindowRect",
           [&] {
             // The rectangle is read before the layout check, so it is fetched every second.
             const ScreenRect rect = r.window.WindowRect();
             // While the layout countdown still runs, the window's position is not saved.
             if (programState.SizeToFontTimer != 0) return;
             // The short display's geometry is used only in the live view with both
             // ShortDisplayInOnline and UseMulti on; with the viewer open, Screen is used even in
             // multi mode.
             Geometry& g = (!r.ctx.viewer.ViewingMode && s.ShortDisplayInOnline && s.UseMulti)
                               ? s.ShortDisplay
                               : s.Screen;
             // Only a move of the top or left edge counts. When it moves, all four values are
             // taken, so a resize alone is not saved until the next move.
             if (g.Top != rect.top || g.Left != rect.left) {
               g = Geometry{
                   static_cast<std::int16_t>(rect.top), static_cast<std::int16_t>(rect.left),
                   static_cast<std::int16_t>(rect.width), static_cast<std::int16_t>(rect.height)};
               result.geometryChanged = true;
             }
           }),
      Step(ScheduleOrder(Period::Tick1s, "program.multi-link-countdown"), "MultiPortStartup",
           [&] {
             // This fires once: start-up sets 5, ticks one to four return, and the fifth brings
             // the count to 0 and goes on. A value of 0 or below does nothing.
             if (programState.MultiPortStartup <= 0 || --programState.MultiPortStartup != 0) return;
             // The multi-link subsystem hears that the countdown ended even when UseMulti is off.
             if (registry.multiLink) registry.multiLink->MultiLinkCountdownEnded(s.UseMulti);
             if (!s.UseMulti) return;
             r.window.SetPortMenuCaption("Multi TCP/IP Port");
             // This changes the settings copy; the caller writes ComPort1 back after the tick.
             s.ComPort1 = "COMB";
             r.parts.port.OpenComPort();
           }),
      Step(ScheduleOrder(Period::Tick1s, "program.mnemonic-countdown"), "LoadMnemTranslator",
           [&] {
             // Start-up sets 6, so the mnemonic file loads on the sixth second.
             if (programState.LoadMnemTranslator > 0 && --programState.LoadMnemTranslator == 0) {
               r.parts.store.LoadMnemonicFile();
             }
           }),
      Step(ScheduleOrder(Period::Tick1s, "program.first-port-opening"), "OpenPortFirstTime",
           [&] {
             // The terminal takes focus on every counted second. The port opens on the last one;
             // for example, with 4 it opens on the fourth tick.
             if (programState.OpenPortFirstTime <= 0) return;
             r.window.FocusTerminal();
             if (--programState.OpenPortFirstTime == 0) {
               r.parts.port.OpenComPort();
               if (IsModemPort(s.ComPort1)) r.parts.port.SendModemGreeting();
             }
           }),
      Step(ScheduleOrder(Period::Tick1s, "program.printer-countdown"), "StartupInitPrinter",
           [&] {
             // A one-shot flag: every subsystem gets the FirstTimerSecond phase once, on the first
             // tick after start-up sets it.
             if (programState.StartupInitPrinter) {
               programState.StartupInitPrinter = false;
               registry.ForEachSubsystem(
                   [](Subsystem& sub) { sub.Startup(StartupPhase::FirstTimerSecond); });
             }
             // The modem's lending ends when its seconds reach zero.
             if (programState.ModemTakenSeconds > 0 && --programState.ModemTakenSeconds == 0)
               programState.ModemTaken = false;
           }),
      Step(ScheduleOrder(Period::Tick1s, "program.layout-countdown"), "SizeToFontTimer",
           [&] {
             // Start-up sets 3, or 30 when starting hidden. Reaching zero marks the layout ready
             // and gives every subsystem the LaidOut phase.
             if (programState.SizeToFontTimer > 0 && --programState.SizeToFontTimer == 0) {
               programState.LayoutReady = true;
               r.window.ShowLaidOut();
               registry.ForEachSubsystem(
                   [](Subsystem& sub) { sub.Startup(StartupPhase::LaidOut); });
             }
           }),
      Step(ScheduleOrder(Period::Tick1s, "program.reconnect"), "IpInitCounter",
           [&] { r.parts.port.ReconnectSteps(); }),
      Step(ScheduleOrder(Period::Tick1s, "program.terminal-repaint"), "UpdateTerminal",
           [&] {
             if (!r.ctx.viewer.ViewingMode) r.window.UpdateTerminal();
           }),
  };
  RunTick(r, Period::Tick1s, "Timer1SecTimer", own);
  return result;
}

void Timer60SecTimer(TimerRig& r) {
  if (r.ctx.state.Closing) return;
  const PeriodicWork own[] = {
      Step(ScheduleOrder(Period::Tick60s, "program.esc-keep-alive"), "",
           [&] { r.parts.port.EscKeepAliveMinute(); }),
      Step(ScheduleOrder(Period::Tick60s, "program.view-idle"), "",
           [&] {
             // The countdown runs only while the viewer is open. Under the multi port "COMB", or
             // once the count is already at 0, it is reset to kViewIdleMinutes instead. So after
             // an automatic return, the next viewing session first resets it to 10, and ten later
             // minutes with no reset bring back the live view.
             if (!r.ctx.viewer.ViewingMode) return;
             if (r.settings.ComPort1 != "COMB" && r.programState.ViewIdleCountdown > 0) {
               if (--r.programState.ViewIdleCountdown == 0) r.window.ReturnToLiveView();
             } else {
               r.programState.ViewIdleCountdown = kViewIdleMinutes;
             }
           }),
  };
  RunTick(r, Period::Tick60s, "Timer60SecTimer", own);
}

void Timer5MinutesTimer(TimerRig& r, const std::function<void()>& compaction) {
  if (r.ctx.state.Closing) return;
  const PeriodicWork own[] = {
      Step(ScheduleOrder(Period::Tick5min, "program.compaction"), "", compaction),
      Step(ScheduleOrder(Period::Tick5min, "program.give-back-memory"), "",
           [] { GiveBackFreeMemory(); }),
  };
  RunTick(r, Period::Tick5min, "Timer5MinutesTimer", own);
}

}  // namespace quorlen
