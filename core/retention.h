#pragma once
// Retention of stored reports. Each report group keeps its data files for
// GroupRetention months. At most once a day the store writer sets
// DeleteOldReportsDue and the idle handler then calls DeleteOldReports until
// the flag is clear. A sweep walks the day folders from today back over 1861
// days, one day per call, erasing the data files older than their group's
// retention; a day whose last data file goes loses its index and statistics
// files with it; folders left empty are removed. Each erased day is named in
// the error log with the files erased.
//
// The date is read at every step, from the sweep's own clock
// (core/sweep_clock.h): the PC clock's date, unless the PC clock is further
// on than the time that really passed since the last sweep allows. A step
// that finds another date than the sweep began with ends the sweep, and a
// new one begins under the new date; the request stays set until a sweep has
// gone through all its days under one date, and that sweep's time is kept
// with the store. A sweep begins only from 02:00 on (by the PC clock). A PC
// clock further on than the sweep's is named once in the error log while it
// lasts, with the date the sweep erases by. A day that took reports while
// the PC clock was behind (SweepClock::HeldDate) ages by the date they were
// received, not by its name; a sweep that keeps it only for that says so. A
// held date further on than the sweep's clock knows by more than a day is
// not believed: the day goes by its name, and the sweep says so.
//
// Only names of the store's own pattern (eight digits, a point and a two- or
// three-character extension) are ever erased; any other file is left alone
// with a line in the error log, once per run of the program. Exchange
// sub-folders are only swept when their name is one safe folder name. An
// exchange sub-folder that is a symbolic link to a folder is swept like a
// real one (the store writer files into it too), but the link itself and the
// folder behind it are never removed; no other link is followed (month and
// day folders, files). A day keeps its index and statistics files while any
// of its sub-folders is a link to no folder or cannot be read: it may still
// hold reports the sweep cannot see (named once in the error log).

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/sweep_clock.h"

namespace quorlen {

struct ReferenceTables;
struct Settings;
struct SharedState;

inline constexpr int kRetentionDays = 1861;  // today and the 1860 days before it

// The cut-off day of a group with a retention of Months: today's year and
// month moved back by Months, then today's day of the month, as "yyyymmdd".
// No calendar check: on 31 March with one month it is the 31st of February.
// A file whose name sorts below it is past its retention.
std::string RetentionCutoff(std::string_view Today, std::uint8_t Months);

// A file name of the store's own pattern: "<8 digits>.<2 or 3 letters or
// digits>" (data files, day indexes, statistics and monitor day files).
bool IsStoreFileName(std::string_view name);

// Whether the record's data file went to retention: its day lies before its
// group's cut-off day by the date the last completed sweep erased by
// (SharedState::RetentionSweptBy), and so does the date the day was held by
// (SharedState::RetentionHeldBy) when it was. A reader passes such a record
// without a word when its data file is missing: retention erases one group's
// file of a day and keeps another's, and the day's index with it.
bool ErasedByRetention(const SharedState& state, const ReferenceTables& tables,
                       const TDayIndexRecord& record);

class RetentionSweep {
 public:
  // The hour from which a sweep may begin: with the clock up to two hours
  // ahead (summer time) its date is then the right one.
  static constexpr int kFirstHour = 2;

  RetentionSweep(SharedState& state, const Settings& settings, SweepClock& clock,
                 const ReferenceTables& tables)
      : state_(state), settings_(settings), clock_(clock), tables_(tables) {}

  // One step: starts a sweep when none is running and the clock allows it
  // (with the preference Nortel it only clears DeleteOldReportsDue), then
  // sweeps one day. The step that sweeps the last day clears
  // DeleteOldReportsDue. An error in a day is recorded ("DeleteOldReports" in
  // ErrorLocation) and the sweep goes on with the day before.
  void DeleteOldReports();
  // The PC clock is further on than the sweep's own clock: the sweep runs
  // under the earlier date.
  bool Holding() const { return holding_; }
  bool Running() const { return running_; }
  // The day the next step sweeps, "yyyymmdd" (empty when no sweep runs).
  std::string NextDay() const;

 private:
  void SweepDay(const std::string& day);
  // Sweeps one folder for the day being swept: erases the data files past
  // their group's retention and notes whether any data file was met.
  void DeleteOldFilesInDir(const std::string& folder);
  // The first sub-folder of the day folder that holds a data file, "" when
  // none does. It finds the folders the sweep does not visit, such as that
  // of an exchange whose name has changed since.
  std::string FolderWithDataFile(const std::string& dayFolder);
  // Whether folder is a folder (link false) or a link to one (link true); a
  // link to no folder makes the day unsure (and is noted).
  bool Look(const std::string& folder, bool& link);
  // The plain files of folder (behind a link only the day's own data files);
  // a folder that cannot be listed makes the day unsure (and is noted).
  bool List(const std::string& folder, bool link, std::vector<std::string>& files);
  // True when the file was there and is erased now; its name (below the day
  // folder) goes into the day's log line.
  bool EraseFile(const std::string& path);
  // The line naming what the sweep erased of the day being swept.
  void NoteErased();
  // Notes text in the error log unless path was noted before in this run.
  void NoteOnce(const std::string& path, std::string text);

  // Paths noted so far; a store flooded with foreign files stops adding here.
  static constexpr std::size_t kMaxNotedPaths = 10000;
  std::set<std::string> noted_;

  SharedState& state_;
  const Settings& settings_;  // the preference Nortel keeps the store
  SweepClock& clock_;
  const ReferenceTables& tables_;  // the exchange folders and each group's retention
  bool running_ = false;
  bool holding_ = false;        // the PC clock is further on; said once in the error log
  SweepClock::Reading begun_;   // the clock as the running sweep's first step read it
  std::string today_;           // the date the sweep runs under
  std::int64_t dayNumber_ = 0;  // days since 1970-01-01 of the day the next step sweeps
  std::string day_;             // the day being swept, "yyyymmdd"
  int daysLeft_ = 0;
  std::string dayFolder_;            // its folder
  std::string heldDate_;             // the date its reports were received by, when held
  std::string unbelieved_;           // a held date too far on to believe (named once)
  bool keptByHold_ = false;          // a data file of it stays only as it is held
  bool seen_ = false;                // a data file of the day being swept is left
  bool unsure_ = false;              // a sub-folder of the day could not be looked into
  std::vector<std::string> erased_;  // what the sweep erased of the day
};

}  // namespace quorlen
