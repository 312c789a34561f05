/*
 * Keeps the filter window's checklists of exchanges and report groups and sends their states to
 * the report server as command lines through the CommandPort. ReloadData fills the lists from the
 * reference tables and the shared LinksState. SaveStates and ActivateAll send one command at once
 * and put timed follow-ups in steps_. Tick sends each follow-up once it falls due: the group mask,
 * then a status request. StatusArrived reloads the lists and marks them updated.
 */
#include "links/server_filter.h"

#include <cstdio>

namespace quorlen {
namespace {

// Gives a list entry such as "03 : name" for item 3.
std::string ItemText(int n, const std::string& name) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return std::string(b) + " : " + name;
}

// The mask of a list: "1" for index 0, then one character per item; the
// forwarding flags take the checks.
template <std::size_t N, std::size_t F>
std::string TakeMask(const std::array<ServerFilter::Item, N>& items,
                     std::array<std::uint8_t, F>& flags) {
  // Flag 0 is always set and the items fill flags 1 to N. Checks of yes, no, yes give the mask
  // "1101".
  static_assert(F == N + 1);
  std::string mask = "1";
  flags[0] = 1;
  for (std::size_t i = 0; i < N; ++i) {
    flags[i + 1] = items[i].checked ? 1 : 0;
    mask += items[i].checked ? '1' : '0';
  }
  return mask;
}

}  // namespace

ServerFilter::ServerFilter(Clock& clock, const ReferenceTables& tables, LinksState& state,
                           const CommandPort& port)
    : clock_(clock), tables_(tables), state_(state), port_(port) {
  ReloadData();
}

void ServerFilter::ReloadData() {
  for (int k = 1; k <= kFilterExchanges; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // List entry i-1 shows table and flag index i, so index 0 of the tables and flags is not
    // listed.
    exchanges_[i - 1] = {ItemText(k, tables_.ExchangeNames.at(i)), state_.ExchangeFlags.at(i) != 0};
  }
  for (int g = 1; g <= kFilterGroups; ++g) {
    const auto i = static_cast<std::size_t>(g);
    groups_[i - 1] = {ItemText(g, tables_.GroupNames.at(i)), state_.GroupFlags.at(i) != 0};
  }
  view_->FilterChanged();
}

void ServerFilter::CheckExchange(int item, bool on) {
  // An index outside the list is ignored; any accepted change marks the filter unsaved.
  if (item < 0 || item >= kFilterExchanges) return;
  exchanges_[static_cast<std::size_t>(item)].checked = on;
  saved_ = "Not Saved";
  view_->FilterChanged();
}

void ServerFilter::CheckGroup(int item, bool on) {
  if (item < 0 || item >= kFilterGroups) return;
  groups_[static_cast<std::size_t>(item)].checked = on;
  saved_ = "Not Saved";
  view_->FilterChanged();
}

void ServerFilter::Send(const std::string& text) {
  if (port_.send) port_.send(text);
}

void ServerFilter::GetNamesAndStates() {
  if (PortTakes()) Send("GIVESTATUS\r");
}

void ServerFilter::SaveStates() {
  updating_ = "Not Updated";
  view_->FilterChanged();
  if (!PortTakes()) return;
  // A new command sequence replaces the steps of one still waiting.
  steps_.clear();
  Send("SETEXCHSTATUS=" + TakeMask(exchanges_, state_.ExchangeFlags) + "\r");
  // Only the exchange mask goes out now. Tick sends the group mask after kFilterGroupDelayMs and
  // then asks for status after kFilterStatusDelayMs more.
  steps_.push_back({clock_.TickMs() + kFilterGroupDelayMs, Step::GroupMask});
}

void ServerFilter::SendGroupMask() {
  // The group checks as they are now: they may have changed during the wait.
  Send("SETGROUPSTATUS=" + TakeMask(groups_, state_.GroupFlags) + "\r");
  saved_ = "Saved";
  view_->FilterChanged();
}

void ServerFilter::ActivateAll() {
  updating_ = "Not Updated";
  view_->FilterChanged();
  if (!PortTakes()) return;
  steps_.clear();
  Send("RESETSERVER\r");
  // After the reset, the status request follows kFilterStatusDelayMs later through Tick.
  steps_.push_back({clock_.TickMs() + kFilterStatusDelayMs, Step::AskStatus});
}

void ServerFilter::DeactivateAll() {
  // Only the exchange checks are cleared here. SaveStates then sends the group checks as they
  // stand.
  for (Item& item : exchanges_) item.checked = false;
  view_->FilterChanged();
  SaveStates();
}

void ServerFilter::StatusArrived() {
  updating_ = "Updated";
  ReloadData();
  saveEnabled_ = true;
  view_->FilterChanged();
}

void ServerFilter::Tick() {
  const std::int64_t now = clock_.TickMs();
  // Due steps run in queue order. A follow-up is timed from this tick's now, so it waits its full
  // delay after the step that queued it.
  while (!steps_.empty() && steps_.front().dueMs <= now) {
    const Step step = steps_.front().step;
    steps_.pop_front();
    // A port that went away meanwhile takes nothing more of the sequence.
    if (!PortTakes()) {
      steps_.clear();
      return;
    }
    if (step == Step::GroupMask) {
      SendGroupMask();
      steps_.push_back({now + kFilterStatusDelayMs, Step::AskStatus});
    } else {
      GetNamesAndStates();
    }
  }
}

}  // namespace quorlen
