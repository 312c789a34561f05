#pragma once
// A busy flag held for one scope: set on entry, cleared on every way out,
// also when a step inside throws. A flag left set by an exception would stop
// whatever checks it for the rest of the run, without a word.

namespace quorlen {

class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace quorlen
