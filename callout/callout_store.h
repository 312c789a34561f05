#pragma once
// The call-out day files in WorkDir + "CallOut/": "<yyyymmdd>.IDX" (560-byte
// records), "<yyyymmdd>.Alm" (report texts in 64-byte blocks) and
// "<yyyymmdd>.log" (the call-out log), with the three record buffers and the
// reader position that the engine and its channels share. Only yesterday and
// today are ever read.

#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "callout/callout_record.h"
#include "platform/clock.h"

namespace quorlen {

// The call-out window's list of recent log lines, at most 250; a window
// shows it through the change callbacks, called before and after each
// change (a line appended, the oldest dropped, all cleared).
class CallOutLogList {
 public:
  static constexpr std::size_t kMaxLines = 250;
  enum class Change { Append, DropFirst, Clear };
  void Add(std::string line);
  void Clear();
  const std::deque<std::string>& Lines() const { return lines_; }
  std::function<void(Change)> beginChange;
  std::function<void(Change)> endChange;

 private:
  std::deque<std::string> lines_;
};

// One stored call-out: its day file and its record number there.
struct RecordRef {
  std::string day;  // "yyyymmdd"
  std::int32_t index = 0;
  auto operator<=>(const RecordRef&) const = default;
};

// The number of records each day's index held at a moment: a record is
// "within" it when it was stored before that moment.
using RecordHorizon = std::map<std::string, std::int64_t>;

// What became of a record for the channels whose bits are cleared (or, for
// the last two, left set), as the call-out log says it.
enum class RecordOutcome {
  Sent,               // " Report set to <bits> send, <day> <nnn>": the channel carried it
  Failed,             // " Report set to <bits> failed, ...": the channel tried and failed
  SwitchedOff,        // " Report <bits> not sent: switched off, ..."
  Attended,           // " Report <bits> not sent: Attended, ..."
  InactiveAtStartup,  // " Report <bits> set inactive at start-up, not sent, ..."
  ManualReset,        // " Report <bits> set inactive by the manual reset, not sent, ..."
  Expired,            // " Report <bits> expired, not sent, ...": older than yesterday
  // The bits stay set:
  FailedStillPending,  // " Report <bits> failed, still pending, ..."
  EndedByClose,        // " Report <bits> not sent: call-out ended by the close, ..."
  // " Report <bits> transfer cut by the close, not known to have arrived, ...":
  // its text was going to the other PC when the close hung up
  TransferCutByClose,
  EndedBySwitchOff,  // " Report <bits> not sent: call-out ended by switching call-out off, ..."
  // " Report <bits> transfer cut by switching call-out off, not known to have arrived, ..."
  TransferCutBySwitchOff,
};

// Whether an outcome clears the bits it names (the channel is done with the
// record) or leaves them pending.
bool OutcomeClearsBits(RecordOutcome outcome);

class CallOutStore {
 public:
  // workDir ends in '/'. closing: while it reads true nothing is logged.
  CallOutStore(std::string workDir, const Clock& clock, const bool* closing = nullptr);

  std::string Folder() const { return folder_; }
  // Creates the folder (an existing one is fine).
  void MakeFolder() const;
  std::string IndexPath(const std::string& day) const { return folder_ + day + ".IDX"; }
  std::string TextPath(const std::string& day) const { return folder_ + day + ".Alm"; }
  std::string LogPath(const std::string& day) const { return folder_ + day + ".log"; }
  std::string Today() const;
  std::string Yesterday() const;

  // Takes the report's fields into NewCallOutRecord (mask 7) and appends it.
  // The number of call-outs written now (see PutCallOutReport).
  int StoreReport(const std::string& Date, const std::string& Time, std::uint16_t Rrn,
                  std::uint8_t Exchange, const std::vector<std::string>& lines,
                  const std::string& TriggerSmsText, bool callOutBusy);
  // Appends the text and NewCallOutRecord to today's files: the text first,
  // then the record at a whole-record offset, so a day's files hold every
  // call-out whole or not at all. A call-out that cannot be written (a full
  // disk) is logged, taken back from the files and kept in memory, after
  // any kept earlier, until WriteUnwritten writes it. The number of
  // call-outs written now: this one and those kept before it.
  int PutCallOutReport(const std::vector<std::string>& lines, const std::string& TriggerSmsText,
                       bool callOutBusy);
  // Writes the call-outs kept in memory, oldest first, each into the files
  // of the day it was stored on. The number written now.
  int WriteUnwritten();
  std::size_t UnwrittenCount() const { return unwritten_.size(); }
  static constexpr std::size_t kMaxUnwritten = 1000;
  // Cuts a record left half-written at the end of yesterday's and today's
  // index files (a crash or a full disk in an earlier run).
  void CutPartialRecords();
  void WriteLog(const std::string& Text);
  // The same while the program closes: the close's own lines.
  void WriteCloseLog(const std::string& Text);
  // A line of no call-out record (the SMS modem's answers): to the log, and
  // to the list as it is, whichever record the readers last read.
  void WriteRecordlessLog(const std::string& Text);
  void ClearCallOutRecord();

  bool GetFirstReport(std::uint8_t Mask);
  // A call-out taken up by a new engine goes on with the people of the
  // first record still pending (yesterday's before today's), as the run
  // that stored it did; false, and the start record untouched, when none is.
  // The reader's position stays where it is.
  bool ResumeStartRecord();
  bool GetPreviousReport(std::uint8_t Mask);
  bool GetNextReport(std::uint8_t Mask);
  void GetReportText();
  // Clears the bits of Mask in the given records and logs, for each record
  // that had some of them pending, which of them were cleared and why
  // (outcome); the two outcomes that leave the bits set only log. The reader
  // (ReadCallOutRecord, CallOutDay) stays where it is. A record whose bits
  // cannot be written back keeps them and is not logged. The number of
  // records logged.
  int SetRecordsAsPlayed(const std::vector<RecordRef>& records, std::uint8_t Mask,
                         RecordOutcome outcome);
  // The records of yesterday and today with a bit of Mask pending, in
  // storing order; with a horizon, only those stored before it.
  std::vector<RecordRef> PendingRecords(std::uint8_t Mask, const RecordHorizon* within = nullptr);
  // How many records yesterday's and today's index files hold now.
  RecordHorizon Horizon() const;
  static bool Within(const RecordRef& r, const RecordHorizon& h);
  // Records of the days before yesterday that are still pending: the
  // readers no longer see them, so they are set inactive and logged
  // (" Report <bits> expired, not sent, <day> <nnn>"), once. A day found
  // without pending records is not read again (unless a kept call-out is
  // written into it). The number of records expired.
  int ExpireOldRecords();
  void CountActiveReports(std::uint8_t Mask);

  // Records in a day's index (whole records only; a missing file holds none).
  std::int64_t RecordCount(const std::string& day) const;
  bool ReadRecord(const std::string& day, std::int64_t n, CallOutRecord& out) const;
  bool WriteRecord(const std::string& day, std::int64_t n, const CallOutRecord& r) const;

  CallOutRecord NewCallOutRecord;
  CallOutRecord StartCallOutRecord;
  CallOutRecord ReadCallOutRecord;
  std::string CallOutDay;
  std::int32_t CallOutIndexPos = -1;
  bool NoPreviousFlag = false;
  bool NoNextFlag = false;
  std::uint16_t ActiveReportCount = 0;
  std::vector<std::string> CallOutReportLines;
  // Which number answered the voice call; the first read sets it back to 1.
  std::uint16_t ConnectedNumber = 1;
  CallOutLogList ListBox1;
  std::function<void()> beep;  // the system beep of a missing text block
  // A line for the program's error log: a call-out or a record that could
  // not be written.
  std::function<void(const std::string&)> errorLog;

 private:
  // Scans a day's index from CallOutIndexPos + 1 for a record with a bit of
  // Mask; ReadCallOutRecord and CallOutIndexPos follow the scan.
  void ScanDay(const std::string& day, std::uint8_t Mask);
  void AppendLog(const std::string& Text, std::int32_t position);
  // Reads the day's records from number `from` on, in batches through one
  // open file; visit returns false to stop, and sets its flag to have the
  // (changed) record written back in place. A record that could not be
  // written back goes to the error log and into *failed when given.
  void ForEachRecord(const std::string& day, std::int64_t from,
                     const std::function<bool(std::int64_t, CallOutRecord&, bool&)>& visit,
                     std::vector<std::int64_t>* failed = nullptr);
  struct Unwritten {
    std::string day;
    CallOutRecord record;
    std::string text;  // the text blocks
    bool logged = false;
  };
  // 0 or the errno of the failed step; *where names the file.
  int WriteCallOut(Unwritten& u, std::string* where);
  void ErrorLine(const std::string& text) const {
    if (errorLog) errorLog(text);
  }
  std::deque<Unwritten> unwritten_;
  // Days before yesterday found without a pending record.
  std::set<std::string> expiredDays_;

  std::string workDir_;
  std::string folder_;
  const Clock& clock_;
  const bool* closing_;
};

// The name of a mask in the log ("Email", "Voice+SendToPc", ...).
std::string MaskName(std::uint8_t mask);
// The log line of a record's outcome for the bits named by mask.
std::string RecordOutcomeLine(std::uint8_t mask, RecordOutcome outcome, const RecordRef& r);

// The text block of one report, as "<yyyymmdd>.Alm" holds it from its
// record's AlmBlock on: whole 64-byte blocks, the last one blanks and a CR.
std::string AlmBlockBytes(const std::vector<std::string>& lines, const std::string& TriggerSmsText);

}  // namespace quorlen
