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
#include <vector>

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

// Where a shown window is on the display, as the X server has it: the frame
// the window manager put round it (the window's ancestor just below the
// root). Nothing while the window manager has not framed it yet.
inline std::optional<QRect> ScreenFrameOf(const QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window == nullptr || window->windowHandle() == nullptr) return {};
  xcb_connection_t* c = x11->connection();
  xcb_window_t w = static_cast<xcb_window_t>(window->windowHandle()->winId());
  const xcb_window_t own = w;
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree == nullptr) return {};
    const bool top = tree->parent == tree->root;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (top) break;
    w = parent;
  }
  if (w == own) return {};  // not framed
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g == nullptr) return {};
  const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  std::free(g);
  return frame;
}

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
