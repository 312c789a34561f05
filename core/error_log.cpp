#include "core/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"

namespace quorlen {

std::string ErrorLogPrefix(const DateTime& t) {
  return LongToStrPad(t.year, 4, true) + " " + LongToStrPad(t.month, 2, true) + " " +
         LongToStrPad(t.day, 2, true) + " " + LongToStrPad(t.hour, 2, true) + ":" +
         LongToStrPad(t.minute, 2, true) + " : ";
}

void ErrorLog::Note(std::string text) {
  if (pending_.size() >= kMaxPending) {
    pending_.pop_front();
    ++dropped_;
  }
  pending_.push_back(std::move(text));
}

int ErrorLog::Flush(const std::string& path, const DateTime& now, std::string& location) {
  if (pending_.empty() && dropped_ == 0 && location.empty()) return 0;
  const std::string prefix = ErrorLogPrefix(now);
  std::string out;
  if (dropped_ > 0) {
    out += prefix + std::to_string(dropped_) + " earlier error lines were dropped\r\n";
  }
  for (const auto& line : pending_) out += prefix + line + "\r\n";
  if (!location.empty()) out += prefix + location + "\r\n";
  int err = AppendText(path, out);
  if (err == 0) {
    pending_.clear();
    dropped_ = 0;
    location.clear();
  }
  return err;
}

int ErrorLog::AppendLine(const std::string& path, const DateTime& now, std::string_view text) {
  std::string line = ErrorLogPrefix(now);
  line.append(text);
  line += "\r\n";
  return AppendText(path, line);
}

int ErrorLog::AppendText(const std::string& path, std::string_view lines) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, kFileMode);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  const off_t size = st.st_size;
  std::string out;
  char last = '\n';
  if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') {
    out = "\r\n";  // a line cut by an earlier failure (or a crash) is ended first
  }
  out.append(lines);
  int err = PwriteAll(fd, out, size);
  if (err != 0 && ::ftruncate(fd, size) != 0) {
    // The cut line stays; the next append ends it.
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace quorlen
