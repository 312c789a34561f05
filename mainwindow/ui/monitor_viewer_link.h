#pragma once
// The report monitor's way into the main window: its rows are shown in the
// viewer, and its window is made when the monitor is.

#include "analysis/report_monitor.h"

namespace quorlen {

class TMainForm;

class MonitorViewerLink : public MonitorViewer {
 public:
  // Attaches itself and the monitor window's factory to the program's monitor.
  explicit MonitorViewerLink(TMainForm& form);
  ~MonitorViewerLink() override;

  bool ViewingMode() const override;
  void F8prior2Click() override;
  void DisplayReport(const TDayIndexRecord& record, const std::string& dayFolder) override;
  void Esc1Click() override;

 private:
  TMainForm& form_;
};

}  // namespace quorlen
