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
#include "core/text_file_check.h"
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

// The days held, from the lines after the first: "held <day> <date>" with
// the date after the day. Any other line (an empty one aside) goes to bad.
void ReadHeldDays(std::string_view text, std::map<std::string, std::string>& held,
                  std::vector<std::string>& bad) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;) {
    const std::size_t end = text.find('\n', at + 1);
    std::string_view line = text.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
    at = end;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string_view word(kHeldWord);
    DateTime t;
    if (line.size() == word.size() + 18 && line.starts_with(word) && line[word.size()] == ' ' &&
        line[word.size() + 9] == ' ') {
      const std::string_view day = line.substr(word.size() + 1, 8);
      const std::string_view date = line.substr(word.size() + 10, 8);
      if (ParseSweepTime(day, "000000", t) && ParseSweepTime(date, "000000", t) && day < date) {
        held[std::string(day)] = std::string(date);
        continue;
      }
    }
    bad.emplace_back(line);
  }
}

// A line of the file as the error log shows it: at most 40 characters.
std::string QuotedLine(std::string_view line) {
  constexpr std::size_t kShown = 40;
  return QuotedText(line.substr(0, kShown)) + (line.size() > kShown ? "..." : "");
}

}  // namespace

bool NewestReportTime(const std::string& WorkDir, const std::string& NotAfter, DateTime& out) {
  bool found = false;
  ForEachStoredDayNewestFirst(WorkDir, NotAfter, [&](const std::string& day) {
    const std::string path = DayIndexPath(WorkDir, day);
    if (path.empty() || KindOfPath(path) != PathKind::kRegular) return false;
    DayIndexFile index;
    if (index.Open(path, DayIndexFile::Mode::kRead) != 0) return false;
    const std::int32_t n = index.RecordCount();
    TDayIndexRecord last;
    if (n <= 0 || index.Read(n - 1, last) != 0) return false;
    // The index is in time order: its last record is the day's newest.
    if (!ParseSweepTime(day, last.Time, out)) ParseSweepTime(day, "000000", out);
    found = true;
    return true;
  });
  return found;
}

std::string ClockText(const DateTime& t) {
  const auto two = [](int n) { return IntToStrPad(static_cast<std::uint16_t>(n), 2, true); };
  return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
         two(t.minute) + ":" + two(t.second);
}

std::string DurationText(std::int64_t ms) {
  const auto unit = [](std::int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  const std::int64_t minutes = std::max<std::int64_t>(ms, 0) / 60000;
  if (minutes >= 24 * 60) return unit(minutes / (24 * 60), "day");
  if (minutes >= 60) return unit(minutes / 60, "hour") + " " + unit(minutes % 60, "minute");
  return unit(minutes, "minute");
}

void SweepClock::Start(const std::string& WorkDir, ErrorLog& log) {
  const DateTime pc = clock_.Now();
  startTick_ = clock_.TickMs();
  far_ = false;
  started_ = true;
  keptFrom_ = Reading::From::kStart;
  path_.clear();
  held_.clear();
  heldNoted_.clear();
  laterMs_ = 0;
  DateTime from = pc;
  if (!WorkDir.empty()) {
    path_ = FindFileNoCase(WorkDir, kSweepTimeFileName);
    std::string text;
    const int err = ReadWholeFile(path_, text, kTextFileMaxBytes);
    DateTime kept;
    const bool read = err == 0 && text.size() >= 15 && text[8] == ' ' &&
                      ParseSweepTime(std::string_view(text).substr(0, 8),
                                     std::string_view(text).substr(9, 6), kept);
    if (read) {
      from = kept;
      keptFrom_ = Reading::From::kSweep;
      std::vector<std::string> bad;
      ReadHeldDays(text, held_, bad);
      // The file is written again without them at the next sweep or hold:
      // what they said is named first.
      constexpr std::size_t kNamed = 10;
      for (std::size_t i = 0; i < bad.size() && i < kNamed; ++i) {
        log.Note("retention: " + path_ + ": the line " + QuotedLine(bad[i]) +
                 " names no day held (\"held <yyyymmdd> <yyyymmdd>\", the date after the day); "
                 "it is left out");
      }
      if (bad.size() > kNamed) {
        log.Note("retention: " + path_ + ": " + std::to_string(bad.size() - kNamed) +
                 " more lines name no day held; they are left out");
      }
    } else {
      DateTime newest;
      const bool held = NewestReportTime(WorkDir, DateStr(pc), newest);
      // A report of today that was printed later than the PC clock reads
      // (an exchange a little ahead) does not put the start ahead of it.
      if (held && SerialMs(newest) < SerialMs(pc)) {
        from = newest;
        keptFrom_ = Reading::From::kNewestReport;
      }
      // A newer report, on a day after the PC clock's date, counts once the
      // PC clock's date reaches its day: a clock behind at this start put
      // right later (TakeLaterReport).
      DateTime later;
      if (NewestReportTime(WorkDir, "99999999", later) && DateStr(later) > DateStr(pc)) {
        laterMs_ = SerialMs(later);
      }
      if (err != ENOENT) {
        log.Note("retention: " + path_ + " cannot be read (" +
                 (err != 0 ? UnreadableReason(path_, err) : std::string("no date and time in it")) +
                 "); the sweep starts from the newest report the store holds, " +
                 (held ? DateStr(from) + " " + TimeStr(from) : std::string("none")));
      }
    }
  }
  keptMs_ = startMs_ = SerialMs(from);
  keptTick_ = startTick_;
}

std::string SweepClock::Reading::KnownText() const {
  const std::string ran = " has run " + DurationText(ranMs) + " since";
  switch (keptFrom) {
    case From::kSweep:
      return "the time kept from the last sweep is " + ClockText(kept) + " and the program" + ran;
    case From::kNewestReport:
      return "the store's newest report is of " + ClockText(kept) + " and the program" + ran;
    case From::kStart:
      break;
  }
  return "the program started at " + ClockText(kept) + " and" + ran;
}

void SweepClock::TakeLaterReport(std::int64_t pcMs) const {
  if (laterMs_ == 0 || DateStr(FromSerialMs(pcMs)) < DateStr(FromSerialMs(laterMs_))) return;
  // The report was in the store at the start: its time had passed then.
  if (laterMs_ - startTick_ > keptMs_ - keptTick_) {
    keptMs_ = laterMs_;
    keptTick_ = startTick_;
    keptFrom_ = Reading::From::kNewestReport;
  }
  startMs_ = std::max(startMs_, laterMs_);
  laterMs_ = 0;
}

std::int64_t SweepClock::KnownMs(std::int64_t pcMs, std::int64_t tick) const {
  if (!started_) return pcMs;
  TakeLaterReport(pcMs);
  return std::max(pcMs, keptMs_ + (tick - keptTick_));
}

DateTime SweepClock::Known() const {
  return FromSerialMs(KnownMs(SerialMs(clock_.Now()), clock_.TickMs()));
}

SweepClock::Reading SweepClock::Read() const {
  Reading r;
  r.pc = clock_.Now();
  r.tick = clock_.TickMs();
  r.sweep = r.pc;
  r.kept = r.pc;
  if (!started_) return r;
  TakeLaterReport(SerialMs(r.pc));
  const std::int64_t added = far_ ? 0 : kDayMs;
  const std::int64_t ran = r.tick - keptTick_;
  const std::int64_t ranInRun = r.tick - startTick_;
  const std::int64_t limit = std::min(keptMs_ + ran + added, startMs_ + kDayMs + 2 * ranInRun);
  r.kept = FromSerialMs(keptMs_);
  r.keptFrom = keptFrom_;
  r.ranMs = ran;
  const std::int64_t pcMs = SerialMs(r.pc);
  if (pcMs > limit) {
    r.held = true;
    r.catchingUp = !far_;
    r.sweep = FromSerialMs(limit);
  }
  return r;
}

int SweepClock::SweepDone(const Reading& r, const std::string& ReleaseBefore) {
  if (!started_) return 0;
  // A sweep under a PC clock behind erased by an earlier time than the kept
  // one moved on: that stays, or the sweep would take the time back and be
  // held for as long once the clock is right.
  keptMs_ = std::max(SerialMs(r.sweep), keptMs_ + (r.tick - keptTick_));
  keptTick_ = r.tick;
  keptFrom_ = Reading::From::kSweep;
  std::erase_if(held_, [&](const auto& d) { return d.second < ReleaseBefore; });
  return Keep();
}

int SweepClock::Filed(const std::string& Day, const std::string& PrintedDay, ErrorLog& log) {
  if (!started_) return 0;
  const DateTime pc = clock_.Now();
  const std::int64_t pcMs = SerialMs(pc);
  const std::int64_t knownMs = KnownMs(pcMs, clock_.TickMs());
  // The day the reports were received on, as far as is known: a PC clock
  // behind what is known to have passed received them on Known's date or
  // later; the exchange's printed day counts the time the program was off.
  std::string date;
  if (knownMs > pcMs) {
    const std::string known = DateStr(FromSerialMs(knownMs));
    if (DateStr(pc) < known) date = known;
  }
  DateTime printed;
  const bool byPrinted = PrintedDay > date && ParseSweepTime(PrintedDay, "000000", printed);
  if (byPrinted) date = PrintedDay;
  if (date.empty() || Day >= date) return 0;
  const auto it = held_.find(Day);
  if (it != held_.end() && it->second >= date) return 0;
  if (it == held_.end() && held_.size() >= kMaxHeldDays) {
    if (!heldFull_) {
      log.Note("retention: " + std::to_string(kMaxHeldDays) +
               " days are held for reports filed while the PC clock was behind; the day " + Day +
               " and later ones are not");
    }
    heldFull_ = true;
    return 0;
  }
  held_[Day] = date;
  if (heldNoted_.size() < kMaxHeldDays && heldNoted_.insert(Day).second) {
    const Reading r = Read();
    const std::string what =
        byPrinted ? "the exchange printed " + ClockText(printed).substr(0, 10) + " in their headers"
                  : r.KnownText();
    log.Note("retention: reports are filed under the day " + Day + " while the PC clock reads " +
             ClockText(pc) + ", and " + what + ": they were received on " + date +
             " or later, and the sweep keeps that day while they are within their retention");
  }
  const int err = Keep();
  if (err != 0 && !keepFailed_) {
    log.Note("retention: the days held cannot be kept in " + path_ + " (" + OpenErrorText(err) +
             "); the next start does not hold them");
  }
  keepFailed_ = err != 0;
  return err;
}

std::string SweepClock::LatestBelievable() const {
  const std::int64_t known = KnownMs(SerialMs(clock_.Now()), clock_.TickMs());
  return DateStr(FromSerialMs(known + kDayMs));
}

std::string SweepClock::HeldDate(const std::string& Day) const {
  const auto it = held_.find(Day);
  if (it == held_.end() || it->second > LatestBelievable()) return {};
  return it->second;
}

std::string SweepClock::UnbelievedHeldDate(const std::string& Day) const {
  const auto it = held_.find(Day);
  if (it == held_.end() || it->second <= LatestBelievable()) return {};
  return it->second;
}

std::map<std::string, std::string> SweepClock::BelievedHolds() const {
  const std::string latest = LatestBelievable();
  std::map<std::string, std::string> out;
  for (const auto& [day, date] : held_) {
    if (date <= latest) out.emplace_hint(out.end(), day, date);
  }
  return out;
}

int SweepClock::Keep() {
  if (path_.empty()) return 0;
  const DateTime kept = FromSerialMs(keptMs_);
  std::string text = DateStr(kept) + " " + TimeStr(kept) + "\r\n";
  for (const auto& [day, date] : held_)
    text += std::string(kHeldWord) + " " + day + " " + date + "\r\n";
  return WriteFileAtomic(path_, text);
}

}  // namespace quorlen
