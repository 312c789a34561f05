#pragma once
// The program-wide state shared by the store, the reference tables and the
// windows. Everything here is touched from the main thread only; the flags
// guard against re-entry through event processing, not against threads.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/error_log.h"
#include "core/no_report_notes.h"
#include "core/thread_string_list.h"

namespace quorlen {

inline constexpr std::size_t kStatusTextMax = 80;

struct SharedState {
  std::string WorkDir;  // always ends in '/' once set
  bool Closing = false;
  bool DialogCancelled = false;
  std::string ErrorLocation;  // tag of the last failing routine, flushed by the 1 s timer
  ErrorLog errorLog;          // further lines for the error log (bounded)
  // The data files named in the error log because a record of their day
  // index finds no report in them (each once).
  NoReportNotes noReports;
  std::int32_t OpenFileCount = 0;
  bool StoreBusy = false;
  bool SharedListsCreated = false;
  bool DeleteOldReportsDue = false;
  // The date ("yyyymmdd") the last completed retention sweep erased by;
  // empty when none is known. A record of a day past its group's retention
  // by it lost its data file to retention, not to damage.
  std::string RetentionSweptBy;
  // The days that sweep aged by the date their reports were received on
  // (filed under a date the PC clock was behind), with those dates: the
  // files of such a day are kept as long as its newest reports are.
  std::map<std::string, std::string> RetentionHeldBy;
  std::int64_t FreeDiskKB = 0;  // 64-bit: volumes beyond 2 TiB are common
  std::string StatusText;       // at most 80 characters
  bool StatusChanged = false;
  bool DiskFull = false;
  // Reports the store writer keeps because they could not be filed (a full
  // disk, a folder that cannot be written). While there are any, the main
  // port is not read and the import waits: the exchange holds its reports
  // back, and none is acknowledged that could not be filed or kept.
  std::int32_t ReportsWaiting = 0;
  bool StatusHold = false;
  // The bytes of each table file (by path) as the program last read or wrote
  // them: a table the program did not change is not written back, and a
  // file changed by hand meanwhile is kept before the program's table
  // replaces it.
  std::map<std::string, std::string> ReferenceFilesKnown;
};

// The lists that several parts of the program share: the import's lines
// (read by the idle pass), the command requests waiting to go to other
// programs (queued by the links, sent by the program's send tick) and the
// translation table's pairs (the store writer and the main window). A list
// that one subsystem alone uses lives in that subsystem's state.
struct SharedLists {
  std::unique_ptr<TThreadStringList> ImportLines;
  std::unique_ptr<StringList> SendMsgQueue;
  std::unique_ptr<StringList> MnemFromList;
  std::unique_ptr<StringList> MnemToList;
};

// Sets StatusText (cut at 80 characters) and raises StatusChanged.
void SetStatus(SharedState& state, std::string_view text);

// The error-location convention: a routine that catches a fault of the program
// itself (std::logic_error, the nearest thing to an access violation) records
// "Tag "; any other exception "Tag+ ". A location not yet flushed moves to the
// error log's pending lines first, so two failures within a second both show.
void RecordErrorLocation(SharedState& state, std::string_view tag, const std::exception* e);
void RecordCurrentException(SharedState& state, std::string_view tag);

// Runs f, catching every exception into ErrorLocation under tag. Returns false
// when f threw.
template <class F>
bool Guarded(SharedState& state, std::string_view tag, F&& f) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    RecordCurrentException(state, tag);
    return false;
  }
}

// Measures the free space (in KiB, rounded down) into FreeDiskKB: of the
// folder of the copy target (CopyQueue::CopyTargetName) when it names an
// absolute path, else of the data folder. A folder that does not exist or
// cannot be read gives 0.
void CheckDiskSpace(SharedState& state, const std::string& CopyTargetName);

}  // namespace quorlen
