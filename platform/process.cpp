/*
 * Starts a program through a double fork, with a close-on-exec pipe carrying back the errno of a
 * failed fork or exec.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quorlen {

int StartDetached(const std::string& path, const std::vector<std::string>& args) {
  if (path.empty()) return ENOENT;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through a close-on-exec pipe: a
  // successful exec closes it without a word.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return err;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::setsid();
    // The intermediate child forks again and exits, so the program runs in a grandchild that is
    // not a session leader and that this process never waits for.
    pid_t grandchild = ::fork();
    if (grandchild < 0) {
      int err = errno;
      (void)!::write(fds[1], &err, sizeof err);
      ::_exit(1);
    }
    if (grandchild > 0) ::_exit(0);
    ::execv(path.c_str(), argv.data());
    int err = errno;
    (void)!::write(fds[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  // Reaping the intermediate child, which exits at once, leaves no zombie behind.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  // read gives 0 once the child's exit and the grandchild's exec have closed every write end; only
  // a full errno-sized read counts as a failure.
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

}  // namespace quorlen
