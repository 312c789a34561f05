#pragma once
// The persistent print queue "QLPrtQue.IDX" in the work directory: a file of
// 16-byte TPrintQueueEntry records without header, entry n being the n-th
// report queued since the file was created. A report ordered for print and
// not yet printed when the program stops is printed after the next start,
// unless the user then clears the queue.
//
//   offset width field
//    0      9    Day       length byte (8), then yyyymmdd of the report's day index
//    9      4    RecordNo  signed: the report's record number in that day index
//   13      1    Flags     copy of the index record's Flags at queueing time
//   14      1    Exchange  copy of the index record's Exchange at queueing time
//   15      1    Printed   0 while queued, 1 once printed
//
// Numbers are little-endian. The queued report's own index record is linked
// to its entry: bit 0 of PrintFlags set and PrintQueuePos = the entry number.
// When the store writer moves a linked record while keeping the day index in
// time order, the entry follows it (PrintQueueFileLinks below).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/day_index.h"
#include "core/services.h"

namespace quorlen {

struct CopyQueue;
struct SharedState;
struct ViewerState;

inline constexpr const char* kPrintQueueFileName = "QLPrtQue.IDX";
inline constexpr std::size_t kPrintQueueEntrySize = 16;
inline constexpr std::size_t kPrintedByteOffset = 15;

struct TPrintQueueEntry {
  std::string Day;  // yyyymmdd, at most 8 characters
  std::int32_t RecordNo = 0;
  std::uint8_t Flags = 0;
  std::uint8_t Exchange = 0;
  std::uint8_t Printed = 0;

  bool operator==(const TPrintQueueEntry&) const = default;
};

// The 16 bytes of an entry (a Day longer than 8 characters is cut; unused
// bytes of the Day field are 0).
std::string EncodePrintQueueEntry(const TPrintQueueEntry& entry);
// Reads an entry from the first 16 bytes of bytes (which must hold 16).
TPrintQueueEntry DecodePrintQueueEntry(std::string_view bytes);

// The queue's program-wide state (ctx.printQueue).
struct PrintQueue {
  TPrintQueueEntry PrintQueueEntry;      // the entry the engine is printing
  std::int32_t PrintQueueReadPos = 0;    // the entry the engine prints next
  std::int32_t PrintQueueWritePos = 0;   // entries in the file; the next is written here
  bool PrintQueueActive = false;         // the queue holds work; the idle handler runs the engine
  std::uint8_t PrintQueueState = 0;      // the engine's step; 1 = take the next entry
  std::uint16_t PrintedReportCount = 0;  // reports printed since a copy last reset it
  // The copy dialog's "Print To File" runs: the engine writes into the copy
  // target (CopyQueue::CopyTargetName) instead of to a printer.
  bool PrintToFile = false;
};

// The questions the print queue puts to the user; the printing subsystem
// answers them (through its windows when a printer is installed).
class PrintQueueQuestions {
 public:
  virtual ~PrintQueueQuestions() = default;
  // At least one printer is installed in the system.
  virtual bool PrinterInstalled() = 0;
  // Asks "Clear Printer Queue ?" (warning, Yes and No); true for Yes.
  virtual bool ConfirmClearPrintQueue() = 0;
};

// WorkDir's print queue file, found whatever the case of its name.
std::string PrintQueuePath(const std::string& WorkDir);

// A stored report by its place: its day ("yyyymmdd"), that day's folder, its
// record number in the day index and its record as the caller read it.
struct StoredReportPlace {
  std::string Day;
  std::string DayDir;
  std::int32_t RecordNo = 0;
  TDayIndexRecord Record;
};

// Queues the report at place: appends its entry (a new queue, and a new file,
// begins when none is active) and links its index record to it (place.Record
// takes the link). A report queued twice gets two entries, its link naming
// the newer. Nothing happens while Closing is set. The record at RecordNo
// must still be place's report; when it is not, or a file cannot be written,
// nothing is queued, the failure is noted in the error log and the result is
// false.
bool PutIntoPrintQueue(SharedState& st, PrintQueue& q, CopyQueue& c, StoredReportPlace& place);
// The same for the report the viewer shows (ViewRecord, ViewRecordNo, ViewDay,
// CurrentDayDir).
bool PutIntoPrintQueue(SharedState& st, PrintQueue& q, CopyQueue& c, ViewerState& v);

// Start-up recovery: resumes a queue left by an earlier run at its first
// unprinted entry; a missing file, an empty one or one whose entries are all
// printed means no queue.
void InitPrintQueue(SharedState& state, PrintQueue& q);

// Offers to throw a left-over queue file away (run at start-up just before
// InitPrintQueue): erased without a question when no printer is installed,
// else only when the user answers Yes. The index records of the erased
// queue's unprinted entries lose their link, so no stale link remains.
void ClearPrintQueue(SharedState& state, PrintQueue& q, PrintQueueQuestions& questions);

// The same stored report: the fields the store writer never changes once the
// record is written (the print link may differ).
bool SameReport(const TDayIndexRecord& a, const TDayIndexRecord& b);
// Clears bit 0 of PrintFlags of record RecordNo of Day when its link names
// entry n. Returns whether it did.
bool UnlinkRecord(SharedState& state, const std::string& Day, std::int32_t RecordNo,
                  std::int32_t n);

// The engine's access to the file. Each returns 0 or an errno value (ERANGE
// for an entry beyond the file).
int ReadPrintQueueEntry(const std::string& WorkDir, std::int32_t n, TPrintQueueEntry& entry);
int MarkPrintQueueEntryPrinted(const std::string& WorkDir, std::int32_t n);
// Erases the queue file; a missing file counts as erased.
int ErasePrintQueueFile(const std::string& WorkDir);

// The print-queue side of the store writer's time ordering.
class PrintQueueFileLinks final : public PrintQueueLinks {
 public:
  PrintQueueFileLinks(SharedState& state, const PrintQueue& queue) : state_(state), queue_(queue) {}
  bool PrintQueueActive() const override;
  // Rewrites RecordNo of entry PrintQueuePos only when that entry still names
  // the moved record (same day, old record number). Otherwise the record's
  // link is stale (left by a cleared queue, or naming an entry of a later
  // queue) and its print flag is cleared at its new place, so the wrong
  // report can never be printed through it.
  void RecordMoved(std::int32_t PrintQueuePos, const std::string& Day, std::int32_t OldRecordNo,
                   std::int32_t NewRecordNo) override;

 private:
  SharedState& state_;
  const PrintQueue& queue_;
};

}  // namespace quorlen
