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

class MonitorViewerLink : public MonitorViewer {
 public:
  // Attaches itself and the monitor window's factory to the monitor. The
  // window reads the clock, keeps its place in terminal and asks shared for
  // the data folder and the close.
  MonitorViewerLink(MainWindowServices& main, MonitorSubsystem& monitor, Clock& clock,
                    TerminalSettings& terminal, const SharedState& shared);
  ~MonitorViewerLink() override;
  MonitorViewerLink(const MonitorViewerLink&) = delete;
  MonitorViewerLink& operator=(const MonitorViewerLink&) = delete;

  void OpenViewer() override;
  void DisplayReport(const TDayIndexRecord& record) override;
  void Esc1Click() override;

 private:
  MainWindowServices& main_;
  MonitorSubsystem& monitor_;
};

}  // namespace quorlen
