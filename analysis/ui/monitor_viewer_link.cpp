#include "analysis/ui/monitor_viewer_link.h"

#include "analysis/monitor_subsystem.h"
#include "analysis/ui/toverview1.h"
#include "core/ui/main_window_services.h"
#include "core/viewer_state.h"

namespace quorlen {

MonitorViewerLink::MonitorViewerLink(MainWindowServices& main, MonitorSubsystem& monitor,
                                     Clock& clock, TerminalSettings& terminal,
                                     const SharedState& shared, ViewerState& viewer)
    : main_(main), monitor_(monitor), viewer_(viewer) {
  monitor_.SetViewer(this);
  monitor_.SetWindowFactory(
      [&clock, &terminal, &shared](ReportMonitor& m) -> std::unique_ptr<MonitorWindowHandle> {
        return std::make_unique<TOverView1>(m, clock, terminal, shared);
      });
}

MonitorViewerLink::~MonitorViewerLink() {
  monitor_.SetViewer(nullptr);
  monitor_.SetWindowFactory({});
}

bool MonitorViewerLink::ViewingMode() const {
  return viewer_.ViewingMode;
}

void MonitorViewerLink::F8prior2Click() {
  main_.Viewer().StepBack();
}

void MonitorViewerLink::DisplayReport(const TDayIndexRecord& record, const std::string& dayFolder) {
  viewer_.CurrentDayDir = dayFolder;
  main_.Viewer().ShowStoredReport(record);
}

void MonitorViewerLink::Esc1Click() {
  main_.Viewer().ReturnToLiveView();
}

}  // namespace quorlen
