/*
 * Implements the buffered target. A copy target writes through replacement_, a new file that takes
 * the name on Close, while an in-place target writes through fd_; Fd picks whichever is open. Put
 * fills buf_ up to limit_ and flushes. Flush keeps any unwritten bytes and zeroes FreeKB, so the
 * engine moves to a new target. An opening clears lastError_ only when it succeeds.
 */
#include "core/buffered_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorlen {

BufferedTarget::BufferedTarget() {
  buf_.reserve(kTargetBufferSize);
}

BufferedTarget::~BufferedTarget() {
  Close();
}

std::string TargetErrorText(int err) {
  return NamedFileErrorText(err);
}

int BufferedTarget::OpenWith(const std::string& path, int flags) {
  Close();
  createdNew_ = false;
  path_ = path;
  int err = 0;
  fd_ = quorlen::OpenInPlace(path, flags, createdNew_, err);
  if (fd_ >= 0) lastError_ = 0;
  return err;
}

int BufferedTarget::Create(const std::string& path) {
  Close();
  path_ = path;
  const int err = replacement_.Begin(path);
  // Counts as new only when Begin found no file at the name.
  createdNew_ = err == 0 && !replacement_.Existed();
  if (err == 0) lastError_ = 0;
  return err;
}

int BufferedTarget::OpenAppend(const std::string& path) {
  return OpenWith(path, O_APPEND);
}

int BufferedTarget::OpenUnchanged(const std::string& path) {
  return Create(path);
}

int BufferedTarget::OpenInPlace(const std::string& path) {
  return OpenWith(path, 0);
}

int BufferedTarget::Empty() {
  const int fd = Fd();
  if (fd < 0) return EBADF;
  // Seeks back to 0 as well: an in-place descriptor keeps its offset after truncation, and later
  // writes would leave a hole before them.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return errno;
  return 0;
}

void BufferedTarget::CloseDroppingNewEmpty() {
  if (replacement_.IsOpen()) {
    replacement_.Abandon();
    return;
  }
  if (fd_ < 0) return;
  struct stat open {
  }, named{};
  // The file is unlinked only when this opening created it, it is still empty, and the name still
  // leads to the same device and inode, so a file put at the name meanwhile is kept.
  const bool drop = createdNew_ && ::fstat(fd_, &open) == 0 && open.st_size == 0 &&
                    ::lstat(path_.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
                    named.st_ino == open.st_ino;
  Close();
  if (drop) ::unlink(path_.c_str());
}

void BufferedTarget::Count(std::size_t n) {
  BytesCounted += static_cast<std::int64_t>(n);
  // Only whole KBs are taken: 2,500 bytes lower FreeKB by 2 and leave 452 counted. Exactly 1,024
  // bytes stay counted until more arrive, because the test is strict.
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
    // room is 0 when the buffer already holds the limit or more, for example after the limit was
    // lowered; n is then 0 and the flush below runs.
    const std::size_t room = buf_.size() < limit_ ? limit_ - buf_.size() : 0;
    const std::size_t n = std::min(room, bytes.size());
    buf_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    // When the flush fails, the rest of bytes goes into the buffer past the limit, so nothing is
    // dropped.
    if (buf_.size() >= limit_ && Flush() != 0) {
      buf_.append(bytes);
      return;
    }
  }
}

void BufferedTarget::PutCounted(std::string_view bytes) {
  // Longer input is cut so the count fits in one byte: 300 bytes give length 255 and only the
  // first 255 bytes.
  bytes = bytes.substr(0, 255);
  const char length = static_cast<char>(bytes.size());
  Put(std::string_view(&length, 1));
  Put(bytes);
}

int BufferedTarget::Flush() {
  if (buf_.empty()) return 0;
  const int fd = Fd();
  if (fd < 0) {
    lastError_ = EBADF;
    FreeKB = 0;
    return lastError_;
  }
  std::size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t n = ::write(fd, buf_.data() + done, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Only written bytes are erased, so after a failed write the rest stays at the front in order.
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
  if (replacement_.IsOpen()) return replacement_.Commit();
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
  // Clearing the error lets the next Put write through again.
  lastError_ = 0;
}

void BufferedTarget::SetLimitForFreeKB(std::int64_t freeKB) {
  if (freeKB < 10) {
    // Five KB are kept in reserve: with 8 KB free the limit is (8-5) x 1024 = 3,072 bytes, and
    // with 5 KB or less the max gives 64.
    const std::int64_t limit = std::max<std::int64_t>((freeKB - 5) * 1024, 64);
    SetLimit(static_cast<std::size_t>(limit));
  } else {
    SetLimit(kTargetBufferSize);
  }
}

void BufferedTarget::SetLimit(std::size_t limit) {
  limit = std::clamp<std::size_t>(limit, 64, kTargetBufferSize);
  // The limit is clamped to 64..16,384, then rounded down to a multiple of 64, so 3,100 gives
  // 3,072.
  limit_ = limit - limit % 64;
}

}  // namespace quorlen
