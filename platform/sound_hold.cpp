/*
 * Paces sounds: Request starts one or holds it until the hold ends, and Due hands over the last
 * sound held.
 */
#include "platform/sound_hold.h"

namespace quorlen {

bool SoundHold::Request(std::string what, std::int64_t nowMs) {
  // started_ keeps a first request at, say, 50 ms with a 100 ms hold from waiting on the zero
  // start time.
  if (started_ && nowMs < HoldEndsMs()) {
    waiting_ = std::move(what);
    return false;
  }
  waiting_.reset();
  started_ = true;
  startedMs_ = nowMs;
  return true;
}

std::optional<std::string> SoundHold::Due(std::int64_t nowMs) {
  if (!waiting_ || nowMs < HoldEndsMs()) return std::nullopt;
  std::optional<std::string> due = std::move(waiting_);
  waiting_.reset();
  // The next hold is counted from this start.
  startedMs_ = nowMs;
  return due;
}

}  // namespace quorlen
