#pragma once
// The idle handler: one pass each time the event queue has emptied. Long work
// advances here in slices, always in the same order, each step behind its own
// guard. The program's own steps are the retention sweep, the disk-full
// stop, the status refresh, one deferred store or one imported report (or a
// slice of a long one), the retry of kept reports and one search step; the
// other subsystems' idle work (the call-out step, the flat-file export, the
// copy and print batches, the paper advance) is registered with the
// ServiceRegistry and runs at its order among them
// (docs/service_registry.md).

#include <cstddef>

#include "core/main_port_flags.h"
#include "core/shared_state.h"
#include "program/main_parts.h"
#include "program/main_state.h"

namespace quorlen {

// The import waits while the main port has more lines than this pending.
inline constexpr std::size_t kImportPauseComLines = 500;
// One pass feeds the import file up to the end of its next report, but no
// more than about this many bytes (it stops at the first line end past it;
// a line holds at most kMaxImportLine bytes): a longer report goes on at the
// next pass. bench/import_feed_bench.cpp measures a pass.
inline constexpr std::size_t kImportFeedBytesPerPass = 64 * 1024;

// Runs one pass. Returns true when a step ended with work left. mainPort and
// lists tell whether an import runs and whether its last report is still
// waiting to be filed.
bool AppIdle(SharedState& state, const MainPortFlags& mainPort, const SharedLists& lists,
             ProgramState& programState, ShellWindow& window, MainParts& parts);

// The disk-full stop's pause is over and the window made its close request.
// When the program did not close (the viewer was shown, so the request only
// went back to the live view, or the question was answered No), the passes
// are no longer held: the next one begins the stop again.
void DiskFullPauseEnded(ProgramState& programState, bool closed);

}  // namespace quorlen
