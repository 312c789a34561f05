#pragma once
// The error log "Errorlog.txt": lines of "yyyy mm dd hh:nn : " and a text.
// Failing routines record their tag in ErrorLocation (see shared_state.h); the
// one-second timer flushes it here. Lines noted between flushes are kept in a
// bounded list so a burst of failures cannot grow memory without end.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorlen {

inline constexpr const char* kErrorLogFileName = "Errorlog.txt";

// "yyyy mm dd hh:nn : "
std::string ErrorLogPrefix(const DateTime& t);

class ErrorLog {
 public:
  static constexpr std::size_t kMaxPending = 1000;

  // Keeps one line for the next flush. Past kMaxPending lines the oldest are
  // dropped and the flush says how many.
  void Note(std::string text);
  bool Empty() const { return pending_.empty() && dropped_ == 0; }
  const std::deque<std::string>& Pending() const { return pending_; }

  // Appends the noted lines and then `location` (when not empty) to the file,
  // each with the prefix of `now`; clears both on success. Returns 0 or errno;
  // on failure the lines stay for the next try.
  int Flush(const std::string& path, const DateTime& now, std::string& location);

  // Appends one line with the prefix of `now` straight to the file.
  static int AppendLine(const std::string& path, const DateTime& now, std::string_view text);
  // Appends whole lines (each ended by CR LF) to the log file. A write that
  // fails part-way (a full disk) is taken back, and a last line left without
  // its end by a crash is ended first, so the log never joins two lines.
  static int AppendText(const std::string& path, std::string_view lines);

 private:
  std::deque<std::string> pending_;
  std::size_t dropped_ = 0;
};

}  // namespace quorlen
