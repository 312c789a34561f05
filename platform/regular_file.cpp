#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quorlen {

int OpenRegularFile(const std::string& path, int flags, int& err, mode_t mode) {
  err = 0;
  // Look first, so that a device or FIFO is never opened at all; the check
  // after the open closes the gap of a file swapped in between.
  if (KindOfPath(path) == PathKind::kOther) {
    err = kNotRegularFile;
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    err = errno;
    // O_NOFOLLOW reports a link as ELOOP; a folder opened for writing as EISDIR.
    if (err == ELOOP || err == EISDIR) err = kNotRegularFile;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    err = kNotRegularFile;
    return -1;
  }
  return fd;
}

std::string OpenErrorText(int err) {
  if (err == kNotRegularFile) return "not a regular file";
  return std::strerror(err);
}

PathKind KindOfPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return PathKind::kMissing;
  return S_ISREG(st.st_mode) ? PathKind::kRegular : PathKind::kOther;
}

}  // namespace quorlen
