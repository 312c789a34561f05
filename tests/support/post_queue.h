#pragma once
// The tests' and benches' event loop for posted work: steps wait in a queue
// until the test runs them, as the event loop would once the caller returned.

#include <deque>
#include <functional>
#include <utility>

#include "platform/post.h"

namespace quorlen::testing {

class PostQueue : public Poster {
 public:
  void Post(std::function<void()> step) override { steps_.push_back(std::move(step)); }
  std::size_t waiting() const { return steps_.size(); }
  // Runs what waits, and what those steps post, until nothing is left; the
  // number of steps run.
  int Drain() {
    int run = 0;
    while (!steps_.empty()) {
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
      ++run;
    }
    return run;
  }
  // Runs only what waits now (what those steps post waits for the next call).
  int RunWaiting() {
    std::deque<std::function<void()>> now;
    now.swap(steps_);
    for (auto& step : now) step();
    return static_cast<int>(now.size());
  }
  void Clear() { steps_.clear(); }

 private:
  std::deque<std::function<void()>> steps_;
};

}  // namespace quorlen::testing
