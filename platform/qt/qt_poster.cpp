/*
 * Queues each step on context_, so it runs later from the event loop.
 */
#include "platform/qt/qt_poster.h"

#include <utility>

namespace quorlen {

void QtPoster::Post(std::function<void()> step) {
  QMetaObject::invokeMethod(&context_, std::move(step), Qt::QueuedConnection);
}

}  // namespace quorlen
