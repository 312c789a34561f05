#include "apps/quorlen/qt_program.h"

#include "analysis/ui/behaviour_window_link.h"
#include "analysis/ui/monitor_viewer_link.h"
#include "callout/ui/callout_ui.h"
#include "callout/ui/popup_host_link.h"
#include "copying/ui/copying_ui.h"
#include "links/ui/tdoublepaging1.h"
#include "mainwindow/ui/tmainform.h"
#include "printing/ui/printing_ui.h"

namespace quorlen {

QtProgram::QtProgram(Clock& clock, const QtProgramOptions& options)
    : ctx_(clock), program_(ctx_, transport_, poster_), runtime_(program_) {
  transport_.SetPort(&program_.portEngine().port());
  program_.links().SetPlatform(&links_);
  program_.doublePaging().SetWindowFactory(MakeDoublePagingWindow);

  form_ = std::make_unique<TMainForm>(program_, ctx_, runtime_);
  TMainForm& form = *form_;
  // A second start on the same data directory brings this window up.
  QObject::connect(&runtime_, &QtRuntime::raiseRequested, &form, &TMainForm::OnRaiseRequested);
  // The pop-up alarm window, the call-out window and the alarm list are the
  // form's children; so is the pop-up's link to it.
  InstallCallOutUi(program_.callOut(), ctx_, &form, new PopUpHostLink(form));
  monitor_ = std::make_unique<MonitorViewerLink>(form, program_.monitor(), ctx_);
  CallOutSubsystem& callOut = program_.callOut();
  behaviour_ = std::make_unique<BehaviourWindowLink>(
      form, program_.analysis(), ctx_, [&callOut] { callOut.state().PopUpBlinkColour = 0; });
  if (options.copying) {
    copying_ =
        std::make_unique<CopyingUi>(form, program_.copying(), ctx_, options.copyOrderService);
  }
  if (options.printing) printing_ = std::make_unique<PrintingUi>(form, program_.printing(), ctx_);
}

QtProgram::~QtProgram() = default;

}  // namespace quorlen
