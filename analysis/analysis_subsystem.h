#pragma once
// Report analysis in the running program: the alarm beeps of the behaviour
// values (500 ms), the KPI records written when their slot's delay runs out
// (60 s), and the start values of its state.

#include <cstdint>
#include <string>

#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

// Orders of the analysis work among the timers' steps.
inline constexpr int kAlarmBeepOrder = 10;  // 500 ms
inline constexpr int kKpiOrder = 10;        // 60 s

class AnalysisSubsystem : public Subsystem {
 public:
  // Registers the subsystem and its periodic work.
  AnalysisSubsystem(ProgramContext& ctx, ServiceRegistry& registry);

  void ResetForStartup() override;
  // Any key stops the alarm beeps.
  void KeyPressed() override;
  // The behaviour reload reads the store: the viewer waits.
  bool HoldsViewer() const override;
  // The report monitor starts again ten minutes after a compaction.
  void StoreCompacted() override;

  // The 500-ms step: while AlarmBeepCycle runs, a system beep at steps 1, 6,
  // 10, 16 and 20 of a cycle of 24.
  void AlarmBeepStep();
  // The 60-s step: every KPI slot counts its delay down a minute; a slot
  // whose delay runs out writes its record.
  void KpiStep();

 private:
  ProgramContext& ctx_;
};

}  // namespace quorlen
