#include "platform/qt/window_frame.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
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

xcb_connection_t* X11Connection() {
  if (!OnX11()) return nullptr;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The X11 window of a top-level window once it is made; 0 before, or off
// X11.
xcb_window_t XWindowOf(const QWidget* w) {
  if (w == nullptr || w->windowHandle() == nullptr || X11Connection() == nullptr) return 0;
  return static_cast<xcb_window_t>(w->windowHandle()->winId());
}

xcb_window_t RootOf(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  return screens.rem > 0 ? screens.data->root : 0;
}

// The margins the window manager announces for the window's frame
// (_NET_FRAME_EXTENTS: left, right, top, bottom), whether it frames the
// window now, framed it at its last showing, or told them before the window
// was shown; nothing where it has not, and all zeros count as nothing (it
// is still deciding on the frame).
std::optional<FrameMargins> ExtentsOf(xcb_connection_t* c, xcb_window_t window) {
  const std::vector<std::uint32_t> v = WindowProperty(c, window, "_NET_FRAME_EXTENTS", 4);
  if (v.size() != 4 || v == std::vector<std::uint32_t>(4, 0)) return {};
  return FrameMargins{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3])};
}

// Whether the window manager keeps the window now (its WM_STATE normal or
// iconic): only then is the frame round it.
bool Managed(xcb_connection_t* c, xcb_window_t window) {
  constexpr std::uint32_t kNormal = 1, kIconic = 3;
  const std::vector<std::uint32_t> state = WindowProperty(c, window, "WM_STATE", 1);
  return !state.empty() && (state[0] == kNormal || state[0] == kIconic);
}

constexpr const char* kLastMargins = "quorlenLastFrameMargins";

void NoteMargins(const QWidget* w, const FrameMargins& m) {
  const QList<int> noted{m.left, m.top, m.right, m.bottom};
  if (w->property(kLastMargins).value<QList<int>>() == noted) return;
  const_cast<QWidget*>(w)->setProperty(kLastMargins, QVariant::fromValue(noted));
}

// The margins of a window's own frame, shown or not: the window manager's
// word where it gives it, else those its frame had when last seen (the
// window manager may forget a hidden window's frame, and places are saved
// at the close, after the windows were hidden), else, off X11, Qt's;
// nothing while it never had a frame. On X11 Qt's idea of the frame is not
// taken: while the window manager frames a window it can be a 1-pixel
// rectangle.
std::optional<FrameMargins> KnownMargins(const QWidget* w) {
  if (w == nullptr) return {};
  if (xcb_window_t window = XWindowOf(w)) {
    if (std::optional<FrameMargins> announced = ExtentsOf(X11Connection(), window)) {
      NoteMargins(w, *announced);
      return announced;
    }
  }
  const QList<int> last = w->property(kLastMargins).value<QList<int>>();
  if (last.size() == 4) return FrameMargins{last[0], last[1], last[2], last[3]};
  if (!w->isVisible() || OnX11()) return {};
  const QRect frame = w->frameGeometry();
  const QRect inner = w->geometry();
  const FrameMargins q{inner.left() - frame.left(), inner.top() - frame.top(),
                       frame.right() - inner.right(), frame.bottom() - inner.bottom()};
  if (q == FrameMargins{}) return {};
  return q;
}

// Where the window manager has the frame of a shown window, as the X server
// has it now (Qt learns of moves later); nothing while the window manager
// has not framed it, or off X11.
std::optional<WindowRect> ServerFrame(const QWidget* w) {
  const xcb_window_t window = XWindowOf(w);
  if (window == 0 || !w->isVisible()) return {};
  xcb_connection_t* c = X11Connection();
  if (!Managed(c, window)) return {};
  const std::optional<FrameMargins> m = ExtentsOf(c, window);
  if (!m) return {};
  NoteMargins(w, *m);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (g == nullptr) return {};
  const int width = g->width, height = g->height;
  const xcb_window_t root = g->root;
  std::free(g);
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  if (at == nullptr) return {};
  const WindowRect client{at->dst_x, at->dst_y, width, height};
  std::free(at);
  return FrameAround(client, *m);
}

// Asks the window manager for the margins of the frame it will put round a
// window not shown yet, and waits for its answer (it gives them on the
// window). Only a window manager that says it answers is asked.
std::optional<FrameMargins> AskedMargins(QWidget* w) {
  const xcb_window_t window = XWindowOf(w);
  if (window == 0) return {};
  xcb_connection_t* c = X11Connection();
  const xcb_window_t root = RootOf(c);
  const xcb_atom_t request = AtomOf(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (root == 0 || request == XCB_ATOM_NONE) return {};
  const std::vector<std::uint32_t> supported = WindowProperty(c, root, "_NET_SUPPORTED", 1024);
  if (std::find(supported.begin(), supported.end(), request) == supported.end()) return {};
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = request;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // The window manager must answer; one that does not, keeps the window
  // back no longer than the bound, and it is framed larger by the margins
  // until the window manager has framed it and it is put again.
  // One that let the bound pass once is not asked again.
  static bool unanswered = false;
  if (unanswered) return {};
  constexpr int kBoundMs = 2000;
  QElapsedTimer since;
  since.start();
  for (;;) {
    if (std::optional<FrameMargins> m = ExtentsOf(c, window)) return m;
    if (since.elapsed() >= kBoundMs) {
      unanswered = true;
      return {};
    }
    QThread::msleep(5);
  }
}

// The margins a window's frame is taken to have when it is put somewhere:
// its own, else the main window's (every window of the program gets the
// same frame), else those the window manager gives when asked.
FrameMargins MarginsFor(QWidget* w, bool mayAsk) {
  const QWidget* main = MainWindow();
  std::optional<FrameMargins> own = KnownMargins(w);
  if (!own && (main == nullptr || main == w || !KnownMargins(main)) && mayAsk)
    own = AskedMargins(w);
  return BestMargins(own, main != nullptr && main != w ? KnownMargins(main) : std::nullopt);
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

// The frame a window of the client size has with the margins.
WindowRect FrameOfClient(const QWidget* w, const FrameMargins& m) {
  return FrameAround(FromQRect(w->geometry()), m);
}

// The frame made to fit the window: no smaller than its minimum size nor
// larger than its maximum, with the frame's margins (a window whose title
// needs the room stays wider than the rectangle).
WindowRect Fitted(const QWidget* w, WindowRect frame, const FrameMargins& m) {
  const int across = m.left + m.right, down = m.top + m.bottom;
  frame.width = std::clamp(frame.width, w->minimumWidth() + across,
                           std::max(w->minimumWidth(), w->maximumWidth()) + across);
  frame.height = std::clamp(frame.height, w->minimumHeight() + down,
                            std::max(w->minimumHeight(), w->maximumHeight()) + down);
  return frame;
}

// Gives the window the frame: its client area inside the margins its frame
// has (or will have). Returns the frame given, kept inside the screen.
WindowRect SetFrame(QWidget* w, const WindowRect& wanted) {
  // Made now, if it was not: the margins of its frame are asked for on it.
  w->winId();
  const FrameMargins m = MarginsFor(w, true);
  const WindowRect frame = ClampToArea(Fitted(w, wanted, m), AvailableArea(w));
  // The client rectangle, which Qt passes on as it is; a move would add
  // the margins Qt knows, which may lag behind the frame.
  w->setGeometry(frame.left + m.left, frame.top + m.top, frame.width - m.left - m.right,
                 frame.height - m.top - m.bottom);
  return frame;
}

constexpr const char* kCentred = "quorlenOpenCentred";
constexpr const char* kPlaced = "quorlenPlaced";

bool PlacedWindowType(const QWidget* w) {
  return IsWindowOrDialog(w) && w != MainWindow() &&
         !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The windows being placed, in the order they showed, from the moment each
// shows until the window manager has framed it where it belongs; and the
// places saved for windows not shown yet, which they take when they show.
// What the window manager does with them comes as events on the windows
// (their frames announced, their moves), each of which has the places
// looked at again: no frame needs to be known when a window is placed.
class Placer : public QObject, public QAbstractNativeEventFilter {
 public:
  static constexpr const char* kName = "Placer";

  static Placer* Of(QObject* application) {
    if (application == nullptr) return nullptr;
    auto* placer = application->findChild<Placer*>(kName, Qt::FindDirectChildrenOnly);
    if (placer == nullptr) placer = new Placer(application);
    return placer;
  }

  // The window goes `how` (asked: the frame asked for, its size at least
  // for a place beside the main window), now while it is shown.
  void Place(QWidget* w, OpenPlace how, const std::optional<WindowRect>& asked) {
    Unsave(w);
    auto it = Find(w);
    if (it == entries_.end()) {
      Entry entry;
      entry.window = w;
      entry.shown.start();
      // The main window first: the others wait for it, it for none.
      it = entries_.insert(w == MainWindow() ? entries_.begin() : entries_.end(), entry);
      // Looked at once more when its frame is overdue, should no event come.
      QTimer::singleShot(kPlacingBoundMs, this, [this] { LookAgain(); });
    }
    it->how = how;
    it->asked = asked;
    it->placing = Placing{};
    Review();
  }

  // The place a hidden window takes when it next shows.
  void Save(QWidget* w, OpenPlace how, const WindowRect& frame) {
    Unsave(w);
    saved_.push_back({w, how, frame});
  }

  // A window shows: at the place saved for it, else at the place it opens
  // with (KeepWindowsOnScreen), before the window system maps it.
  void Shown(QWidget* w) {
    if (w == MainWindow()) {
      // The windows waiting for it are placed beside it once it has put
      // itself where it belongs.
      LookAgain();
      return;
    }
    if (!PlacedWindowType(w)) return;
    if (auto it = std::find_if(saved_.begin(), saved_.end(),
                               [&](const Saved& s) { return s.window == w; });
        it != saved_.end()) {
      const Saved saved = *it;
      Place(w, saved.how, saved.frame);
    } else if (w->property(kCentred).toBool()) {
      Place(w, OpenPlace::Centred, std::nullopt);
    } else if (!w->property(kPlaced).toBool() && !w->testAttribute(Qt::WA_Moved)) {
      Place(w, OpenPlace::Beside, std::nullopt);
    } else {
      Place(w, OpenPlace::AsPut, std::nullopt);
    }
    // Placed once: shown again, it keeps the place it was left at.
    w->setProperty(kPlaced, true);
    w->setProperty(kCentred, false);
  }

  void Hidden(QWidget* w) {
    if (auto it = Find(w); it != entries_.end()) entries_.erase(it);
  }

  // The program moved the window itself (not by this placement): it stays
  // where it was put.
  void MovedByProgram(QWidget* w) {
    if (!putting_) Hidden(w);
  }

  // Where the window is being put, while it is.
  std::optional<WindowRect> PutAt(const QWidget* w) const {
    for (const Entry& e : entries_) {
      if (e.window == w) return e.placing.put;
    }
    return {};
  }

  bool IsPlacing(const QWidget* w) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.window == w; });
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (entries_.empty() || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t window = 0;
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* c = X11Connection();
        if (c != nullptr &&
            (p->atom == AtomOf(c, "_NET_FRAME_EXTENTS") || p->atom == AtomOf(c, "WM_STATE"))) {
          window = p->window;
        }
        break;
      }
      case XCB_CONFIGURE_NOTIFY:
        window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        break;
      case XCB_MAP_NOTIFY:
        window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        break;
      case XCB_REPARENT_NOTIFY:
        window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        break;
      default:
        break;
    }
    if (window == 0) return false;
    bool ours = window == XWindowOf(MainWindow());
    for (Entry& e : entries_) {
      if (e.window != nullptr && window == XWindowOf(e.window)) {
        e.placing.answered = true;
        ours = true;
      }
    }
    if (ours) LookAgain();
    return false;
  }

 private:
  struct Entry {
    QPointer<QWidget> window;
    OpenPlace how = OpenPlace::AsPut;
    std::optional<WindowRect> asked;
    quorlen::Placing placing;
    QElapsedTimer shown;
  };

  explicit Placer(QObject* application) : QObject(application) {
    setObjectName(kName);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  struct Saved {
    QPointer<QWidget> window;
    OpenPlace how;
    WindowRect frame;
  };

  void Unsave(const QWidget* w) {
    std::erase_if(saved_, [&](const Saved& s) { return s.window == nullptr || s.window == w; });
  }

  std::vector<Entry>::iterator Find(const QWidget* w) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& e) { return e.window == w; });
  }

  // The places looked at again once the events now due have been handled.
  void LookAgain() {
    if (lookDue_) return;
    lookDue_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          lookDue_ = false;
          Review();
        },
        Qt::QueuedConnection);
  }

  void Review() {
    if (reviewing_) {
      LookAgain();
      return;
    }
    std::erase_if(entries_,
                  [](const Entry& e) { return e.window == nullptr || !e.window->isVisible(); });
    if (entries_.empty()) return;
    QWidget* main = MainWindow();
    std::optional<WindowRect> mainFrame;
    bool mainFramed = !OnX11();
    if (main != nullptr && main->isVisible()) {
      // Where it belongs: while it is being put somewhere, where it goes.
      if (!IsPlacing(main)) mainFrame = ServerFrame(main);
      mainFramed = mainFramed || mainFrame.has_value();
      if (!mainFrame) mainFrame = FrameRectOf(main);
    }
    std::vector<WindowRect> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != main && w->isVisible() && IsWindowOrDialog(w) && !IsPlacing(w)) {
        open.push_back(ServerFrame(w).value_or(FrameRectOf(w)));
      }
    }
    std::vector<quorlen::Placing> placing;
    for (Entry& e : entries_) {
      QWidget* w = e.window;
      const FrameMargins m = MarginsFor(w, false);
      e.placing.how = e.how;
      e.placing.frame = Fitted(w, e.asked.value_or(FrameOfClient(w, m)), m);
      e.placing.onScreen = ServerFrame(w);
      e.placing.overdue = e.shown.hasExpired(kPlacingBoundMs);
      placing.push_back(e.placing);
    }
    const std::vector<PlacingDecision> decisions =
        ReviewPlacing(placing, mainFrame, mainFramed, open, AvailableArea(main));
    std::vector<QPointer<QWidget>> windows;
    for (const Entry& e : entries_) windows.push_back(e.window);
    // A window put somewhere hears of it at once and may ask for a place
    // itself (the main window lays itself out again): each entry is found
    // anew, and a review asked for meanwhile comes after this one.
    reviewing_ = true;
    bool anyDone = false;
    for (std::size_t i = 0; i < decisions.size(); ++i) {
      const PlacingDecision& d = decisions[i];
      auto it = Find(windows[i]);
      if (windows[i] == nullptr || it == entries_.end()) continue;
      // Off X11 no frame comes to wait for.
      if (d.step == PlacingStep::Done || (d.step == PlacingStep::Put && !OnX11())) {
        anyDone = true;
        entries_.erase(it);
        if (d.step == PlacingStep::Done) continue;
      } else if (d.step == PlacingStep::Put) {
        it->placing.puts = it->placing.put == d.at ? it->placing.puts + 1 : 1;
        it->placing.answered = false;
      }
      if (d.step != PlacingStep::Put) continue;
      putting_ = true;
      const WindowRect given = SetFrame(windows[i], d.at);
      putting_ = false;
      if (auto put = Find(windows[i]); put != entries_.end()) put->placing.put = given;
    }
    reviewing_ = false;
    // A window done may be all those after it waited for.
    if (anyDone) LookAgain();
  }

  std::vector<Entry> entries_;
  std::vector<Saved> saved_;
  bool lookDue_ = false;
  bool putting_ = false;
  bool reviewing_ = false;
};

}  // namespace

void SetMainWindowForPlacement(QWidget* main) {
  MainWindow() = main;
}

WindowRect FrameRectOf(const QWidget* window) {
  if (Placer* placer = Placer::Of(qApp)) {
    if (std::optional<WindowRect> put = placer->PutAt(window)) return *put;
  }
  return FrameOfClient(window, KnownMargins(window).value_or(FrameMargins{}));
}

bool FrameKnown(const QWidget* window) {
  if (window == nullptr || window->windowHandle() == nullptr) return false;
  if (Placer* placer = Placer::Of(qApp); placer != nullptr && placer->PutAt(window)) return true;
  if (KnownMargins(window)) return true;
  // No frame yet: known only where the window system frames no window.
  const QWidget* main = MainWindow();
  return main != nullptr && main->isVisible() && !KnownMargins(main);
}

void ApplyFrameRect(QWidget* window, const WindowRect& frame) {
  Placer* placer = Placer::Of(qApp);
  if (window->isVisible() && placer != nullptr) {
    placer->Place(window, OpenPlace::AsPut, frame);
  } else {
    SetFrame(window, frame);
  }
}

void RestoreFrameRect(QWidget* window, const WindowRect& saved, bool neverPlaced) {
  const OpenPlace how = neverPlaced ? OpenPlace::Beside : OpenPlace::AsPut;
  Placer* placer = Placer::Of(qApp);
  if (placer == nullptr) return;
  if (window->isVisible()) {
    placer->Place(window, how, saved);
  } else {
    placer->Save(window, how, saved);
  }
}

bool BeingPlaced(const QWidget* window) {
  Placer* placer = Placer::Of(qApp);
  return placer != nullptr && placer->IsPlacing(window);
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

class OnScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        if (!IsWindowOrDialog(w) || !w->isVisible()) break;
        // Its frame noted while the window manager still has it.
        KnownMargins(w);
        if (event->type() == QEvent::Move && !event->spontaneous()) {
          Placer::Of(qApp)->MovedByProgram(w);
        }
        break;
      case QEvent::Show:
        if (IsWindowOrDialog(w)) Placer::Of(qApp)->Shown(w);
        break;
      case QEvent::Hide:
        if (IsWindowOrDialog(w)) Placer::Of(qApp)->Hidden(w);
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void KeepWindowsOnScreen(QObject* application) {
  Placer::Of(application);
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

}  // namespace quorlen
