#pragma once
// Acting on the program's modal dialogs from a test: the dialog runs its own
// event loop, so the test's act waits on a timer until it shows.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace quorlen::testing {

// Runs act on the next modal dialog once it shows; the timer belongs to
// owner (and goes with it when no dialog ever shows).
inline void WhenModal(QObject* owner, std::function<void(QWidget&)> act) {
  auto* timer = new QTimer(owner);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, act = std::move(act)] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) return;
    timer->stop();
    timer->deleteLater();
    act(*w);
  });
  timer->start();
}

}  // namespace quorlen::testing
