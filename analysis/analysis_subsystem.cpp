/*
 * Wires report analysis into the service registry: the 500-ms beep and 60-s KPI timers, an
 * idle-pass job that drives the behaviour reload, a viewer hold on BehaviorReloadRunning, the
 * Behaviour service switch and a fixed table of extraction steps. MakeBehaviour makes the
 * behaviour lists, reload and window together, and FreeBehaviour frees them together, as the
 * BehaviorValues setting or the switch asks. NewDay and IndexRecordAppended reach the report
 * monitor only through WithMonitor. That call does nothing until a monitor is set and RepmonActive
 * is on. Statistics steps run through RunStatistics, which appends their lines to a day file and
 * writes their corrections back into the report.
 */
#include "analysis/analysis_subsystem.h"

#include "analysis/kpi_file.h"
#include "analysis/statistics_extraction.h"
#include "analysis/statistics_programs.h"
#include "core/menu_items.h"
#include "core/small_routines.h"
#include "platform/process.h"
#include "platform/regular_file.h"

namespace quorlen {

namespace {

// An inactive slot is left alone. An active one loses a minute of Delay and writes its text on the
// minute Delay is 0. With Delay 3 the record is written on the third call. An active slot already
// at 0 is written on the first call, since the decrement is skipped.
void KpiMinute(T_KpiTimer& slot, const std::string& exchangeName, SharedState& state,
               const std::string& today) {
  if (!slot.Active) return;
  if (slot.Delay > 0) --slot.Delay;
  if (slot.Delay != 0) return;
  slot.Active = false;
  const std::string text = std::move(slot.Text);
  slot.Text.clear();
  WriteKpiRecord(state.WorkDir, exchangeName, text, today);
}

}  // namespace

AnalysisSubsystem::AnalysisSubsystem(ProgramContext& ctx, ServiceRegistry& registry) : ctx_(ctx) {
  registry.AddSubsystem(*this);
  registry.AddHandOn(*this);
  // The behaviour reload reads the store: the viewer waits.
  registry.AddViewerHold([this] { return state_.BehaviorReloadRunning; },
                         [this] { state_.BehaviorReloadRunning = false; });
  // The report monitor starts again ten minutes after a compaction.
  registry.AddCompactionEnded([this] { state_.MonitorStartCountdown = 10; });
  registry.AddAnyKeyListener([this] { KeyPressed(); });
  RegisterExtraction(registry);
  registry.AddPeriodic(Period::Tick500ms, "analysis.alarm-beeps", "", [this] {
    AlarmBeepStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick60s, "analysis.kpi-records", "", [this] {
    KpiStep();
    return false;
  });
  // The behaviour reload, a slice of the day index per idle pass.
  registry.AddPeriodic(Period::Idle, "analysis.behaviour-reload", "BehaviourReload", [this] {
    // Nothing happens unless a reload exists and runs. Each pass reads at most 50 index records
    // and refreshes the window's progress, and its result says whether work is left.
    if (!reload_ || !reload_->Running()) return false;
    const bool more = reload_->Step(50);
    if (window_) window_->ReloadProgress();
    return more;
  });
  registry.AddServiceSwitch(kBehaviorService, [this](bool on) { SwitchBehaviour(on); });
}

AnalysisSubsystem::~AnalysisSubsystem() {
  FreeBehaviour();
}

// Only a null factory frees anything here: the window's menu command goes, the steps drop the
// window, and the window is destroyed while lists and reload stay. A non-null factory builds its
// window at the next MakeBehaviour that finds no lists, so an existing window is kept.
void AnalysisSubsystem::SetBehaviourWindowFactory(BehaviourWindowFactory factory) {
  windowFactory_ = std::move(factory);
  if (windowFactory_ || !window_) return;
  ctx_.registry.RemoveMenuCommand(menu_item::Behavior1);
  behaviour_.SetWindow(nullptr);
  window_.reset();
}

void AnalysisSubsystem::MakeBehaviour() {
  // Repeated calls do nothing while the lists exist. The lists are made first because the reload
  // and the window factory are given references to them.
  if (lists_) return;
  lists_ = std::make_unique<BehaviourLists>();
  reload_ = std::make_unique<BehaviourReload>(ctx_.clock, ctx_.state, ctx_.tables, ctx_.settings,
                                              state_, *lists_);
  behaviour_.SetLists(lists_.get());
  if (windowFactory_) window_ = windowFactory_(*lists_, *reload_);
  behaviour_.SetWindow(window_.get());
  if (window_) {
    ctx_.registry.AddMenuCommand(menu_item::Behavior1, [this] {
      if (window_) window_->ShowAndRaise();
    });
  }
}

void AnalysisSubsystem::FreeBehaviour() {
  // The menu command and the steps' pointers go before the objects, so nothing reaches a destroyed
  // window or list. The reload goes before the lists it refers to.
  ctx_.registry.RemoveMenuCommand(menu_item::Behavior1);
  behaviour_.SetWindow(nullptr);
  behaviour_.SetLists(nullptr);
  // The window first: it holds the lists' change callbacks.
  window_.reset();
  reload_.reset();
  lists_.reset();
  // A destroyed reload never reaches Finish, so the flag is cleared here; otherwise the viewer
  // hold registered in the constructor would keep waiting.
  state_.BehaviorReloadRunning = false;
}

void AnalysisSubsystem::ApplyBehaviourSetting() {
  if (ctx_.settings.preferences.BehaviorValues) {
    MakeBehaviour();
  } else {
    FreeBehaviour();
  }
}

void AnalysisSubsystem::SwitchBehaviour(bool on) {
  if (on) {
    MakeBehaviour();
    return;
  }
  FreeBehaviour();
  // Only the texts are emptied; Active and Delay stay as they are.
  for (T_KpiTimer& slot : state_.KpiTimers) slot.Text.clear();
}

void AnalysisSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::DataSettingsRead:
      ApplyBehaviourSetting();
      break;
    case StartupPhase::ReferenceFilesFound:
      // Only the KPI slots, the live VLR texts and the beep cycle start over here; the SSF and
      // reload tables keep what they hold.
      for (T_KpiTimer& slot : state_.KpiTimers) slot = T_KpiTimer{};
      for (auto& texts : state_.VlrOccupancyTable) texts = {};
      state_.AlarmBeepCycle = 0;
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::Ending:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void AnalysisSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::FreeWindows:
      FreeBehaviour();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::StoreLayout:
    case ClosePhase::Closing:
    case ClosePhase::BeforePortClose:
    case ClosePhase::CloseTargets:
      break;
  }
}

void AnalysisSubsystem::KeyPressed() {
  state_.AlarmBeepCycle = 0;
}

std::vector<std::string> AnalysisSubsystem::FindStatisticsPrograms() {
  std::vector<std::string> captions;
  for (const StatisticsProgram& program : StatisticsPrograms()) {
    const std::string path = FindStatisticsProgram(ctx_.state.WorkDir, program.file);
    // present points to one of AnalysisState's presence flags, so each program sets its own flag.
    // A program not found has its command removed, which also drops one registered by an earlier
    // call.
    state_.*program.present = !path.empty();
    if (path.empty()) {
      ctx_.registry.RemoveMenuCommand(program.caption);
      continue;
    }
    // path is captured by value because the local ends with this loop pass.
    ctx_.registry.AddMenuCommand(program.caption, [this, path] { StartStatisticsProgram(path); });
    captions.emplace_back(program.caption);
  }
  return captions;
}

void AnalysisSubsystem::StartStatisticsProgram(const std::string& path) {
  // An argument list, not a command line: blanks in the data folder's name
  // stay inside the one argument.
  const int err = StartDetached(path, {ctx_.state.WorkDir});
  // 0 means the start succeeded; any other value is an error code, turned into text for the log.
  if (err == 0) return;
  ctx_.state.errorLog.Note("Statistics program " + path +
                           " could not be started: " + OpenErrorText(err));
}

void AnalysisSubsystem::AlarmBeepStep() {
  std::int16_t& cycle = state_.AlarmBeepCycle;
  // A cycle of 0 or below means stopped, and KeyPressed sets 0. Ticks 1, 6, 10, 16 and 20 beep; at
  // 500 ms the 24 ticks of a cycle take 12 seconds.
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
  // After tick 24 the counter reaches 25 and wraps to 1, not to 0, which would stop the beeps.
  if (++cycle == 25) cycle = 1;
}

void AnalysisSubsystem::KpiStep() {
  const std::string today = TodayStr(ctx_.clock);
  const auto& names = ctx_.tables.ExchangeNames;
  std::size_t i = 0;
  for (T_KpiTimer& slot : state_.KpiTimers) {
    // The slot's position is its exchange index. A slot beyond the name table gets an empty name.
    KpiMinute(slot, i < names.size() ? std::string(names[i]) : std::string(), ctx_.state, today);
    ++i;
  }
}

template <class F>
void AnalysisSubsystem::WithMonitor(const char* tag, F f) {
  // Nothing is called while the monitor is off in preferences or not yet set. MonitorBusy is true
  // for just the span of the call, which runs under tag through Guarded.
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

void AnalysisSubsystem::RecordsRenumbered(
    const std::string& Date, std::int32_t first,
    const std::function<std::int32_t(std::int32_t)>& newNumber) {
  // This call is not gated by RepmonActive. The monitor gets the full renumbering, while the
  // reload gets only the first moved number, which decides whether it starts over.
  Guarded(ctx_.state, "BubbleSortLastRecord", [&] {
    if (monitor_ != nullptr) monitor_->RecordsRenumbered(Date, newNumber);
    if (reload_) reload_->RecordsRenumbered(Date, first);
  });
}

namespace {

// One row of an extraction chain: the first row of a chain whose test holds
// runs its step (under its tag) and ends the chain, also while the step's
// engine is not there.
struct ExtractionDef {
  const char* tag;
  std::uint16_t rrn;
  std::uint16_t otherRrn;  // 0: none
  std::size_t moreThan;    // lines in the list, a date-time error line included
  const char* line0;       // RRN 11: line 0 begins with this; null: any
  std::function<bool()> on;
  std::function<void(const ReportInHand&)> run;

  bool Holds(const ReportInHand& r) const {
    const std::uint16_t n = r.record.Rrn;
    if (n != rrn && (otherRrn == 0 || n != otherRrn)) return false;
    if (r.lines.size() <= moreThan) return false;
    if (line0 != nullptr && (r.lines.empty() || !r.lines.front().starts_with(line0))) return false;
    return on();
  }
};

}  // namespace

void AnalysisSubsystem::RunStatistics(const char* tag, StatisticsStep step,
                                      const ReportInHand& report) {
  // The second field is 1 when the report carries a date-time error line, 0 otherwise.
  const StatisticsReport in{report.lines, report.dateTimeError ? 1u : 0u, report.record.Exchange};
  const StatisticsOutput out = step(in);
  // A correction whose index lies past the editable lines is dropped.
  for (const auto& [index, text] : out.corrections) {
    if (index < report.editableLines.size()) report.editableLines[index] = text;
  }
  // Nothing is appended when the step yields no lines. LastStorageDir is handed on so the append
  // knows the folder last made sure of.
  if (!out.lines.empty()) {
    const int err = AppendStatistics(ctx_.state, out, state_.LastStorageDir);
    if (err != 0) {
      ctx_.state.errorLog.Note(std::string(tag) + ": " + out.folder + out.fileName + ": " +
                               OpenErrorText(err));
    }
  }
  if (out.failed) RecordErrorLocation(ctx_.state, tag, nullptr);
}

void AnalysisSubsystem::RegisterExtraction(ServiceRegistry& registry) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  const AnalysisState& a = state_;
  // Binds a BehaviourSteps member function to behaviour_, so engine rows call the steps object
  // this subsystem owns.
  auto engine = [this](void (BehaviourSteps::*m)(const ReportInHand&)) {
    return [this, m](const ReportInHand& r) { (behaviour_.*m)(r); };
  };
  auto stats = [this](const char* tag, StatisticsStep step) {
    return [this, tag, step](const ReportInHand& r) { RunStatistics(tag, step, r); };
  };
  auto always = [] { return true; };
  // The on tests capture pref and a by reference and run at test time, so later changes to the
  // preferences and presence flags take effect without registering again. Rows are registered in
  // array order.
  const ExtractionDef rows[] = {
      {"ExtractServerStatusData", 11, 0, 0, "    QUORLEN STATUS", always,
       engine(&BehaviourSteps::ExtractServerStatusData)},
      {"ExtractBHIData", 11, 0, 0, "    BEHAVIOR OVERV", always,
       engine(&BehaviourSteps::ExtractBHIData)},
      {"ExtractHourlyReport", 168, 0, 37, nullptr, [&a] { return a.VemraPresent; },
       stats("ExtractHourlyReport", &ExtractHourlyReport)},
      {"ExtractGermanHourlyReport", 4445, 0, 25, nullptr, [&a] { return a.VemraGPresent; },
       stats("ExtractGermanHourlyReport", &ExtractGermanHourlyReport)},
      {"ExtractSwissTKGReport", 480, 0, 19, nullptr, [&a] { return a.VemraCHPresent; },
       stats("ExtractSwissTKGReport", &ExtractSwissTKGReport)},
      {"ExtractTKG7403Report", 7403, 0, 14, nullptr, [&a] { return a.VemraTkgPresent; },
       stats("ExtractTKG7403Report", &ExtractTKG7403Report)},
      {"ExtractBSC8361Report", 8361, 0, 14, nullptr, [&a] { return a.VemraBscPresent; },
       stats("ExtractBSC8361Report", &ExtractBSC8361Report)},
      {"GetBehaviorValues", 35, 0, 14, nullptr, [&pref] { return pref.BehaviorValues; },
       engine(&BehaviourSteps::GetBehaviorValues)},
      {"GetDoublePagingStatus", 5554, 0, 18, nullptr, [&pref] { return pref.DoublePaging; },
       engine(&BehaviourSteps::GetDoublePagingStatus)},
      {"GetDoublePagingValues", 35, 0, 18, nullptr, [&pref] { return pref.DoublePaging; },
       engine(&BehaviourSteps::GetDoublePagingValues)},
      {"GetVlrOccupancy", 6080, 4791, 14, nullptr, [&pref] { return pref.BehaviorValues; },
       engine(&BehaviourSteps::GetVlrOccupancy)},
      {"ExtractHourlyReportGMH", 8362, 0, 29, nullptr,
       [&a, &pref] { return a.VemraGMHPresent || pref.Hourlyrep8362GSM; },
       stats("ExtractHourlyReportGMH", &ExtractHourlyReportGMH)},
  };
  for (const ExtractionDef& row : rows) {
    // Each row is copied into its test lambda, since the rows array ends with this function.
    registry.AddExtraction(
        ExtractionStep{row.tag, [row](const ReportInHand& r) { return row.Holds(r); }, row.run});
  }
}

}  // namespace quorlen
