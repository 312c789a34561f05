#pragma once
// The copy queue "QLCopQue.IDX" in the work directory. A copy writes every
// stored report of a period (from a day and time to a day and time) that
// passes the active filter into one target file, in two stages: the period
// walk appends one 19-byte TCopyQueueEntry per matching report to the queue
// file, then the copy engine works through the file from the idle handler.
// A queue left from an earlier run is never resumed: start-up erases it.
//
//   offset width field
//    0      9    Day        length byte, then yyyymmdd of the index holding the report
//    9      4    DataPos    signed, copied from the index record
//   13      1    Group      copied from the index record; names the data file
//   14      1    Exchange   copied from the index record (0..64)
//   15      1    Done       0 when queued; the engine writes 1 once copied
//   16      2    LineCount  unsigned, copied from the index record
//   18      1    Flags      copied from the index record
//
// Numbers are little-endian. An entry carries everything the engine needs to
// find and decode the report without its index.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/buffered_target.h"
#include "core/day_index.h"
#include "core/target_claim.h"

namespace quorlen {

struct ProgramContext;
struct SharedState;

inline constexpr const char* kCopyQueueFileName = "QLCopQue.IDX";
inline constexpr std::size_t kCopyQueueEntrySize = 19;
inline constexpr std::size_t kDoneByteOffset = 15;

struct TCopyQueueEntry {
  std::string Day;  // yyyymmdd, at most 8 characters
  std::int32_t DataPos = 0;
  std::uint8_t Group = 0;
  std::uint8_t Exchange = 0;
  std::uint8_t Done = 0;
  std::uint16_t LineCount = 0;
  std::uint8_t Flags = 0;

  bool operator==(const TCopyQueueEntry&) const = default;
};

std::string EncodeCopyQueueEntry(const TCopyQueueEntry& entry);
// Reads an entry from the first 19 bytes of bytes (which must hold 19).
TCopyQueueEntry DecodeCopyQueueEntry(std::string_view bytes);
// The entry for a stored report of the day index of Day.
TCopyQueueEntry CopyQueueEntryFor(const std::string& Day, const TDayIndexRecord& record);

// The copy's progress dialog ("Copy progress"), while it exists.
class CopyProgressDialog {
 public:
  virtual ~CopyProgressDialog() = default;
  // Shows CopyTotalReports and CopyCurrentReport.
  virtual void UpdateStatus() = 0;
  // Shows or hides the archive gauge ("Zip") and sets it (0..100).
  virtual void ShowZipGauge(bool shown) = 0;
  virtual void SetZipProgress(int percent) = 0;
};

// The copy's program-wide state and its target (ctx.copyQueue); reports of
// group 00 are included when the preference CopyWith00 is on.
struct CopyQueue {
  TCopyQueueEntry CopyQueueEntry;        // the walk's entry being appended
  std::int32_t CopyQueueReadPos = 0;     // the next entry the engine copies
  std::int32_t CopyQueueCount = 0;       // entries in the file when the copy started
  bool CopyQueueActive = false;          // the queue holds work; the idle handler runs the engine
  std::uint8_t CopyState = 0;            // the engine's step 0..5; 1 = take the next entry
  std::string CopyFromDay, CopyToDay;    // yyyymmdd bounds of the period
  std::string CopyFromTime, CopyToTime;  // hhnnss bounds of the period
  bool CopyCompressed = false;           // copy in coded form
  // Totals shown by the progress dialog (shared with printing).
  std::int32_t CopyTotalReports = 0;
  std::int32_t CopyCurrentReport = 0;
  // 1 while a copy ordered over DDE runs; the engine then acknowledges at its end.
  std::uint16_t DdeCopyRequested = 0;
  // Which job the running copy serves (set when it starts; core/target_claim.h).
  TargetJob CopyJob = TargetJob::None;
  // The target's name (at most 255 characters), set by whichever job last
  // claimed it: a copy, a flat-file export or printing to a file.
  std::string CopyTargetName;
  // The open target and its buffer (shared with printing to a file).
  BufferedTarget CopyTargetFile;
  CopyProgressDialog* QLAskDlg = nullptr;  // not owned; null when no dialog is shown
};

// WorkDir's copy queue file, found whatever the case of its name.
std::string CopyQueuePath(const std::string& WorkDir);

// The period walk: from CopyFromDay (or the first later day with an index,
// then from "000000") at CopyFromTime through CopyToDay at CopyToTime, every
// report that passes Infilter is appended to a new queue file (created by the
// first match, which also sets CopyQueueActive and CopyState 1). It reaches
// every stored day of the period, however long the gaps between them
// (GotoDayUpTo, NextDayUpTo). Records with an empty Date are skipped. The
// walk has a position of its own: the viewer's position, the report it shows
// and the report monitor's day are left as they are, so what is printed and
// stepped from after a copy is the report on the screen. False when nothing
// could be walked (no day with an index from CopyFromDay through CopyToDay).
// A queue file that cannot be written ends the walk with nothing queued
// (noted in the error log).
bool QueueCopyPeriod(ProgramContext& ctx);

// Starts a copy ordered over DDE (the macro handler has set the target name,
// the period, the filter, CopyCompressed and DdeCopyRequested). Walks the
// period and creates the target; Started when the copy started (the engine
// then runs from the idle handler). While another job holds the target
// nothing happens (TargetInUse). When the target cannot be created the copy
// does not start (TargetFailed, noted in the error log): status "Diskette
// Error!!", three beeps, the queue erased, DdeCopyRequested cleared. When
// nothing was queued (no report of the period passes, or the period holds no
// stored day) an empty target is left and DdeCopyRequested is cleared
// (NothingToCopy). Except while the target is
// in use, the macro's filter and exchange choice are reset afterwards.
enum class DdeCopyStart { Started, NothingToCopy, TargetInUse, TargetFailed };
DdeCopyStart StartCopyToFileFromDDE(ProgramContext& ctx);

// Erases a copy queue left over (start-up); nothing while Closing is set.
void ClearCopyQueue(SharedState& state, CopyQueue& q);

// Erases the queue file; a missing file counts as erased. Returns 0 or an
// errno value.
int EraseCopyQueueFile(const std::string& WorkDir);

}  // namespace quorlen
