#pragma once
// Report analysis in the running program: the alarm beeps of the behaviour
// values (500 ms), the KPI records written when their slot's delay runs out
// (60 s), the start values of its state, and its steps on every report the
// store writer handles: the report monitor and the extraction steps on
// statistics and status reports. The monitor window and the extraction
// engine are set once they exist; until then their steps are skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/behaviour_reload.h"
#include "analysis/behaviour_steps.h"
#include "analysis/statistics_extraction.h"
#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

class AnalysisSubsystem : public Subsystem, public ReportHandOn {
 public:
  // Registers the subsystem, its periodic work, its hand-on and its
  // extraction steps.
  AnalysisSubsystem(ProgramContext& ctx, ServiceRegistry& registry);
  ~AnalysisSubsystem() override;

  AnalysisState& state() { return state_; }
  void SetMonitor(ReportMonitorService* monitor) { monitor_ = monitor; }
  // The steps on behaviour, VLR, double-paging and status reports.
  BehaviourSteps& behaviour() { return behaviour_; }
  // The behaviour window's lists and its reload, while the setting
  // BehaviorValues is on (null otherwise).
  BehaviourLists* behaviourLists() { return lists_.get(); }
  BehaviourReload* behaviourReload() { return reload_.get(); }
  // The window over the lists, made by the factory a windowed program sets;
  // null without one, and while BehaviorValues is off.
  using BehaviourWindowFactory =
      std::function<std::unique_ptr<BehaviourWindow>(BehaviourLists&, BehaviourReload&)>;
  // A null factory frees a window made by the earlier one.
  void SetBehaviourWindowFactory(BehaviourWindowFactory factory);
  BehaviourWindow* behaviourWindow() { return window_.get(); }
  // Makes or frees the lists, the reload and the window as the setting says
  // (the start-up).
  void ApplyBehaviourSetting();
  // The Preferences switch "BehaviorValues": on makes them as the start-up
  // does; off frees them and empties the text of every KPI slot.
  void SwitchBehaviour(bool on);

  // ReportHandOn: while the report monitor runs, a new day rebuilds its
  // lists, and every report is matched once its index record is appended.
  void NewDay() override;
  void IndexRecordAppended(const ReportInHand& report, const std::string& dayFolder) override;
  // The monitor's and the behaviour reload's reads of a day index follow a
  // late report's reordering.
  void RecordsRenumbered(const std::string& Date, std::int32_t first,
                         const std::function<std::int32_t(std::int32_t)>& newNumber) override;
  // The later steps are not the analysis's: its work on a filed report is
  // done by its extraction steps.

  // Subsystem: the behaviour window as the settings say (settings read),
  // the KPI slots, VLR texts and alarm beeps to their start (reference files
  // found); the behaviour window goes with the windows.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

  // The start-up: sets the presence flag of every statistics program in the
  // data folder and registers its menu command (by caption); returns the
  // captions found, in menu order. Commands of an earlier start-up go.
  std::vector<std::string> FindStatisticsPrograms();
  // Starts the program at path with the data folder as its one argument;
  // a failed start goes to the error log with its reason.
  void StartStatisticsProgram(const std::string& path);

  // The 500-ms step: while AlarmBeepCycle runs, a system beep at steps 1, 6,
  // 10, 16 and 20 of a cycle of 24.
  void AlarmBeepStep();
  // The 60-s step: every KPI slot counts its delay down a minute; a slot
  // whose delay runs out writes its record.
  void KpiStep();

 private:
  // Any key stops the alarm beeps (registered as an any-key listener).
  void KeyPressed();
  using StatisticsStep = StatisticsOutput (*)(const StatisticsReport&);
  void MakeBehaviour();
  void FreeBehaviour();
  void RegisterExtraction(ServiceRegistry& registry);
  // A statistics step on the report in hand: its lines appended to its day
  // file, its line corrections made in the store writer's list, a missing
  // line or a date that is no date recorded under tag.
  void RunStatistics(const char* tag, StatisticsStep step, const ReportInHand& report);
  // Runs f on the monitor with MonitorBusy set, when the monitor runs.
  template <class F>
  void WithMonitor(const char* tag, F f);

  ProgramContext& ctx_;
  AnalysisState state_;
  ReportMonitorService* monitor_ = nullptr;
  BehaviourSteps behaviour_{ctx_, state_};
  std::unique_ptr<BehaviourLists> lists_;
  std::unique_ptr<BehaviourReload> reload_;
  BehaviourWindowFactory windowFactory_;
  std::unique_ptr<BehaviourWindow> window_;
};

}  // namespace quorlen
