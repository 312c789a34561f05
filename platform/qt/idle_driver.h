#pragma once
// Runs one idle pass each time the event loop has handled what was waiting and
// is about to wait for more. The pass runs right there, so it asks for no
// further pass by itself: after it the loop sleeps until the next event (a
// timer, a socket, the user), exactly like an idle event of a message loop.
// Anything the pass posts is handled before the loop sleeps.

#include <QObject>
#include <functional>

namespace quorlen {

class IdleDriver : public QObject {
  Q_OBJECT
 public:
  explicit IdleDriver(std::function<void()> pass, QObject* parent = nullptr);

  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  // Passes run so far.
  long long passes() const { return passes_; }

 private:
  void OnAboutToBlock();

  std::function<void()> pass_;
  bool enabled_ = true;
  bool inPass_ = false;  // a nested event loop inside a pass runs no second pass
  long long passes_ = 0;
};

}  // namespace quorlen
