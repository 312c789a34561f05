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
  registry.AddHandOn(*this);
  RegisterExtraction(registry);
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
  AnalysisState& a = state_;
  for (T_KpiTimer& slot : a.KpiTimers) slot = T_KpiTimer{};
  for (auto& texts : a.VlrOccupancyTable) texts = {};
  a.AlarmBeepCycle = 0;
}

void AnalysisSubsystem::KeyPressed() {
  state_.AlarmBeepCycle = 0;
}

bool AnalysisSubsystem::HoldsViewer() const {
  return state_.BehaviorReloadRunning;
}

void AnalysisSubsystem::StoreCompacted() {
  state_.MonitorStartCountdown = 10;
}

void AnalysisSubsystem::AlarmBeepStep() {
  std::int16_t& cycle = state_.AlarmBeepCycle;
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
  if (beep && ctx_.registry.mainWindow != nullptr) ctx_.registry.mainWindow->MessageBeep(kind);
  if (++cycle == 25) cycle = 1;
}

void AnalysisSubsystem::KpiStep() {
  const std::string today = TodayStr(ctx_.clock);
  const auto& names = ctx_.tables.ExchangeNames;
  std::size_t i = 0;
  for (T_KpiTimer& slot : state_.KpiTimers) {
    KpiMinute(slot, i < names.size() ? std::string(names[i]) : std::string(), ctx_.state, today);
    ++i;
  }
}

template <class F>
void AnalysisSubsystem::WithMonitor(const char* tag, F f) {
  if (!ctx_.settings.preferences.RepmonActive || monitor_ == nullptr) return;
  state_.MonitorBusy = true;
  Guarded(ctx_.state, tag, [&] { f(*monitor_); });
  state_.MonitorBusy = false;
}

void AnalysisSubsystem::NewDay() {
  WithMonitor("InitOverView", [](ReportMonitorService& m) { m.InitOverView(true); });
}

void AnalysisSubsystem::IndexRecordAppended(const ReportInHand& report,
                                            const std::string& dayFolder) {
  WithMonitor("PutReportInMonitor1", [&](ReportMonitorService& m) {
    m.PutReportInMonitor1(true, report, report.record.Date, dayFolder, 0);
  });
}

void AnalysisSubsystem::RegisterExtraction(ServiceRegistry& registry) {
  // A row whose test holds ends its chain, also while the extraction engine
  // is not there.
  struct Row {
    int chain;
    int rank;
    const char* tag;
    std::function<bool(const ReportInHand&)> applies;
    void (AnalysisExtraction::*step)(const ReportInHand&);
  };
  const PreferencesSettings& pref = ctx_.settings.preferences;
  const AnalysisState& a = state_;
  auto rrnLines = [](const ReportInHand& r, std::uint16_t rrn, std::size_t moreThan) {
    return r.record.Rrn == rrn && r.lines.size() > moreThan;
  };
  auto firstLine = [](const ReportInHand& r, const char* prefix) {
    return r.record.Rrn == 11 && !r.lines.empty() && r.lines.front().starts_with(prefix);
  };
  const Row rows[] = {
      {1, 10, "ExtractServerStatusData",
       [=](const ReportInHand& r) { return firstLine(r, "    QUORLEN STATUS"); },
       &AnalysisExtraction::ExtractServerStatusData},
      {1, 20, "ExtractBHIData",
       [=](const ReportInHand& r) { return firstLine(r, "    BEHAVIOR OVERV"); },
       &AnalysisExtraction::ExtractBHIData},
      {1, 40, "ExtractHourlyReport",
       [&a, rrnLines](const ReportInHand& r) { return rrnLines(r, 168, 37) && a.VemraPresent; },
       &AnalysisExtraction::ExtractHourlyReport},
      {1, 50, "ExtractGermanHourlyReport",
       [&a, rrnLines](const ReportInHand& r) { return rrnLines(r, 4445, 25) && a.VemraGPresent; },
       &AnalysisExtraction::ExtractGermanHourlyReport},
      {1, 60, "ExtractSwissTKGReport",
       [&a, rrnLines](const ReportInHand& r) { return rrnLines(r, 480, 19) && a.VemraCHPresent; },
       &AnalysisExtraction::ExtractSwissTKGReport},
      {1, 70, "ExtractTKG7403Report",
       [&a, rrnLines](const ReportInHand& r) { return rrnLines(r, 7403, 14) && a.VemraTkgPresent; },
       &AnalysisExtraction::ExtractTKG7403Report},
      {1, 80, "ExtractBSC8361Report",
       [&a, rrnLines](const ReportInHand& r) { return rrnLines(r, 8361, 14) && a.VemraBscPresent; },
       &AnalysisExtraction::ExtractBSC8361Report},
      {1, 90, "GetBehaviorValues",
       [&pref, rrnLines](const ReportInHand& r) {
         return rrnLines(r, 35, 14) && pref.BehaviorValues;
       },
       &AnalysisExtraction::GetBehaviorValues},
      {2, 10, "GetDoublePagingStatus",
       [&pref, rrnLines](const ReportInHand& r) {
         return rrnLines(r, 5554, 18) && pref.DoublePaging;
       },
       &AnalysisExtraction::GetDoublePagingStatus},
      {2, 20, "GetDoublePagingValues",
       [&pref, rrnLines](const ReportInHand& r) {
         return rrnLines(r, 35, 18) && pref.DoublePaging;
       },
       &AnalysisExtraction::GetDoublePagingValues},
      {2, 30, "GetVlrOccupancy",
       [&pref, rrnLines](const ReportInHand& r) {
         return (rrnLines(r, 6080, 14) || rrnLines(r, 4791, 14)) && pref.BehaviorValues;
       },
       &AnalysisExtraction::GetVlrOccupancy},
      {2, 40, "ExtractHourlyReportGMH",
       [&a, &pref, rrnLines](const ReportInHand& r) {
         return rrnLines(r, 8362, 29) && (a.VemraGMHPresent || pref.Hourlyrep8362GSM);
       },
       &AnalysisExtraction::ExtractHourlyReportGMH},
  };
  for (const Row& row : rows) {
    const auto step = row.step;
    registry.AddExtraction(ExtractionStep{row.chain, row.rank, row.tag, row.applies,
                                          [this, step](const ReportInHand& r) {
                                            if (steps_ != nullptr) (steps_->*step)(r);
                                          }});
  }
}

}  // namespace quorlen
