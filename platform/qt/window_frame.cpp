#include "platform/qt/window_frame.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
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

// The margins of a window's frame as Qt has them (what its move and
// frameGeometry go by), shown or not; zero while it knows of no frame. Qt
// learns them from the window system's move and resize of the window, which
// need not follow the framing.
QMargins QtMargins(const QWidget* w) {
  const QRect frame = w->frameGeometry();
  const QRect inner = w->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

QMargins ToQMargins(const FrameMargins& m) {
  return {m.left, m.top, m.right, m.bottom};
}

bool OnX11() {
  return QGuiApplication::platformName() == "xcb";
}

// The X server's atom for a property name, asked once per connection: the
// frame is read at every move and resize of a shown window, and each asking
// is a round trip to the server. An atom no client has made yet is asked
// again next time (the window manager makes its own when it starts).
xcb_atom_t AtomOf(xcb_connection_t* c, const char* name) {
  static xcb_connection_t* known = nullptr;
  static std::map<std::string, xcb_atom_t> atoms;
  if (c != known) {
    known = c;
    atoms.clear();
  }
  if (auto it = atoms.find(name); it != atoms.end()) return it->second;
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (atom == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t property = atom->atom;
  std::free(atom);
  if (property != XCB_ATOM_NONE) atoms.emplace(name, property);
  return property;
}

// A property of an X11 window, as 32-bit values: up to `count` of them;
// none where the window lacks it.
std::vector<std::uint32_t> WindowProperty(xcb_connection_t* c, xcb_window_t window,
                                          const char* name, std::uint32_t count) {
  const xcb_atom_t property = AtomOf(c, name);
  if (property == XCB_ATOM_NONE) return {};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, count), nullptr);
  if (reply == nullptr) return {};
  std::vector<std::uint32_t> values;
  if (reply->format == 32) {
    values.resize(static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4);
    std::memcpy(values.data(), xcb_get_property_value(reply), values.size() * 4);
  }
  std::free(reply);
  return values;
}

// The margins of the frame the window manager put round a shown window, as
// it announces them on the window (_NET_FRAME_EXTENTS: left, right, top,
// bottom); nothing while it has not framed it, or on a window system where
// the program cannot ask. The margins count only while the window manager
// keeps the window (its WM_STATE normal or iconic): a window shown again
// still carries those of its last showing, or none at all.
std::optional<FrameMargins> AnnouncedMargins(const QWidget* w) {
  if (w == nullptr || w->windowHandle() == nullptr || !OnX11()) return {};
  // A window that was shown and is hidden now (its place is saved at the
  // close, after it was hidden) still carries the margins of its last frame.
  if (!w->isVisible() && !w->testAttribute(Qt::WA_WState_Created)) return {};
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return {};
  const auto window = static_cast<xcb_window_t>(w->windowHandle()->winId());
  constexpr std::uint32_t kNormal = 1, kIconic = 3;
  if (w->isVisible()) {
    const std::vector<std::uint32_t> state = WindowProperty(c, window, "WM_STATE", 1);
    if (state.empty() || (state[0] != kNormal && state[0] != kIconic)) return {};
  }
  const std::vector<std::uint32_t> v = WindowProperty(c, window, "_NET_FRAME_EXTENTS", 4);
  // None at all: the window manager is still deciding on the frame.
  if (v.size() != 4 || v == std::vector<std::uint32_t>(4, 0)) return {};
  return FrameMargins{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3])};
}

// The margins of a window's own frame, shown or not: the window manager's
// word where it gives it, else Qt's; nothing while it has no frame.
std::optional<FrameMargins> KnownMargins(const QWidget* w) {
  if (w == nullptr) return {};
  // The window manager may forget a window's frame once it is hidden, but
  // its place is saved after that (at the close): a hidden window keeps the
  // margins its frame had when last seen.
  constexpr const char* kLastMargins = "quorlenLastFrameMargins";
  if (std::optional<FrameMargins> announced = AnnouncedMargins(w)) {
    const_cast<QWidget*>(w)->setProperty(
        kLastMargins, QVariant::fromValue(QList<int>{announced->left, announced->top,
                                                     announced->right, announced->bottom}));
    return announced;
  }
  if (!w->isVisible()) {
    const QList<int> last = w->property(kLastMargins).value<QList<int>>();
    if (last.size() == 4) return FrameMargins{last[0], last[1], last[2], last[3]};
  }
  const QMargins q = QtMargins(w);
  if (q.isNull()) return {};
  return FrameMargins{q.left(), q.top(), q.right(), q.bottom()};
}

QMargins OwnMargins(const QWidget* w) {
  return ToQMargins(KnownMargins(w).value_or(FrameMargins{}));
}

// Whether the window manager has framed the shown window: it said so, or
// Qt has seen the frame.
bool Framed(const QWidget* w) {
  return w != nullptr && w->isVisible() && KnownMargins(w).has_value();
}

// The margins the window's frame has, or will have once framed: those of
// the shown main window while it has none of its own.
QMargins TakenMargins(const QWidget* w) {
  const QWidget* main = MainWindow();
  return ToQMargins(BestMargins(KnownMargins(w), Framed(main) ? KnownMargins(main) : std::nullopt));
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
  const QMargins m = OwnMargins(window);
  const QRect g = window->geometry();
  return FrameAround(FromQRect(g), {m.left(), m.top(), m.right(), m.bottom()});
}

bool FrameKnown(const QWidget* window) {
  if (window == nullptr || window->windowHandle() == nullptr) return false;
  if (KnownMargins(window)) return true;
  // No frame yet: known only where the window system frames no window.
  const QWidget* main = MainWindow();
  return main != nullptr && main->isVisible() && !Framed(main);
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
  // Puts the frame to the window now (it is being shown).
  void ApplyNow() {
    auto* window = static_cast<QWidget*>(parent());
    window->removeEventFilter(this);
    // Done: the placement below must not take this one for a placement
    // still due and delete it (and the frame it reads) under its feet.
    setObjectName(QString());
    deleteLater();
    ApplyFrameRect(window, frame_);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) ApplyNow();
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
  const QMargins m = TakenMargins(window);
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
  if (main) {
    window->move(frame.left, frame.top);
  } else if (Framed(window)) {
    // The client area goes inside the frame's true margins, and the window
    // manager puts the frame round it. Qt's own move would add the margins
    // it knows, which may lag behind the frame.
    window->windowHandle()->setPosition(frame.left + m.left(), frame.top + m.top());
    window->setAttribute(Qt::WA_Moved);
  } else {
    // Not framed yet (or not shown): the move of a made window puts its
    // client area where it puts the frame plus the margins Qt knows (none
    // while it knows of no frame).
    const QMargins known = QtMargins(window);
    window->move(frame.left + m.left() - known.left(), frame.top + m.top() - known.top());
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
  const QMargins m = TakenMargins(w);
  const WindowRect frame =
      FrameAround(FromQRect(w->geometry()), {m.left(), m.top(), m.right(), m.bottom()});
  const QWidget* main = MainWindow();
  const WindowRect mainFrame = how == OpenPlace::Beside ? FrameRectOf(main) : WindowRect{};
  const WindowRect place = PlaceOnOpen(how, frame, mainFrame, OpenFrames(w), AvailableArea(w));
  if (place != frame) ApplyFrameRect(w, place);
}

// Places a window again once the window manager has framed it and, for a
// place beside the main window, the main window too: when it showed, its
// frame or the main window's was not there to measure, so its client area
// went where its frame belongs and the title bar ended above its place. The
// window manager says when it has framed a window (on the window, not by
// a move or resize Qt would pass on: those need not come), so it is looked
// at on a short timer, for no longer than the bound.
class PlaceWhenFramed : public QObject {
 public:
  static constexpr int kBoundMs = 2000;
  static constexpr int kLookMs = 20;

  PlaceWhenFramed(QWidget* window, OpenPlace how) : QObject(window), how_(how) {
    window->installEventFilter(this);
    since_.start();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &PlaceWhenFramed::Look);
    timer_->start(kLookMs);
  }

  // The window is placed once framed (the window manager frames a window on
  // X11 only once it shows, and only there does the program learn of it).
  static bool Due(const QWidget* w, OpenPlace how) {
    return OnX11() && (!Framed(w) || (how == OpenPlace::Beside && !Framed(MainWindow())));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Hide) Done();
    return false;
  }

 private:
  void Look() {
    auto* w = static_cast<QWidget*>(parent());
    const FramingStep step =
        WaitForFrames(Framed(w), how_ == OpenPlace::Beside, Framed(MainWindow()),
                      static_cast<int>(since_.elapsed()), kBoundMs);
    if (step == FramingStep::Wait) return;
    Done();
    Place(w, how_);
  }
  void Done() {
    timer_->stop();
    parent()->removeEventFilter(this);
    deleteLater();
  }

  OpenPlace how_;
  QElapsedTimer since_;
  QTimer* timer_ = nullptr;
};

// Puts a window that shows at the place it opens with (KeepWindowsOnScreen).
void PlaceOnShow(QWidget* w) {
  OpenPlace how = OpenPlace::AsPut;
  if (w->property(kCentred).toBool()) {
    how = OpenPlace::Centred;
  } else if (!w->property(kPlaced).toBool() && !w->testAttribute(Qt::WA_Moved)) {
    how = OpenPlace::Beside;
  }
  // The frame it was given before any window had a frame to measure goes
  // on first: the place it opens with starts from it.
  if (FrameOnShow* pending = FrameOnShow::Of(w)) pending->ApplyNow();
  const QWidget* main = MainWindow();
  // One shown before the main window is placed beside it when the main
  // window shows.
  if (how == OpenPlace::Beside && (main == nullptr || !main->isVisible())) return;
  // Placed at once with the best margins known, and again once framed.
  if (PlaceWhenFramed::Due(w, how)) new PlaceWhenFramed(w, how);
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
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        watched->isWidgetType()) {
      auto* moved = static_cast<QWidget*>(watched);
      // Its frame noted while the window manager still has it.
      if (IsWindowOrDialog(moved) && moved->isVisible()) KnownMargins(moved);
      return false;
    }
    QWidget* w = ShownWindow(watched, event);
    if (w == nullptr) return false;
    if (w == MainWindow()) {
      // A window shown before the main window is placed beside it once the
      // main window is up, and again once both are framed. It is not hidden
      // and shown again for it: shown again before the window manager has
      // let go of it, a window may be left mapped without a frame.
      for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other->isVisible() && PlacedWindowType(other) && !other->property(kPlaced).toBool()) {
          QTimer::singleShot(0, other, [other] {
            if (other->isVisible() && !other->property(kPlaced).toBool()) PlaceOnShow(other);
          });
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
