/*
 * Ties the program's report monitor to the main window for as long as this object lives. The
 * constructor registers it as the monitor's viewer, together with a factory that builds TOverView1
 * windows. The destructor clears both, so the monitor keeps no pointer to a destroyed link.
 */
#include "mainwindow/ui/monitor_viewer_link.h"

#include "analysis/ui/toverview1.h"
#include "mainwindow/ui/tmainform.h"

namespace quorlen {

MonitorViewerLink::MonitorViewerLink(TMainForm& form) : form_(form) {
  MonitorSubsystem& monitor = form.program().monitor();
  monitor.SetViewer(this);
  monitor.SetWindowFactory([](ReportMonitor& m) -> std::unique_ptr<MonitorWindowHandle> {
    return std::make_unique<TOverView1>(m);
  });
}

MonitorViewerLink::~MonitorViewerLink() {
  MonitorSubsystem& monitor = form_.program().monitor();
  monitor.SetViewer(nullptr);
  monitor.SetWindowFactory({});
}

bool MonitorViewerLink::ViewingMode() const {
  return form_.program().context().state.ViewingMode;
}

void MonitorViewerLink::F8prior2Click() {
  form_.F8prior2Click();
}

void MonitorViewerLink::DisplayReport(const TDayIndexRecord& record, const std::string& dayFolder) {
  // The day folder goes into the shared viewer context before the call, so the viewer already sees
  // it when it displays the record.
  form_.program().context().viewer.CurrentDayDir = dayFolder;
  form_.viewer().DisplayReport(record);
}

void MonitorViewerLink::Esc1Click() {
  form_.Esc1Click();
}

}  // namespace quorlen
