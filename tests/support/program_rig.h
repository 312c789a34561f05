#pragma once
// What the window tests start the whole program with.

#include "apps/quorlen/qt_program.h"

namespace quorlen::testing {

// The main window and the windows of the other parts, without the copying
// and printing windows: the tests of those parts ask for them, and nothing
// asks the machine's printer system about its printers meanwhile.
inline QtProgramOptions WindowTestOptions() {
  QtProgramOptions options;
  options.copying = false;
  options.printing = false;
  return options;
}

}  // namespace quorlen::testing
