#pragma once
// The one context that owns the program-wide state: the clock and the sweep's
// clock, the shared flags and lists, the mnemonic table, the registry of the
// subsystems' services, the reference tables, the settings, and the state of
// the viewer, the print and copy queues and the main port's flags. Logic takes
// what it needs from here explicitly; there are no loose globals.

#include "core/copy_queue.h"
#include "core/main_port_flags.h"
#include "core/mnemonic.h"
#include "core/print_queue.h"
#include "core/reference_tables.h"
#include "core/service_registry.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/sweep_clock.h"
#include "core/viewer_state.h"
#include "platform/clock.h"

namespace quorlen {

struct ProgramContext {
  explicit ProgramContext(Clock& c) : clock(c) { registry.printQueue = &printQueueLinks; }
  ProgramContext(const ProgramContext&) = delete;
  ProgramContext& operator=(const ProgramContext&) = delete;

  Clock& clock;
  // The time the retention sweep erases by: started with the store, read by
  // the sweep, told by the store writer how far each report's printed time
  // lay from the PC clock.
  SweepClock sweepClock{clock};
  SharedState state;
  SharedLists lists;
  MnemTable mnemonics;  // the translation table; its pair lists are in lists
  // The subsystems' menu commands, periodic work and steps, and the main
  // window's requests.
  ServiceRegistry registry;
  ReferenceTables tables;
  Settings settings;
  ViewerState viewer;      // the viewer's position in the store
  PrintQueue printQueue;   // the persistent print queue's state
  CopyQueue copyQueue;     // the copy queue's state and the copy target
  MainPortFlags mainPort;  // the import's run and the report server's status question
  // Keeps print-queue entries in step when the store writer moves records.
  PrintQueueFileLinks printQueueLinks{state, printQueue};
};

// Creates the shared lists that start-up makes before the data folder is
// known: SendMsgQueue, MnemFromList and MnemToList. The lists of one
// subsystem live in that subsystem's state (the call-out triggers, the report
// server's queue and access list, the command-request targets); the N7
// decoder's lines belong to each expansion, see n7/expansion.h.
void CreateStartupLists(ProgramContext& ctx);

// Creates ImportLines and the RRN tables; sets
// SharedListsCreated only once everything exists, so a failure leaves the
// timers and idle steps away from half-made lists.
void InitScrollBuffer(ProgramContext& ctx);

// Frees every shared list and the RRN tables (the lists made at start-up included) and
// clears SharedListsCreated; does nothing when the lists were never created.
void ReleaseScrollBuffer(ProgramContext& ctx);

}  // namespace quorlen
