#pragma once
// The report monitor's way into the main window: its rows are shown in the
// viewer, and its window is made when the monitor is.

#include "analysis/report_monitor.h"

namespace quorlen {

class MainWindowServices;
class MonitorSubsystem;

class MonitorViewerLink : public MonitorViewer {
 public:
  // Attaches itself and the monitor window's factory to the monitor.
  MonitorViewerLink(MainWindowServices& main, MonitorSubsystem& monitor);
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
};

}  // namespace quorlen
