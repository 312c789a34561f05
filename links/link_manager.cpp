/*
 * Builds the link parts around one shared view pointer and event log, forwards socket events and
 * timer ticks to them, and tells the supervisor when reception reports a link opened or remotely
 * closed.
 */
#include "links/link_manager.h"

namespace quorlen {

// Members initialise in declaration order, so log_ exists before table_ and reception_ take it.
LinkManager::LinkManager(Clock& clock, SharedState& state, Settings& settings,
                         ReferenceTables& tables, LinkTransport& transport, LinkStore store)
    : log_(clock, tables, view_),
      table_(settings, state, tables, view_, log_),
      reception_(clock, state, state.errorLog, settings, transport, view_, table_.rows(), log_),
      supervisor_(settings, view_, table_, reception_),
      handOver_(clock, settings, view_, reception_, std::move(store)) {
  FillRows();
}

LinkManager::~LinkManager() {
  Stop();
}

void LinkManager::ToggleEpg(int n) {
  if (table_.ToggleEpg(n)) Apply();
}

void LinkManager::ToggleMmc(int n) {
  if (table_.ToggleMmc(n)) Apply();
}

void LinkManager::Connected(int n) {
  if (reception_.Connected(n)) supervisor_.LinkOpened();
}

void LinkManager::RemoteClosed(int n) {
  if (reception_.RemoteClosed(n)) supervisor_.RemoteClosed();
}

void LinkManager::Pump() {
  // A Pump reached while one is running returns at once.
  if (reception_.Halted() || pumpBusy_) return;
  pumpBusy_ = true;
  reception_.Pump();
  handOver_.MoveReports();
  pumpBusy_ = false;
}

void LinkManager::Tick1s() {
  supervisor_.Tick();
  reception_.LoginTimeoutTick();
  reception_.EndLineRuns(false);
}

}  // namespace quorlen
