/*
 * Keeps each day's call-out reports in three files under the CallOut folder: one fixed-size record
 * per report in the index, its text in 64-byte blocks in the text file, and timestamped lines in
 * the log. New reports go through an in-memory queue (unwritten_), which WriteUnwritten drains
 * oldest first through WriteCallOut. WriteCallOut writes the text before the record and takes the
 * text back if either step fails. Readers share one cursor (CallOutDay, CallOutIndexPos,
 * ReadCallOutRecord): GetFirstReport places it, GetPreviousReport and GetNextReport move it one
 * record at a time, and GetReportText loads the text its record points to. Bulk work (marking
 * records played, listing or counting pending ones, expiring old days) goes through ForEachRecord,
 * which reads an index in batches and writes back only the records a visitor changed.
 */
#include "callout/callout_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/small_routines.h"
#include "platform/file_io.h"

namespace quorlen {
namespace {

// The text file's unit: a report's text always starts on a multiple of it, and GetReportText reads
// the text one block at a time.
constexpr std::size_t kBlock = 64;
// A stored line is at most 255 characters with its CR LF.
constexpr std::size_t kStoredLineMax = 253;
// How many characters GetReportText keeps of one stored line; the rest of the line, up to its CR,
// is read and dropped.
constexpr std::size_t kReadLineMax = 152;

// Owns one descriptor for the scope of a call and closes it on destruction, so every early return
// in the methods below releases it. It cannot be copied, so two owners never close the same
// descriptor.
class Fd {
 public:
  // Mode 0644 only matters when flags include O_CREAT. A failed open leaves fd_ negative, which
  // ok() reports, and the caller reads errno right after.
  Fd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // A failing fstat reads as size 0, which the callers treat as an empty file.
  std::int64_t Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
  }

 private:
  int fd_;
};

std::string Pad2(int v) {
  return IntToStrPad(static_cast<std::uint16_t>(v), 2, true);
}

}  // namespace

// Each change is bracketed by beginChange and endChange, so a view sees the Append first and then
// one DropFirst per line beyond kMaxLines. With 250 lines held, adding one gives an Append and
// then a single DropFirst.
void CallOutLogList::Add(std::string line) {
  const auto change = [this](Change c, auto&& apply) {
    if (beginChange) beginChange(c);
    apply();
    if (endChange) endChange(c);
  };
  change(Change::Append, [&] { lines_.push_back(std::move(line)); });
  while (lines_.size() > kMaxLines) change(Change::DropFirst, [this] { lines_.pop_front(); });
}

void CallOutLogList::Clear() {
  if (beginChange) beginChange(Change::Clear);
  lines_.clear();
  if (endChange) endChange(Change::Clear);
}

// Only the low three bits pick the name; for example, mask 13 is read as 13 & 7 = 5, which gives
// "Email+SendToPc".
std::string MaskName(std::uint8_t mask) {
  static const char* const kNames[] = {
      "",         "Email",          "Voice",          "Email+Voice",
      "SendToPc", "Email+SendToPc", "Voice+SendToPc", "Email+Voice+SendToPc"};
  return kNames[mask & 7];
}

std::string RecordOutcomeLine(std::uint8_t mask, RecordOutcome outcome, const RecordRef& r) {
  const std::string where = r.day + " " + IntToStrPad(static_cast<std::uint16_t>(r.index), 3, true);
  const std::string bits = MaskName(mask);
  switch (outcome) {
    case RecordOutcome::Sent:
      return " Report set to " + bits + " send, " + where;
    case RecordOutcome::Failed:
      return " Report set to " + bits + " failed, " + where;
    case RecordOutcome::SwitchedOff:
      return " Report " + bits + " not sent: switched off, " + where;
    case RecordOutcome::Attended:
      return " Report " + bits + " not sent: Attended, " + where;
    case RecordOutcome::InactiveAtStartup:
      return " Report " + bits + " set inactive at start-up, not sent, " + where;
    case RecordOutcome::ManualReset:
      return " Report " + bits + " set inactive by the manual reset, not sent, " + where;
    case RecordOutcome::Expired:
      return " Report " + bits + " expired, not sent, " + where;
    case RecordOutcome::FailedStillPending:
      return " Report " + bits + " failed, still pending, " + where;
    case RecordOutcome::EndedByClose:
      return " Report " + bits + " not sent: call-out ended by the close, " + where;
    case RecordOutcome::TransferCutByClose:
      return " Report " + bits + " transfer cut by the close, not known to have arrived, " + where;
    case RecordOutcome::EndedBySwitchOff:
      return " Report " + bits + " not sent: call-out ended by switching call-out off, " + where;
    case RecordOutcome::TransferCutBySwitchOff:
      return " Report " + bits +
             " transfer cut by switching call-out off, not known to have arrived, " + where;
  }
  // Reached only for a value outside the enumerators, which gives an empty line.
  return {};
}

// Seven outcomes end the channel's claim on the record. For the other five, SetRecordsAsPlayed
// only logs and leaves PendingMask untouched.
bool OutcomeClearsBits(RecordOutcome outcome) {
  switch (outcome) {
    case RecordOutcome::FailedStillPending:
    case RecordOutcome::EndedByClose:
    case RecordOutcome::TransferCutByClose:
    case RecordOutcome::EndedBySwitchOff:
    case RecordOutcome::TransferCutBySwitchOff:
      return false;
    case RecordOutcome::Sent:
    case RecordOutcome::Failed:
    case RecordOutcome::SwitchedOff:
    case RecordOutcome::Attended:
    case RecordOutcome::InactiveAtStartup:
    case RecordOutcome::ManualReset:
    case RecordOutcome::Expired:
      return true;
  }
  // Fallback for a value outside the enumerators: it is treated as clearing.
  return true;
}

// Builds the text exactly as WriteCallOut stores it: an opener, each line right-trimmed and ended
// by CR LF, a closer, then padding to a whole block. GetReportText relies on this shape: it skips
// the opener's first four bytes and drops the line that starts with the closer's byte.
std::string AlmBlockBytes(const std::vector<std::string>& lines,
                          const std::string& TriggerSmsText) {
  std::string out = "\x02\r\n\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = TrimRightStr(lines[i]);
    // Only the second line carries the trigger SMS text, joined by "<>", and the length limit
    // below cuts it together with that line.
    if (i == 1) line += "<>" + TriggerSmsText;
    // The reader counts lines by their CR: a stored line always keeps it.
    if (line.size() > kStoredLineMax) line.resize(kStoredLineMax);
    out += line;
    out += "\r\n";
  }
  out += "\x03\r\n\r\n";
  // The final block is written even when the text ended on a block boundary.
  const std::size_t used = out.size() % kBlock;
  out.append(kBlock - 1 - used, ' ');
  out += '\r';
  return out;
}

// folder_ is built from workDir_, which works because workDir_ is declared before folder_ in the
// class and so is initialized first. clock_ and closing_ are held by reference and by pointer, so
// both must outlive the store.
CallOutStore::CallOutStore(std::string workDir, const Clock& clock, const bool* closing)
    : workDir_(std::move(workDir)),
      folder_(workDir_ + "CallOut/"),
      clock_(clock),
      closing_(closing) {}

// The mkdir result is ignored: an existing folder is fine, and any other failure surfaces at the
// open that follows in WriteCallOut.
void CallOutStore::MakeFolder() const {
  ::mkdir(folder_.c_str(), 0755);
}

std::string CallOutStore::Today() const {
  return TodayStr(clock_);
}
// The clock is read on each call, so Today and Yesterday move on at midnight between two calls.
std::string CallOutStore::Yesterday() const {
  return DateStr(AddDays(clock_.Now(), -1));
}

int CallOutStore::StoreReport(const std::string& Date, const std::string& Time, std::uint16_t Rrn,
                              std::uint8_t Exchange, const std::vector<std::string>& lines,
                              const std::string& TriggerSmsText, bool callOutBusy) {
  // Only the first 8 and 6 characters are kept, and shorter strings are taken whole. Every channel
  // bit starts pending.
  NewCallOutRecord.Date = Date.substr(0, 8);
  NewCallOutRecord.Time = Time.substr(0, 6);
  NewCallOutRecord.Rrn = Rrn;
  NewCallOutRecord.Exchange = Exchange;
  NewCallOutRecord.PendingMask = kMaskAll;
  return PutCallOutReport(lines, TriggerSmsText, callOutBusy);
}

int CallOutStore::PutCallOutReport(const std::vector<std::string>& lines,
                                   const std::string& TriggerSmsText, bool callOutBusy) {
  // The two extra lines count the opener and the closer of the text, which GetReportText reads as
  // lines; 3 report lines give 5. The value is capped to fit the 16-bit field.
  NewCallOutRecord.LineCount =
      static_cast<std::uint16_t>(std::min<std::size_t>(lines.size() + 2, 0xFFFF));
  if (!callOutBusy) StartCallOutRecord = NewCallOutRecord;
  // At kMaxUnwritten the oldest kept call-out is dropped for good and logged, so memory stays
  // bounded during a long disk failure.
  if (unwritten_.size() >= kMaxUnwritten) {
    const Unwritten& lost = unwritten_.front();
    ErrorLine("Call-out of the report of " + lost.record.Date + " " + lost.record.Time + " (RRN " +
              std::to_string(lost.record.Rrn) + ") lost: " + std::to_string(kMaxUnwritten) +
              " call-outs wait to be written");
    unwritten_.pop_front();
  }
  // The day is fixed now, so a call-out that is written only after midnight still goes into the
  // files of the day it was stored on.
  unwritten_.push_back({Today(), NewCallOutRecord, AlmBlockBytes(lines, TriggerSmsText), false});
  const int written = WriteUnwritten();
  // Logs the new call-out once if it stays queued behind others. If it was the only one and
  // failed, WriteUnwritten has already set logged, so it is not logged twice.
  if (!unwritten_.empty() && !unwritten_.back().logged) {
    Unwritten& u = unwritten_.back();
    u.logged = true;
    ErrorLine("Call-out of the report of " + u.record.Date + " " + u.record.Time + " (RRN " +
              std::to_string(u.record.Rrn) + ") kept in memory behind " +
              std::to_string(unwritten_.size() - 1) + " call-out(s) not yet written");
  }
  return written;
}

// Writes strictly oldest first and stops at the first failure, so a later call-out is never placed
// in a day's files before an earlier one.
int CallOutStore::WriteUnwritten() {
  int written = 0;
  while (!unwritten_.empty()) {
    Unwritten& u = unwritten_.front();
    std::string where;
    if (const int e = WriteCallOut(u, &where); e != 0) {
      if (!u.logged) {
        u.logged = true;
        ErrorLine("Call-out of the report of " + u.record.Date + " " + u.record.Time + " (RRN " +
                  std::to_string(u.record.Rrn) + ") could not be written to " + where + ": " +
                  std::strerror(e) + "; it is kept until it can be written");
      }
      break;
    }
    if (u.logged) {
      ErrorLine("Call-out of the report of " + u.record.Date + " " + u.record.Time + " (RRN " +
                std::to_string(u.record.Rrn) + ") written to CallOut/" + u.day + ".IDX after all");
    }
    // The day has gained a record, so ExpireOldRecords must read it again even if it once found
    // the day with no pending records.
    expiredDays_.erase(u.day);
    unwritten_.pop_front();
    ++written;
  }
  return written;
}

// Text comes first, then the record that points at it, so an index record never names text that is
// not there. *where is set before each step, so the caller's message names the file that failed.
int CallOutStore::WriteCallOut(Unwritten& u, std::string* where) {
  MakeFolder();
  *where = "CallOut/" + u.day + ".Alm";
  Fd text(TextPath(u.day), O_RDWR | O_CREAT);
  if (!text.ok()) return errno;
  const std::int64_t textSize = text.Size();
  // A text file cut inside a block: the new report starts at the next whole
  // block, so no earlier text is overwritten.
  u.record.AlmBlock = static_cast<std::uint32_t>((textSize + kBlock - 1) / kBlock);
  // Example: a text file of 130 bytes gives AlmBlock (130 + 63) / 64 = 3, and the text goes at
  // offset 192, leaving the 62 bytes after the cut unused.
  const std::int64_t at = static_cast<std::int64_t>(u.record.AlmBlock) * kBlock;
  if (const int e = PwriteAll(text.get(), u.text, at); e != 0) {
    // Taken back: a later try writes it whole.
    (void)::ftruncate(text.get(), textSize);
    return e;
  }
  *where = "CallOut/" + u.day + ".IDX";
  Fd index(IndexPath(u.day), O_RDWR | O_CREAT);
  int e = index.ok() ? 0 : errno;
  if (e == 0) {
    const std::int64_t size = index.Size();
    // A partial record at the end is dropped first, so the new record lands at a whole-record
    // offset; RecordCount and ForEachRecord count only whole records.
    const std::int64_t whole = size - size % static_cast<std::int64_t>(kCallOutRecordSize);
    if (whole != size) (void)::ftruncate(index.get(), whole);
    const auto bytes = u.record.Encode();
    e = PwriteAll(index.get(), bytes.data(), bytes.size(), whole);
    // Cutting back to whole means a half-written record never stays in the index.
    if (e != 0) (void)::ftruncate(index.get(), whole);
  }
  if (e != 0) (void)::ftruncate(text.get(), textSize);  // no text without its record
  return e;
}

// Only yesterday's and today's indexes are checked. Example: a file holding two whole records and
// 80 bytes more loses those 80 bytes. Nothing is logged when the truncate fails.
void CallOutStore::CutPartialRecords() {
  for (const std::string& day : {Yesterday(), Today()}) {
    Fd index(IndexPath(day), O_RDWR);
    if (!index.ok()) continue;
    const std::int64_t size = index.Size();
    const std::int64_t cut = size % static_cast<std::int64_t>(kCallOutRecordSize);
    if (cut == 0) continue;
    if (::ftruncate(index.get(), size - cut) == 0) {
      ErrorLine("CallOut/" + day + ".IDX: the " + std::to_string(cut) +
                " bytes of a record written in part were cut");
    }
  }
}

// Says nothing while closing_ reads true; lines written during the close go through WriteCloseLog.
void CallOutStore::WriteLog(const std::string& Text) {
  if (closing_ != nullptr && *closing_) return;
  AppendLog(Text, CallOutIndexPos);
}

void CallOutStore::WriteCloseLog(const std::string& Text) {
  AppendLog(Text, CallOutIndexPos);
}

// Position -1 keeps AppendLog from adding its own Ptr= line, so the list gets the text without a
// record position.
void CallOutStore::WriteRecordlessLog(const std::string& Text) {
  if (closing_ != nullptr && *closing_) return;
  AppendLog(Text, -1);
  ListBox1.Add(Text);
}

// The log file is chosen from the same clock reading as the stamp, so a line written just after
// midnight goes to the new day's log. A non-negative position also puts the line into ListBox1,
// prefixed by Ptr= and the position in a three-wide field.
void CallOutStore::AppendLog(const std::string& Text, std::int32_t position) {
  const DateTime t = clock_.Now();
  const std::string stamp = IntToStrPad(static_cast<std::uint16_t>(t.year), 4, true) + "-" +
                            Pad2(t.month) + "-" + Pad2(t.day) + " " + Pad2(t.hour) + ":" +
                            Pad2(t.minute) + ":" + Pad2(t.second) + ">";
  MakeFolder();
  AppendToFile(LogPath(DateStr(t)), stamp + Text + "\r\n");
  if (position >= 0) {
    ListBox1.Add("Ptr=" + IntToStrPad(static_cast<std::uint16_t>(position), 3, false) + ":" + Text);
  }
}

// Blanks the period and both people's fixed-width text fields to their widths (the e-mail to 80),
// so encoding writes spaces rather than the last report's text. Every other field keeps its value.
void CallOutStore::ClearCallOutRecord() {
  CallOutRecord& r = NewCallOutRecord;
  r.Period = std::string(kPeriodWidth, ' ');
  for (CallOutPerson* p : {&r.Person1, &r.Person2}) {
    p->Name = std::string(kNameWidth, ' ');
    p->TelNbr1 = p->TelNbr2 = std::string(kTelWidth, ' ');
    p->Email = std::string(80, ' ');
  }
  r.Person1SMSNbr = r.Person2SMSNbr = std::string(kTelWidth, ' ');
}

// A missing or unreadable file counts as none, and integer division leaves a half-written tail out
// of the count.
std::int64_t CallOutStore::RecordCount(const std::string& day) const {
  struct stat st {};
  if (::stat(IndexPath(day).c_str(), &st) != 0) return 0;
  return st.st_size / static_cast<std::int64_t>(kCallOutRecordSize);
}

// out is left unchanged on any failure, including a record past the end or one cut short. Callers
// that preset PendingMask to 0 read that as no record.
bool CallOutStore::ReadRecord(const std::string& day, std::int64_t n, CallOutRecord& out) const {
  if (n < 0) return false;
  Fd f(IndexPath(day), O_RDONLY);
  if (!f.ok()) return false;
  char buf[kCallOutRecordSize];
  std::size_t got = 0;
  if (PreadAll(f.get(), buf, sizeof buf, n * static_cast<std::int64_t>(kCallOutRecordSize), got) !=
          0 ||
      got != sizeof buf) {
    return false;
  }
  out = CallOutRecord::Decode(std::string_view(buf, sizeof buf));
  return true;
}

// O_CREAT lets it write into a day that has no index yet. A position past the end extends the
// file, and the gap reads back as zero bytes. A failure also goes to the error log.
bool CallOutStore::WriteRecord(const std::string& day, std::int64_t n,
                               const CallOutRecord& r) const {
  Fd f(IndexPath(day), O_RDWR | O_CREAT);
  int e = f.ok() ? 0 : errno;
  if (e == 0) {
    const auto bytes = r.Encode();
    e = PwriteAll(f.get(), bytes.data(), bytes.size(),
                  n * static_cast<std::int64_t>(kCallOutRecordSize));
  }
  if (e != 0) {
    ErrorLine("Call-out record " + std::to_string(n) + " of CallOut/" + day +
              ".IDX could not be written: " + std::strerror(e));
  }
  return e == 0;
}

// The visitor returns true (go on) while a record has no bit of Mask, so the scan stops at the
// first pending record. When none is pending, ReadCallOutRecord and CallOutIndexPos are left at
// the last record visited, which has no bit of Mask; callers test PendingMask to tell the two
// cases apart.
void CallOutStore::ScanDay(const std::string& day, std::uint8_t Mask) {
  ForEachRecord(day, CallOutIndexPos + 1, [&](std::int64_t n, CallOutRecord& r, bool&) {
    CallOutIndexPos = static_cast<std::int32_t>(n);
    ReadCallOutRecord = r;
    return (r.PendingMask & Mask) == 0;
  });
}

void CallOutStore::ForEachRecord(
    const std::string& day, std::int64_t from,
    const std::function<bool(std::int64_t, CallOutRecord&, bool&)>& visit,
    std::vector<std::int64_t>* failed) {
  // The file is opened O_RDWR because visitors may ask for a write-back. The record count is fixed
  // at open, so records appended during the walk are not visited.
  Fd f(IndexPath(day), O_RDWR);
  if (!f.ok()) return;
  const std::int64_t count = f.Size() / static_cast<std::int64_t>(kCallOutRecordSize);
  constexpr std::int64_t kBatch = 64;
  std::vector<char> buf(kBatch * kCallOutRecordSize);
  // A negative from starts at record 0. Example: 150 records read from record 10 on come in
  // batches of 64, 64 and 12.
  for (std::int64_t first = std::max<std::int64_t>(from, 0); first < count; first += kBatch) {
    const std::int64_t n = std::min(kBatch, count - first);
    std::size_t got = 0;
    if (PreadAll(f.get(), buf.data(), static_cast<std::size_t>(n) * kCallOutRecordSize,
                 first * static_cast<std::int64_t>(kCallOutRecordSize), got) != 0) {
      // A read error ends the walk without logging and without calling the visitor again.
      return;
    }
    // After a short read, only the whole records it returned are visited.
    for (std::int64_t i = 0; i < n && (i + 1) * static_cast<std::int64_t>(kCallOutRecordSize) <=
                                          static_cast<std::int64_t>(got);
         ++i) {
      CallOutRecord r = CallOutRecord::Decode(
          std::string_view(buf.data() + i * kCallOutRecordSize, kCallOutRecordSize));
      bool changed = false;
      const bool more = visit(first + i, r, changed);
      if (changed) {
        const auto bytes = r.Encode();
        if (const int e = PwriteAll(f.get(), bytes.data(), bytes.size(),
                                    (first + i) * static_cast<std::int64_t>(kCallOutRecordSize));
            e != 0) {
          ErrorLine("Call-out record " + std::to_string(first + i) + " of CallOut/" + day +
                    ".IDX could not be written: " + std::strerror(e));
          // A failed write-back does not stop the walk; later records are still visited.
          if (failed != nullptr) failed->push_back(first + i);
        }
      }
      // The visitor's false takes effect after that record's write-back.
      if (!more) return;
    }
  }
}

// Starts the reader: yesterday from its first record, then today only if yesterday had nothing
// pending for Mask. PendingMask is zeroed first, so a missing or empty yesterday reads as nothing
// found. When neither day has a pending record, CallOutDay is left at today and false comes back
// without loading any text.
bool CallOutStore::GetFirstReport(std::uint8_t Mask) {
  NoPreviousFlag = NoNextFlag = false;
  ConnectedNumber = 1;
  CallOutDay = Yesterday();
  ReadCallOutRecord.PendingMask = 0;
  CallOutIndexPos = -1;
  ScanDay(CallOutDay, Mask);
  if ((ReadCallOutRecord.PendingMask & Mask) == 0) {
    CallOutDay = Today();
    if (RecordCount(CallOutDay) > 0) {
      CallOutIndexPos = -1;
      ScanDay(CallOutDay, Mask);
    }
  }
  if ((ReadCallOutRecord.PendingMask & Mask) == 0) return false;
  GetReportText();
  return true;
}

// Tests every channel bit (kMaskAll), not a caller's mask, and stops at the first pending record;
// only StartCallOutRecord is changed.
bool CallOutStore::ResumeStartRecord() {
  for (const std::string& day : {Yesterday(), Today()}) {
    bool found = false;
    ForEachRecord(day, 0, [&](std::int64_t, CallOutRecord& r, bool&) {
      found = (r.PendingMask & kMaskAll) != 0;
      if (found) StartCallOutRecord = r;
      return !found;
    });
    if (found) return true;
  }
  return false;
}

// After a failed GetNextReport (NoNextFlag), stepping back just shows the current record again,
// because that failed step restored the cursor. Otherwise only the record right before is read. If
// it has no bit of Mask, or there is no such record, the walk ends there with NoPreviousFlag set
// and the cursor restored; it does not skip over it.
bool CallOutStore::GetPreviousReport(std::uint8_t Mask) {
  if (NoNextFlag) {
    NoNextFlag = false;
    GetReportText();
    return true;
  }
  const CallOutRecord keepRecord = ReadCallOutRecord;
  const std::string keepDay = CallOutDay;
  const std::int32_t keepPos = CallOutIndexPos;
  --CallOutIndexPos;
  ReadCallOutRecord.PendingMask = 0;
  // Before today's first record comes yesterday's last. Before yesterday's first there is nothing,
  // so PendingMask stays 0.
  if (CallOutIndexPos < 0 && CallOutDay == Today()) {
    CallOutDay = Yesterday();
    const std::int64_t count = RecordCount(CallOutDay);
    if (count > 0) {
      CallOutIndexPos = static_cast<std::int32_t>(count - 1);
      ReadRecord(CallOutDay, CallOutIndexPos, ReadCallOutRecord);
    }
  } else if (CallOutIndexPos >= 0) {
    ReadRecord(CallOutDay, CallOutIndexPos, ReadCallOutRecord);
  }
  if ((ReadCallOutRecord.PendingMask & Mask) == 0) {
    ReadCallOutRecord = keepRecord;
    CallOutDay = keepDay;
    CallOutIndexPos = keepPos;
    NoPreviousFlag = true;
    return false;
  }
  GetReportText();
  return true;
}

// Mirrors GetPreviousReport: after a failed step back, this shows the current record again.
bool CallOutStore::GetNextReport(std::uint8_t Mask) {
  if (NoPreviousFlag) {
    NoPreviousFlag = false;
    GetReportText();
    return true;
  }
  const CallOutRecord keepRecord = ReadCallOutRecord;
  const std::string keepDay = CallOutDay;
  const std::int32_t keepPos = CallOutIndexPos;
  ++CallOutIndexPos;
  ReadCallOutRecord.PendingMask = 0;
  struct stat st {};
  if (::stat(IndexPath(CallOutDay).c_str(), &st) != 0) {
    NoNextFlag = true;
    return false;
  }
  std::int64_t count = RecordCount(CallOutDay);
  // Past the end of yesterday, the walk goes on at today's record 0. Past the end of today nothing
  // is read, so PendingMask stays 0.
  if (CallOutIndexPos >= count && CallOutDay != Today()) {
    CallOutDay = Today();
    CallOutIndexPos = 0;
    count = RecordCount(CallOutDay);
  }
  if (CallOutIndexPos < count) ReadRecord(CallOutDay, CallOutIndexPos, ReadCallOutRecord);
  if ((ReadCallOutRecord.PendingMask & Mask) == 0) {
    ReadCallOutRecord = keepRecord;
    CallOutDay = keepDay;
    CallOutIndexPos = keepPos;
    NoNextFlag = true;
    return false;
  }
  GetReportText();
  return true;
}

// Needs ReadCallOutRecord and CallOutDay set. Lines are read from the record's AlmBlock on until
// LineCount lines, including the opener and the closer, have passed.
void CallOutStore::GetReportText() {
  CallOutReportLines.clear();
  const std::string name = CallOutDay + ".Alm";
  Fd f(TextPath(CallOutDay), O_RDONLY);
  if (!f.ok()) return;
  std::int64_t block = ReadCallOutRecord.AlmBlock;
  char buf[kBlock];
  auto readBlock = [&](std::int64_t n) {
    std::size_t got = 0;
    return PreadAll(f.get(), buf, kBlock, n * static_cast<std::int64_t>(kBlock), got) == 0 &&
           got == kBlock;
  };
  // A missing first block is reported with "-" and a missing later block with "+", both through
  // WriteLog, so nothing is logged while closing.
  auto missing = [&](const char* sign, std::int64_t n) {
    WriteLog(std::string(" Error, no report found at record") + sign + " " +
             LongToStrPad(static_cast<std::int32_t>(n), 10, false) + " of File " + name);
    if (beep) beep();
  };
  if (!readBlock(block)) {
    missing("-", block);
    return;
  }
  std::size_t pos = 0;
  int counted = 0;
  // The opener and the empty line after it take the first four bytes and count as one line; the
  // fifth byte is an LF, which is skipped below. Example: LineCount 5 then reads 3 report lines
  // and the closer.
  if (buf[0] == '\x02') {
    pos = 4;
    counted = 1;
  }
  while (counted < ReadCallOutRecord.LineCount) {
    ++counted;
    std::string line;
    bool ended = false;
    bool eof = false;
    while (!ended) {
      // A line may run across a block boundary, so the next block is read when the current one is
      // used up.
      if (pos >= kBlock) {
        ++block;
        if (!readBlock(block)) {
          missing("+", block);
          eof = true;
          break;
        }
        pos = 0;
      }
      const char c = buf[pos++];
      if (c == '\r') {
        ended = true;
      } else if (c != '\n' && line.size() < kReadLineMax) {
        line += c;
      }
    }
    // The closer's line starts with its marker byte and is not kept; an empty line is kept.
    if (line.empty() || line[0] != '\x03') CallOutReportLines.push_back(line);
    if (eof) return;
  }
}

// Example: refs (A, 5), (A, 2), (A, 5) with Mask 1 give wanted {2, 5}. If record 2 has mask 3, it
// becomes 2 and is logged with bits 1. Record 5, with mask 2, has no bit of Mask and is neither
// changed nor logged.
int CallOutStore::SetRecordsAsPlayed(const std::vector<RecordRef>& records, std::uint8_t Mask,
                                     RecordOutcome outcome) {
  int done = 0;
  const bool clears = OutcomeClearsBits(outcome);
  const bool closing = closing_ != nullptr && *closing_;
  // The records of one day are taken in one pass of its file.
  std::map<std::string, std::vector<std::int32_t>> byDay;
  for (const RecordRef& r : records) byDay[r.day].push_back(r.index);
  for (auto& entry : byDay) {
    const std::string& day = entry.first;
    std::vector<std::int32_t>& wanted = entry.second;
    std::sort(wanted.begin(), wanted.end());
    // Sorting and removing duplicates lets the visitor walk wanted in step with the records and
    // handle each record once.
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::pair<std::int64_t, std::uint8_t>> changed;
    std::vector<std::int64_t> failed;
    std::size_t next = 0;
    ForEachRecord(
        day, wanted.front(),
        [&](std::int64_t n, CallOutRecord& r, bool& write) {
          while (next < wanted.size() && wanted[next] < n) ++next;
          // Once every wanted index has been passed, the walk stops instead of reading the rest of
          // the file.
          if (next == wanted.size()) return false;
          if (wanted[next] != n) return true;
          const auto bits = static_cast<std::uint8_t>(r.PendingMask & Mask);
          if (bits == 0) return true;
          // The bits are noted before they are cleared, so the log names what was pending, also
          // for the outcomes that leave the bits set.
          changed.emplace_back(n, bits);
          if (clears) {
            r.PendingMask = static_cast<std::uint8_t>(r.PendingMask & ~Mask);
            write = true;
          }
          return true;
        },
        &failed);
    for (const auto& [n, bits] : changed) {
      // A record that kept its bits (not written) is not reported done.
      if (std::find(failed.begin(), failed.end(), n) != failed.end()) continue;
      const std::string line =
          RecordOutcomeLine(bits, outcome, RecordRef{day, static_cast<std::int32_t>(n)});
      // done counts every record handled, even one whose line is held back while closing.
      ++done;
      // The close's own lines are written while the program closes.
      if (!closing || outcome == RecordOutcome::EndedByClose ||
          outcome == RecordOutcome::TransferCutByClose) {
        AppendLog(line, static_cast<std::int32_t>(n));
      }
    }
  }
  return done;
}

// With a horizon, a day missing from it is skipped and a day's walk stops at its count, so records
// stored after the horizon was taken are not returned.
std::vector<RecordRef> CallOutStore::PendingRecords(std::uint8_t Mask,
                                                    const RecordHorizon* within) {
  std::vector<RecordRef> out;
  for (const std::string& day : {Yesterday(), Today()}) {
    std::int64_t limit = -1;  // no limit
    if (within != nullptr) {
      const auto it = within->find(day);
      limit = it == within->end() ? 0 : it->second;
      if (limit == 0) continue;
    }
    ForEachRecord(day, 0, [&](std::int64_t n, CallOutRecord& r, bool&) {
      if (limit >= 0 && n >= limit) return false;
      if ((r.PendingMask & Mask) != 0) out.push_back({day, static_cast<std::int32_t>(n)});
      return true;
    });
  }
  return out;
}

RecordHorizon CallOutStore::Horizon() const {
  RecordHorizon h;
  for (const std::string& day : {Yesterday(), Today()}) h[day] = RecordCount(day);
  return h;
}

// A day that the horizon does not hold counts as outside it.
bool CallOutStore::Within(const RecordRef& r, const RecordHorizon& h) {
  const auto it = h.find(r.day);
  return it != h.end() && r.index < it->second;
}

// Only names of exactly twelve characters are taken: eight digits and the extension .IDX in any
// case. Because the digit strings have a fixed width, comparing them with < orders the days
// correctly.
int CallOutStore::ExpireOldRecords() {
  const std::string yesterday = Yesterday();
  std::vector<std::string> days;
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, e)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 12) continue;
    std::string ext = name.substr(8);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string day = name.substr(0, 8);
    if (ext != ".IDX" || day.find_first_not_of("0123456789") != std::string::npos) continue;
    if (day < yesterday && expiredDays_.count(day) == 0) days.push_back(day);
  }
  // Oldest day first, so the expiry lines appear in the log in day order.
  std::sort(days.begin(), days.end());
  int expired = 0;
  for (const std::string& day : days) {
    std::vector<RecordRef> pending;
    ForEachRecord(day, 0, [&](std::int64_t n, CallOutRecord& r, bool&) {
      if ((r.PendingMask & kMaskAll) != 0) pending.push_back({day, static_cast<std::int32_t>(n)});
      return true;
    });
    // An empty pending list expires nothing and returns 0, which equals its size, so a day with no
    // pending records is remembered and skipped from then on.
    const int done = SetRecordsAsPlayed(pending, kMaskAll, RecordOutcome::Expired);
    expired += done;
    // A record that kept its bits has the day read again next time.
    if (done == static_cast<int>(pending.size())) expiredDays_.insert(day);
  }
  return expired;
}

// Leaves the reader at the last record of the last non-empty day among yesterday and today, with
// CallOutDay set to that day. The count is capped at 65535 to fit the 16-bit field.
void CallOutStore::CountActiveReports(std::uint8_t Mask) {
  std::uint32_t active = 0;
  for (const std::string& day : {Yesterday(), Today()}) {
    if (RecordCount(day) == 0) continue;
    CallOutDay = day;
    ForEachRecord(day, 0, [&](std::int64_t n, CallOutRecord& r, bool&) {
      CallOutIndexPos = static_cast<std::int32_t>(n);
      ReadCallOutRecord = r;
      if ((r.PendingMask & Mask) != 0) ++active;
      return true;
    });
  }
  ActiveReportCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(active, 0xFFFF));
}

}  // namespace quorlen
