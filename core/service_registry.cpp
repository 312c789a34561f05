/*
 * Routes the program's menu items, service switches, periodic work, extraction steps and listener
 * lists to the callbacks the subsystems registered. Named steps get their order, or their chain
 * and rank, from the schedule rows. Steps registered before SetSchedule are placed again once the
 * rows arrive. Lists of listeners and holds are called in registration order.
 */
#include "core/service_registry.h"

#include <algorithm>
#include <stdexcept>

namespace quorlen {

void ServiceRegistry::AddMenuCommand(const std::string& item, std::function<void()> command) {
  menu_[item] = std::move(command);
}

bool ServiceRegistry::HasMenuCommand(const std::string& item) const {
  auto it = menu_.find(item);
  // An item registered with an empty function counts as having no command.
  return it != menu_.end() && it->second;
}

bool ServiceRegistry::RunMenuCommand(const std::string& item) const {
  auto it = menu_.find(item);
  if (it == menu_.end() || !it->second) return false;
  it->second();
  return true;
}

void ServiceRegistry::SetMenuItemRule(const std::string& item, std::function<bool()> enabled) {
  menuRules_[item] = std::move(enabled);
}

// The item needs a command. Then it is enabled unless a non-empty rule returns false.
bool ServiceRegistry::MenuItemEnabled(const std::string& item) const {
  if (!HasMenuCommand(item)) return false;
  auto it = menuRules_.find(item);
  return it == menuRules_.end() || !it->second || it->second();
}

void ServiceRegistry::AddServiceSwitch(const std::string& service,
                                       std::function<void(bool on)> sw) {
  switches_[service] = std::move(sw);
}

bool ServiceRegistry::SwitchService(const std::string& service, bool on) const {
  auto it = switches_.find(service);
  if (it == switches_.end() || !it->second) return false;
  it->second(on);
  return true;
}

// The spans do not own the rows, so the rows must outlive the registry. scheduled_ is set before
// the loops so that Place does its work. The first step whose name is missing throws. The
// extraction list is then sorted again because chains and ranks may have changed.
void ServiceRegistry::SetSchedule(std::span<const ScheduleRow> periodic,
                                  std::span<const ExtractionRow> extraction) {
  schedule_ = periodic;
  extractionOrder_ = extraction;
  scheduled_ = true;
  for (auto& [period, work] : periodic_) {
    for (NamedWork& w : work) Place(period, w);
  }
  for (ExtractionStep& step : extraction_) Place(step);
  SortExtraction();
}

std::vector<std::string> ServiceRegistry::RegisteredNames() const {
  return registeredNames_;
}

// Without a schedule, order stays 0 for every step, and InOrder's stable sort then keeps
// registration order. A row matches only when both its period and its name match.
void ServiceRegistry::Place(Period period, NamedWork& work) const {
  if (!scheduled_) return;
  for (const ScheduleRow& row : schedule_) {
    if (row.period == period && work.name == row.name) {
      work.work.order = row.order;
      return;
    }
  }
  throw std::logic_error("the periodic step \"" + work.name + "\" is not in the schedule");
}

// Without a schedule, chain stays 0, and ExtractionFor, asked for chain 1 or 2, never picks the
// step.
void ServiceRegistry::Place(ExtractionStep& step) const {
  if (!scheduled_) return;
  for (const ExtractionRow& row : extractionOrder_) {
    if (step.tag == row.tag) {
      step.chain = row.chain;
      step.rank = row.rank;
      return;
    }
  }
  throw std::logic_error("the extraction step \"" + step.tag + "\" is not in the schedule");
}

void ServiceRegistry::AddPeriodic(Period period, std::string name, std::string tag,
                                  std::function<bool()> run) {
  // Place runs before the push, so a name the schedule lacks throws and leaves nothing registered.
  NamedWork work{std::move(name), PeriodicWork{0, std::move(tag), std::move(run)}};
  Place(period, work);
  registeredNames_.push_back(work.name);
  periodic_[period].push_back(std::move(work));
}

// Example: own steps with orders 10 and 30, registered steps with 20 and 10, give 10 (own), 10
// (registered), 20, 30. The pointers point into ownSteps and periodic_, so a later AddPeriodic may
// invalidate them.
std::vector<const PeriodicWork*> ServiceRegistry::InOrder(
    Period period, std::span<const PeriodicWork> ownSteps) const {
  std::vector<const PeriodicWork*> out;
  for (const PeriodicWork& w : ownSteps) out.push_back(&w);
  if (auto it = periodic_.find(period); it != periodic_.end()) {
    for (const NamedWork& w : it->second) out.push_back(&w.work);
  }
  std::stable_sort(out.begin(), out.end(), [](const PeriodicWork* a, const PeriodicWork* b) {
    return a->order < b->order;
  });
  return out;
}

// The owners form a set, so wanting twice counts once. The listener hears only a change of the
// total: when A already wants the tick and B joins, nothing is sent.
void ServiceRegistry::WantFastTick(const std::string& owner, bool on) {
  const bool before = FastTickWanted();
  if (on) {
    fastTickOwners_.insert(owner);
  } else {
    fastTickOwners_.erase(owner);
  }
  if (FastTickWanted() != before && fastTickListener_) fastTickListener_(FastTickWanted());
}

void ServiceRegistry::SetFastTickListener(std::function<void(bool on)> listener) {
  fastTickListener_ = std::move(listener);
  // A want said before the listener came is not lost.
  if (fastTickListener_) fastTickListener_(FastTickWanted());
}

void ServiceRegistry::AddViewerHold(std::function<bool()> holds, std::function<void()> release) {
  viewerHolds_.push_back(ViewerHold{std::move(holds), std::move(release)});
}

bool ServiceRegistry::ViewerHeld() const {
  // any_of stops at the first hold that returns true, so later holds are not asked.
  return std::any_of(viewerHolds_.begin(), viewerHolds_.end(),
                     [](const ViewerHold& h) { return h.holds(); });
}

void ServiceRegistry::ReleaseViewer() const {
  // Every release is called, whether or not its hold currently holds.
  for (const ViewerHold& h : viewerHolds_) h.release();
}

void ServiceRegistry::AddCompactionHold(std::function<bool()> holds) {
  compactionHolds_.push_back(std::move(holds));
}

bool ServiceRegistry::CompactionHeld() const {
  return std::any_of(compactionHolds_.begin(), compactionHolds_.end(),
                     [](const std::function<bool()>& holds) { return holds(); });
}

void ServiceRegistry::AddCompactionEnded(std::function<void()> ended) {
  compactionEnded_.push_back(std::move(ended));
}

void ServiceRegistry::CompactionEnded() const {
  for (const auto& ended : compactionEnded_) ended();
}

void ServiceRegistry::AddLocalMessageListener(
    std::function<void(std::uint32_t message, const std::string& data)> listener) {
  localMessage_.push_back(std::move(listener));
}

void ServiceRegistry::LocalMessage(std::uint32_t message, const std::string& data) const {
  for (const auto& listener : localMessage_) listener(message, data);
}

void ServiceRegistry::AddAnyKeyListener(std::function<void()> listener) {
  anyKey_.push_back(std::move(listener));
}

void ServiceRegistry::AnyKeyPressed() const {
  for (const auto& listener : anyKey_) listener();
}

void ServiceRegistry::AddExtraction(ExtractionStep step) {
  Place(step);
  // The tag is recorded only after Place has accepted the step.
  registeredNames_.push_back(step.tag);
  extraction_.push_back(std::move(step));
  SortExtraction();
}

void ServiceRegistry::SortExtraction() {
  // The sort is stable, so steps with equal chain and rank stay in registration order.
  std::stable_sort(extraction_.begin(), extraction_.end(),
                   [](const ExtractionStep& a, const ExtractionStep& b) {
                     return a.chain != b.chain ? a.chain < b.chain : a.rank < b.rank;
                   });
}

const ExtractionStep* ServiceRegistry::ExtractionFor(int chain, const ReportInHand& report) const {
  for (const ExtractionStep& step : extraction_) {
    // In the sorted list, the first match is the lowest-ranked step of the chain that applies. A
    // step with an empty applies never runs. The returned pointer goes stale after a later
    // AddExtraction.
    if (step.chain == chain && step.applies && step.applies(report)) return &step;
  }
  return nullptr;
}

std::vector<std::string> ServiceRegistry::ExpandReport(std::span<const std::string> lines,
                                                       std::uint16_t rrn) const {
  // Without an expander, the lines come back unchanged as a copy.
  if (!expander_) return {lines.begin(), lines.end()};
  return expander_(lines, rrn);
}

}  // namespace quorlen
