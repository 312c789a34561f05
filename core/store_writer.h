#pragma once
// The store writer: the one path by which every received report enters the
// report store. It reads the report's header, checks its date, files the body
// in the day data file and the record in the day index (in time order), and
// hands the report on to what the other subsystems registered for it (the
// pop-up list, the extraction steps, the call-out and the report server).
//
// A report that cannot be filed (folder not creatable, disk full, write
// error) is kept and filed again later; the failure goes to the error log and
// the status line. An index record is only ever appended after its body was
// written, and a body whose record could not be appended is cut off again.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
#include "core/report_origin.h"
#include "core/rrn_table.h"
#include "core/thread_string_list.h"
#include "core/unfiled_reports.h"

namespace quorlen {

class StoreWriter {
 public:
  using Lines = std::vector<std::string>;

  // Kept reports beyond this many push out the oldest (with a log line), so a
  // store that stays broken for days cannot eat all memory.
  static constexpr std::size_t kMaxKeptReports = 10000;

  explicit StoreWriter(ProgramContext& ctx);
  // Reports still kept then are saved as SaveKeptReports does; those that
  // cannot be are logged as lost and counted on standard error.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // What became of a report handed over.
  enum class Outcome {
    kIgnored,  // closing, busy or too short: not looked at, the lines are kept
    kFiled,    // in the store (or handed on only, where the rules keep it out)
    kKept,     // the store could not take it: kept to be filed later
    kRefused,  // neither the store nor any file of unfiled reports could take
               // it; nothing was done with it and the lines are kept
  };

  // Files the report in lines and hands it on; the list is empty afterwards.
  // Returns at once, keeping the lines, while Closing or StoreBusy is set or
  // when the list holds 2 lines or fewer. flags is the record's flag byte as
  // the receiver knows it (2: cut short, 16: closed by the Nortel time-out,
  // else 0); origin says who sends it, and goes on with the report to the
  // steps of the hand-on. A report the store cannot take is kept; where no
  // file of unfiled reports can hold it either, mayRefuse gives it back
  // untouched (the receiver still holds it, and its sender has no
  // acknowledgement), else it is kept in memory only.
  Outcome PutReportInFile(TThreadStringList& lines, std::uint8_t flags, ReportOrigin origin,
                          bool mayRefuse = false);
  Outcome PutReportInFile(StringList& lines, std::uint8_t flags, ReportOrigin origin,
                          bool mayRefuse = false);
  // Reports are kept that no file holds (a close now would lose them), or as
  // many as memory may hold: no more reports should be taken.
  bool Unsafe() const;

  // The main port's check for the exchange's reply to its own log-in: the
  // report that carries that sequence number is not filed, once. None when
  // null.
  void SetOwnReplyCheck(OwnReplyCheck* check) { ownReply_ = check; }

  // Tries to file the reports kept after a failure again, oldest first,
  // until one fails, and to save those that no file holds yet. Called at
  // every store and by the idle handler.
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

  // Where kept reports are saved, best first (UnfiledReportsPaths); only the
  // data folder's file until set. A report is appended to the first file
  // that takes it as soon as it is kept, so neither a close nor a kill loses
  // it; a file is never written anew, and goes once every report kept is
  // filed.
  void SetUnfiledReportsPaths(std::vector<std::string> paths) { unfiledPaths_ = std::move(paths); }
  // The start: the reports an earlier run saved are filed before anything
  // else, except those the store holds already (a run that ended between
  // filing them and removing the file). Those that cannot be filed now stay
  // kept, in the files they are in.
  void FileUnfiledReports();
  // The end (Closing set, nothing more arrives): one more try to file the
  // kept reports, and to save those no file holds yet. Returns how many
  // could not be saved anywhere (logged each).
  std::size_t SaveKeptReports();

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
  using KeptReport = UnfiledReport;
  // How far one report got, so that a fault keeps what is not yet filed.
  enum class StoreStage {
    kPreparing,  // header, date, folders: nothing filed
    kFiling,     // the record is ready; the index does not hold it yet
    kFiled,      // the record is in the day index
    kKept,       // filing failed and the report was kept
    kNotFiled,   // a report that is handed on only
    kRefused,    // nothing could take it, and it goes back to its sender
  };

  Outcome Put(const StringList& received, std::uint8_t flags, ReportOrigin origin, bool mayRefuse);
  void Store(Lines& lines, TDayIndexRecord& rec, StoreStage& stage);
  void KeepAfterFault(const StringList& received, Lines prepared, const TDayIndexRecord& rec,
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
  // Writes body and index record; what went wrong (the errno and the reason)
  // when the report could not be filed. position receives the record's final
  // number.
  StoreStatus FileReport(std::span<const std::string> lines, TDayIndexRecord& rec,
                         std::int32_t& position, StoreStage& stage);
  void PrepareIndexWriter();
  void ResetStepping();
  // Keeps the print-queue links, the viewer's position and the pop-up
  // numbers in step with records moved in a day index.
  void FollowReorders(const DayIndexWriter::Reorders& reorders);
  // The hand-on through the registry: the steps of other subsystems.
  ReportInHand InHand(std::span<const std::string> lines, const TDayIndexRecord& rec) const;
  void Filed(std::span<const std::string> lines, const TDayIndexRecord& rec, bool popUpMark,
             std::int32_t position);
  void HandOn(std::span<std::string> lines, const TDayIndexRecord& rec);
  void Keep(KeptReport report, const std::string& failure);
  // Appends the report to the first file of unfiled reports that takes it;
  // false when none does.
  bool Save(KeptReport& report);
  bool AppendUnfiled(const std::string& path, const std::string& record);
  // The report read back from a file is in the store already; days holds
  // the day indexes read so far.
  bool AlreadyFiled(const KeptReport& report,
                    std::map<std::string, std::vector<TDayIndexRecord>>& days);
  void ShowStoreState();
  // ReportsWaiting follows the kept reports; the log says when the port is
  // held and when it is read again.
  void CountWaiting();
  void Retry();
  void RemoveUnfiled();
  std::vector<std::string> UnfiledPaths() const;

  ProgramContext& ctx_;
  OwnReplyCheck* ownReply_ = nullptr;
  RrnInfo rrn_;          // what the RRN table says of the report in hand
  ReportOrigin origin_;  // who sent the report in hand
  std::deque<KeptReport> kept_;
  IndexReach reach_;
  // The data files and day indexes filed into lately, kept open.
  DataFileAppender data_;
  DayIndexWriter index_;
  std::string recoveredDir_;
  std::vector<std::string> unfiledPaths_;
  // Files of unfiled reports exist; they go when kept_ empties (what they
  // hold is then filed), unless reports only they hold were given up here.
  bool unfiledOnDisk_ = false;
  bool givenUpSaved_ = false;
  // Files that could not be read whole: left as they are for a person, never
  // written or removed.
  std::vector<std::string> damaged_;
  // Files that failed at their last try, so a disk that stays full is
  // logged once.
  std::vector<std::string> failing_;
  // Refusing mode: whether the report in hand may go back to its sender.
  bool mayRefuse_ = false;
  // A report was given back and none taken since: the log says it once.
  bool refusing_ = false;
  // Reports of an earlier run being filed: counted, not logged one by one.
  bool quiet_ = false;
  std::size_t filedQuietly_ = 0;
  bool saved_ = false;
};

}  // namespace quorlen
