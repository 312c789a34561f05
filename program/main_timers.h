#pragma once
// The program's timers: 100 ms (reception feed, end of an import), the
// send timer (one command request per tick), 500 ms, 1 s (error log, weekly
// flat-file flags, keep-alive, window geometry, start-up countdowns, modem
// lending, reconnect), 60 s (ESC keep-alive, return from the viewer) and 5
// minutes (the daily compaction). The work of the other subsystems (alarm
// beeps and pop-up blinking, KPI files, the call-out schedule, the printer)
// is registered with the ServiceRegistry and runs at its order among the
// timer's own steps. Every tick reads the one injected clock and does nothing
// while the program is closing.

#include <cstdint>
#include <functional>
#include <string>

#include "core/program_context.h"
#include "core/small_routines.h"
#include "program/copy_data_messages.h"
#include "program/main_parts.h"
#include "program/main_state.h"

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
  bool DeFragOn = true;
  std::string ComPort1 = "COM1";
  std::string DeFragTime = "0405";
  Geometry Screen;
  Geometry ShortDisplay;
};

struct TimerRig {
  ProgramContext& ctx;
  ProgramState& programState;
  TimerSettings& settings;
  ShellWindow& window;
  MainParts& parts;
};

inline constexpr std::int16_t kViewIdleMinutes = 10;

// The fast tick: only registered work (the links' pump), while it is wanted.
void Timer10MsecTimer(SharedState& state, const ServiceRegistry& registry);
void Timer100MsecTimer(TimerRig& r);
void SendMsgTimerTimer(TimerRig& r, const CopyDataSender& send);
void Timer500msecTimer(TimerRig& r);
struct Tick1sResult {
  bool geometryChanged = false;  // the caller writes the terminal section
};
Tick1sResult Timer1SecTimer(TimerRig& r);
void Timer60SecTimer(TimerRig& r);
// The daily compaction's start is the caller's step (it owns the schedule).
void Timer5MinutesTimer(TimerRig& r, const std::function<void()>& compaction);

}  // namespace quorlen
