#pragma once
// The Qt event loop's Poster: each step is queued on an object of its own, so
// steps run in the order posted, after whatever the loop was handling, and
// none runs once the poster is gone.

#include <QObject>

#include "platform/post.h"

namespace quorlen {

class QtPoster : public Poster {
 public:
  void Post(std::function<void()> step) override;

 private:
  QObject context_;
};

}  // namespace quorlen
