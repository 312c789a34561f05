#include "core/error_log.h"

#include "core/small_routines.h"
#include "platform/file_io.h"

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
  int err = AppendToFile(path, out);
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
  return AppendToFile(path, line);
}

}  // namespace quorlen
