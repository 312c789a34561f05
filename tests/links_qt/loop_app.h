#pragma once
// The one Qt application object the loopback tests of the links share.

#include <QCoreApplication>

namespace quorlen {

inline QCoreApplication& LoopApp() {
  static int argc = 1;
  static char name[] = "links_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace quorlen
