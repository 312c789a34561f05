/*
 * Checks the fixed-width alarm line that AlarmLine builds from a day-index record and a number,
 * and how RenumberAlarmLine and AlarmLineList rewrite that number in place. A single line is
 * renumbered either for a record inserted at a position or through a mapping function. The list
 * renumbers one day's lines, gives back the first and last index it changed in lo and hi, and
 * still finds lines after Erase, Assign and earlier renumberings.
 */
#include "callout/alarm_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
  // The number sits at columns 36 to 42, zero-padded to seven digits, and a full line is 44
  // characters long; every renumbering below must keep both.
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
    // With a position P, a line of the same date whose number is P or more goes up by one, so 42
    // becomes 43 for P of 40 or 42. A later position or another date leaves the line as it is and
    // returns false.
    EXPECT_EQ(RenumberAlarmLine(l, c.date, c.P), c.changed) << c.name;
    EXPECT_EQ(l.substr(36, 7), c.number) << c.name;
    EXPECT_EQ(l.size(), line.size()) << c.name;
  }
  // Any move: the record's new number.
  std::string l = line;
  EXPECT_TRUE(RenumberAlarmLine(l, "20240302", [](std::int32_t n) { return n - 2; }));
  EXPECT_EQ(l.substr(36, 7), "0000040");
}

// A line of record n of day 2024-03-0d.
std::string LineOf(int d, std::int32_t n) {
  TDayIndexRecord rec;
  rec.Time = "120000";
  rec.Date = "2024030" + std::to_string(d);
  rec.Rrn = 1107;
  rec.Group = 7;
  rec.Stars = 3;
  return AlarmLine(rec, n);
}

std::vector<std::int32_t> NumbersOf(const AlarmLineList& list) {
  std::vector<std::int32_t> numbers;
  for (const std::string& l : list) {
    // -1 marks a line too short to hold the number, such as "#short".
    numbers.push_back(l.size() < 44 ? -1 : std::stoi(l.substr(36, 7)));
  }
  return numbers;
}

TEST(AlarmLineList, RenumberingLooksOnlyAtTheDaysLinesFromTheFirstMovedRecord) {
  AlarmLineList list;
  // Day 2's records 0..9 in arrival order, one late one among them, and
  // lines of two other days between.
  for (std::int32_t n : {0, 1, 2, 3, 5, 6, 4, 7, 8, 9}) {
    list.Add(LineOf(2, n));
    list.Add(LineOf(3, n));
  }
  list.Add(LineOf(1, 50));
  list.Add("#short");
  std::vector<std::int32_t> asked;
  const auto insertedAt6 = [&asked](std::int32_t n) {
    asked.push_back(n);
    return n >= 6 ? n + 1 : n;
  };
  std::size_t lo = 0, hi = 0;
  ASSERT_TRUE(list.Renumber("20240302", 6, insertedAt6, lo, hi));
  std::sort(asked.begin(), asked.end());
  // Record 4 lies after record 6 in the list, yet it is never asked for: only the day's lines
  // numbered from the first moved record on are looked at.
  EXPECT_EQ(asked, (std::vector<std::int32_t>{6, 7, 8, 9}));
  EXPECT_EQ(lo, 10u);  // record 6 of day 2 is the sixth pair's first line
  EXPECT_EQ(hi, 18u);
  EXPECT_EQ(NumbersOf(list), (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2, 3, 3,  5, 5,  7,
                                                        6, 4, 4, 8, 7, 9, 8, 10, 9, 50, -1}));
  EXPECT_EQ(list[21], "#short");

  // A merge turns records 3..8 of day 3 round; the day's order is kept for
  // the next renumbering.
  asked.clear();
  const auto reversed = [&asked](std::int32_t n) {
    asked.push_back(n);
    return n >= 3 && n <= 8 ? 11 - n : n;
  };
  ASSERT_TRUE(list.Renumber("20240303", 3, reversed, lo, hi));
  EXPECT_EQ(asked.size(), 7u);  // 3..9
  asked.clear();
  // After the reversal, the line numbered 8 is the one at index 7. It becomes 9, so the list finds
  // lines by their current numbers and not by the ones they were added with.
  ASSERT_TRUE(list.Renumber("20240303", 8, insertedAt6, lo, hi));
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::int32_t>{8, 9}));  // were 3 and 9
  EXPECT_EQ(list[7], LineOf(3, 9));                     // was record 3

  // A day without lines, and a renumbering that moves nothing.
  EXPECT_FALSE(list.Renumber("20240304", 0, insertedAt6, lo, hi));
  // Renumber returns false when no line changes, whether the day has no lines or the mapping keeps
  // every number.
  EXPECT_FALSE(list.Renumber(
      "20240302", 0, [](std::int32_t n) { return n; }, lo, hi));
}

TEST(AlarmLineList, ErasedLinesAreForgottenAndTheRestStillFound) {
  AlarmLineList list;
  for (std::int32_t n = 0; n < 5; ++n) list.Add(LineOf(2, n));
  list.Erase(1);
  list.Erase(9);  // no such line
  std::size_t lo = 0, hi = 0;
  // After Erase(1) the list holds records 0, 2, 3 and 4 at indices 0 to 3, and this renumbering
  // reaches all four.
  ASSERT_TRUE(list.Renumber(
      "20240302", 0, [](std::int32_t n) { return n + 10; }, lo, hi));
  EXPECT_EQ(NumbersOf(list), (std::vector<std::int32_t>{10, 12, 13, 14}));
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 3u);
  // Assign replaces the whole content, and Clear leaves nothing for the next Renumber to change.
  list.Assign({LineOf(2, 7)});
  ASSERT_TRUE(list.Renumber(
      "20240302", 7, [](std::int32_t n) { return n + 1; }, lo, hi));
  EXPECT_EQ(NumbersOf(list), std::vector<std::int32_t>{8});
  list.Clear();
  EXPECT_FALSE(list.Renumber(
      "20240302", 0, [](std::int32_t n) { return n + 1; }, lo, hi));
}

}  // namespace
}  // namespace quorlen
