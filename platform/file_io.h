#pragma once
// Whole-file reads and crash-safe rewrites. Failures come back as an errno
// value (0 = success).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

// No bound on the size of a file ReadWholeFile takes.
inline constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);
// The most a settings, table, list or definitions file of the data folder may
// hold: far above any real one, and a file that size is read at once.
inline constexpr std::size_t kTextFileMaxBytes = 16u << 20;

// Reads the whole file into out. Returns 0 or the errno of the failure. Only
// a regular file (or a link to one) is read: a FIFO, device, socket or
// folder in its place is refused at once with kNotRegularFile
// (platform/regular_file.h), never waited on; a file of more than maxBytes
// is refused with EFBIG.
int ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes = kAnySize);

// Replaces the file's contents with bytes: writes a new file beside it,
// flushes it to disk and renames it over the old one, so a crash in the middle
// leaves either the old or the new file, never a half-written one. A file
// replaced keeps its mode; a new one gets the program's file mode less the
// umask. Whatever else is at the name (a link, a second name of another
// file) is replaced, never written through; a folder is not.
// Returns 0 or the errno of the failure (the old file is then untouched).
int WriteFileAtomic(const std::string& path, std::string_view bytes);

// Appends bytes at the end of the file, creating it when missing.
int AppendToFile(const std::string& path, std::string_view bytes);

// Reads up to n bytes at offset, going on after short reads; got receives how
// many were read (fewer than n only at the end of the file).
int PreadAll(int fd, char* buf, std::size_t n, std::int64_t offset, std::size_t& got);
// Writes all n bytes at offset, going on after short writes.
int PwriteAll(int fd, const char* buf, std::size_t n, std::int64_t offset);
inline int PwriteAll(int fd, std::string_view bytes, std::int64_t offset) {
  return PwriteAll(fd, bytes.data(), bytes.size(), offset);
}
// Writes all of bytes at the file's current position, going on after short
// writes.
int WriteAll(int fd, std::string_view bytes);

// A disk that fills up, for tests of what a full disk does: while one lives,
// every write through PwriteAll and WriteAll takes from its room, and a write
// that does not fit is cut where the room ends and fails with ENOSPC, as on a
// real disk. Room() serves as the free-space source; SetRoom gives space back.
// With a folder, only the files below it are on the simulated disk.
class SimulatedDisk {
 public:
  explicit SimulatedDisk(std::int64_t room, std::string folder = {});
  ~SimulatedDisk();
  SimulatedDisk(const SimulatedDisk&) = delete;
  SimulatedDisk& operator=(const SimulatedDisk&) = delete;
  void SetRoom(std::int64_t room) { room_ = room; }
  std::int64_t Room() const { return room_; }
  // How many of n bytes still fit; they are taken from the room.
  std::size_t Take(std::size_t n);
  const std::string& Folder() const { return folder_; }

 private:
  std::int64_t room_;
  std::string folder_;
};

// Free bytes for an unprivileged user on the volume that holds path; -1 when
// path does not exist or its volume cannot be read (a missing folder is never
// measured on whatever disk holds its parent).
std::int64_t FreeBytesAt(const std::string& path);

}  // namespace quorlen
