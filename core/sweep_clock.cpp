#include "core/sweep_clock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "core/day_index.h"
#include "core/error_log.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

std::int64_t SerialMs(const DateTime& t) {
  return ToSerialSeconds(t) * 1000 + t.millisecond;
}

DateTime FromSerialMs(std::int64_t ms) {
  const std::int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  DateTime t = FromSerialSeconds(s);
  t.millisecond = static_cast<int>(ms - s * 1000);
  return t;
}

bool AllDigitsOf(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) != 0;
         });
}

int DigitsValue(std::string_view s) {
  int n = 0;
  for (const char c : s) n = n * 10 + (c - '0');
  return n;
}

// "yyyymmdd" and "hhnnss" as a time; false when they are none.
bool ParseSweepTime(std::string_view date, std::string_view time, DateTime& out) {
  if (!AllDigitsOf(date, 8) || !AllDigitsOf(time, 6)) return false;
  DateTime t;
  t.year = DigitsValue(date.substr(0, 4));
  t.month = DigitsValue(date.substr(4, 2));
  t.day = DigitsValue(date.substr(6, 2));
  t.hour = DigitsValue(time.substr(0, 2));
  t.minute = DigitsValue(time.substr(2, 2));
  t.second = DigitsValue(time.substr(4, 2));
  if (!IsValidDate(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return false;
  }
  out = t;
  return true;
}

// The names in folder that are prefix followed by digits digits, newest
// (highest) first.
std::vector<std::string> NumberedNames(const std::string& folder, std::string_view prefix,
                                       std::size_t digits) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + digits && name.starts_with(prefix) &&
        AllDigitsOf(std::string_view(name).substr(prefix.size()), digits)) {
      names.push_back(name.substr(prefix.size()));
    }
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

}  // namespace

bool NewestReportTime(const std::string& WorkDir, const std::string& NotAfter, DateTime& out) {
  if (WorkDir.empty()) return false;
  for (const std::string& month : NumberedNames(WorkDir, "M", 6)) {
    if (month > NotAfter.substr(0, 6)) continue;
    for (const std::string& dd : NumberedNames(WorkDir + "M" + month + "/", "Day", 2)) {
      const std::string day = month + dd;
      if (day > NotAfter) continue;
      const std::string path = DayIndexPath(WorkDir, day);
      if (path.empty() || KindOfPath(path) != PathKind::kRegular) continue;
      DayIndexFile index;
      if (index.Open(path, DayIndexFile::Mode::kRead) != 0) continue;
      const std::int32_t n = index.RecordCount();
      TDayIndexRecord last;
      if (n <= 0 || index.Read(n - 1, last) != 0) continue;
      // The index is in time order: its last record is the day's newest.
      if (!ParseSweepTime(day, last.Time, out)) ParseSweepTime(day, "000000", out);
      return true;
    }
  }
  return false;
}

void SweepClock::Start(const std::string& WorkDir, ErrorLog& log) {
  const DateTime pc = clock_.Now();
  startTick_ = clock_.TickMs();
  far_ = false;
  started_ = true;
  path_.clear();
  DateTime from = pc;
  if (!WorkDir.empty()) {
    path_ = FindFileNoCase(WorkDir, kSweepTimeFileName);
    std::string text;
    const int err = ReadWholeFile(path_, text);
    DateTime kept;
    const bool read = err == 0 && text.size() >= 15 && text[8] == ' ' &&
                      ParseSweepTime(std::string_view(text).substr(0, 8),
                                     std::string_view(text).substr(9, 6), kept);
    if (read) {
      from = kept;
    } else {
      DateTime newest;
      const bool held = NewestReportTime(WorkDir, DateStr(pc), newest);
      // A report of today that was printed later than the PC clock reads
      // (an exchange a little ahead) does not put the start ahead of it.
      if (held && SerialMs(newest) < SerialMs(pc)) from = newest;
      if (err != ENOENT) {
        log.Note("retention: " + path_ + " cannot be read (" +
                 (err != 0 ? OpenErrorText(err) : std::string("no date and time in it")) +
                 "); the sweep starts from the newest report the store holds, " +
                 (held ? DateStr(from) + " " + TimeStr(from) : std::string("none")));
      }
    }
  }
  keptMs_ = startMs_ = SerialMs(from);
  keptTick_ = startTick_;
}

SweepClock::Reading SweepClock::Read() const {
  Reading r;
  r.pc = clock_.Now();
  r.tick = clock_.TickMs();
  r.sweep = r.pc;
  if (!started_) return r;
  const std::int64_t added = far_ ? 0 : kDayMs;
  const std::int64_t ran = r.tick - keptTick_;
  const std::int64_t ranInRun = r.tick - startTick_;
  const std::int64_t limit = std::min(keptMs_ + ran + added, startMs_ + kDayMs + 2 * ranInRun);
  const std::int64_t pcMs = SerialMs(r.pc);
  if (pcMs > limit) {
    r.held = true;
    r.aheadMs = pcMs - (keptMs_ + ran);
    r.catchingUp = !far_;
    r.sweep = FromSerialMs(limit);
  }
  return r;
}

int SweepClock::SweepDone(const Reading& r) {
  if (!started_) return 0;
  keptMs_ = SerialMs(r.sweep);
  keptTick_ = r.tick;
  if (path_.empty()) return 0;
  return WriteFileAtomic(path_, DateStr(r.sweep) + " " + TimeStr(r.sweep) + "\r\n");
}

}  // namespace quorlen
