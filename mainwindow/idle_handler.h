#pragma once
// The idle handler: one pass each time the event queue has emptied. Long work
// advances here in slices, always in the same order, each step behind its own
// guard: one call-out step, a flat-file export start, the retention sweep, the
// disk-full stop, the status refresh, one deferred store or one imported
// report, a batch of copy-queue steps, one search step, a batch of print-queue
// steps, a paper advance.

#include <cstddef>

#include "core/program_context.h"
#include "mainwindow/main_state.h"
#include "mainwindow/shell_services.h"

namespace quorlen {

// Queue steps per batch. A batch never waits for events inside itself: when it
// ends with work left, the pass says so and the next pass follows as soon as
// the events that came in meanwhile are handled.
inline constexpr int kIdleBatchSteps = 1000;
// The import waits while the main port has more lines than this pending.
inline constexpr std::size_t kImportPauseComLines = 500;

// Values of other parts that the pass tests.
struct IdleInputs {
  bool AlarmCtrActive = false;
  bool AlarmStoring = false;
  bool CallOutBusy = false;
  bool FlatFileFlag = false;
  std::size_t ReceptionBacklog = 0;  // lines the main port's feed has not taken yet
};

// Runs one pass. Returns true when a copy or print batch ended with work left.
bool AppIdle(ProgramContext& ctx, MainWindowState& mw, const IdleInputs& in, ShellWindow& window,
             ShellServices& services);

// The disk-full stop's pause is over and the window made its close request.
// When the program did not close (the viewer was shown, so the request only
// went back to the live view, or the question was answered No), the passes
// are no longer held: the next one begins the stop again.
void DiskFullPauseEnded(MainWindowState& mw, bool closed);

}  // namespace quorlen
