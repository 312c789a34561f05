#pragma once
// Work that must not run inside the call that asks for it (a feed slice after
// a read, the viewer's next search slice, a dialog after a timer pass) is
// posted here and runs once control is back in the event loop, in the order
// it was posted. The program's engines post; they never know which loop runs
// them. A step posted after its poster is gone never runs.

#include <functional>

namespace quorlen {

class Poster {
 public:
  virtual ~Poster() = default;
  virtual void Post(std::function<void()> step) = 0;
};

}  // namespace quorlen
