#include "core/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/regular_file.h"

namespace quorlen {

std::string ErrorLogPrefix(const DateTime& t) {
  return LongToStrPad(t.year, 4, true) + " " + LongToStrPad(t.month, 2, true) + " " +
         LongToStrPad(t.day, 2, true) + " " + LongToStrPad(t.hour, 2, true) + ":" +
         LongToStrPad(t.minute, 2, true) + " : ";
}

namespace {

// A line with its numbers taken out: each run of digits stands as one '#'.
std::string RepeatKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') key += '#';
    } else {
      key += text[i];
    }
  }
  return key;
}

std::int64_t Minute(const DateTime& t) {
  return (DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute;
}

}  // namespace

void ErrorLog::Keep(std::string text) {
  if (pending_.size() >= kMaxPending) {
    pending_.pop_front();
    ++dropped_;
  }
  pending_.push_back(std::move(text));
}

std::string ShownInLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\t') || b == 0x7F) {
      out += '<';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

void ErrorLog::Note(std::string text, std::string_view source) {
  text = ShownInLog(text);
  std::string key = RepeatKey(text);
  if (!source.empty()) key.append(1, '\0').append(source);
  if (!runKey_.empty() && key == runKey_) {
    ++repeats_;
    runLast_ = std::move(text);
    return;
  }
  EndRepeats();
  runKey_ = std::move(key);
  runFirst_ = text;
  Keep(std::move(text));
}

void ErrorLog::NoteEach(std::string text) {
  EndRepeats();
  Keep(ShownInLog(text));
}

void ErrorLog::EndRepeats() {
  // Written at the next flush, as near to the last one as the flushes come.
  EndRun(lastFlushMinute_);
}

void ErrorLog::EndRepeats(const DateTime& now) {
  EndRun(Minute(now));
}

void ErrorLog::EndRun(std::int64_t writtenMinute) {
  // The last repeat came before the flush that saw it: its own minute, when
  // the line is written in a later one.
  const bool held =
      repeats_ > 0 && repeatsSeen_ == repeats_ && Minute(lastRepeatSeen_) != writtenMinute;
  if (repeats_ == 1 && !held) {
    Keep(std::move(runLast_));  // one repeat is as short as its count
  } else if (repeats_ > 0) {
    std::string line = "(the line above repeated ";
    line += repeats_ == 1 ? "once more" : std::to_string(repeats_) + " more times";
    if (held) {
      const DateTime& t = lastRepeatSeen_;
      line += std::string(repeats_ == 1 ? " at " : " until ") + LongToStrPad(t.hour, 2, true) +
              ":" + LongToStrPad(t.minute, 2, true);
    }
    if (runLast_ != runFirst_) line += " with other numbers; the last: " + runLast_;
    Keep(line + ")");
  }
  runKey_.clear();
  runFirst_.clear();
  runLast_.clear();
  repeats_ = 0;
  runSeenMinute_ = -1;
  repeatsSeen_ = 0;
}

void ErrorLog::AgeRepeats(const DateTime& now) {
  lastFlushMinute_ = Minute(now);
  if (repeats_ == 0) return;
  if (repeats_ != repeatsSeen_) {
    repeatsSeen_ = repeats_;
    lastRepeatSeen_ = now;
  }
  if (runSeenMinute_ < 0) {
    runSeenMinute_ = Minute(now);
  } else if (Minute(now) - runSeenMinute_ >= kRepeatMinutes) {
    EndRun(Minute(now));
  }
}

std::string ErrorLog::Take(const DateTime& now, const std::string& location) const {
  const std::string prefix = ErrorLogPrefix(now);
  std::string out;
  if (dropped_ > 0) {
    out += prefix + std::to_string(dropped_) + " earlier error lines were dropped\r\n";
  }
  for (const auto& line : pending_) out += prefix + line + "\r\n";
  if (!location.empty()) out += prefix + location + "\r\n";
  return out;
}

void ErrorLog::Taken(std::string& location) {
  pending_.clear();
  dropped_ = 0;
  location.clear();
}

int ErrorLog::Flush(const std::string& path, const DateTime& now, std::string& location) {
  if (!path_.empty() && path == path_) return Flush(now, location);
  AgeRepeats(now);
  if (pending_.empty() && dropped_ == 0 && location.empty()) return 0;
  int err = AppendText(path, Take(now, location));
  if (err == 0) Taken(location);
  return err;
}

int ErrorLog::Flush(const DateTime& now, std::string& location) {
  AgeRepeats(now);
  if (pending_.empty() && dropped_ == 0 && location.empty()) {
    if (held_) MoveHeldLines();
    return 0;
  }
  int err = Write(Take(now, location));
  if (err == 0) Taken(location);
  return err;
}

void ErrorLog::Place(std::string path, std::vector<std::string> fallbacks) {
  path_ = std::move(path);
  fallbacks_ = std::move(fallbacks);
  // An earlier run may have left lines outside the data folder.
  held_ = true;
  MoveHeldLines();
}

bool ErrorLog::MoveHeldLines() {
  if (!held_) return true;
  for (const std::string& fallback : fallbacks_) {
    if (KindOfPath(fallback) != PathKind::kRegular) continue;
    std::string lines;
    // One that cannot be read is left for a person; it must not hold back
    // the log.
    if (ReadWholeFile(fallback, lines) != 0) continue;
    if (!lines.empty() && AppendText(path_, lines) != 0) return false;
    if (::unlink(fallback.c_str()) != 0) {
      // Moved but still there: emptied, so nothing is moved twice.
      if (WriteFileAtomic(fallback, "") != 0) return false;
    }
  }
  held_ = false;
  return true;
}

int ErrorLog::Write(std::string_view lines) {
  if (path_.empty()) return ENOENT;
  // Held lines go first, so the log keeps its order; while they cannot,
  // new lines follow them where they are.
  int err = ENOSPC;
  if (MoveHeldLines()) {
    err = AppendText(path_, lines);
    if (err == 0) return 0;
  }
  for (const std::string& fallback : fallbacks_) {
    // A folder of the user's own, for nobody else to read.
    const std::string folder = fallback.substr(0, fallback.rfind('/'));
    MakeFolderPath(folder, kSecretFolderMode);
    if (KindOfPath(fallback) == PathKind::kOther) continue;
    if (AppendText(fallback, lines) == 0) {
      held_ = true;
      return 0;
    }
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
