#pragma once
// The alarm lists that exchanges print as RRN 11 reports, often in several
// parts: the alarm lines of their four sections collected per exchange (65
// slots), and the grid rows of an exchange once its last part arrived. A
// collection is emptied 2 s after its list completed, or 20 s after a part
// that was not the last.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorlen {

struct AlarmListSlot {
  std::vector<std::string> AlarmRows;  // "|section|field|...|"
  std::int16_t Countdown = 0;
};

using AlarmGridRow = std::array<std::string, 10>;

class AlarmListCollector {
 public:
  static constexpr int kSlots = 65;

  // Takes one report part; the grid's new rows when it was the last part.
  std::optional<std::vector<AlarmGridRow>> StoreNewAlarmReport(std::span<const std::string> lines,
                                                               int exchange);
  void Timer1SecTimer();
  const AlarmListSlot& Slot(int exchange) const {
    return slots_[static_cast<std::size_t>(exchange)];
  }

 private:
  std::array<AlarmListSlot, kSlots> slots_;
};

// The window that shows the grid (`TCalloutAlarmListForm`).
class AlarmListView {
 public:
  virtual ~AlarmListView() = default;
  virtual void ShowGrid(const std::vector<AlarmGridRow>& grid) = 0;
};

class AlarmListSupervision {
 public:
  // A filed alarm-list part into its exchange's slot.
  void StoreNewAlarmReport(std::span<const std::string> lines, int exchange);
  // The program's second: the countdowns, then the grid of the list
  // completed last goes to view, once. Of lists completing faster than that
  // only the last is drawn (the grid would show nothing else). Without a
  // view the grid waits for the next second that has one.
  void Second(AlarmListView* view);
  // The grid of the list completed last (drawn or still waiting).
  const std::vector<AlarmGridRow>& Grid() const { return grid_; }
  bool GridWaiting() const { return waiting_; }
  const AlarmListCollector& collector() const { return collector_; }

 private:
  AlarmListCollector collector_;
  std::vector<AlarmGridRow> grid_;
  bool waiting_ = false;  // grid_ not drawn yet
};

}  // namespace quorlen
