#pragma once
// The main port's values that other parts of the program read: whether a
// report import runs or is ending (the store writer skips its date check
// meanwhile, the idle handler feeds the import, a paste waits for its end)
// and whether this program asked the report server at the other end of its
// TCP main port for its status (the behaviour steps take the next status
// report as the answer). Main thread only.

#include <cstdint>

namespace quorlen {

struct MainPortFlags {
  bool ImportRunning = false;
  std::int16_t ImportEndCountdown = 0;  // 100 ms ticks after an import ended
  // "GIVESTATUS" went out on the TCP main port: the next status report on
  // that port is its answer. Cleared by that report and by a disconnect.
  bool ServerStatusAsked = false;
};

}  // namespace quorlen
