/*
 * Treats a POSIX file descriptor as an array of fixed-size records. Open maps each mode to open
 * flags, and the record count is taken again from fstat at each call. Reads and writes go to
 * record number times record size. Write and Append check their bounds and then share WriteAt,
 * while WriteByte patches one byte inside an existing record.
 */
#include "core/record_file.h"

#include "platform/file_io.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace quorlen {

RecordFile::~RecordFile() {
  Close();
}

// Leaves other at -1, so its destructor does not close the moved descriptor.
RecordFile::RecordFile(RecordFile&& other) noexcept : size_(other.size_), fd_(other.fd_) {
  other.fd_ = -1;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Self-move is skipped, because Close would otherwise shut the descriptor about to be taken.
  if (this != &other) {
    Close();
    size_ = other.size_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int RecordFile::Open(const std::string& path, Mode mode) {
  // Reopening closes the previous descriptor first, so none is leaked.
  Close();
  int flags = 0;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case Mode::kOpenOrCreate:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  int err = 0;
  fd_ = OpenRegularFile(path, flags, err);
  return err;
}

void RecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::int32_t RecordFile::RecordCount() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  // Integer division drops a cut-off last record: 35 bytes of 16-byte records give 2.
  const auto count = static_cast<std::int64_t>(st.st_size) / static_cast<std::int64_t>(size_);
  // The count is clamped to INT32_MAX, so a huge file does not yield a negative count.
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

bool RecordFile::HasPartialRecord() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  return static_cast<std::size_t>(st.st_size) % size_ != 0;
}

int RecordFile::Read(std::int32_t n, std::string& out) const {
  if (fd_ < 0) return EBADF;
  if (n < 0) return ERANGE;
  std::string buf(size_, '\0');
  std::size_t got = 0;
  const auto offset = static_cast<off_t>(n) * static_cast<off_t>(size_);
  if (int err = PreadAll(fd_, buf.data(), size_, offset, got); err != 0) return err;
  // A short read means n lies past the last whole record. For example, n = 2 in a 40-byte file of
  // 16-byte records gets only 8 bytes.
  if (got < size_) return ERANGE;
  out = std::move(buf);
  return 0;
}

int RecordFile::ReadRange(std::int32_t first, std::int32_t count, std::string& bytes) const {
  bytes.clear();
  if (fd_ < 0) return EBADF;
  if (first < 0 || count < 0) return ERANGE;
  bytes.assign(static_cast<std::size_t>(count) * size_, '\0');
  std::size_t got = 0;
  const auto offset = static_cast<off_t>(first) * static_cast<off_t>(size_);
  if (int err = PreadAll(fd_, bytes.data(), bytes.size(), offset, got); err != 0) {
    bytes.clear();
    return err;
  }
  // A cut-off tail is dropped: 40 bytes read with 16-byte records keep 32.
  bytes.resize(got - got % size_);
  return 0;
}

int RecordFile::Write(std::int32_t n, std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  if (bytes.size() != size_) return EINVAL;
  const std::int32_t count = RecordCount();
  // The -1 comes from a failed fstat, whose errno is returned; EIO covers an errno of 0.
  if (count < 0) return errno != 0 ? errno : EIO;
  // n == count is allowed, so Write may extend the file by exactly one record but never leave a
  // gap.
  if (n < 0 || n > count) return ERANGE;
  return WriteAt(n, bytes);
}

int RecordFile::Append(std::string_view bytes, std::int32_t& n) {
  if (fd_ < 0) return EBADF;
  if (bytes.size() != size_) return EINVAL;
  // Appending at the whole-record count writes over a cut-off last record instead of after it.
  n = RecordCount();
  if (n < 0) return errno != 0 ? errno : EIO;
  return WriteAt(n, bytes);
}

int RecordFile::WriteAt(std::int32_t n, std::string_view bytes) {
  const auto offset = static_cast<off_t>(n) * static_cast<off_t>(size_);
  return PwriteAll(fd_, bytes, offset);
}

int RecordFile::WriteByte(std::int32_t n, std::size_t offset, std::uint8_t value) {
  if (fd_ < 0) return EBADF;
  if (offset >= size_) return EINVAL;
  const std::int32_t count = RecordCount();
  if (count < 0) return errno != 0 ? errno : EIO;
  // Unlike Write, n must name an existing record, so this never extends the file.
  if (n < 0 || n >= count) return ERANGE;
  const char c = static_cast<char>(value);
  const auto at = static_cast<off_t>(n) * static_cast<off_t>(size_) + static_cast<off_t>(offset);
  return PwriteAll(fd_, &c, 1, at);
}

}  // namespace quorlen
