#pragma once
// A list of behaviour lines as the behaviour window shows it, without the
// window: lines (oldest first) up to a cap, a selection, and a revision that
// the window's model watches. The live list, its zoom list and the two
// reload lists are each one of these; the report server's overview reads
// the live one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

class BehaviourList {
 public:
  explicit BehaviourList(std::size_t cap) : cap_(cap) {}

  std::size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const std::string& Line(std::size_t i) const { return lines_.at(i); }
  const std::deque<std::string>& Lines() const { return lines_; }

  // -1: no line selected.
  int Selected() const { return selected_; }
  void Select(int index);
  void SelectLast() { Select(static_cast<int>(lines_.size()) - 1); }

  // Appends a line; above the cap the oldest line goes (the selection moves
  // with the lines it points at).
  void Add(std::string line);
  void Replace(std::size_t index, std::string line);
  void Clear();
  // All lines at once (the last cap of them).
  void Assign(const std::deque<std::string>& lines);

  // A selection within the last 18 lines, or none in a list of fewer than
  // 17, follows the newest line; one further up stays.
  void FollowNewest();
  // The Delete key: the selected line goes; the line now at its place, or
  // the one before when it was the last, is selected. False when nothing was
  // selected.
  bool DeleteSelected();

  // What one change did, so the window's model adds and removes rows rather
  // than showing the whole list anew for every new line.
  struct Change {
    enum class Kind {
      Whole,     // the list was replaced or emptied
      Appended,  // one line at the end, after `dropped` oldest ones went
      Replaced,  // line `index` took another text
      Removed,   // line `index` went
      Selected,  // only the selection moved
    };
    Kind kind = Kind::Whole;
    std::size_t index = 0;
    std::size_t dropped = 0;
  };
  // Called after every change (the window's model), when set.
  std::function<void(const Change&)> changed;

 private:
  void Changed(const Change& change);

  std::size_t cap_;
  std::deque<std::string> lines_;
  int selected_ = -1;
};

}  // namespace quorlen
