#include "apps/quorlen/qt_program.h"

#include <QCoreApplication>
#include <QThread>

#include "analysis/ui/behaviour_window_link.h"
#include "analysis/ui/monitor_viewer_link.h"
#include "callout/ui/callout_ui.h"
#include "callout/ui/popup_host_link.h"
#include "copying/ui/copying_ui.h"
#include "links/ui/tdoublepaging1.h"
#include "mainwindow/ui/main_port_window.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/viewer_pane.h"
#include "printing/ui/printing_ui.h"
#include "viewer/ui/tsearchform.h"

namespace quorlen {

struct QtProgram::FormParts {
  FormParts(TMainForm& form, Program& program, ProgramContext& ctx, MainFormDialogs& dialogs,
            HostRuntime& runtime)
      : shell(form, form.sounds()),
        view(form),
        menu(form.menuItems(), *form.searchMenu(), ctx.registry),
        compaction(form),
        port(form, ctx.settings.port),
        // The search form is the window's child; the window wires its buttons.
        search(*new TSearchForm(&form)),
        viewerPane(form, search, program.state(), program.portEngine().port()),
        viewer(ctx, viewerPane, program.poster()),
        viewerCommands(form, viewer),
        services(form, viewerCommands, form.sounds()),
        host{shell, view, menu, dialogs, dialogs, runtime, port, compaction} {}

  MainFormShell shell;
  MainFormView view;
  MainFormMenu menu;
  MainFormCompaction compaction;
  // The main port's panels, terminal and port dialog.
  MainFormPortWindow port;
  TSearchForm& search;
  MainFormViewerPane viewerPane;
  ViewerController viewer;
  MainFormViewerCommands viewerCommands;
  // What the other subsystems' windows ask of the main window.
  MainFormServices services;
  ProgramHost host;
};

QtProgram::QtProgram(Clock& clock, const QtProgramOptions& options)
    : ctx_(clock), program_(ctx_, transport_, poster_), runtime_(program_) {
  transport_.SetPort(&program_.portEngine().port());
  program_.links().SetPlatform(&links_);
  program_.doublePaging().SetWindowFactory(MakeDoublePagingWindow);

  MainWindowHost& host = *this;
  form_ = std::make_unique<TMainForm>(program_, ctx_, host, dialogs_);
  TMainForm& form = *form_;
  dialogs_.SetParentWindow(&form);
  parts_ = std::make_unique<FormParts>(form, program_, ctx_, dialogs_, runtime_);
  form.AttachViewer(parts_->viewer, parts_->search);
  program_.services().SetViewer(&parts_->viewer);
  program_.AttachHost(&parts_->host);
  MainFormServices& main = parts_->services;
  ctx_.registry.mainWindow = &main;
  // A second start on the same data directory brings this window up.
  QObject::connect(&runtime_, &QtRuntime::raiseRequested, &form, &TMainForm::OnRaiseRequested);
  // The pop-up alarm window, the call-out window and the alarm list are the
  // form's children; so is the pop-up's link to it.
  InstallCallOutUi(program_.callOut(), ctx_, program_.poster(), &form, new PopUpHostLink(main));
  monitor_ = std::make_unique<MonitorViewerLink>(main, program_.monitor(), ctx_.clock,
                                                 ctx_.settings.terminal, ctx_.state);
  CallOutSubsystem& callOut = program_.callOut();
  behaviour_ = std::make_unique<BehaviourWindowLink>(
      main, program_.analysis(), ctx_, [&callOut] { callOut.state().PopUpBlinkColour = 0; });
  if (options.copying) {
    copying_ =
        std::make_unique<CopyingUi>(main, program_.copying(), ctx_, options.copyOrderService);
  }
  if (options.printing)
    printing_ = std::make_unique<PrintingUi>(main, program_.printing(), ctx_.state, ctx_.copyQueue,
                                             ctx_.settings.printer, ctx_.clock);
}

MainFormCompaction& QtProgram::compaction() {
  return parts_->compaction;
}

StartupOutcome QtProgram::Start(const StartupArgs& args) {
  return program_.Startup(args);
}

void QtProgram::ShowMainWindow() {
  if (!program_.startsHidden()) form_->show();
}

bool QtProgram::CloseRequested(bool ask) {
  if (!program_.CloseQuery(ask)) return false;
  // Not quit(): Qt abandons a quit when any window refuses to close, and the
  // process would stay without its main window. exit() ends the event loop
  // (and any dialog's) whatever the other windows do. It waits for the loop
  // (a close before it runs ends it at once); outside any loop it would
  // only stop the next one from running.
  QMetaObject::invokeMethod(
      &runtime_,
      [] {
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
  return true;
}

QtProgram::~QtProgram() {
  program_.Destroy();
  program_.AttachHost(nullptr);
  program_.services().SetViewer(nullptr);
  if (ctx_.registry.mainWindow == &parts_->services) ctx_.registry.mainWindow = nullptr;
}

}  // namespace quorlen
