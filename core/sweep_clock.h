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
//   without it (one from before it existed) starts from its newest report
//   on a day that is not after the PC clock's date, so a report filed under
//   a wrong future date cannot put it ahead; a store without reports starts
//   from the PC clock.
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

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace quorlen {

class ErrorLog;

inline constexpr const char* kSweepTimeFileName = "QLSweep.DAT";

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
    DateTime pc;        // the PC clock
    DateTime sweep;     // the time the sweep erases by
    bool held = false;  // the PC clock is further on than the sweep's clock
    std::int64_t aheadMs =
        0;  // how far past the last sweep's time moved on by the time run (held only)
    bool catchingUp = true;  // held, and a day is added at each sweep
    std::int64_t tick = 0;   // the monotonic clock
  };
  Reading Read() const;

  // The sweep that began with r went through all its days: its time is
  // kept, in the store too. Returns 0 or the errno of the file's write.
  int SweepDone(const Reading& r);

  // A report's printed date and time was held against the PC clock by the
  // date check (not in an import): far when they lay more than 24 hours
  // apart.
  void ReportDated(bool far) { far_ = far; }

  // The file the time is kept in ("" when none).
  const std::string& path() const { return path_; }

 private:
  const Clock& clock_;
  std::string path_;
  bool started_ = false;
  std::int64_t keptMs_ = 0;     // the time of the last sweep (or the start's)
  std::int64_t keptTick_ = 0;   // the monotonic clock then
  std::int64_t startMs_ = 0;    // the time the run started from
  std::int64_t startTick_ = 0;  // the monotonic clock then
  bool far_ = false;
};

// The time of the newest report of the store in WorkDir on a day not after
// NotAfter ("yyyymmdd"): the time of the last record of the newest such
// day's index. False when the store holds none.
bool NewestReportTime(const std::string& WorkDir, const std::string& NotAfter, DateTime& out);

}  // namespace quorlen
