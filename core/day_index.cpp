#include "core/day_index.h"

#include "core/fixed_coding.h"
#include "platform/file_io.h"

namespace quorlen {
namespace {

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

void EncodeShortText(char* dst, std::string_view text, std::size_t max) {
  const std::size_t n = text.size() < max ? text.size() : max;
  dst[0] = static_cast<char>(n);
  for (std::size_t i = 0; i < n; ++i) dst[1 + i] = text[i];
}

std::string DecodeShortText(const char* src, std::size_t max) {
  std::size_t n = static_cast<std::uint8_t>(src[0]);
  if (n > max) n = max;
  return std::string(src + 1, n);
}

}  // namespace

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

namespace {

// The whole records of a run of bytes; a cut-off last record is left out.
void DecodeRecords(std::string_view bytes, std::vector<TDayIndexRecord>& records) {
  const std::size_t count = bytes.size() / kDayIndexRecordSize;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(
        DecodeDayIndexRecord(bytes.substr(i * kDayIndexRecordSize, kDayIndexRecordSize)));
  }
}

}  // namespace

int ReadDayIndex(const std::string& path, std::vector<TDayIndexRecord>& records) {
  records.clear();
  std::string bytes;
  if (int err = ReadWholeFile(path, bytes); err != 0) return err;
  DecodeRecords(bytes, records);
  return 0;
}

int DayIndexFile::Open(const std::string& path, Mode mode) {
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
  std::string bytes;
  if (int err = file_.Read(n, bytes); err != 0) return err;
  record = DecodeDayIndexRecord(bytes);
  return 0;
}

int DayIndexFile::ReadRange(std::int32_t first, std::int32_t count,
                            std::vector<TDayIndexRecord>& records) const {
  records.clear();
  std::string bytes;
  if (int err = file_.ReadRange(first, count, bytes); err != 0) return err;
  DecodeRecords(bytes, records);
  return 0;
}

int DayIndexFile::Write(std::int32_t n, const TDayIndexRecord& record) {
  return file_.Write(n, EncodeDayIndexRecord(record));
}

int DayIndexFile::Append(const TDayIndexRecord& record, std::int32_t& n) {
  return file_.Append(EncodeDayIndexRecord(record), n);
}

}  // namespace quorlen
