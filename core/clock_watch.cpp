/*
 * Tracks the wall clock's offset from the monotonic tick and judges each reading by how far that
 * offset has moved from the anchored one.
 */
#include "core/clock_watch.h"

#include <cstdlib>

namespace quorlen {

std::int64_t ClockWatch::OffsetMs(const DateTime& now) const {
  // A wall time of 1,000 s with a tick of 400,000 ms gives 600,000 ms; the offset stays fixed
  // while both clocks run together.
  return ToSerialSeconds(now) * 1000 + now.millisecond - clock_.TickMs();
}

void ClockWatch::TakeAsRight() {
  anchored_ = true;
  anchorMs_ = OffsetMs(clock_.Now());
  stepped_ = false;
}

void ClockWatch::ReportPrinted(const DateTime& printed) {
  const DateTime now = clock_.Now();
  if (std::llabs(ToSerialSeconds(now) - ToSerialSeconds(printed)) * 1000 <= kToleranceMs) {
    TakeAsRight();
  }
}

ClockWatch::Reading ClockWatch::Read() {
  Reading r;
  r.now = clock_.Now();
  const std::int64_t offset = OffsetMs(r.now);
  if (!anchored_) {
    TakeAsRight();
    return r;
  }
  const std::int64_t drift = offset - anchorMs_;
  if (std::llabs(drift) <= kToleranceMs) {
    anchorMs_ = offset;  // small corrections are followed
    stepped_ = false;
    return r;
  }
  // A step: the new time must be kept a while before it counts.
  if (!stepped_ || std::llabs(offset - newMs_) > kToleranceMs) {
    stepped_ = true;
    newMs_ = offset;
    newSinceMs_ = clock_.TickMs();
  }
  if (clock_.TickMs() - newSinceMs_ >= kSettleMs) {
    anchorMs_ = offset;
    stepped_ = false;
    return r;
  }
  // A negative drift leaves trusted true and aheadMs at 0.
  if (drift > 0) {
    r.trusted = false;
    r.aheadMs = drift;
  }
  return r;
}

}  // namespace quorlen
