#include "platform/qt/window_front.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/qt/window_frame.h"

namespace quorlen {
namespace {

constexpr const char* kShowWithoutActivating = "_q_showWithoutActivating";

FrontWindow InfoOf(QWidget* w) {
  FrontWindow info;
  QWindow* handle = w->windowHandle();
  info.id = reinterpret_cast<std::uintptr_t>(handle);
  if (handle != nullptr && handle->transientParent() != nullptr) {
    info.transientFor = reinterpret_cast<std::uintptr_t>(handle->transientParent());
  }
  info.frame = FrameRectOf(w);
  return info;
}

bool IsTopLevel(QObject* o) {
  if (!o->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(o);
  const Qt::WindowType type = w->windowType();
  return w->isWindow() && w->windowHandle() != nullptr &&
         (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

}  // namespace

// Watches every window of the program for the windows that alarms bring to
// the front: a window shown or activated may come over them, and another
// program that takes the keyboard may lie over any of them.
class FrontWatch : public QObject {
 public:
  // The one watch, made with the first window it watches; null once the
  // application has gone.
  static QPointer<FrontWatch>& Instance() {
    static QPointer<FrontWatch> watch;
    return watch;
  }
  static FrontWatch& Get() {
    QPointer<FrontWatch>& watch = Instance();
    if (watch == nullptr) {
      watch = new FrontWatch(qApp);
      qApp->installEventFilter(watch);
      connect(qApp, &QGuiApplication::applicationStateChanged, watch,
              [](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) return;
                for (AlarmFrontWindow* f : Instance()->fronts_) f->front_.MayBeCovered();
              });
    }
    return *watch;
  }
  void Add(AlarmFrontWindow* f) { fronts_.push_back(f); }
  void Remove(AlarmFrontWindow* f) { std::erase(fronts_, f); }

  // w came to the front: it is in front, and may lie over the others.
  void CameToFront(QWidget* w) {
    const FrontWindow came = InfoOf(w);
    for (AlarmFrontWindow* f : fronts_) {
      if (f->window_ == w) {
        f->front_.CameToFront();
      } else if (f->window_->isVisible() && MayCover(came, InfoOf(f->window_))) {
        f->front_.MayBeCovered();
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && IsTopLevel(watched)) {
      CameToFront(static_cast<QWidget*>(watched));
    }
    return false;
  }

 private:
  using QObject::QObject;
  std::vector<AlarmFrontWindow*> fronts_;
};

AlarmFrontWindow::AlarmFrontWindow(QWidget* window) : QObject(window), window_(window) {
  FrontWatch::Get().Add(this);
  window->installEventFilter(this);
}

AlarmFrontWindow::~AlarmFrontWindow() {
  if (FrontWatch* watch = FrontWatch::Instance()) watch->Remove(this);
}

bool AlarmFrontWindow::Step() {
  const bool shown = window_->isVisible() && !window_->isMinimized();
  switch (front_.Step(shown, QApplication::activePopupWidget() != nullptr)) {
    case FrontAction::Wait:
      return false;
    case FrontAction::None:
      return true;
    case FrontAction::ShowAndRaise: {
      // Shown without the keyboard. A window made before reads the
      // attribute from its native window's property, set only when made.
      const bool was = window_->testAttribute(Qt::WA_ShowWithoutActivating);
      QWindow* handle = window_->windowHandle();
      const QVariant property =
          handle != nullptr ? handle->property(kShowWithoutActivating) : QVariant();
      window_->setAttribute(Qt::WA_ShowWithoutActivating, true);
      if (handle != nullptr) handle->setProperty(kShowWithoutActivating, true);
      if (window_->isMinimized()) {
        window_->showNormal();
      } else {
        window_->show();
      }
      window_->setAttribute(Qt::WA_ShowWithoutActivating, was);
      if (handle != nullptr) handle->setProperty(kShowWithoutActivating, property);
      break;
    }
    case FrontAction::Raise:
      break;
  }
  window_->raise();
  FrontWatch::Get().CameToFront(window_);
  return true;
}

bool AlarmFrontWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Hide) front_.MayBeCovered();
  return false;
}

}  // namespace quorlen
