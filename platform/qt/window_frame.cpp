#include "platform/qt/window_frame.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace quorlen {
namespace {

QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> main;
  return main;
}

WindowRect FromQRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// The margins a frame adds to a client area; zero while it has no frame.
QMargins FrameMargins(const QWidget* w) {
  if (w == nullptr || !w->isVisible()) return {};
  const QRect frame = w->frameGeometry();
  const QRect inner = w->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// The margins of a window's own frame, shown or not; zero while it has none.
QMargins OwnMargins(const QWidget* w) {
  const QRect frame = w->frameGeometry();
  const QRect inner = w->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

bool IsWindowOrDialog(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return w->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// The window or dialog a show event is for; nullptr for any other event or
// widget.
QWidget* ShownWindow(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(watched);
  return IsWindowOrDialog(w) ? w : nullptr;
}

// An application-wide event filter of the kind, installed once.
template <typename Filter>
void InstallOnce(QObject* application, const char* name) {
  if (application->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* filter = new Filter(application);
  filter->setObjectName(name);
  application->installEventFilter(filter);
}

WindowRect AvailableArea(const QWidget* window) {
  QScreen* screen = window != nullptr ? window->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 640, 480};
  return FromQRect(screen->availableGeometry());
}

}  // namespace

void SetMainWindowForPlacement(QWidget* main) {
  MainWindow() = main;
}

WindowRect FrameRectOf(const QWidget* window) {
  return FromQRect(window->frameGeometry());
}

bool FrameKnown(const QWidget* window) {
  if (window == nullptr || window->windowHandle() == nullptr) return false;
  if (window->frameGeometry() != window->geometry()) return true;
  // No frame yet: known only where the window system frames no window.
  const QWidget* main = MainWindow();
  return main != nullptr && main->isVisible() && FrameMargins(main).isNull();
}

namespace {

// Puts the frame rectangle to the window again when it is shown: before,
// no window had a frame whose margins the client size could leave room for.
class FrameOnShow : public QObject {
 public:
  static constexpr const char* kName = "FrameOnShow";
  FrameOnShow(QWidget* window, const WindowRect& frame) : QObject(window), frame_(frame) {
    setObjectName(kName);
    window->installEventFilter(this);
  }
  static FrameOnShow* Of(QWidget* window) {
    return static_cast<FrameOnShow*>(
        window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }
  void Set(const WindowRect& frame) { frame_ = frame; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      auto* window = static_cast<QWidget*>(parent());
      window->removeEventFilter(this);
      // Done: the placement below must not take this one for a placement
      // still due and delete it (and the frame it reads) under its feet.
      setObjectName(QString());
      deleteLater();
      ApplyFrameRect(window, frame_);
    }
    return false;
  }

 private:
  WindowRect frame_;
};

}  // namespace

void ApplyFrameRect(QWidget* window, const WindowRect& wanted) {
  WindowRect frame = wanted;
  const bool main = MainWindow() == window;
  // Made now, if it was not: the move of a window not yet made places its
  // client area on some window systems and its frame on others.
  if (!main) window->winId();
  const QMargins own = OwnMargins(window);
  const QMargins m = own.isNull() ? FrameMargins(MainWindow()) : own;
  FrameOnShow* pending = FrameOnShow::Of(window);
  if (m.isNull() && !window->isVisible() && !main) {
    // Nothing framed yet: the margins are known once the window shows.
    if (pending != nullptr) {
      pending->Set(frame);
    } else {
      new FrameOnShow(window, frame);
    }
  } else if (pending != nullptr) {
    window->removeEventFilter(pending);
    delete pending;
  }
  // A window wider or higher than the rectangle (its title needs the room)
  // still ends inside the screen.
  frame.width = std::max(frame.width, window->minimumWidth() + m.left() + m.right());
  frame.height = std::max(frame.height, window->minimumHeight() + m.top() + m.bottom());
  frame = ClampToArea(frame, AvailableArea(window));
  window->resize(std::max(frame.width - m.left() - m.right(), window->minimumWidth()),
                 std::max(frame.height - m.top() - m.bottom(), window->minimumHeight()));
  if (own.isNull() && !main) {
    // Not framed yet: the move places the client area, and the window
    // manager puts the frame around it.
    window->move(frame.left + m.left(), frame.top + m.top());
  } else {
    window->move(frame.left, frame.top);  // a framed window's move places its frame
  }
}

namespace {

class TitleRoom : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* w = ShownWindow(watched, event);
    if (w == nullptr || w->minimumWidth() == w->maximumWidth()) return false;  // or a fixed size
    const int needed = std::min(TitleBarWidth(w), w->maximumWidth());
    if (w->minimumWidth() < needed) w->setMinimumWidth(needed);
    if (w->width() < needed) w->resize(needed, w->height());
    return false;
  }
};

}  // namespace

namespace {

constexpr const char* kCentred = "quorlenOpenCentred";
constexpr const char* kPlaced = "quorlenPlaced";

std::vector<WindowRect> OpenFrames(const QWidget* except) {
  std::vector<WindowRect> open;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != except && w != MainWindow() && w->isVisible() && IsWindowOrDialog(w)) {
      open.push_back(FrameRectOf(w));
    }
  }
  return open;
}

bool PlacedWindowType(const QWidget* w) {
  return IsWindowOrDialog(w) && w != MainWindow() &&
         !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Puts a window at the place it opens with.
void Place(QWidget* w, OpenPlace how) {
  // The frame as it will be: the window's own margins once it has a frame,
  // else those of the main window.
  QMargins m = OwnMargins(w);
  const bool framed = !m.isNull();
  if (!framed) m = FrameMargins(MainWindow());
  const QRect g = w->geometry();
  const WindowRect frame =
      framed ? FrameRectOf(w)
             : WindowRect{g.x() - m.left(), g.y() - m.top(), g.width() + m.left() + m.right(),
                          g.height() + m.top() + m.bottom()};
  const QWidget* main = MainWindow();
  const WindowRect mainFrame = how == OpenPlace::Beside ? FrameRectOf(main) : WindowRect{};
  const WindowRect place = PlaceOnOpen(how, frame, mainFrame, OpenFrames(w), AvailableArea(w));
  if (place != frame) ApplyFrameRect(w, place);
}

// Places a window again once the window manager has framed it: when it
// showed, no window had a frame to measure (the main window too was still
// being framed), so its client area went where its frame belongs and the
// title bar ended above its place.
class PlaceWhenFramed : public QObject {
 public:
  PlaceWhenFramed(QWidget* window, OpenPlace how) : QObject(window), how_(how) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    auto* w = static_cast<QWidget*>(parent());
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide) {
      Done(w);
    } else if ((type == QEvent::Move || type == QEvent::Resize) && !OwnMargins(w).isNull()) {
      Done(w);
      // Not inside the window system's own move.
      QTimer::singleShot(0, w, [w, how = how_] { Place(w, how); });
    }
    return false;
  }

 private:
  void Done(QWidget* w) {
    w->removeEventFilter(this);
    deleteLater();
  }
  OpenPlace how_;
};

// Puts a window that shows at the place it opens with (KeepWindowsOnScreen).
void PlaceOnShow(QWidget* w) {
  OpenPlace how = OpenPlace::AsPut;
  if (w->property(kCentred).toBool()) {
    how = OpenPlace::Centred;
  } else if (!w->property(kPlaced).toBool() && !w->testAttribute(Qt::WA_Moved)) {
    how = OpenPlace::Beside;
  }
  const QWidget* main = MainWindow();
  // One shown before the main window is placed beside it when the main
  // window shows.
  if (how == OpenPlace::Beside && (main == nullptr || !main->isVisible())) return;
  if (OwnMargins(w).isNull() && FrameMargins(main).isNull()) new PlaceWhenFramed(w, how);
  Place(w, how);
  // Placed once: shown again, it keeps the place it was left at.
  w->setProperty(kPlaced, true);
  w->setProperty(kCentred, false);
}

class OnScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* w = ShownWindow(watched, event);
    if (w == nullptr) return false;
    if (w == MainWindow()) {
      // A window shown before the main window is shown again once the main
      // window is up: a window the window manager has already mapped does
      // not reliably go where it is moved, one being shown does.
      for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other->isVisible() && PlacedWindowType(other) && !other->property(kPlaced).toBool()) {
          other->hide();
          QTimer::singleShot(0, other, [other] { other->show(); });
        }
      }
    } else if (PlacedWindowType(w)) {
      PlaceOnShow(w);
    }
    return false;
  }
};

}  // namespace

void KeepWindowsOnScreen(QObject* application) {
  InstallOnce<OnScreen>(application, "OnScreen");
}

void OpenCentred(QWidget* window) {
  window->setProperty(kCentred, true);
}

int TitleBarWidth(const QWidget* window) {
  QString title = window->windowTitle();
  const QString program = QGuiApplication::applicationDisplayName();
  if (!program.isEmpty() && !title.contains(program)) title += " \u2014 " + program;
  QFont font = window->font();
  font.setBold(true);
  // The icon and three buttons of a title bar, and its margins.
  constexpr int kButtons = 110;
  return QFontMetrics(font).horizontalAdvance(title) + kButtons;
}

void KeepTitlesWhole(QObject* application) {
  InstallOnce<TitleRoom>(application, "TitleRoom");
}

WindowRect RestoreFrameRect(QWidget* window, const WindowRect& saved, bool neverPlaced) {
  const WindowRect area = AvailableArea(window);
  WindowRect frame = ClampToArea(saved, area);
  QWidget* main = MainWindow();
  if (neverPlaced && main != nullptr && main != window && main->isVisible()) {
    frame = PlaceBeside(saved, FrameRectOf(main), OpenFrames(window), area);
  }
  ApplyFrameRect(window, frame);
  return frame;
}

}  // namespace quorlen
