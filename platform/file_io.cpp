/*
 * Reads and writes files through POSIX descriptors and reports every failure as an errno value.
 * ReadWholeFile opens without blocking, refuses anything but a regular file, and holds the read to
 * a size bound both before and during reading. The write loops retry after EINTR and short writes.
 * Each first asks Room how much a live SimulatedDisk still takes, so a test can make a write run
 * out of space partway. Atomic rewrites are handed to WriteNamedFile.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/file_modes.h"
#include "platform/named_file.h"
#include "platform/regular_file.h"

namespace quorlen {

int ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes) {
  out.clear();
  // O_NONBLOCK: opening a FIFO would wait for a writer; the kind is checked
  // on the descriptor before anything is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISREG(st.st_mode)) err = kNotRegularFile;
  // The size from fstat is checked first, so an oversized file is refused without reading any of
  // it.
  if (err == 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) err = EFBIG;
  if (err == 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (err == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // An interrupted read is retried; any other error ends the loop through err.
      if (errno != EINTR) err = errno;
      continue;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the bound as well.
    if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
      err = EFBIG;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // On failure out is emptied, so a caller never sees part of a file.
  if (err != 0) out.clear();
  return err;
}

int WriteFileAtomic(const std::string& path, std::string_view bytes) {
  NamedFile::Options options;
  options.replaceAnything = true;
  return WriteNamedFile(path, bytes, options);
}

int AppendToFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  // A close error is reported only when the write succeeded, so the first error is the one
  // returned.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

int PreadAll(int fd, char* buf, std::size_t n, std::int64_t offset, std::size_t& got) {
  got = 0;
  while (got < n) {
    // Each retry reads at offset + got, so the pieces of a short read land one after another.
    const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

namespace {

// Set by the most recently constructed SimulatedDisk; every write consults it through Room.
SimulatedDisk* g_simulatedDisk = nullptr;

// The bytes of n for the file open as fd that the simulated disk still
// takes (all without one, or for a file on another disk).
std::size_t Room(int fd, std::size_t n) {
  if (g_simulatedDisk == nullptr) return n;
  if (!g_simulatedDisk->Folder().empty()) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not end its result with a 0 byte, so only its first len bytes are compared
    // with the folder.
    const ssize_t len = ::readlink(link.c_str(), path, sizeof path - 1);
    if (len < 0 ||
        std::string_view(path, static_cast<std::size_t>(len))
                .substr(0, g_simulatedDisk->Folder().size()) != g_simulatedDisk->Folder()) {
      return n;
    }
  }
  return g_simulatedDisk->Take(n);
}

}  // namespace

SimulatedDisk::SimulatedDisk(std::int64_t room, std::string folder)
    : room_(room), folder_(std::move(folder)) {
  g_simulatedDisk = this;
}

SimulatedDisk::~SimulatedDisk() {
  // A newer disk may have taken the slot since; only the disk that still holds it clears it.
  if (g_simulatedDisk == this) g_simulatedDisk = nullptr;
}

std::size_t SimulatedDisk::Take(std::size_t n) {
  // The result is clamped to 0..room_: with 100 bytes of room, a 250-byte request gets 100 and
  // leaves 0, and a negative room gives 0.
  const auto fits = static_cast<std::size_t>(
      std::max<std::int64_t>(0, std::min<std::int64_t>(room_, static_cast<std::int64_t>(n))));
  room_ -= static_cast<std::int64_t>(fits);
  return fits;
}

int PwriteAll(int fd, const char* buf, std::size_t n, std::int64_t offset) {
  const std::size_t room = Room(fd, n);
  std::size_t done = 0;
  while (done < n) {
    // The room is fixed before the loop. With room 100 and n 250, 100 bytes are written and then
    // ENOSPC comes back, as a full disk would leave it.
    if (done == room) return ENOSPC;
    const ssize_t r = ::pwrite(fd, buf + done, room - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(r);
  }
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  std::size_t room = Room(fd, bytes.size());
  while (!bytes.empty()) {
    if (room == 0) return ENOSPC;
    // The room starts at no more than bytes.size() and both shrink by r, so the count never runs
    // past the bytes that remain.
    const ssize_t r = ::write(fd, bytes.data(), room);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(r));
    room -= static_cast<std::size_t>(r);
  }
  return 0;
}

std::int64_t FreeBytesAt(const std::string& path) {
  struct statvfs vfs {};
  if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return -1;
  // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

}  // namespace quorlen
