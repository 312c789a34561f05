#include "callout/alarm_line.h"

#include "core/small_routines.h"

namespace quorlen {
namespace {

// Column numbers of the pop-up line.
constexpr int kAlarmDateCol = 11;
constexpr int kAlarmRecordCol = 37;
constexpr int kAlarmRecordWidth = 7;

// "yyyymmdd" as "yyyy:mm:dd".
std::string ColonDate(std::string_view Date) {
  return Copy(Date, 1, 4) + ":" + Copy(Date, 5, 2) + ":" + Copy(Date, 7, 2);
}

}  // namespace

std::string AlarmLine(const TDayIndexRecord& record, std::int32_t position) {
  const char mark = record.Stars == 3 ? '#' : record.Stars == 1 ? '~' : '_';
  std::string line(1, mark);
  line += Copy(record.Time, 1, 2) + ":" + Copy(record.Time, 3, 2) + ":" + Copy(record.Time, 5, 2);
  line += " " + ColonDate(record.Date) + " ";
  line += IntToStrPad(record.Rrn, 5, true) + "      (" + IntToStrPad(record.Group, 2, true) + " ";
  line += LongToStrPad(position, kAlarmRecordWidth, true) + ")";
  return line;
}

bool RenumberAlarmLine(std::string& line, std::string_view Date,
                       const std::function<std::int32_t(std::int32_t)>& newNumber) {
  if (Copy(line, kAlarmDateCol, 10) != ColonDate(Date)) return false;
  const std::int32_t number = StrToLong(Copy(line, kAlarmRecordCol, kAlarmRecordWidth));
  const std::int32_t renumbered = newNumber(number);
  if (renumbered == number) return false;
  line =
      line.substr(0, kAlarmRecordCol - 1) + LongToStrPad(renumbered, kAlarmRecordWidth, true) + ")";
  return true;
}

bool RenumberAlarmLine(std::string& line, std::string_view Date, std::int32_t P) {
  return RenumberAlarmLine(line, Date, [P](std::int32_t n) { return n >= P ? n + 1 : n; });
}

}  // namespace quorlen
