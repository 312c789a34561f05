/*
 * Connects to the event dispatcher of the object's thread when it is built and runs the pass
 * directly each time that dispatcher is about to block.
 */
#include "platform/qt/idle_driver.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace quorlen {

IdleDriver::IdleDriver(std::function<void()> pass, QObject* parent)
    : QObject(parent), pass_(std::move(pass)) {
  if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleDriver::OnAboutToBlock,
            Qt::DirectConnection);
  }
}

void IdleDriver::OnAboutToBlock() {
  if (!enabled_ || inPass_ || !pass_) return;
  // Clears inPass_ on every way out of the pass, a thrown exception included.
  struct InPass {
    bool& flag;
    explicit InPass(bool& f) : flag(f) { flag = true; }
    ~InPass() { flag = false; }
  } in(inPass_);
  ++passes_;
  pass_();
}

}  // namespace quorlen
