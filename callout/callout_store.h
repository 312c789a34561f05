#pragma once
// The call-out day files in WorkDir + "CallOut/": "<yyyymmdd>.IDX" (560-byte
// records), "<yyyymmdd>.Alm" (report texts in 64-byte blocks) and
// "<yyyymmdd>.log" (the call-out log), with the three record buffers and the
// reader position that the engine and its channels share. Only yesterday and
// today are ever read.

#include <cstdint>
#include <deque>
#include <functional>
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
  void SetRecordsAsPlayed(bool AllRecords, std::uint8_t Mask);
  // The same for channels that failed (the e-mail a server refused, the
  // other PC that never answered): the bits are cleared as well, so a later
  // call-out does not repeat the failure, and the log says "failed".
  void SetRecordsAsFailed(std::uint8_t Mask);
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
  // Clears the bits of Mask in yesterday's and today's records, logging
  // " Report set to <mask><outcome><day> <nnn>" for each.
  void ClearMask(std::uint8_t Mask, const char* outcome);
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

  std::string workDir_;
  std::string folder_;
  const Clock& clock_;
  const bool* closing_;
};

// The name of a mask in the log ("Email", "Voice+SendToPc", ...).
std::string MaskName(std::uint8_t mask);

// The text block of one report, as "<yyyymmdd>.Alm" holds it from its
// record's AlmBlock on: whole 64-byte blocks, the last one blanks and a CR.
std::string AlmBlockBytes(const std::vector<std::string>& lines, const std::string& TriggerSmsText);

}  // namespace quorlen
