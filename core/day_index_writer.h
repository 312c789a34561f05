#pragma once
// The store writer's side of the day indexes: files each new record in time
// order (after the last record whose Time is not later than its own, so equal
// times keep the order they were stored in) and tells the holders of record
// numbers how the records moved.
//
// Cost. The writer keeps the Time of every record of the indexes it files
// into (and the open file), so a record in time order costs one look at the
// file's identity and one write. A late record's place is found in memory;
// the records it overtakes are read in one read and written back, moved up
// by one behind the new record, in one write (plus the journal write below).
// A record that would overtake more than immediateRunBytes of records (an
// exchange flushing a backlog older than much of the day) is appended at the
// end instead, and the index's out-of-order tail is merged into place with
// one read and one write once enough late records have gathered to pay for
// the rewrite (runBytesPerLate per waiting record), once the first of them
// has waited orderDelayMs (FinishTimeOrder), or when the tail's index is
// given up. Until then readers find those records at the end of the index.
//
// Kill safety. A rewrite moves records within the file, and one write can be
// cut short by a kill at any page boundary, leaving the run's new order
// before the cut and its old order after it: a record there twice and
// another missing. So every rewrite is first described in the journal
// "QLOrder.JNL" in the work directory (the index's identity, the run's first
// byte, the run as it was, the order it takes, a checksum), in one write,
// and only then is the run written. RecoverInterruptedReorder (at start-up,
// before anything reads or writes the store) compares the run with the
// journal and, when it finds the run part old and part new, writes it whole.
// The invariant: at every moment, the day index with the journal's run
// written over it (when the run is in a cut state) holds every record that
// was ever filed exactly once, each pointing at a body that was written
// before it; a run left in its old order (a kill before its write began, or
// a tail waiting to be merged) also holds each record once. The journal is
// not flushed to disk: it guards against the process dying, not against the
// machine losing power.
//
// Tails left by a kill. Before the first record of a tail is appended, the
// index's path is added to the list "QLOrder.LST" in the work directory (one
// path a line); the list is emptied once no listed index has a tail waiting.
// MergeListedTails (at start-up, after RecoverInterruptedReorder) merges the
// tails of the indexes it names, so a kill never leaves a day out of time
// order until the next report of that day happens to come.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/day_index.h"

namespace quorlen {

inline constexpr const char* kOrderJournalFileName = "QLOrder.JNL";
inline constexpr const char* kOrderTailsFileName = "QLOrder.LST";

// A print-queue link carried by a record that moved.
struct MovedPrintLink {
  std::int32_t PrintQueuePos = 0;
  std::int32_t from = 0;
  std::int32_t to = 0;
};

// One rewrite of a run of a day index, for the holders of record numbers.
struct IndexReorder {
  std::string Date;        // the index's day, yyyymmdd
  std::int32_t first = 0;  // number of the run's first record
  // The new record was written into the run: every record from `first` on
  // moved up by one (the new record was not in the index before).
  bool inserted = false;
  // For each record of the run in its new order, the number it had before
  // (an inserted record counts as standing at the index's old end).
  std::vector<std::int32_t> from;
  std::vector<MovedPrintLink> printLinks;  // moved records that are in the print queue

  // The number the record that had number n has now.
  std::int32_t NewNumber(std::int32_t n) const;

 private:
  // `from` the other way round, made at the first NewNumber of a merged run:
  // holders renumber one record after another, and a search of `from` for
  // each would cost the run's length every time.
  mutable std::vector<std::int32_t> to_;
  mutable bool toWhole_ = false;  // every number of `from` lies in the run's own range
};

// When DayIndexWriter puts late records in place.
struct DayIndexLimits {
  // A late record overtaking at most this many bytes of records is put in
  // place at once.
  std::size_t immediateRunBytes = 64 * 1024;
  // A waiting tail is merged once the run to rewrite is at most this many
  // bytes per record in the tail.
  std::size_t runBytesPerLate = 4 * 1024;
  // FinishTimeOrder merges a tail whose first record has waited this long.
  std::int64_t orderDelayMs = 250;
  // Indexes kept open (each with its records' times); the least recently
  // used goes first, its tail merged.
  std::size_t openIndexes = 4;
};

class DayIndexWriter {
 public:
  using Limits = DayIndexLimits;
  using Reorders = std::vector<IndexReorder>;
  using Note = std::function<void(const std::string&)>;

  // note receives a line for the error log for each problem met.
  explicit DayIndexWriter(Note note, Limits limits = {});
  ~DayIndexWriter();
  DayIndexWriter(const DayIndexWriter&) = delete;
  DayIndexWriter& operator=(const DayIndexWriter&) = delete;

  void SetLimits(const Limits& limits) { limits_ = limits; }
  // The work directory that holds the journal (ends in '/').
  void SetWorkDir(const std::string& workDir);

  // Files rec into the day index at path (created when missing). position
  // receives the record's number now, records the index's record count
  // afterwards; reorders gets every rewrite done (the new record's own, a
  // tail merged). Returns 0 or an errno value (kNotRegularFile for anything
  // but a plain file); on error the index is as it was and the record is not
  // in it.
  int Insert(const std::string& path, const TDayIndexRecord& rec, std::int64_t nowMs,
             std::int32_t& position, Reorders& reorders, std::int32_t& records);

  // Looks at the day index at path before a record is filed into it (and
  // opens it when it is there): st receives its lstat, and false means
  // there is none (yet). The next Insert into path uses what was found here
  // without looking again; nothing else may run in between.
  bool Prepare(const std::string& path, std::int64_t nowMs, struct stat& st, int& err,
               Reorders& reorders);

  // Merges the tails whose first late record has waited orderDelayMs
  // (every tail when force is set).
  void FinishTimeOrder(std::int64_t nowMs, bool force, Reorders& reorders);
  bool TimeOrderPending() const;

  // Names a record cut off at the end of the day index at path (a crash
  // while it was written; the next append overwrites it) through note,
  // once per index. Reload does it for each index it learns.
  void LookForCutRecord(const std::string& path);

  // Merges every waiting tail and closes the files held open.
  void CloseAll(Reorders& reorders);

  // Merges the waiting tails of the day indexes named in the list of tails
  // (only day indexes of the work directory, as the store names them) and
  // empties the list when none is left waiting. A line for the error log
  // goes to note for each index put in order or left out of it.
  void MergeListedTails(std::int64_t nowMs, Reorders& reorders);

 private:
  struct OpenIndex;
  OpenIndex* Find(const std::string& path, int& err, Reorders& reorders);
  // Find with the path's lstat already made (there: it succeeded).
  OpenIndex* FindAfterLook(const std::string& path, bool there, const struct stat& st, int& err,
                           Reorders& reorders);
  int Reload(OpenIndex& ix, std::int64_t size);
  int Place(OpenIndex& ix, const TDayIndexRecord& rec, std::int32_t& position, Reorders& reorders,
            bool mayLearnAgain);
  // Journals and writes the run from record first: place i takes the record
  // that had number from[i] (old holds the run's records as read, then, when
  // inserted, the new record). ECANCELED when no journal could be written.
  int WriteRun(OpenIndex& ix, std::int32_t first, std::string old, bool inserted,
               std::vector<std::int32_t> from, Reorders& reorders);
  int MergeTail(OpenIndex& ix, Reorders& reorders);
  int OpenJournal();
  void Evict(std::size_t i, Reorders& reorders);
  // The list of indexes that may hold a tail: ListTail before a tail is
  // appended (or when one is found), UnlistTail once it is merged.
  int OpenTailList();
  void ListTail(const std::string& path);
  void UnlistTail(const std::string& path);

  Note note_;
  Limits limits_;
  std::string workDir_;
  int journalFd_ = -1;
  std::string journalPath_;
  int tailsFd_ = -1;
  std::string tailsPath_;
  std::set<std::string> listed_;  // paths in the list whose tail may still wait
  bool tailsNoted_ = false;       // a failure of the list was logged
  std::vector<OpenIndex> open_;
  std::uint64_t useCounter_ = 0;
  std::int64_t nowMs_ = 0;
  std::string prepared_;            // the path Prepare opened for the next Insert
  std::set<std::string> cutNoted_;  // indexes whose cut record was named
};

// Completes the rewrite described by the journal in workDir when a kill left
// its run part in the new order and part in the old one; leaves the index
// alone otherwise (the run written whole, or changed since). The journal is
// emptied afterwards. Returns a line for the error log when something was
// repaired or found wrong, else empty.
std::string RecoverInterruptedReorder(const std::string& workDir);

}  // namespace quorlen
