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
// shows it through the change callback.
class CallOutLogList {
 public:
  static constexpr std::size_t kMaxLines = 250;
  void Add(std::string line);
  void Clear();
  const std::deque<std::string>& Lines() const { return lines_; }
  std::function<void()> changed;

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
  void StoreReport(const std::string& Date, const std::string& Time, std::uint16_t Rrn,
                   std::uint8_t Exchange, const std::vector<std::string>& lines,
                   const std::string& TriggerSmsText, bool callOutBusy);
  // Appends the text and NewCallOutRecord to today's files.
  void PutCallOutReport(const std::vector<std::string>& lines, const std::string& TriggerSmsText,
                        bool callOutBusy);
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

 private:
  // Scans a day's index from CallOutIndexPos + 1 for a record with a bit of
  // Mask; ReadCallOutRecord and CallOutIndexPos follow the scan.
  void ScanDay(const std::string& day, std::uint8_t Mask);
  // Reads the day's records from number `from` on, in batches through one
  // open file; visit returns false to stop, and sets its flag to have the
  // (changed) record written back in place.
  void ForEachRecord(const std::string& day, std::int64_t from,
                     const std::function<bool(std::int64_t, CallOutRecord&, bool&)>& visit);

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
