#pragma once
// The error log "Errorlog.txt": lines of "yyyy mm dd hh:nn : " and a text.
// Failing routines record their tag in ErrorLocation (see shared_state.h); the
// one-second timer flushes it here. Lines noted between flushes are kept in a
// bounded list so a burst of failures cannot grow memory without end.
//
// A cause that repeats does not flood the log: a noted line that differs
// from the one noted before it only in its numbers (the next report a full
// disk refuses, the next fault of the same kind) is a repeat. The first line
// of a run is written whole; the repeats are counted, and one line after it
// says how many there were and, when they differ from it, the last one
// whole. That line is noted when another line is noted, when the run is
// ended (EndRepeats, at the close), or at the first flush after the run has
// gone on for kRepeatMinutes; a repeat after that starts a new run. A line
// noted with a source is a repeat only of a line of the same source.
//
// A line is stamped when it is written, so a repeat held past the flushes
// that followed it would look like a new failure at the later time (a print
// that failed twice, the second line written at the close). A run whose last
// repeat a flush has already seen says so: a single repeat is then written as
// a count too, and the count says the minute of its last repeat ("at hh:nn",
// "until hh:nn") unless that is the minute it is written in.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

inline constexpr const char* kErrorLogFileName = "Errorlog.txt";

// "yyyy mm dd hh:nn : "
std::string ErrorLogPrefix(const DateTime& t);

// Text as a line of the log holds it: a control character (but a tab) or
// DEL, which would break the line or act on a terminal showing the log, is
// written as its code in angle brackets ("<00>", "<1B>"), as the call-out's
// lines show the bytes of a number.
std::string ShownInLog(std::string_view text);

class ErrorLog {
 public:
  static constexpr std::size_t kMaxPending = 1000;
  static constexpr std::int64_t kRepeatMinutes = 10;

  // Where the log goes: the data folder's file first, then, best first, the
  // files that take its lines while that one cannot (the folders the unsaved
  // reports go to). Lines such a file holds, from this run or an earlier
  // one, are moved into the data folder's file before anything else is
  // written there.
  void Place(std::string path, std::vector<std::string> fallbacks);
  const std::string& Path() const { return path_; }
  // Whole lines (each ended by CR LF) to the log at once: into the data
  // folder's file when it takes them, else into the first fallback file
  // that does. Returns 0 when one took them, else the data folder's errno.
  int Write(std::string_view lines);
  // Lines a fallback file holds go into the data folder's file when it takes
  // them now. True when none are left outside it.
  bool MoveHeldLines();

  // Keeps one line for the next flush (ShownInLog), or counts it as a
  // repeat of the line before. Past kMaxPending lines the oldest are dropped and the flush says
  // how many. Lines of different sources (two clients of the report server)
  // are never repeats of each other, whatever their numbers.
  void Note(std::string text, std::string_view source = {});
  // Keeps a line that is a record of its own (a day the retention sweep
  // erased), never counted as a repeat of the one before it.
  void NoteEach(std::string text);
  // The run of repeats ends here: the line that counts them is noted now.
  // now, when given, is when it will be written (the close's flush).
  void EndRepeats();
  void EndRepeats(const DateTime& now);
  // Repeats counted and not yet said.
  std::size_t Repeats() const { return repeats_; }
  bool Empty() const { return pending_.empty() && dropped_ == 0 && repeats_ == 0; }
  const std::deque<std::string>& Pending() const { return pending_; }

  // Appends the noted lines and then `location` (when not empty) to the file,
  // each with the prefix of `now`; clears both on success. Returns 0 or errno;
  // on failure the lines stay for the next try. The placed log's file goes
  // through the Flush below.
  int Flush(const std::string& path, const DateTime& now, std::string& location);
  // The same through Write, to the places given to Place; held lines are
  // moved in even when nothing new is noted.
  int Flush(const DateTime& now, std::string& location);

  // Appends one line with the prefix of `now` straight to the file.
  static int AppendLine(const std::string& path, const DateTime& now, std::string_view text);
  // Appends whole lines (each ended by CR LF) to the log file. A write that
  // fails part-way (a full disk) is taken back, and a last line left without
  // its end by a crash is ended first, so the log never joins two lines.
  static int AppendText(const std::string& path, std::string_view lines);

 private:
  std::string Take(const DateTime& now, const std::string& location) const;
  void Taken(std::string& location);
  void Keep(std::string text);
  // Ends a run that has gone on for kRepeatMinutes by the flush's clock.
  void AgeRepeats(const DateTime& now);
  // EndRepeats, the line to be written in minute writtenMinute.
  void EndRun(std::int64_t writtenMinute);

  std::deque<std::string> pending_;
  std::size_t dropped_ = 0;
  // The run of repeats: the last line noted with its numbers taken out, the
  // repeats counted since and the last of them.
  std::string runKey_;
  std::string runFirst_;
  std::string runLast_;
  std::size_t repeats_ = 0;
  std::int64_t runSeenMinute_ = -1;  // the first flush that saw repeats
  // The repeats a flush has seen, and the flush that saw the last of them.
  std::size_t repeatsSeen_ = 0;
  DateTime lastRepeatSeen_;
  std::int64_t lastFlushMinute_ = -1;
  std::string path_;
  std::vector<std::string> fallbacks_;
  bool held_ = false;  // a fallback file may hold lines
};

}  // namespace quorlen
