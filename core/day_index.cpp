/*
 * Turns day index records to and from their fixed byte layout and marks each record read with what
 * is wrong with it. A read goes from DayIndexFile::Read or ReadRange to the underlying RecordFile,
 * then through DecodeRecords: Judge checks each record's own Date and Time against the day taken
 * from the file's name, and JudgeOrder checks each record's Time against the records on either
 * side. Ranges are widened by one record on each side to do that, and those extra records are
 * dropped again. MayHoldWaitingTail can turn order judging off for an index named in a list beside
 * the data folder. CutDayIndexRecordNote describes a partly written last record.
 */
#include "core/day_index.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/day_index_writer.h"
#include "core/fixed_coding.h"
#include "core/small_routines.h"
#include "platform/file_io.h"

namespace quorlen {
namespace {

// Byte offsets of the fields within one record: Time takes bytes 0..6 and Date bytes 7..15, each
// as a length byte followed by text; every number is written through the fixed-width coders.
constexpr std::size_t kTimeOffset = 0;
constexpr std::size_t kDateOffset = 7;
constexpr std::size_t kDataPosOffset = 16;
constexpr std::size_t kGroupOffset = 20;
constexpr std::size_t kRrnOffset = 21;
constexpr std::size_t kExchangeOffset = 23;
constexpr std::size_t kLineCountOffset = 24;
constexpr std::size_t kSeqNoOffset = 26;
constexpr std::size_t kFlagsOffset = 28;
constexpr std::size_t kPrintFlagsOffset = 29;
constexpr std::size_t kReserved30Offset = 30;
constexpr std::size_t kStarsOffset = 31;
constexpr std::size_t kPrintQueuePosOffset = 32;
constexpr std::size_t kReserved36Offset = 36;

// Writes a length byte, then at most max characters. Bytes after the text are not touched, so they
// stay zero in the zero-filled buffer that EncodeDayIndexRecord passes in.
void EncodeShortText(char* dst, std::string_view text, std::size_t max) {
  const std::size_t n = text.size() < max ? text.size() : max;
  dst[0] = static_cast<char>(n);
  for (std::size_t i = 0; i < n; ++i) dst[1 + i] = text[i];
}

// The length byte is clamped to max, so a damaged length never reads past the field into the next
// one.
std::string DecodeShortText(const char* src, std::size_t max) {
  std::size_t n = static_cast<std::uint8_t>(src[0]);
  if (n > max) n = max;
  return std::string(src + 1, n);
}

}  // namespace

// The buffer starts zero-filled, so unused text bytes and the gaps between fields are written as
// zero.
std::string EncodeDayIndexRecord(const TDayIndexRecord& record) {
  std::string bytes(kDayIndexRecordSize, '\0');
  char* p = bytes.data();
  EncodeShortText(p + kTimeOffset, record.Time, kIndexTimeMax);
  EncodeShortText(p + kDateOffset, record.Date, kIndexDateMax);
  EncodeFixed32(p + kDataPosOffset, static_cast<std::uint32_t>(record.DataPos));
  p[kGroupOffset] = static_cast<char>(record.Group);
  EncodeFixed16(p + kRrnOffset, record.Rrn);
  p[kExchangeOffset] = static_cast<char>(record.Exchange);
  EncodeFixed16(p + kLineCountOffset, record.LineCount);
  EncodeFixed16(p + kSeqNoOffset, record.SeqNo);
  p[kFlagsOffset] = static_cast<char>(record.Flags);
  p[kPrintFlagsOffset] = static_cast<char>(record.PrintFlags);
  p[kReserved30Offset] = static_cast<char>(record.Reserved30);
  p[kStarsOffset] = static_cast<char>(record.Stars);
  EncodeFixed32(p + kPrintQueuePosOffset, static_cast<std::uint32_t>(record.PrintQueuePos));
  EncodeFixed32(p + kReserved36Offset, record.Reserved36);
  return bytes;
}

// Expects bytes to hold a whole record; the size is not checked here, which is why
// CutDayIndexRecordNote pads a partial record before decoding it.
TDayIndexRecord DecodeDayIndexRecord(std::string_view bytes) {
  const char* p = bytes.data();
  TDayIndexRecord r;
  r.Time = DecodeShortText(p + kTimeOffset, kIndexTimeMax);
  r.Date = DecodeShortText(p + kDateOffset, kIndexDateMax);
  r.DataPos = static_cast<std::int32_t>(DecodeFixed32(p + kDataPosOffset));
  r.Group = static_cast<std::uint8_t>(p[kGroupOffset]);
  r.Rrn = DecodeFixed16(p + kRrnOffset);
  r.Exchange = static_cast<std::uint8_t>(p[kExchangeOffset]);
  r.LineCount = DecodeFixed16(p + kLineCountOffset);
  r.SeqNo = DecodeFixed16(p + kSeqNoOffset);
  r.Flags = static_cast<std::uint8_t>(p[kFlagsOffset]);
  r.PrintFlags = static_cast<std::uint8_t>(p[kPrintFlagsOffset]);
  r.Reserved30 = static_cast<std::uint8_t>(p[kReserved30Offset]);
  r.Stars = static_cast<std::uint8_t>(p[kStarsOffset]);
  r.PrintQueuePos = static_cast<std::int32_t>(DecodeFixed32(p + kPrintQueuePosOffset));
  r.Reserved36 = DecodeFixed32(p + kReserved36Offset);
  return r;
}

// Compares only the stored fields; readNo, fault, indexDay, before and after, which are set when a
// record is read, play no part.
bool TDayIndexRecord::operator==(const TDayIndexRecord& o) const {
  return Time == o.Time && Date == o.Date && DataPos == o.DataPos && Group == o.Group &&
         Rrn == o.Rrn && Exchange == o.Exchange && LineCount == o.LineCount && SeqNo == o.SeqNo &&
         Flags == o.Flags && PrintFlags == o.PrintFlags && Reserved30 == o.Reserved30 &&
         Stars == o.Stars && PrintQueuePos == o.PrintQueuePos && Reserved36 == o.Reserved36;
}

namespace {

// True for an empty string.
bool Digits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The caller makes sure s holds two digits.
int Two(std::string_view s) {
  return (s[0] - '0') * 10 + (s[1] - '0');
}

// Number, judge and mark a record read as record n of the index of Day.
void Judge(TDayIndexRecord& r, std::int32_t n, const std::string& Day) {
  // readNo is always set. A fault is judged only when the index path named a day, and indexDay is
  // filled only for faulty records.
  r.readNo = n;
  if (Day.empty()) return;
  r.fault = JudgeIndexRecord(r, Day);
  if (r.fault != IndexFault::kNone) r.indexDay = Day;
}

// Whether the record's Date or Time is damaged in itself.
bool BadDateOrTime(const TDayIndexRecord& r) {
  // A record whose own Date or Time is bad gives no fixed point to judge order by, whether it is
  // the record itself or one of its neighbours.
  return r.fault == IndexFault::kDate || r.fault == IndexFault::kTime;
}

// Judges the order of records [from, to) against the records beside them,
// which records holds where the index has them. Whether the index may hold
// waiting late records is asked once, at the first record out of order.
void JudgeOrder(std::vector<TDayIndexRecord>& records, std::size_t from, std::size_t to,
                const std::string& path, const std::string& Day) {
  if (Day.empty()) return;
  int tail = -1;  // not asked yet
  // Starts at 1 because record 0 has no predecessor, and stops before the last record because that
  // one has no successor; so neither end of the records read is ever judged.
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i + 1 < records.size(); ++i) {
    const TDayIndexRecord& p = records[i - 1];
    TDayIndexRecord& r = records[i];
    const TDayIndexRecord& n = records[i + 1];
    if (BadDateOrTime(p) || BadDateOrTime(r) || BadDateOrTime(n)) continue;
    // Nothing is marked when the neighbours themselves are out of order, since it is unclear which
    // record is wrong. Example: p=100000, r=090000, n=110000 marks r with before 100000 and after
    // 110000.
    if (p.Time > n.Time || (r.Time >= p.Time && r.Time <= n.Time)) continue;
    // The tail list is consulted only at the first suspect record. If the index may hold waiting
    // late records, the function returns before marking anything.
    if (tail < 0) tail = MayHoldWaitingTail(path) ? 1 : 0;
    if (tail == 1) return;
    r.fault = IndexFault::kOrder;
    r.indexDay = Day;
    r.before = p.Time;
    r.after = n.Time;
  }
}

// The whole records of a run of bytes, the first of them record first of
// Day's index; a cut-off last record is left out. The first skip records
// and, when cut is set, the last one are only read to judge the order of
// the others by, and are not given.
void DecodeRecords(std::string_view bytes, std::int32_t first, const std::string& path,
                   const std::string& Day, std::size_t skip, bool cut,
                   std::vector<TDayIndexRecord>& records) {
  // Integer division drops a trailing partial record.
  const std::size_t count = bytes.size() / kDayIndexRecordSize;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(
        DecodeDayIndexRecord(bytes.substr(i * kDayIndexRecordSize, kDayIndexRecordSize)));
    Judge(records.back(), first + static_cast<std::int32_t>(i), Day);
  }
  // Example: ReadRange(5,1) reads records 4, 5 and 6 with skip 1 and cut set, so to is 2. Record 5
  // is judged against 4 and 6, then 6 is cut off and 4 is erased.
  const std::size_t to = cut && count > skip ? count - 1 : count;
  JudgeOrder(records, skip, to, path, Day);
  if (to < records.size()) records.resize(to);
  records.erase(records.begin(),
                records.begin() + static_cast<std::ptrdiff_t>(std::min(skip, records.size())));
}

}  // namespace

// Hours up to 24 pass, so a time such as 24nnss is accepted.
bool IsIndexTimeOfDay(std::string_view Time) {
  return Time.size() == kIndexTimeMax && Digits(Time) && Two(Time.substr(0, 2)) <= 24 &&
         Two(Time.substr(2, 2)) <= 59 && Two(Time.substr(4, 2)) <= 59;
}

IndexFault JudgeIndexRecord(const TDayIndexRecord& record, std::string_view Day) {
  // Date is checked first, so a record with both a bad Date and a bad Time is reported as kDate.
  if (record.Date != Day) return IndexFault::kDate;
  if (!IsIndexTimeOfDay(record.Time)) return IndexFault::kTime;
  return IndexFault::kNone;
}

std::string IndexFaultText(const TDayIndexRecord& record) {
  switch (record.fault) {
    case IndexFault::kNone:
      break;
    case IndexFault::kDate:
      return "its Date " + QuotedText(record.Date) + " is not the day of its index";
    case IndexFault::kTime:
      return "its Time " + QuotedText(record.Time) + " is no time of day";
    case IndexFault::kOrder:
      return "its Time " + QuotedText(record.Time) +
             " is out of order with the records beside it (" + QuotedText(record.before) + ", " +
             QuotedText(record.after) + ")";
  }
  return {};
}

// Accepts only a 12-character name of 8 digits, a dot and IDX in any case, and returns the 8
// digits. Any other name gives "", which turns off all judging of that index.
std::string DayOfIndexPath(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() != 12 || !Digits(name.substr(0, 8)) || name[8] != '.') return {};
  const std::string_view ext = name.substr(9);
  const auto is = [](char c, char upper) { return c == upper || c == upper - 'A' + 'a'; };
  if (!is(ext[0], 'I') || !is(ext[1], 'D') || !is(ext[2], 'X')) return {};
  return std::string(name.substr(0, 8));
}

// k is the number of bytes left over after the whole records. They are zero-padded to a full
// record and decoded, and only the fields that lie wholly within those k bytes are used in the
// text.
std::string CutDayIndexRecordNote(const std::string& path, int& err) {
  err = 0;
  std::string bytes;
  if ((err = ReadWholeFile(path, bytes)) != 0) return {};
  const std::size_t k = bytes.size() % kDayIndexRecordSize;
  if (k == 0) return {};
  std::string cut = bytes.substr(bytes.size() - k);
  cut.resize(kDayIndexRecordSize, '\0');
  const TDayIndexRecord r = DecodeDayIndexRecord(cut);
  std::string day = DayOfIndexPath(path);
  if (day.empty()) day = path;
  const std::string pos = std::to_string(r.DataPos);
  std::string where;
  // More than 28 bytes means the Flags byte was written, so the data file's form and the exchange
  // folder are known. More than 20 means Group was written. Exactly 20 means DataPos is whole but
  // not Group.
  if (k > kFlagsOffset) {
    const bool deflated = (r.Flags & IndexFlags::kDeflated) != 0;
    where = (deflated ? "at byte " : "at block ") + pos + " of " + day + "." +
            (r.Group < 10 ? "0" : "") + std::to_string(r.Group);
    if ((r.Flags & IndexFlags::kExchangeDir) != 0) {
      where += " in the folder of exchange " + std::to_string(r.Exchange);
    }
  } else if (k > kGroupOffset) {
    where = "at block or byte " + pos + " (by its form) of a data file " + day + "." +
            (r.Group < 10 ? "0" : "") + std::to_string(r.Group) + " of the day";
  } else if (k >= kGroupOffset) {
    where = "at block or byte " + pos + " of one of the day's data files";
  } else {
    where = "at the end of one of the day's data files, the last report written there";
  }
  // With at least 16 bytes both Time and Date are whole and can be quoted.
  const std::string of = k >= kDataPosOffset ? " of " + r.Date + " " + r.Time : std::string();
  return "day index " + path + ": its last record is cut off after " + std::to_string(k) +
         " of its " + std::to_string(kDayIndexRecordSize) +
         " bytes (a crash while it was written) and the next report of the day takes its "
         "place; its report" +
         of + " is whole in its data file, where only Vorpak finds it: " + where;
}

// Goes three folders up from the index to the data folder and reads the tail list there. A missing
// or empty list gives false. Each line is compared with the index by device and inode, so any
// spelling of the same file matches.
bool MayHoldWaitingTail(const std::string& path) {
  // <WorkDir>M<yyyymm>/Day<dd>/<yyyymmdd>.IDX
  std::size_t slash = path.size();
  for (int up = 0; up < 3; ++up) {
    // The check on slash == 0 keeps slash - 1 from wrapping around.
    slash = slash == 0 ? std::string::npos : path.find_last_of('/', slash - 1);
    if (slash == std::string::npos) return false;
  }
  const std::string list = path.substr(0, slash + 1) + kOrderTailsFileName;
  struct stat st {};
  if (::stat(list.c_str(), &st) != 0 || st.st_size == 0) return false;
  struct stat index {};
  if (::stat(path.c_str(), &index) != 0) return false;
  std::string text;
  // A list that cannot be read may name it: its order is not judged.
  if (ReadWholeFile(list, text) != 0) return true;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string listed = text.substr(at, end - at);
    at = end + 1;
    struct stat other {};
    if (!listed.empty() && ::stat(listed.c_str(), &other) == 0 && other.st_dev == index.st_dev &&
        other.st_ino == index.st_ino) {
      return true;
    }
  }
  return false;
}

// The whole file is judged at once: the first and last records are never judged for order, and a
// trailing partial record is left out.
int ReadDayIndex(const std::string& path, std::vector<TDayIndexRecord>& records) {
  records.clear();
  std::string bytes;
  if (int err = ReadWholeFile(path, bytes); err != 0) return err;
  DecodeRecords(bytes, 0, path, DayOfIndexPath(path), 0, false, records);
  return 0;
}

// path_ and day_ are set even when opening fails. kCreate opens or creates, so an existing index
// is kept.
int DayIndexFile::Open(const std::string& path, Mode mode) {
  path_ = path;
  day_ = DayOfIndexPath(path);
  switch (mode) {
    case Mode::kRead:
      return file_.Open(path, RecordFile::Mode::kRead);
    case Mode::kReadWrite:
      return file_.Open(path, RecordFile::Mode::kReadWrite);
    case Mode::kCreate:
      break;
  }
  return file_.Open(path, RecordFile::Mode::kOpenOrCreate);
}

int DayIndexFile::Read(std::int32_t n, TDayIndexRecord& record) const {
  // Without a day nothing is judged beyond the record number, so one record is enough. With a day
  // the read goes through ReadRange, so the neighbours can judge its order.
  if (day_.empty()) {
    std::string bytes;
    if (int err = file_.Read(n, bytes); err != 0) return err;
    record = DecodeDayIndexRecord(bytes);
    Judge(record, n, day_);
    return 0;
  }
  std::vector<TDayIndexRecord> records;
  if (int err = ReadRange(n, 1, records); err != 0) return err;
  // Nothing whole came back for record n.
  if (records.empty()) return ERANGE;
  record = std::move(records.front());
  return 0;
}

int DayIndexFile::ReadRange(std::int32_t first, std::int32_t count,
                            std::vector<TDayIndexRecord>& records) const {
  records.clear();
  if (first < 0 || count < 0) return ERANGE;
  // The records beside the range are read too, to judge its order by.
  const bool around = !day_.empty();
  // One record before the range is read, only when order is judged and such a record exists.
  const std::size_t skip = around && first > 0 ? 1 : 0;
  const std::int32_t from = first - static_cast<std::int32_t>(skip);
  // One record after the range is read too. The bound keeps count + 2 from overflowing, and a
  // count of 0 adds nothing.
  const std::int32_t n = around && count > 0 && count < INT32_MAX - 2
                             ? count + static_cast<std::int32_t>(skip) + 1
                             : count;
  std::string bytes;
  if (int err = file_.ReadRange(from, n, bytes); err != 0) return err;
  const std::size_t got = bytes.size() / kDayIndexRecordSize;
  // The record after the range was there to be read only when the range was.
  const bool cut = around && n != count && got == static_cast<std::size_t>(n);
  DecodeRecords(bytes, from, path_, day_, skip, cut, records);
  return 0;
}

int DayIndexFile::Write(std::int32_t n, const TDayIndexRecord& record) {
  return file_.Write(n, EncodeDayIndexRecord(record));
}

// n receives the number the new record was given.
int DayIndexFile::Append(const TDayIndexRecord& record, std::int32_t& n) {
  return file_.Append(EncodeDayIndexRecord(record), n);
}

}  // namespace quorlen
