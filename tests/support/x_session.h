#pragma once
// A display of the test's own with a window manager on it, for the tests
// that must see what a window manager does (frames, stacking, which window
// has the keyboard): Xvfb on a display number it picks itself, openbox on
// it, both ended with the session (and by the system if the test dies).
// The session's own folders (openbox's cache and configuration) lie inside
// a temporary folder that goes with it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/qt/window_frame.h"

namespace quorlen::testing {

class XSession {
 public:
  XSession() = default;
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession() { Stop(); }

  // Starts the display (width by height) and the window manager, and points
  // DISPLAY and QT_QPA_PLATFORM at them. False, with why, when either could
  // not be started. Two sessions started at the same moment (two such tests
  // run side by side) now and then lose the window manager at once, so a
  // start is tried three times.
  bool Start(int width, int height, std::string& why) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (StartOnce(width, height, why)) return true;
      Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(200 * (attempt + 1)));
    }
    return false;
  }

  void Stop() {
    for (pid_t* pid : {&wm_, &xvfb_}) {
      if (*pid <= 0) continue;
      ::kill(*pid, SIGTERM);
      ::waitpid(*pid, nullptr, 0);
      *pid = -1;
    }
  }

  const std::string& display() const { return display_; }

 private:
  using Clock = std::chrono::steady_clock;

  bool StartOnce(int width, int height, std::string& why) {
    if (!home_.isValid()) return Fail(why, "no temporary folder for the session");
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return Fail(why, "no pipe");
    const std::string fd = std::to_string(pipeFds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    xvfb_ =
        Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"}, pipeFds[0]);
    ::close(pipeFds[1]);
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (xvfb_ > 0 && number.find('\n') == std::string::npos && Clock::now() < until) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (xvfb_ <= 0 || number.find('\n') == std::string::npos) {
      return Fail(why, "Xvfb did not start (package xvfb)");
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", display_.c_str(), 1);
    const QByteArray home = home_.path().toLocal8Bit();
    // openbox keeps its files in the session's folder, not the user's.
    wm_ = Spawn({"env", "XDG_CACHE_HOME=" + home.toStdString() + "/cache",
                 "XDG_CONFIG_HOME=" + home.toStdString() + "/config", "openbox", "--sm-disable"},
                -1);
    if (wm_ <= 0 || !WaitForWindowManager()) {
      return Fail(why, "openbox did not take the display (packages openbox, x11-utils)");
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
  }

  static bool Fail(std::string& why, const char* text) {
    why = text;
    return false;
  }

  // Starts the program of args[0] (found on PATH), its output thrown away;
  // the child ends when the test does. closeInChild: a descriptor of the
  // parent's the child must not hold.
  static pid_t Spawn(const std::vector<std::string>& args, int closeInChild) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (closeInChild >= 0) ::close(closeInChild);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }

  // The window manager announces itself on the root window.
  bool WaitForWindowManager() {
    const std::string command =
        "xprop -display " + display_ + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      if (FILE* out = ::popen(command.c_str(), "r")) {
        char line[256] = {};
        const bool got = std::fgets(line, sizeof line, out) != nullptr;
        ::pclose(out);
        if (got && std::string(line).find("window id") != std::string::npos) return true;
      }
      if (::waitpid(wm_, nullptr, WNOHANG) != 0) {
        wm_ = -1;  // ended, and reaped: nothing for Stop to end
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  QTemporaryDir home_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};

// The X server's connection and a top-level window's X11 window; nothing
// off X11 or before the window is made.
inline xcb_connection_t* QtConnection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

inline xcb_window_t XWindowOf(const QWidget* window) {
  if (QtConnection() == nullptr || window == nullptr || window->windowHandle() == nullptr) return 0;
  return static_cast<xcb_window_t>(window->windowHandle()->winId());
}

// The frame the window manager put round a shown window: the window's
// ancestor just below the root. 0 while the window manager has not framed
// it yet.
inline xcb_window_t FrameWindowOf(const QWidget* window) {
  xcb_connection_t* c = QtConnection();
  const xcb_window_t own = XWindowOf(window);
  if (own == 0) return 0;
  xcb_window_t w = own;
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree == nullptr) return 0;
    const bool top = tree->parent == tree->root;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (top) break;
    w = parent;
  }
  return w == own ? 0 : w;
}

// Where a shown window is on the display, as the X server has it: the frame
// the window manager put round it. Nothing while the window manager has not
// framed it yet.
inline std::optional<QRect> ScreenFrameOf(const QWidget* window) {
  const xcb_window_t w = FrameWindowOf(window);
  if (w == 0) return {};
  xcb_connection_t* c = QtConnection();
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g == nullptr) return {};
  const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  std::free(g);
  return frame;
}

// Once the window manager has framed the window where the program put it
// (a window shown is placed again as the frames it opens beside come).
inline bool WaitPlaced(const QWidget* window) {
  return QTest::qWaitFor(
      [&] { return window->isVisible() && !BeingPlaced(window) && ScreenFrameOf(window); }, 20000);
}

// Where a shown window's client area is on the display, as the X server
// has it.
inline std::optional<QRect> ScreenClientOf(const QWidget* window) {
  const xcb_window_t w = XWindowOf(window);
  if (w == 0) return {};
  xcb_connection_t* c = QtConnection();
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g == nullptr) return {};
  const QSize size(g->width, g->height);
  const xcb_window_t root = g->root;
  std::free(g);
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  if (at == nullptr) return {};
  const QRect client(QPoint(at->dst_x, at->dst_y), size);
  std::free(at);
  return client;
}

// Asks the window manager to put a shown window's frame at `frame`, as a
// user dragging and resizing it would (or a pager, which asks the same way).
// The client area asked for leaves room for the margins of its frame now.
inline void MoveByWindowManager(const QWidget* window, const QRect& frame) {
  const std::optional<QRect> now = ScreenFrameOf(window);
  const std::optional<QRect> inner = ScreenClientOf(window);
  if (!now || !inner) return;
  xcb_connection_t* c = QtConnection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  const char name[] = "_NET_MOVERESIZE_WINDOW";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (atom == nullptr) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = XWindowOf(window);
  message.type = atom->atom;
  std::free(atom);
  // North-west gravity (the frame's top left at x, y), x, y, width and
  // height given, asked by a pager.
  constexpr std::uint32_t kNorthWest = 1, kAll = 0xf << 8, kPager = 2 << 12;
  message.data.data32[0] = kNorthWest | kAll | kPager;
  message.data.data32[1] = static_cast<std::uint32_t>(frame.x());
  message.data.data32[2] = static_cast<std::uint32_t>(frame.y());
  message.data.data32[3] =
      static_cast<std::uint32_t>(frame.width() - (now->width() - inner->width()));
  message.data.data32[4] =
      static_cast<std::uint32_t>(frame.height() - (now->height() - inner->height()));
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

// What the window manager does with the frames on the display, as another
// client sees it: each top-level window's place and size from the moment it
// is mapped, and every change after. Read() takes in what happened since.
class FrameWatch {
 public:
  FrameWatch() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_) != 0) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root, XCB_CW_EVENT_MASK, &mask);
    // Selected before anything the test does next.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;
  ~FrameWatch() { xcb_disconnect(c_); }

  void Read() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
          const auto* n = reinterpret_cast<xcb_create_notify_event_t*>(e);
          Of(n->window).now =
              QRect(n->x, n->y, n->width + 2 * n->border_width, n->height + 2 * n->border_width);
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          const auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(e);
          Frame& f = Of(n->window);
          f.now =
              QRect(n->x, n->y, n->width + 2 * n->border_width, n->height + 2 * n->border_width);
          if (f.mapped) f.since.push_back(f.now);
          break;
        }
        case XCB_MAP_NOTIFY: {
          Frame& f = Of(reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
          f.mapped = true;
          f.since.push_back(f.now);
          break;
        }
        default:
          break;
      }
      std::free(e);
    }
  }

  // The frame's place and size when it was first mapped and at each change
  // since; empty while it has not been mapped.
  std::vector<QRect> SinceMapped(xcb_window_t frame) {
    Read();
    for (const auto& [window, f] : frames_) {
      if (window == frame) return f.since;
    }
    return {};
  }

 private:
  struct Frame {
    QRect now;
    bool mapped = false;
    std::vector<QRect> since;
  };
  Frame& Of(xcb_window_t window) {
    for (auto& [w, f] : frames_) {
      if (w == window) return f;
    }
    frames_.push_back({window, {}});
    return frames_.back().second;
  }

  xcb_connection_t* c_;
  std::vector<std::pair<xcb_window_t, Frame>> frames_;
};

// The whole run of a Qt test class on a display and window manager of its
// own (nothing of the user's desktop is touched); 1 when either could not be
// started. name opens the error line.
template <class Test>
int RunOnOwnDisplay(const char* name, int argc, char** argv) {
  XSession display;
  std::string why;
  if (!display.Start(1280, 1024, why)) {
    std::fprintf(stderr, "%s: %s\n", name, why.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace quorlen::testing
