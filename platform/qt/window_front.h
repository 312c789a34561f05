#pragma once
// A top-level window that alarms bring to the front (the main window, the
// pop-up alarm list), by the rule of platform/window_front.h: it follows
// what the window system does with the program's windows (which window
// comes over which, when the program loses the keyboard) to know whether
// the window is still in front.

#include <QObject>
#include <memory>

#include "platform/window_front.h"

class QWidget;

namespace quorlen {

class AlarmFrontWindow : public QObject {
 public:
  // A child of window, which it watches for the rest of its life.
  explicit AlarmFrontWindow(QWidget* window);
  ~AlarmFrontWindow() override;

  // An alarm asks for the window in front.
  void Ask() { front_.Ask(); }
  // Answers what was asked: the window shown or raised, without the
  // keyboard, or left as it is while it is in front. False while a menu is
  // open: the request waits for a later step.
  bool Step();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FrontWatch;
  QWidget* window_;
  AlarmFront front_;
};

}  // namespace quorlen
