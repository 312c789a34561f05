#pragma once
// Report analysis in the running program: the alarm beeps of the behaviour
// values (500 ms), the KPI records written when their slot's delay runs out
// (60 s), the start values of its state, and its steps on every report the
// store writer handles: the report monitor and the extraction steps on
// statistics and status reports. The monitor window and the extraction
// engine are set once they exist; until then their steps are skipped.

#include <cstdint>
#include <string>

#include "analysis/analysis_state.h"
#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

// Orders of the analysis work among the timers' steps.
inline constexpr int kAlarmBeepOrder = 10;  // 500 ms
inline constexpr int kKpiOrder = 10;        // 60 s

class AnalysisSubsystem : public Subsystem, public ReportHandOn {
 public:
  // Registers the subsystem, its periodic work, its hand-on and its
  // extraction steps.
  AnalysisSubsystem(ProgramContext& ctx, ServiceRegistry& registry);

  AnalysisState& state() { return state_; }
  void SetMonitor(ReportMonitorService* monitor) { monitor_ = monitor; }
  void SetExtraction(AnalysisExtraction* steps) { steps_ = steps; }

  // ReportHandOn: while the report monitor runs, a new day rebuilds its
  // lists, and every report is matched once its index record is appended.
  void NewDay() override;
  void IndexRecordAppended(const ReportInHand& report, const std::string& dayFolder) override;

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
  void RegisterExtraction(ServiceRegistry& registry);
  // Runs f on the monitor with MonitorBusy set, when the monitor runs.
  template <class F>
  void WithMonitor(const char* tag, F f);

  ProgramContext& ctx_;
  AnalysisState state_;
  ReportMonitorService* monitor_ = nullptr;
  AnalysisExtraction* steps_ = nullptr;
};

}  // namespace quorlen
