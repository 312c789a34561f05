/*
 * Ties the report monitor's lifetime to the program. It creates the ReportMonitor on demand, links
 * it to the analysis so stored reports reach it, and frees it again. The tick and idle callbacks
 * check monitor_ on every call, so they do nothing while the monitor is off. Create and Destroy
 * add and remove the menu command and the analysis link as a pair. Destroy returns at once when
 * there is no monitor, so the service switch, the close phase and the destructor may each call it.
 */
#include "analysis/monitor_subsystem.h"

#include "core/menu_items.h"

namespace quorlen {

MonitorSubsystem::MonitorSubsystem(ProgramContext& ctx, ServiceRegistry& registry,
                                   AnalysisSubsystem& analysis)
    : ctx_(ctx), registry_(registry), analysis_(analysis) {
  registry.AddSubsystem(*this);
  // The tick callback always returns false. The idle callback returns IdleStep's result, which is
  // true while list jobs remain.
  registry.AddPeriodic(Period::Tick100ms, "monitor.timer", "OverView1.Timer1Timer", [this] {
    if (monitor_) monitor_->Tick100ms();
    return false;
  });
  registry.AddPeriodic(Period::Idle, "monitor.jobs", "OverView1",
                       [this] { return monitor_ ? monitor_->IdleStep() : false; });
  registry.AddServiceSwitch(kMonitorService, [this](bool on) { Switch(on); });
}

MonitorSubsystem::~MonitorSubsystem() {
  Destroy();
}

void MonitorSubsystem::SetViewer(MonitorViewer* viewer) {
  viewer_ = viewer;
  if (monitor_) monitor_->SetViewer(viewer);
}

void MonitorSubsystem::Create(bool shown) {
  if (!monitor_) {
    monitor_ = std::make_unique<ReportMonitor>(ctx_, analysis_.state());
    monitor_->SetViewer(viewer_);
    // The window is made from the monitor before FormCreate runs.
    if (factory_) window_ = factory_(*monitor_);
    monitor_->FormCreate();
    // From here on, the analysis hands reports to this monitor.
    analysis_.SetMonitor(monitor_.get());
    registry_.AddMenuCommand(menu_item::ReportMonitor1, [this] { ReportMonitor1Click(); });
  }
  // A monitor that already exists is only shown or hidden again.
  monitor_->MonitorHidden = !shown;
  if (window_) window_->SetShown(shown);
}

void MonitorSubsystem::Destroy() {
  if (!monitor_) return;
  registry_.RemoveMenuCommand(menu_item::ReportMonitor1);
  // The analysis is unlinked before the monitor is freed, so no report is handed to a freed
  // object. The window, made from the monitor, goes first.
  analysis_.SetMonitor(nullptr);
  window_.reset();
  monitor_.reset();
}

void MonitorSubsystem::Switch(bool on) {
  if (!on) {
    Destroy();
    return;
  }
  Create(true);
  // Create itself reads no definitions, so they are read here.
  monitor_->ReadTriggerStrings();
}

void MonitorSubsystem::ReportMonitor1Click() {
  if (!monitor_) return;
  // The monitor flips its hidden flag and returns whether it is now shown.
  const bool show = monitor_->ReportMonitor1Click();
  if (window_) window_->SetShown(show);
}

void MonitorSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::DataSettingsRead:
      if (ctx_.settings.preferences.RepmonActive) Create(false);
      break;
    case StartupPhase::Ending:
      if (monitor_) monitor_->MonitorHidden = true;
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::ReferenceFilesFound:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void MonitorSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::FreeWindows:
      Destroy();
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

}  // namespace quorlen
