/*
 * Connects the report monitor to the main window. The link registers itself as the monitor's
 * viewer and hands the monitor the factory that makes its window; each viewer call is passed on to
 * the main window's viewer.
 */
#include "analysis/ui/monitor_viewer_link.h"

#include "analysis/monitor_subsystem.h"
#include "analysis/ui/toverview1.h"
#include "core/ui/main_window_services.h"

namespace quorlen {

MonitorViewerLink::MonitorViewerLink(MainWindowServices& main, MonitorSubsystem& monitor,
                                     Clock& clock, TerminalSettings& terminal,
                                     const SharedState& shared)
    : main_(main), monitor_(monitor) {
  monitor_.SetViewer(this);
  monitor_.SetWindowFactory(
      [&clock, &terminal, &shared](ReportMonitor& m) -> std::unique_ptr<MonitorWindowHandle> {
        return std::make_unique<TOverView1>(m, clock, terminal, shared);
      });
}

MonitorViewerLink::~MonitorViewerLink() {
  // Both registrations are undone, so the monitor keeps no pointer to a destroyed link.
  monitor_.SetViewer(nullptr);
  monitor_.SetWindowFactory({});
}

void MonitorViewerLink::OpenViewer() {
  main_.Viewer().OpenForChosenReport();
}

void MonitorViewerLink::DisplayReport(const TDayIndexRecord& record) {
  main_.Viewer().ShowStoredReport(record);
}

void MonitorViewerLink::Esc1Click() {
  main_.Viewer().ReturnToLiveView();
}

}  // namespace quorlen
