/*
 * DeviceSink opens its device lazily on the first Put and keeps that descriptor until Reset, until
 * SetDevice names a different device, or until destruction. error_ holds the text of the last
 * failure and is not cleared by later successes. Callers are expected to call Put while it returns
 * Taken, and on WouldBlock to wait until Writable is true before calling it again.
 */
#include "printing/raw_print_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorlen {

DeviceSink::~DeviceSink() {
  Reset();
}

void DeviceSink::SetDevice(const std::string& device) {
  if (device == device_) return;
  Reset();
  device_ = device;
}

void DeviceSink::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RawPrintSink::Result DeviceSink::Put(char c) {
  if (fd_ < 0) {
    if (device_.empty()) {
      error_ = "no device named";
      return Result::Unusable;
    }
    // Because of O_NONBLOCK, a busy device makes write fail with EAGAIN instead of waiting, and
    // that becomes WouldBlock below.
    fd_ = ::open(device_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = device_ + ": " + std::strerror(errno);
      return Result::Unusable;
    }
    struct stat st {};
    // A printer is a device or a pipe; a plain file or a folder is refused.
    if (::fstat(fd_, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      error_ = device_ + ": not a device";
      Reset();
      return Result::Unusable;
    }
  }
  // The loop repeats only on EINTR; every other outcome returns.
  for (;;) {
    const ssize_t n = ::write(fd_, &c, 1);
    if (n == 1) return Result::Taken;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Result::WouldBlock;
    error_ = device_ + ": " + (n < 0 ? std::strerror(errno) : "nothing written");
    Reset();
    return Result::Unusable;
  }
}

bool DeviceSink::Writable() {
  if (fd_ < 0) return true;  // the next Put opens it and tells
  // A timeout of 0 makes poll report the current state without waiting.
  pollfd p{fd_, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
}

}  // namespace quorlen
