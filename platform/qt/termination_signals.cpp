/*
 * Turns SIGTERM and SIGINT into a Qt signal through a socket pair: the handler writes the signal
 * number into g_fds[0], and a QSocketNotifier on g_fds[1] reads it on the event loop. Both ends
 * are non-blocking, so the handler never waits on a full pipe and the reader stops once it is
 * empty.
 */
#include "platform/qt/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace quorlen {
namespace {

int g_fds[2] = {-1, -1};

extern "C" void OnTerminationSignal(int sig) {
  // The write can change errno under the code the signal interrupted, so it is put back.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!::write(g_fds[0], &byte, 1);
  errno = saved;
}

bool g_owned = false;  // a TerminationSignals object hears the pipe

}  // namespace

bool CatchTerminationSignals() {
  // Already made: a second call installs nothing more.
  if (g_fds[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
    g_fds[0] = g_fds[1] = -1;
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  return true;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (g_owned || !CatchTerminationSignals()) return;  // another object holds the handlers
  g_owned = true;
  notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
  installed_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (!installed_) return;
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  delete notifier_;
  ::close(g_fds[0]);
  ::close(g_fds[1]);
  // Reset, so a later CatchTerminationSignals makes a new pair.
  g_fds[0] = g_fds[1] = -1;
  g_owned = false;
}

// Several signals may wait behind one wake-up; each byte read emits once.
void TerminationSignals::OnReadable() {
  unsigned char byte = 0;
  while (::read(g_fds[1], &byte, 1) == 1) emit terminationRequested(byte);
}

}  // namespace quorlen
