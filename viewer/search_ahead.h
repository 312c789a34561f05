#pragma once
// The search's verdicts on the bodies of the reports it meets next, worked
// out ahead by helper threads. A verdict says only whether a body reads whole
// and lacks the search; the window's thread still takes the reports one by
// one, in order, and handles every report that does not lack it (a match,
// damage) itself.
//
// The reports ahead form a stream of small runs in the search's order. The
// helpers take the runs in that order, each reading through a reader of its
// own; the window's thread, when it comes to a run no helper has taken,
// works it out itself, and while a helper is still at the run it needs, it
// takes the next free one. Used within one slice of a step only, when
// nothing writes the store: Drop waits for the helpers before the slice ends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/day_index.h"
#include "core/report_body.h"
#include "viewer/report_display.h"

namespace quorlen {

class SearchAhead {
 public:
  // Records in a run.
  static constexpr std::int32_t kRunLength = 32;

  // What the helpers need of the program, copied when a stream begins.
  struct Store {
    std::string WorkDir;
    std::vector<std::string> ExchangeNames;
  };

  // helpers: threads beside the caller's (0: the caller works out every
  // run itself as it comes to it).
  explicit SearchAhead(int helpers);
  ~SearchAhead();
  SearchAhead(const SearchAhead&) = delete;
  SearchAhead& operator=(const SearchAhead&) = delete;

  // The helpers worth having on this machine: one less than its cores, at
  // most max.
  static int HelpersForThisMachine(int max);

  // Begins a stream for the reports of the day in dayDir, in the search's
  // direction (what there was before is dropped).
  // The stream starts at record from (the next Extend gives it).
  void Begin(const std::string& dayDir, bool backward, std::int32_t from,
             const SearchCriteria& search, Store store);
  // The number of the record the stream goes on with (the next Extend
  // gives its records from there, in the search's direction).
  std::int32_t Frontier() const { return frontier_; }
  // How many records the stream holds beyond record n, in its direction.
  std::int32_t HeldBeyond(std::int32_t n) const;
  // Adds records to the stream: records in index order, the first of them
  // numbered first; together they go on from the frontier. Only the bodies
  // of those wanted says true of are read (the others are reports the
  // search passes over unread). False (and nothing added) when they do not
  // go on from the frontier, or the stream holds all it can.
  bool Extend(std::int32_t first, const std::vector<TDayIndexRecord>& records,
              const std::vector<char>& wanted);

  // The verdict on record n of the day in dayDir (true: its body reads whole
  // and lacks the search), when the stream holds n as record; works it out
  // on this thread if no helper has yet.
  std::optional<bool> Find(const std::string& dayDir, std::int32_t n,
                           const TDayIndexRecord& record);

  // Waits for the helpers at their runs, forgets the stream and closes
  // every file.
  void Drop();

 private:
  struct Part {
    DataFileReader reader{std::size_t{32} << 10};
    BodySearchScratch scratch;
  };
  struct Run {
    std::int32_t first = 0;  // number of records[0]
    std::vector<TDayIndexRecord> records;
    std::vector<char> wanted;
    std::vector<char> lacks;
    // The number of the run (in the stream's count) once worked out.
    std::atomic<std::uint64_t> doneAs{0};
  };
  static constexpr std::uint64_t kSlots = 1024;

  Run& Slot(std::uint64_t k) { return slots_[k % kSlots]; }
  // Takes the next run no one has taken, if any; its number in taken.
  bool Take(std::uint64_t& taken);
  void WorkOut(std::uint64_t k, Part& own);
  void Serve(int part);

  std::vector<std::unique_ptr<Part>> parts_;  // part 0 is the caller's
  std::vector<Run> slots_;
  // Runs are numbered from 0 for the life of this object, never again:
  // published_ runs exist, the first taken_ of them have been taken,
  // answered_ is the first run this thread has not finished with.
  std::atomic<std::uint64_t> published_{0};
  std::atomic<std::uint64_t> taken_{0};
  std::uint64_t answered_ = 0;

  bool streaming_ = false;
  std::string dayDir_;
  bool backward_ = false;
  std::int32_t frontier_ = 0;
  SearchCriteria search_;
  Store store_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorlen
