#pragma once
// The report monitor in the running program: made at start-up while the
// setting RepmonActive is on, attached to the analysis hand-on so the store
// writer's reports reach it, driven by the 100-ms tick (its 300-ms timer)
// and the idle pass (its list jobs), and toggled by the menu entry "Report
// Monitor". Its window is made by a factory the windowed program sets; a
// program without windows runs the monitor all the same. The Preferences
// switch it on and off at run time through the service "RepmonActive".

#include <functional>
#include <memory>

#include "analysis/analysis_subsystem.h"
#include "analysis/report_monitor.h"

namespace quorlen {

// The window of the monitor as its owner sees it.
class MonitorWindowHandle {
 public:
  virtual ~MonitorWindowHandle() = default;
  virtual void SetShown(bool shown) = 0;
};

class MonitorSubsystem : public Subsystem {
 public:
  using WindowFactory = std::function<std::unique_ptr<MonitorWindowHandle>(ReportMonitor&)>;

  MonitorSubsystem(ProgramContext& ctx, ServiceRegistry& registry, AnalysisSubsystem& analysis);
  ~MonitorSubsystem() override;

  void SetWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }
  void SetViewer(MonitorViewer* viewer);
  // Null while the monitor is off.
  ReportMonitor* monitor() { return monitor_.get(); }

  // Makes the monitor (and its window) when it is not there; shown or hidden.
  void Create(bool shown);
  void Destroy();
  // The Preferences switched the monitor on: made as at start-up, but left
  // shown (brought to the front) with its definitions read; its first tick
  // rebuilds today's list from the day index, so reports filed while it was
  // off are listed too. Off: freed, its running jobs dropped.
  void Switch(bool on);
  // The menu entry "Report Monitor".
  void ReportMonitor1Click();

  // Made hidden when RepmonActive is on (settings read), hidden at the
  // start-up's end, freed with the windows.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

 private:
  ProgramContext& ctx_;
  ServiceRegistry& registry_;
  AnalysisSubsystem& analysis_;
  WindowFactory factory_;
  MonitorViewer* viewer_ = nullptr;
  std::unique_ptr<ReportMonitor> monitor_;
  std::unique_ptr<MonitorWindowHandle> window_;
};

}  // namespace quorlen
