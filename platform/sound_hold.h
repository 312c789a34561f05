#pragma once
// The pace of sounds: at most one is started in each hold time. A sound
// asked for while the last one started less than the hold time ago waits,
// and when the hold ends the last sound waiting is started; the ones before
// it are dropped, as each would have cut the one before it short anyway. An
// alarm storm asking for a sound with every report starts ten a second, not
// thousands, and the sound of its last alarm is still heard.

#include <cstdint>
#include <optional>
#include <string>

namespace quorlen {

class SoundHold {
 public:
  explicit SoundHold(std::int64_t holdMs = 100) : holdMs_(holdMs) {}

  // The sound `what` is asked for at nowMs: true to start it now, false
  // when it waits for the hold to end (at HoldEndsMs()).
  bool Request(std::string what, std::int64_t nowMs);
  // At the end of the hold: the sound waiting, to be started now (the next
  // hold begins with it); none when nothing waits or the hold lasts.
  std::optional<std::string> Due(std::int64_t nowMs);
  bool Waiting() const { return waiting_.has_value(); }
  std::int64_t HoldEndsMs() const { return startedMs_ + holdMs_; }
  // The sound is stopped: nothing waits any more.
  void Cancel() { waiting_.reset(); }

 private:
  std::int64_t holdMs_;
  std::int64_t startedMs_ = 0;
  bool started_ = false;
  std::optional<std::string> waiting_;
};

}  // namespace quorlen
