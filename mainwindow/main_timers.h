#pragma once
// The main window's timers: 100 ms (reception feed, end of an import), the
// send timer (one command request per tick), 500 ms (alarm beeps, pop-up
// blinking), 1 s (error log, weekly flat-file flags, keep-alive, window
// geometry, start-up countdowns, modem lending, reconnect, printer), 60 s (KPI
// files, call-out schedule, ESC keep-alive, return from the viewer) and 5
// minutes (the daily compaction). Every tick reads the one injected clock and
// does nothing while the program is closing.

#include <array>
#include <cstdint>
#include <string>

#include "core/program_context.h"
#include "core/small_routines.h"
#include "mainwindow/copy_data_messages.h"
#include "mainwindow/kpi_file.h"
#include "mainwindow/main_state.h"
#include "mainwindow/shell_services.h"

namespace quorlen {

struct Geometry {
  std::int16_t Top = 0, Left = 0, Width = 640, Height = 480;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The settings the timers read, and the few they change (geometry, the
// repaired compaction time, the port in multi-link mode).
struct TimerSettings {
  bool UseMulti = false;
  bool ShortDisplayInOnline = false;
  bool AlarmCtrActive = false;
  bool DeFragOn = true;
  std::uint8_t FlatFileDoW = 2;  // 1 Sunday .. 7 Saturday
  std::uint8_t FlatFileTOD = 2;
  std::string ComPort1 = "COM1";
  std::string DeFragTime = "0405";
  Geometry Screen;
  Geometry ShortDisplay;
};

struct TimerRig {
  ProgramContext& ctx;
  MainWindowState& mw;
  TimerSettings& settings;
  ShellWindow& window;
  ShellServices& services;
};

inline constexpr std::int16_t kViewIdleMinutes = 10;

void Timer100MsecTimer(TimerRig& r);
void SendMsgTimerTimer(TimerRig& r, const CopyDataSender& send);
void Timer500msecTimer(TimerRig& r);
struct Tick1sResult {
  bool geometryChanged = false;      // the caller writes the terminal section
  bool clearExchangeFilter = false;  // the weekly export window has closed
};
Tick1sResult Timer1SecTimer(TimerRig& r);

// One minute of a KPI slot: counts its delay down and writes its record when
// the delay runs out.
template <class Slot>
void KpiMinute(Slot& slot, const std::string& exchangeName, SharedState& state,
               const std::string& today) {
  if (!slot.Active) return;
  if (slot.Delay > 0) --slot.Delay;
  if (slot.Delay != 0) return;
  slot.Active = false;
  const std::string text = std::move(slot.Text);
  slot.Text.clear();
  const int err = WriteKpiRecord(state.WorkDir, exchangeName, text, today);
  state.IoErrorCode = static_cast<std::uint16_t>(err);
}

void Timer60SecSteps(TimerRig& r);  // the steps after the KPI records

// kpiSlots and names: 65 each, by exchange index.
template <class Slots, class Names>
void Timer60SecTimer(TimerRig& r, Slots& kpiSlots, const Names& names) {
  if (r.ctx.state.Closing) return;
  Guarded(r.ctx.state, "Timer60SecTimer", [&] {
    const std::string today = TodayStr(r.ctx.clock);
    std::size_t i = 0;
    for (auto& slot : kpiSlots) {
      KpiMinute(slot, i < names.size() ? std::string(names[i]) : std::string(), r.ctx.state, today);
      ++i;
    }
    Timer60SecSteps(r);
  });
}

}  // namespace quorlen
