#pragma once
// Compaction of the previous day's files. Day index and data files grow all
// day by small appends; once a day, in the early morning, every file of the
// previous day is rewritten: copied into a freshly made file of the same size
// (space reserved for real before any data is written), which then takes the
// old file's name in one atomic rename. The run is a state machine stepped
// from a timer: it pauses 2.75 s before every file and 55 ms before every
// 8 KiB block (read off the injected clock), so reception and the store writer
// keep working meanwhile.
//
// A late report filed into a file while it is being copied is never lost:
// size and modification time are compared again just before the swap, and a
// file that changed is copied again later (the store writer runs on the same
// thread as the steps, so nothing can be appended between that check and the
// rename).
//
// The log "DefragLog.txt" in the work directory (CR LF lines, started anew
// when it is larger than 10,000 bytes at the start of a run):
//   "yyyy mm dd hh:nn Defragmenting Files from <day>"          start
//   "<file>.new Create failed, maybe no space?"                 no room for the copy
//   " IoErrors detected(1)"                                     error while copying
//   " IoErrors detected(2) during : " and
//   "  <file>.new renamed to <name>"                            error while swapping
//   "<file>.new changed while copied, left as it is"            kept changing on every try
//   "yyyy mm dd hh:nn Defragmenting Files from <day> Ended"     end

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

class Clock;
struct ReferenceTables;
class ServiceRegistry;
struct Settings;
struct SharedState;

inline constexpr const char* kDefragLogFileName = "DefragLog.txt";
inline constexpr std::int64_t kDefragLogLimit = 10000;    // bytes; a larger log is started anew
inline constexpr std::int64_t kDefragFilePauseMs = 2750;  // 50 ticks of 55 ms
inline constexpr std::int64_t kDefragBlockPauseMs = 55;
inline constexpr std::size_t kDefragBlockSize = 8192;
// A file that changes on every copy is left as it is after this many tries.
inline constexpr int kDefragTries = 3;
inline constexpr const char* kDefaultDeFragTime = "0405";

// The compaction window's lists: the host shows that window for a run
// (`HostCompaction::ShowCompactionWindow`; on Qt `TDefragForm`).
class DefragView {
 public:
  virtual ~DefragView() = default;
  virtual void ClearLists() = 0;
  virtual void AddFile(const std::string& fullName) = 0;  // "Files being defragmented."
  virtual void AddAction(const std::string& line) = 0;    // "Action list."
  virtual void HideWindow() = 0;
};

// One run over the files of Day ("yyyymmdd"): the files directly in its day
// folder, then in the sub-folders 00..64, then in the sub-folders named after
// exchanges. Only plain files; names ending in ".new" (a copy left by an
// earlier failure) are passed over.
class DefragRun {
 public:
  DefragRun(const Clock& clock, SharedState& shared, const ReferenceTables& tables,
            const ServiceRegistry& registry, std::string Day, DefragView* view);
  ~DefragRun();
  DefragRun(const DefragRun&) = delete;
  DefragRun& operator=(const DefragRun&) = delete;

  // One short step (nothing while its pause lasts). True once the run has
  // ended and its end line is logged. The run ends early, before the next
  // file, when Closing is set.
  bool Step();
  bool Ended() const { return state_ == State::kEnded; }
  // The window the run reports to; null when there is none.
  void SetView(DefragView* view) { view_ = view; }
  const std::string& Day() const { return day_; }
  // The file being copied ("" between files).
  const std::string& CurrentFile() const { return file_; }
  // Bytes of the current file copied so far.
  std::int64_t CopiedBytes() const { return offset_; }

 private:
  enum class State { kStart, kNextFile, kCopying, kEnd, kEnded };
  struct Pending {
    std::string path;
    int tries = 0;
  };

  void Start();
  void NextFile();
  void CopyBlock();
  void FinishFile();
  void End();
  void CollectFolder(const std::string& folder);
  void Log(const std::string& line);
  void List(const std::string& line);
  void CloseFiles();
  void WaitMs(std::int64_t ms);
  std::string Stamp() const;

  const Clock& clock_;
  SharedState& shared_;              // the data folder, Closing
  const ReferenceTables& tables_;    // the exchange folders of the day
  const ServiceRegistry& registry_;  // told when the run has ended
  std::string day_;
  DefragView* view_;
  State state_ = State::kStart;
  std::int64_t resumeAt_ = 0;
  std::string logPath_;
  std::deque<Pending> files_;
  std::vector<char> buffer_;
  // The file being copied.
  std::string file_;
  int tries_ = 0;
  int src_ = -1;
  int dst_ = -1;
  std::int64_t size_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t mtimeNs_ = 0;
  std::uint64_t inode_ = 0;
  int errors_ = 0;
};

// A run the program did not live to end (killed, a power cut) leaves the
// copy "<file>.new" it was making in the folders of its day: the last start
// line of "DefragLog.txt" without its end line names that day. The start-up
// removes those copies (each named in the log) from the data folder WorkDir,
// whose exchange folders ExchangeNames name; returns how many went.
int RemoveCompactionLeftovers(const std::string& WorkDir,
                              std::span<const std::string> ExchangeNames);

// "0405" in place of a compaction time whose hour (its first two characters)
// is "00" or above "23", or that is shorter than two characters.
std::string RepairDeFragTime(std::string_view DeFragTime);

// The daily trigger (the program's 5-minute tick), the hidden menu command,
// and the run they start.
class DefragSchedule {
 public:
  DefragSchedule(const Clock& clock, SharedState& state, Settings& settings,
                 const ReferenceTables& tables, const ServiceRegistry& registry)
      : clock_(clock), state_(state), settings_(settings), tables_(tables), registry_(registry) {}

  bool DefragRunning = false;  // a run is going on
  // Today's run has happened (or the program started today); cleared in the
  // hour 00, so the first automatic run is on the morning after the first
  // midnight the program passes.
  bool DefragDone = true;
  std::string DefragDay;  // the day being compacted

  // The window, while it exists (null when it is freed during a run).
  void SetView(DefragView* v);

  // The 5-minute tick: repairs the setting DeFragTime, starts a run of
  // yesterday when compaction is on, the time of day has reached DeFragTime,
  // no flat-file export runs and today's run has not happened; in the hour 00
  // makes the next run due. True when it started a run. Nothing while
  // Closing is set.
  bool Timer5MinutesTimer(bool FlatFileExportBusy);
  // The hidden menu command: a run of yesterday unless one is going on.
  bool Defrag1Click();
  // Steps the running run (the caller's timer calls it often; the run paces
  // itself). True while a run is still going on afterwards.
  bool Step();
  DefragRun* Run() { return run_.get(); }

 private:
  void StartRun();

  const Clock& clock_;
  SharedState& state_;
  Settings& settings_;  // DeFragOn and DeFragTime (repaired in place)
  // What each run is given.
  const ReferenceTables& tables_;
  const ServiceRegistry& registry_;
  DefragView* view_ = nullptr;
  std::unique_ptr<DefragRun> run_;
  bool dueAgain_ = false;  // the hour 00 passed while the run went on
};

}  // namespace quorlen
