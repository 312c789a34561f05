#pragma once
// Whether the PC clock's date may be trusted to erase reports by. The wall
// clock is held against the monotonic clock: while the two move together the
// wall clock keeps the time it had when it was last taken as right. One that
// jumped ahead of the monotonic clock (a bad step from a time server) may be
// days or years wrong, and the retention sweep erases nothing by its date
// until the clock is back, or a report's printed time agrees with it, or it
// has kept its new time for an hour (then it was set right). A clock that
// went back is still trusted to erase by: an earlier date erases less.
//
// The first reading, at start-up, is taken as right: the program has nothing
// to hold it against.

#include <cstdint>

#include "platform/clock.h"

namespace quorlen {

class ClockWatch {
 public:
  // How far the wall clock may move against the monotonic clock and still
  // keep its time: a change to or from summer time (one hour) and the small
  // corrections of a time server. A clock at most this far ahead shows the
  // right date from 02:00 on, when the sweep starts.
  static constexpr std::int64_t kToleranceMs = std::int64_t{2} * 3600 * 1000;
  // How long a new time must be kept before it is taken as right.
  static constexpr std::int64_t kSettleMs = std::int64_t{3600} * 1000;

  explicit ClockWatch(const Clock& clock) : clock_(clock) {}

  struct Reading {
    DateTime now;
    bool trusted = true;
    std::int64_t aheadMs = 0;  // how far ahead of its kept time the clock is (untrusted only)
  };
  // Reads the clock and judges it.
  Reading Read();
  // The time the clock shows now is right (start-up).
  void TakeAsRight();
  // A report was printed at printed by its exchange (its header's date and
  // time, checked against the clock): when that is within kToleranceMs of
  // the clock, the exchange and the PC agree, and the clock is right.
  void ReportPrinted(const DateTime& printed);

 private:
  std::int64_t OffsetMs(const DateTime& now) const;

  const Clock& clock_;
  bool anchored_ = false;
  std::int64_t anchorMs_ = 0;    // wall minus monotonic time when the clock was last right
  bool stepped_ = false;         // the clock has left that time
  std::int64_t newMs_ = 0;       // the offset it keeps since
  std::int64_t newSinceMs_ = 0;  // monotonic time since when it keeps it
};

}  // namespace quorlen
