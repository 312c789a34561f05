#include "callout/alarm_line.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(AlarmLine, ColumnsAndRenumbering) {
  TDayIndexRecord rec;
  rec.Time = "140549";
  rec.Date = "20240302";
  rec.Rrn = 1107;
  rec.Group = 7;
  rec.Stars = 3;
  const std::string line = AlarmLine(rec, 42);
  EXPECT_EQ(line, "#14:05:49 2024:03:02 01107      (07 0000042)");
  struct Case {
    const char* name;
    const char* date;
    std::int32_t P;
    bool changed;
    const char* number;
  } cases[] = {
      {"a record sorted in before it", "20240302", 40, true, "0000043"},
      {"at its own position", "20240302", 42, true, "0000043"},
      {"after it", "20240302", 43, false, "0000042"},
      {"another day", "20240303", 0, false, "0000042"},
  };
  for (const Case& c : cases) {
    std::string l = line;
    EXPECT_EQ(RenumberAlarmLine(l, c.date, c.P), c.changed) << c.name;
    EXPECT_EQ(l.substr(36, 7), c.number) << c.name;
    EXPECT_EQ(l.size(), line.size()) << c.name;
  }
  // Any move: the record's new number.
  std::string l = line;
  EXPECT_TRUE(RenumberAlarmLine(l, "20240302", [](std::int32_t n) { return n - 2; }));
  EXPECT_EQ(l.substr(36, 7), "0000040");
}

}  // namespace
}  // namespace quorlen
