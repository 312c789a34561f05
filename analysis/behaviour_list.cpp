/*
 * Keeps a capped deque of lines with a selection and reports each change through changed as a
 * Change, so a watcher can update rows one at a time. The selection is -1 or a valid index, and
 * Changed runs only after lines and selection agree.
 */
#include "analysis/behaviour_list.h"

namespace quorlen {

void BehaviourList::Changed(const Change& change) {
  if (changed) changed(change);
}

void BehaviourList::Select(int index) {
  const int count = static_cast<int>(lines_.size());
  const int next = index >= 0 && index < count ? index : -1;
  if (next == selected_) return;
  selected_ = next;
  Changed({Change::Kind::Selected});
}

void BehaviourList::Add(std::string line) {
  lines_.push_back(std::move(line));
  std::size_t dropped = 0;
  while (lines_.size() > cap_) {
    lines_.pop_front();
    ++dropped;
    if (selected_ >= 0) --selected_;
  }
  Changed({Change::Kind::Appended, 0, dropped});
}

void BehaviourList::Replace(std::size_t index, std::string line) {
  if (index >= lines_.size()) return;
  lines_[index] = std::move(line);
  Changed({Change::Kind::Replaced, index});
}

void BehaviourList::Clear() {
  lines_.clear();
  selected_ = -1;
  Changed({Change::Kind::Whole});
}

void BehaviourList::Assign(const std::deque<std::string>& lines) {
  // Ten lines with cap 4 skip six and keep the last four.
  const std::size_t skip = lines.size() > cap_ ? lines.size() - cap_ : 0;
  lines_.assign(lines.begin() + static_cast<std::ptrdiff_t>(skip), lines.end());
  selected_ = -1;
  Changed({Change::Kind::Whole});
}

void BehaviourList::FollowNewest() {
  const int count = static_cast<int>(lines_.size());
  if (selected_ > count - 18) SelectLast();
}

bool BehaviourList::DeleteSelected() {
  if (selected_ < 0 || lines_.empty()) return false;
  const auto at = static_cast<std::size_t>(selected_);
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  const int count = static_cast<int>(lines_.size());
  selected_ = count == 0 ? -1 : (selected_ < count ? selected_ : count - 1);
  Changed({Change::Kind::Removed, at});
  return true;
}

}  // namespace quorlen
