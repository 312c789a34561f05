#pragma once
// The time the retention sweep erases by. The PC clock may be wrong in ways
// nothing in the program sees at once: a firmware clock set a year ahead, a
// bad step from a time server, the exchange and the PC fed by the same wrong
// source. A sweep under a date a year ahead erases a year of reports, so the
// sweep keeps a clock of its own that never runs ahead of time that really
// passed, by more than a day:
//
// - The time of the last completed sweep is kept with the store
//   (kSweepTimeFileName in the data folder, rewritten atomically). A store
//   without it (one from before it existed, or whose file was lost) starts
//   from its newest report on a day that is not after the PC clock's date,
//   so a report filed under a wrong future date cannot put it ahead; a newer
//   report it held counts once the PC clock's date reaches that report's
//   day (a clock behind at that start, put right later, as if the program
//   had started then). A store without reports starts from the PC clock.
// - From there the sweep's clock moves on by the time the program has really
//   run since (the monotonic clock, which a step of the wall clock does not
//   move), plus one day. A sweep erases by the PC clock's date, or by the
//   date of the sweep's clock when the PC clock is further on (it is then
//   held, Reading::held).
// - Each completed sweep keeps the time it erased by. The day added covers
//   the time the program was off (a restart within a day loses nothing) and
//   lets the sweep catch up after a long shutdown: a day gained at each
//   sweep, and sweeps come once a day. In one run the sweep's clock never
//   moves on more than twice the time run, plus a day.
// - While the latest report's printed time lay more than 24 hours from the PC
//   clock (the exchange's header said another day), the PC clock is the
//   likelier one to be wrong: no day is added, so a clock that was wrong at
//   start-up or went wrong later erases by the date that really passed
//   however long it stays. A PC clock wrong together with the exchange
//   cannot be told from a long shutdown: it gains a day per day of running.
//
// The monotonic clock stands still while the PC sleeps: after a suspend the
// sweep is late by that time (never early), and catches up as above.
//
// A PC clock behind: the time kept moved on by the time run since is then
// later than the PC clock (Known). A report filed under a day earlier than
// that time's date (a date error files under the PC clock's date; an
// exchange behind with the PC files under its own) would go a year early
// once the clock is right, so that day is held (Filed): the sweep ages its
// files by the date they were known to be received (HeldDate), and the day
// is kept with the time in the file. What is known of that date: Known's
// date, and the day the exchange printed in the header of a date-error
// report (the time the program was off, which Known misses, the exchange's
// clock has counted), whichever is later. A sweep while the clock is behind
// never pulls the kept time back (SweepDone keeps the later of the two).
// A held date further on than Known's date and a day is not believed by the
// sweep (a damaged file, an exchange far ahead): the day goes by its name.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/clock.h"

namespace quorlen {

class ErrorLog;

inline constexpr const char* kSweepTimeFileName = "QLSweep.DAT";
// The first word of a line of the file that names a day held.
inline constexpr const char* kHeldWord = "held";

// "yyyy-mm-dd hh:nn:ss"
std::string ClockText(const DateTime& t);
// "1 day", "60 days", "5 hours 3 minutes", "1 minute"
std::string DurationText(std::int64_t ms);

class SweepClock {
 public:
  static constexpr std::int64_t kDayMs = std::int64_t{86400} * 1000;

  explicit SweepClock(const Clock& clock) : clock_(clock) {}

  // Start-up, for the store in WorkDir: the time kept there, else the
  // store's newest report as above. An unreadable file is named in log.
  // Without a call (or with an empty WorkDir) the sweep starts from the PC
  // clock and keeps nothing.
  void Start(const std::string& WorkDir, ErrorLog& log);

  struct Reading {
    DateTime pc;             // the PC clock
    DateTime sweep;          // the time the sweep erases by
    bool held = false;       // the PC clock is further on than the sweep's clock
    bool catchingUp = true;  // held, and a day is added at each sweep
    std::int64_t tick = 0;   // the monotonic clock
    DateTime kept;           // the time kept (of the last sweep, or the start's)
    enum class From : std::uint8_t { kSweep, kNewestReport, kStart };
    From keptFrom = From::kStart;  // what the kept time is
    std::int64_t ranMs = 0;        // the time the program has run since
    // What the sweep's clock knows: "the time kept from the last sweep is
    // 2024-03-03 03:00:00 and the program has run 1 day since" (or "the
    // store's newest report is of ... and ...", "the program started at ...
    // and has run ... since").
    std::string KnownText() const;
  };
  Reading Read() const;

  // The latest time known to have passed: the PC clock, or the time kept
  // moved on by the time run since when that is later (the PC clock is
  // behind).
  DateTime Known() const;

  // The sweep that began with r went through all its days: the later of its
  // time and the time kept moved on by the time run is kept, in the store
  // too, with the days held whose date is not before ReleaseBefore
  // ("yyyymmdd"; the others are ordinary days again). Returns 0 or the
  // errno of the file's write.
  int SweepDone(const Reading& r, const std::string& ReleaseBefore = {});

  // A report was filed under Day (yyyymmdd), not in an import. PrintedDay is
  // the day the exchange printed in its header when that lay more than 24
  // hours from the PC clock (a date error, DateErrorPrintedDay), else empty.
  // The reports were received on the later of PrintedDay and, when the PC
  // clock reads an earlier date than Known's, Known's date; when Day is
  // earlier than that, Day is held by it (named in log once per day and run,
  // and kept in the store). Returns 0 or the errno of the file's write.
  int Filed(const std::string& Day, const std::string& PrintedDay, ErrorLog& log);
  // The date ("yyyymmdd") reports filed under Day were known to be received
  // by, when Day is held by a date that is believed: not later than the date
  // of Known plus a day. Else empty.
  std::string HeldDate(const std::string& Day) const;
  // The date Day is held by when it is not believed (see HeldDate); else
  // empty.
  std::string UnbelievedHeldDate(const std::string& Day) const;
  // The days held by a date believed now, with their dates.
  std::map<std::string, std::string> BelievedHolds() const;
  // Day is no longer held (its folder is gone).
  void Release(const std::string& Day) { held_.erase(Day); }
  // Days held at most; past them a day is not held (said once in the log).
  static constexpr std::size_t kMaxHeldDays = 10000;

  // A report's printed date and time was held against the PC clock by the
  // date check (not in an import): far when they lay more than 24 hours
  // apart.
  void ReportDated(bool far) { far_ = far; }

  // The file the time is kept in ("" when none).
  const std::string& path() const { return path_; }

 private:
  std::int64_t KnownMs(std::int64_t pcMs, std::int64_t tick) const;
  // Writes the kept time and the held days. 0 or an errno value.
  int Keep();
  // The latest held date believed now: Known's date plus a day.
  std::string LatestBelievable() const;
  // A start without a kept time: the newest report of the store, later than
  // where the start took, counts once the PC clock (pcMs) reaches its day.
  void TakeLaterReport(std::int64_t pcMs) const;

  const Clock& clock_;
  std::string path_;
  bool started_ = false;
  // Moved on by TakeLaterReport, which Known and Read call.
  mutable Reading::From keptFrom_ = Reading::From::kStart;
  std::map<std::string, std::string> held_;  // day -> the date its reports were received by
  std::set<std::string> heldNoted_;          // days named in the log in this run
  bool keepFailed_ = false;                  // a write of the file failed (said once)
  bool heldFull_ = false;                    // kMaxHeldDays reached (said once)
  mutable std::int64_t keptMs_ = 0;          // the time of the last sweep (or the start's)
  mutable std::int64_t keptTick_ = 0;        // the monotonic clock then
  mutable std::int64_t startMs_ = 0;         // the time the run started from
  std::int64_t startTick_ = 0;               // the monotonic clock then
  mutable std::int64_t laterMs_ = 0;         // a newer report of a start without a kept time
  bool far_ = false;
};

// The time of the newest report of the store in WorkDir on a day not after
// NotAfter ("yyyymmdd"): the time of the last record of the newest such
// day's index. False when the store holds none.
bool NewestReportTime(const std::string& WorkDir, const std::string& NotAfter, DateTime& out);

}  // namespace quorlen
