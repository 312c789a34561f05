#include "core/buffered_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include "platform/file_modes.h"

namespace quorlen {

BufferedTarget::BufferedTarget() {
  buf_.reserve(kTargetBufferSize);
}

BufferedTarget::~BufferedTarget() {
  Close();
}

int BufferedTarget::OpenWith(const std::string& path, int flags) {
  Close();
  // A target is a regular file: never a device or a fifo that would block.
  fd_ = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, kFileMode);
  if (fd_ < 0) return errno;
  const int fl = ::fcntl(fd_, F_GETFL);
  if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  lastError_ = 0;
  return 0;
}

int BufferedTarget::Create(const std::string& path) {
  return OpenWith(path, O_TRUNC);
}

int BufferedTarget::OpenAppend(const std::string& path) {
  return OpenWith(path, O_APPEND);
}

void BufferedTarget::Count(std::size_t n) {
  BytesCounted += static_cast<std::int64_t>(n);
  while (BytesCounted > 1024) {
    BytesCounted -= 1024;
    if (FreeKB > 0) --FreeKB;
  }
}

void BufferedTarget::Put(std::string_view bytes) {
  Count(bytes.size());
  // After a failed write everything waits in the buffer for the next target.
  if (lastError_ != 0) {
    buf_.append(bytes);
    return;
  }
  while (!bytes.empty()) {
    const std::size_t room = buf_.size() < limit_ ? limit_ - buf_.size() : 0;
    const std::size_t n = std::min(room, bytes.size());
    buf_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (buf_.size() >= limit_ && Flush() != 0) {
      buf_.append(bytes);
      return;
    }
  }
}

void BufferedTarget::PutCounted(std::string_view bytes) {
  bytes = bytes.substr(0, 255);
  const char length = static_cast<char>(bytes.size());
  Put(std::string_view(&length, 1));
  Put(bytes);
}

int BufferedTarget::Flush() {
  if (buf_.empty()) return 0;
  if (fd_ < 0) {
    lastError_ = EBADF;
    FreeKB = 0;
    return lastError_;
  }
  std::size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buf_.erase(0, done);
  if (!buf_.empty()) {
    // The volume is full or gone: the engine's next check asks for another.
    FreeKB = 0;
    return lastError_;
  }
  lastError_ = 0;
  return 0;
}

int BufferedTarget::Close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc != 0 ? errno : 0;
}

int BufferedTarget::FlushAndClose() {
  const int flush = Flush();
  const int close = Close();
  return flush != 0 ? flush : close;
}

void BufferedTarget::Discard() {
  buf_.clear();
  lastError_ = 0;
}

void BufferedTarget::SetLimitForFreeKB(std::int64_t freeKB) {
  if (freeKB < 10) {
    const std::int64_t limit = std::max<std::int64_t>((freeKB - 5) * 1024, 64);
    SetLimit(static_cast<std::size_t>(limit));
  } else {
    SetLimit(kTargetBufferSize);
  }
}

void BufferedTarget::SetLimit(std::size_t limit) {
  limit = std::clamp<std::size_t>(limit, 64, kTargetBufferSize);
  limit_ = limit - limit % 64;
}

}  // namespace quorlen
