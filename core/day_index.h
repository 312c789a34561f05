#pragma once
// The day index: one file per day ("<yyyymmdd>.IDX" in the day folder) of
// fixed 40-byte TDayIndexRecord records, without header, in ascending order of
// their Time (equal times in storing order). Record numbers count from 0.
//
//   offset width field
//    0      7    Time           length byte, then hhmmss
//    7      9    Date           length byte, then yyyymmdd
//   16      4    DataPos        signed: first 64-byte block (block forms) or
//                               byte offset of the "QZ" header (deflated form)
//   20      1    Group          report group 0..40, selects the data file
//   21      2    Rrn            report reference number 0..32767
//   23      1    Exchange       exchange index 0..64
//   24      2    LineCount      stored lines + 2 (the STX and ETX pieces)
//   26      2    SeqNo          sequence number of the header, 0 when none
//   28      1    Flags          IndexFlags bits below
//   29      1    PrintFlags     bit 0: the report is in the print queue
//   30      1    reserved       written 0
//   31      1    Stars          urgency 0..3
//   32      4    PrintQueuePos  signed entry number in the print queue
//   36      4    reserved       zero in new records, kept as read
//
// All numbers are little-endian.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_file.h"

namespace quorlen {

inline constexpr std::size_t kDayIndexRecordSize = 40;
inline constexpr std::size_t kIndexTimeMax = 6;
inline constexpr std::size_t kIndexDateMax = 8;

// Bits of TDayIndexRecord::Flags.
namespace IndexFlags {
inline constexpr std::uint8_t kSubstituted = 0x01;   // text substituted (line code)
inline constexpr std::uint8_t kUnfinished = 0x02;    // a new STX came before the ETX
inline constexpr std::uint8_t kExchangeName = 0x08;  // with 0x10: sub-folder by exchange name
inline constexpr std::uint8_t kExchangeDir = 0x10;   // data file in an exchange sub-folder
inline constexpr std::uint8_t kDeflated = 0x20;      // "QZ" deflated body
inline constexpr std::uint8_t kPlainBlocks = 0x40;   // block form without length bytes
inline constexpr std::uint8_t kWideLines = 0x80;     // a line is longer than 80 characters
}  // namespace IndexFlags

inline constexpr std::uint8_t kPrintQueuedFlag = 0x01;  // bit of PrintFlags

// What reading a record from a day index finds wrong with it, judged by the
// day whose index it is read from. A flipped bit in Date or Time would
// otherwise name another day's data file or sort the record out of the
// day's time order (past a period's end, where a walk stops).
enum class IndexFault : std::uint8_t {
  kNone,
  kDate,   // its Date is not the day of its index
  kTime,   // its Time is not a time of day (hhmmss digits, hour at most 24)
  kOrder,  // its Time is out of order with both records beside it
};

struct TDayIndexRecord {
  std::string Time;  // hhmmss, at most 6 characters
  std::string Date;  // yyyymmdd, at most 8 characters
  std::int32_t DataPos = 0;
  std::uint8_t Group = 0;
  std::uint16_t Rrn = 0;
  std::uint8_t Exchange = 0;
  std::uint16_t LineCount = 0;
  std::uint16_t SeqNo = 0;
  std::uint8_t Flags = 0;
  std::uint8_t PrintFlags = 0;
  std::uint8_t Reserved30 = 0;
  std::uint8_t Stars = 0;
  std::int32_t PrintQueuePos = 0;
  std::uint32_t Reserved36 = 0;

  // Not part of the 40 bytes: where a record read from a day index came
  // from and what its reading found there. A damaged record (fault set) is
  // a record that finds no report: every reader skips it and names it once
  // (core/no_report_notes.h).
  std::int32_t readNo = -1;  // its record number; -1 when not read from an index
  IndexFault fault = IndexFault::kNone;
  std::string indexDay;       // the day of its index, for a damaged one
  std::string before, after;  // the Times beside it, for one out of order

  bool Damaged() const { return fault != IndexFault::kNone; }
  // The same 40 bytes, wherever read from.
  bool operator==(const TDayIndexRecord& o) const;
};

// Time order. The store writer keeps a day index in time order, but for the
// late records it lets gather at the index's end for a moment before it puts
// them in place (core/day_index_writer.h), and while they wait the index is
// listed in "QLOrder.LST" in the work directory. In any other index, a record
// whose Time is out of order with both records beside it, which are in order
// with each other, has a damaged Time (a valid one, such as 094000 flipped to
// 014000): it is judged damaged (kOrder), as a Time that is no time of day
// is. A search by halves that took its Time as it stands would land past
// intact records of the time sought. The first and the last record, with one
// neighbour only, are never judged so; neither are records beside a damaged
// one.

// Whether Time is a time of day as the store files them: six digits, the
// hour up to 24 (the design's writer took a header's 24:00:00 as it was).
bool IsIndexTimeOfDay(std::string_view Time);
// What is wrong with record as a record of Day's index.
IndexFault JudgeIndexRecord(const TDayIndexRecord& record, std::string_view Day);
// "its Date \"202>0419\" is not the day of its index" (bytes that are no
// printable character shown as \xNN); empty for a record without a fault.
std::string IndexFaultText(const TDayIndexRecord& record);
// The day of a day index from its path ("<yyyymmdd>.IDX" in any case), else
// empty (another file of records, such as the report monitor's ".IDM").
std::string DayOfIndexPath(std::string_view path);

// The 40 bytes of a record. Time and Date longer than their fields are cut;
// the unused bytes of the two text fields are written 0.
std::string EncodeDayIndexRecord(const TDayIndexRecord& record);
// Reads a record from the first 40 bytes of bytes (which must hold at least
// 40). A text length byte beyond its field counts as the whole field.
TDayIndexRecord DecodeDayIndexRecord(std::string_view bytes);

// A day index cut inside a record (a crash while the record was written):
// the record is lost (the next append overwrites it) while its report is
// whole in its data file. The line that names it, from the index's path and
// the bytes of the cut record (fewer than 40): its day, and where its body
// lies as far as those bytes tell. Empty when nothing is cut off; err
// receives the errno of a failed look.
std::string CutDayIndexRecordNote(const std::string& path, int& err);

// Whether the store of the day index at path (its work directory, three
// folders up) lists that index among those whose late records wait at its
// end to be put in place (the list "QLOrder.LST"): its records are then not
// judged by their order.
bool MayHoldWaitingTail(const std::string& path);

// Reads every whole record of a day index (a cut-off last record is left out),
// each judged and numbered as DayIndexFile reads it. Returns 0 or the errno of
// the failure.
int ReadDayIndex(const std::string& path, std::vector<TDayIndexRecord>& records);

// One open day index, for callers that read or rewrite several records. Every
// call returns 0 or an errno value; a record number outside the file gives
// ERANGE. The record count is taken from the file's size at each call, so
// records appended meanwhile by the store writer are seen. Each record read
// carries its number, and, when the file is a day's index by its name, what
// is wrong with it as a record of that day (TDayIndexRecord::fault, its order
// judged against the records beside it, which each read reads too).
class DayIndexFile {
 public:
  enum class Mode {
    kRead,       // read only; other readers and the writer may go on
    kReadWrite,  // the file must exist
    kCreate,     // read and write, created when missing
  };

  int Open(const std::string& path, Mode mode);
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }

  // Number of whole records; a cut-off last record does not count (the next
  // append overwrites it). -1 when the file's size cannot be read.
  std::int32_t RecordCount() const { return file_.RecordCount(); }
  int Read(std::int32_t n, TDayIndexRecord& record) const;
  // Reads the whole records first .. first + count - 1 that the file holds
  // (fewer at its end) with one read, for callers that walk many records.
  int ReadRange(std::int32_t first, std::int32_t count,
                std::vector<TDayIndexRecord>& records) const;
  // Writes record n, 0 <= n <= RecordCount() (n == RecordCount() appends).
  int Write(std::int32_t n, const TDayIndexRecord& record);
  // Writes the record after the last whole record; n receives its number.
  int Append(const TDayIndexRecord& record, std::int32_t& n);

 private:
  RecordFile file_{kDayIndexRecordSize};
  std::string path_;
  std::string day_;  // the day whose index it is, from its name
};

}  // namespace quorlen
