#include "analysis/analysis_subsystem.h"

#include "analysis/kpi_file.h"
#include "core/small_routines.h"

namespace quorlen {

namespace {

void KpiMinute(T_KpiTimer& slot, const std::string& exchangeName, SharedState& state,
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

}  // namespace

AnalysisSubsystem::AnalysisSubsystem(ProgramContext& ctx, ServiceRegistry& registry) : ctx_(ctx) {
  registry.AddSubsystem(*this);
  registry.AddPeriodic(Period::Tick500ms, kAlarmBeepOrder, "", [this] {
    AlarmBeepStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick60s, kKpiOrder, "", [this] {
    KpiStep();
    return false;
  });
}

void AnalysisSubsystem::ResetForStartup() {
  AnalysisState& a = ctx_.services.analysisState;
  for (T_KpiTimer& slot : a.KpiTimers) slot = T_KpiTimer{};
  for (auto& texts : a.VlrOccupancyTable) texts = {};
  a.AlarmBeepCycle = 0;
}

void AnalysisSubsystem::KeyPressed() {
  ctx_.services.analysisState.AlarmBeepCycle = 0;
}

bool AnalysisSubsystem::HoldsViewer() const {
  return ctx_.services.analysisState.BehaviorReloadRunning;
}

void AnalysisSubsystem::StoreCompacted() {
  ctx_.services.analysisState.MonitorStartCountdown = 10;
}

void AnalysisSubsystem::AlarmBeepStep() {
  std::int16_t& cycle = ctx_.services.analysisState.AlarmBeepCycle;
  if (cycle <= 0) return;
  std::uint32_t kind = 0;
  bool beep = true;
  switch (cycle) {
    case 1:
      kind = 0x40;
      break;
    case 6:
      kind = 0x30;
      break;
    case 10:
      kind = 0x10;
      break;
    case 16:
      kind = 0x20;
      break;
    case 20:
      kind = 0;
      break;
    default:
      beep = false;
      break;
  }
  if (beep && ctx_.services.mainWindow != nullptr) ctx_.services.mainWindow->MessageBeep(kind);
  if (++cycle == 25) cycle = 1;
}

void AnalysisSubsystem::KpiStep() {
  const std::string today = TodayStr(ctx_.clock);
  const auto& names = ctx_.tables.ExchangeNames;
  std::size_t i = 0;
  for (T_KpiTimer& slot : ctx_.services.analysisState.KpiTimers) {
    KpiMinute(slot, i < names.size() ? std::string(names[i]) : std::string(), ctx_.state, today);
    ++i;
  }
}

}  // namespace quorlen
