/*
 * Reads the parameter text files from one folder, matching names without regard to case, and
 * caches each result by name, including a failed read, so each name is opened at most once unless
 * Preload sets its bytes. N7Cursor and N7Lines step through the loaded bytes line by line.
 */
#include "n7/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_names.h"

namespace quorlen {
namespace {

// At most kMaxN7FileBytes of a regular file. O_NONBLOCK keeps a FIFO left in
// the folder from stalling the open; it is refused by the type test anyway.
std::optional<std::string> ReadTextFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[16384];
  // Reading stops once kMaxN7FileBytes are held, so a larger file is cut off there without an
  // error.
  while (bytes.size() < kMaxN7FileBytes) {
    const std::size_t want = std::min(sizeof chunk, kMaxN7FileBytes - bytes.size());
    const ssize_t n = ::read(fd, chunk, want);
    // A read interrupted by a signal is retried; any other read error discards the whole file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

N7TextFiles::N7TextFiles(std::string folder) : folder_(std::move(folder)) {}

const std::string* N7TextFiles::Load(std::string_view name) {
  auto it = files_.find(name);
  if (it == files_.end()) {
    // A failed read is stored as an empty optional, so later Loads return nullptr without opening
    // the file again.
    it = files_.emplace(std::string(name), ReadTextFile(FindFileNoCase(folder_, name))).first;
  }
  return it->second ? &*it->second : nullptr;
}

void N7TextFiles::Preload(std::string_view name, std::string bytes) {
  // Replaces any cached entry, including a failed read, with the given bytes.
  files_.insert_or_assign(std::string(name), std::move(bytes));
}

std::size_t N7Cursor::LineEnd() const {
  const std::size_t end = bytes_.find('\n', pos_);
  return end == std::string_view::npos ? bytes_.size() : end;
}

std::string N7Cursor::RestOfLine() {
  const std::size_t end = LineEnd();
  std::string text(bytes_.substr(pos_, end - pos_));
  // Removes every '\r' in the line, not only a trailing one.
  std::erase(text, '\r');
  pos_ = std::min(end + 1, bytes_.size());
  return text;
}

void N7Cursor::SkipLine() {
  pos_ = std::min(LineEnd() + 1, bytes_.size());
}

// Strips only one trailing '\r'. A final newline does not produce an extra empty line, because
// pos_ then equals the size.
bool N7Lines::Next(std::string_view& line) {
  if (pos_ >= bytes_.size()) return false;
  std::size_t end = bytes_.find('\n', pos_);
  if (end == std::string_view::npos) end = bytes_.size();
  line = bytes_.substr(pos_, end - pos_);
  pos_ = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace quorlen
