// Vorpak: turns stored report data files and coded copies of reports back
// into text files. One window; the program ends when it is closed.
#include <QApplication>
#include <cstdio>

#include "decompressor/ui/tvorpak2.h"
#include "platform/file_modes.h"

int main(int argc, char** argv) {
  // What Qt creates for the program is never writable by other users,
  // whatever the umask.
  quorlen::ForbidSharedWrites();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "Vorpak: no display found; it needs one to show its window.\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vorpak");
  quorlen::TVorpak2 window;
  window.show();
  return QApplication::exec();
}
