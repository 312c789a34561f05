#pragma once
// The report monitor's way into the main window: its rows are shown in the
// viewer, and its window is made when the monitor is.

#include "analysis/report_monitor.h"

namespace quorlen {

class Clock;
class MainWindowServices;
class MonitorSubsystem;
struct SharedState;
struct TerminalSettings;
struct ViewerState;

class MonitorViewerLink : public MonitorViewer {
 public:
  // Attaches itself and the monitor window's factory to the monitor. The
  // window reads the clock, keeps its place in terminal and asks shared for
  // the data folder and the close.
  MonitorViewerLink(MainWindowServices& main, MonitorSubsystem& monitor, Clock& clock,
                    TerminalSettings& terminal, const SharedState& shared, ViewerState& viewer);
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
