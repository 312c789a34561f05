#pragma once
// The store writer: the one path by which every received report enters the
// report store. It reads the report's header, checks its date, files the body
// in the day data file and the record in the day index (in time order), and
// hands the report on to the pop-up list, the extraction steps, the call-out
// and the report server.
//
// A report that cannot be filed (folder not creatable, disk full, write
// error) is kept and filed again later; the failure goes to the error log and
// the status line. An index record is only ever appended after its body was
// written, and a body whose record could not be appended is cut off again.

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"
#include "core/day_index_writer.h"
#include "core/index_reach.h"
#include "core/own_reply.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/thread_string_list.h"

namespace quorlen {

// The pop-up list's line for a stored report (44 characters):
// class mark, time, date, RRN, group and the record's position in the index.
std::string AlarmLine(const TDayIndexRecord& record, std::int32_t position);

// Renumbers a pop-up line after a record was sorted in at position P of the
// day Date ("yyyymmdd"): a line of that day whose record number is P or more
// gets that number + 1. Returns whether the line changed.
bool RenumberAlarmLine(std::string& line, std::string_view Date, std::int32_t P);
// The same after any reorder: the line's record number n becomes newNumber(n).
bool RenumberAlarmLine(std::string& line, std::string_view Date,
                       const std::function<std::int32_t(std::int32_t)>& newNumber);

class StoreWriter {
 public:
  using Lines = std::vector<std::string>;

  // Kept reports beyond this many push out the oldest (with a log line), so a
  // store that stays broken for days cannot eat all memory.
  static constexpr std::size_t kMaxKeptReports = 10000;

  explicit StoreWriter(ProgramContext& ctx);
  // Reports still kept then are logged as lost.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Files the report in lines and hands it on; the list is empty afterwards.
  // Returns at once, keeping the lines, while Closing or StoreBusy is set or
  // when the list holds 2 lines or fewer. flags is the record's flag byte as
  // the receiver knows it (2: cut short, 16: closed by the Nortel time-out,
  // else 0).
  void PutReportInFile(TThreadStringList& lines, std::uint8_t flags);

  // The main port's check for the exchange's reply to its own log-in: the
  // report that carries that sequence number is not filed, once. None when
  // null.
  void SetOwnReplyCheck(OwnReplyCheck* check) { ownReply_ = check; }

  // Tries to file the reports kept after a failure again, oldest first,
  // until one fails. Called at every store and by the idle handler.
  void RetryKeptReports();
  std::size_t KeptReportCount() const { return kept_.size(); }

  // Completes a time-order rewrite of a day index that a kill cut short
  // (start-up, before the store is read or written).
  void RecoverInterruptedReorder();
  // Merges late records still waiting at the end of a day index into time
  // order once they have waited a moment (all of them with force: closing).
  // Called by the idle handler; does nothing while a store runs.
  void FinishTimeOrder(bool force);
  bool TimeOrderPending() const { return index_.TimeOrderPending(); }
  void SetTimeOrderLimits(const DayIndexWriter::Limits& limits) { index_.SetLimits(limits); }

  // The record of the report last handled.
  TDayIndexRecord CurrentIndexRecord;
  // The last report's header had no usable date and time (the PC clock was
  // used); DateErrorText is its date and time as printed, for the status line.
  bool DateTimeError = false;
  std::string DateErrorText;
  // The PC day on which the retention sweep was last requested.
  std::string LastStoreDay;
  // The folders last made sure to exist.
  std::string LastStorageDir;
  std::string LastDayDir;

 private:
  struct KeptReport {
    Lines lines;
    TDayIndexRecord record;
    bool popUpMark = false;
    // False: kept as received after a fault, before its header was read;
    // the next try starts from the beginning.
    bool prepared = true;
  };
  // How far one report got, so that a fault keeps what is not yet filed.
  enum class StoreStage {
    kPreparing,  // header, date, folders: nothing filed
    kFiling,     // the record is ready; the index does not hold it yet
    kFiled,      // the record is in the day index
    kKept,       // filing failed and the report was kept
    kNotFiled,   // a report that is handed on only
  };

  void Store(Lines& lines, TDayIndexRecord& rec, StoreStage& stage);
  void KeepAfterFault(TThreadStringList& list, Lines prepared, const TDayIndexRecord& rec,
                      StoreStage stage);
  // One kept report filed again; false when it is still kept.
  bool FileKept(KeptReport k);
  // A kept report whose header cannot be read without a fault.
  void FileUnread(KeptReport k);
  void NoteStoredAfterAll(const TDayIndexRecord& rec);
  static std::string KeptName(const KeptReport& k);
  void SoundAndWindow(const TDayIndexRecord& rec, bool popUpMark);
  void RequestRetention(const DateTime& now);
  void PrepareFolders(const TDayIndexRecord& rec, const DateTime& now);
  bool KeepOutOfStore(std::span<const std::string> lines, const TDayIndexRecord& rec);
  // Writes body and index record; false (with the reason logged) when the
  // report could not be filed. position receives the record's final number.
  bool FileReport(std::span<const std::string> lines, TDayIndexRecord& rec, std::int32_t& position,
                  std::string& failure, StoreStage& stage);
  void PrepareIndexWriter();
  void ResetStepping();
  // Keeps the print-queue links, the viewer's position and the pop-up
  // numbers in step with records moved in a day index.
  void FollowReorders(const DayIndexWriter::Reorders& reorders);
  void RenumberPopUpLines(const IndexReorder& r);
  void PopUpLine(const TDayIndexRecord& rec, bool popUpMark, std::int32_t position);
  void Extraction(std::span<const std::string> lines, const TDayIndexRecord& rec);
  bool CallOut(std::span<const std::string> lines, const TDayIndexRecord& rec);
  void QueueForServer(std::span<const std::string> lines, const TDayIndexRecord& rec, bool fired);
  void Keep(KeptReport report, const std::string& failure);
  void ShowStoreState();

  ProgramContext& ctx_;
  OwnReplyCheck* ownReply_ = nullptr;
  std::uint16_t rrnSound_ = 0;
  std::uint8_t rrnAlarmFlag_ = 0;
  std::deque<KeptReport> kept_;
  IndexReach reach_;
  // The data files and day indexes filed into lately, kept open.
  DataFileAppender data_;
  DayIndexWriter index_;
  std::string recoveredDir_;
};

}  // namespace quorlen
