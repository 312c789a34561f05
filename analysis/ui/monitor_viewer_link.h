#pragma once
// The report monitor's way into the main window: its rows are shown in the
// viewer, and its window is made when the monitor is.

#include "analysis/report_monitor.h"

namespace quorlen {

class MainWindowServices;
class MonitorSubsystem;
struct ProgramContext;
struct ViewerState;

class MonitorViewerLink : public MonitorViewer {
 public:
  // Attaches itself and the monitor window's factory to the monitor.
  // ctx: the one the monitor was made with.
  MonitorViewerLink(MainWindowServices& main, MonitorSubsystem& monitor, ProgramContext& ctx);
  ~MonitorViewerLink() override;
  MonitorViewerLink(const MonitorViewerLink&) = delete;
  MonitorViewerLink& operator=(const MonitorViewerLink&) = delete;

  bool ViewingMode() const override;
  void F8prior2Click() override;
  void DisplayReport(const TDayIndexRecord& record, const std::string& dayFolder) override;
  void Esc1Click() override;

 private:
  MainWindowServices& main_;
  MonitorSubsystem& monitor_;
  ViewerState& viewer_;  // whether the viewer shows the store, and its position
};

}  // namespace quorlen
