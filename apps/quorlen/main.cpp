// Quorlen: receives, files, shows, prints and copies the reports that
// telephone exchanges print. The program's host runs the start-up; the event
// loop runs everything else until the main window is closed or the program is
// asked to end (SIGTERM, SIGINT), which closes it the same way.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/quorlen/qt_program.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/clock.h"
#include "platform/file_modes.h"
#include "platform/qt/qt_notices.h"
#include "platform/qt/termination_signals.h"

namespace {

// The exit statuses besides 0, a normal close.
constexpr int kExitReportsLost = 1;
constexpr int kExitDiskFull = 2;

}  // namespace

int main(int argc, char** argv) {
  // From the first moment on, SIGTERM and SIGINT close the program as its
  // Exit command does: one that comes while it starts is held until the
  // start has ended, then closes it.
  quorlen::CatchTerminationSignals();
  // What libraries create for the program (printed documents, archives,
  // Qt's own files) is never writable by other users, whatever the umask.
  quorlen::ForbidSharedWrites();
  // Without a display the program still runs, on the offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorlen");
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program
  if (QGuiApplication::platformName() == "offscreen") {
    quorlen::DropSizeHintNotice();
    std::fprintf(stderr,
                 "Quorlen: no display found, running on the offscreen platform (no window is "
                 "shown). Stop it with Ctrl+C.\n");
  }

  quorlen::SystemClock clock;
  quorlen::QtProgramOptions options;
  // Copy orders from other programs reach the program under its own name.
  options.copyOrderService =
      QCoreApplication::applicationName().toLower().toLocal8Bit().toStdString();
  quorlen::QtProgram program(clock, options);
  quorlen::TMainForm& form = program.form();
  quorlen::TerminationSignals termination;
  // A box the start shows (a data directory that cannot be used, on a
  // display) lets the signal through before the start has ended: the box is
  // closed, and the close follows once the start is done.
  bool started = false;
  bool closeWhenStarted = false;
  QObject::connect(&termination, &quorlen::TerminationSignals::terminationRequested, &form,
                   [&](int) {
                     if (started) {
                       form.CloseWithoutQuestion();
                       return;
                     }
                     closeWhenStarted = true;
                     if (QWidget* box = QApplication::activeModalWidget()) box->close();
                   });

  quorlen::StartupArgs args;
  for (int i = 1; i < argc; ++i) args.args.emplace_back(argv[i]);
  const QString programDir = QCoreApplication::applicationDirPath() + "/";
  args.ProgramDir = programDir.toLocal8Bit().toStdString();
  args.ProgramDirWritable = ::access(args.ProgramDir.c_str(), W_OK) == 0;
  args.HomeDir = QDir::homePath().toLocal8Bit().toStdString();
  args.CurrentDir = QDir::currentPath().toLocal8Bit().toStdString();

  const auto outcome = program.Start(args);
  started = true;
  if (outcome == quorlen::StartupOutcome::SecondCopy) return 0;
  program.ShowMainWindow();
  if (closeWhenStarted) {
    QTimer::singleShot(0, &form, [&form] { form.CloseWithoutQuestion(); });
  }
  const int status = QApplication::exec();
  // Reports the close could neither file nor save anywhere are lost, and a
  // full disk stopped the program: whoever started it must learn that from
  // its exit status (lost reports weigh more when both happened).
  const std::size_t lost = program.program().ReportsLost();
  const bool diskFull = program.program().ClosedForFullDisk();
  if (diskFull) {
    std::fprintf(stderr, "Quorlen: stopped because the disk of %s is full.\n",
                 program.context().state.WorkDir.c_str());
  }
  if (lost > 0) {
    std::fprintf(stderr, "Quorlen: %zu report(s) could not be stored or saved and are lost.\n",
                 lost);
    return kExitReportsLost;
  }
  if (diskFull) return kExitDiskFull;
  return status;
}
