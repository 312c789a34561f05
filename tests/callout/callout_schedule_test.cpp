#include "callout/callout_schedule.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

const DutyPerson kBob{"Bob", "221", "222", "b@y", "4922"};
const DutyPerson kAnn{"Ann", "111", "112", "a@x", "4911"};

TEST(CallOutSchedule, LineLayoutAndItsFieldsRoundTrip) {
  const std::string line = ScheduleLine({2024, 3, 11, 8, 0, 0, 0}, false, kBob, kAnn);
  EXPECT_EQ(line,
            "2024, 03, 11, 08:00 Mar,Mon 1) Bob 2) Ann 3) 221 4) 222 5) 111 6) 112 7) b@y "
            "8) a@x 9) 4922 10) 4911");
  const auto f = ScheduleFields(line);
  EXPECT_EQ(f, (std::array<std::string, 10>{"Bob", "Ann", "221", "222", "111", "112", "b@y", "a@x",
                                            "4922", "4911"}));
  const std::string attended = ScheduleLine({2024, 3, 10, 9, 15, 0, 0}, true, kBob, kAnn);
  EXPECT_EQ(attended.substr(19), " Mar,Sun 1) Attended 2) Attended 3) ");
  const auto a = ScheduleFields(attended);
  EXPECT_EQ(a[0], "Attended");
  EXPECT_EQ(a[1], "Attended");
  for (int k = 2; k < 10; ++k) EXPECT_EQ(a[static_cast<std::size_t>(k)], "") << k;
}

TEST(CallOutSchedule, CurrentLineIsTheLastStartedOneAndTheNextGivesTheKey) {
  const std::vector<std::string> lines = {
      ScheduleLine({2024, 3, 1, 8, 0, 0, 0}, false, kBob, kAnn),
      ScheduleLine({2024, 3, 10, 9, 15, 0, 0}, true, {}, {}),
      ScheduleLine({2024, 3, 11, 8, 0, 0, 0}, false, kAnn, kBob),
  };
  struct Case {
    DateTime now;
    const char* name1;
    const char* name2;
    const char* next;
  } cases[] = {
      {{2024, 3, 10, 9, 15, 0, 0}, "Attended", "Attended", "202403110800"},
      {{2024, 3, 10, 9, 14, 59, 0}, "Bob", "Ann", "202403100915"},
      {{2024, 2, 1, 0, 0, 0, 0}, "", "", "202403010800"},  // all in the future
      {{2024, 3, 12, 0, 0, 0, 0}, "Ann", "Bob", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    const ScheduleReading r = ReadSchedule(lines, c.now);
    EXPECT_EQ(r.Field[0], c.name1);
    EXPECT_EQ(r.Field[1], c.name2);
    EXPECT_EQ(r.NextScheduleKey, c.next);
  }
  const ScheduleReading r = ReadSchedule(lines, {2024, 3, 10, 9, 14, 0, 0});
  EXPECT_EQ(r.Period, "2024, 03, 01, 08:00 ");
  EXPECT_EQ(r.NextSchedulePeriod, "2024, 03, 10, 09:15 ");
}

TEST(CallOutSchedule, BrokenLinesGiveEmptyFieldsNeverAReadPastTheLine) {
  const std::vector<std::string> lines = {"2024", "", "2024, 01, 01, 00:00 1)", "x 10)",
                                          "2024, 01, 02, 00:00 2) a 1)"};
  const ScheduleReading r = ReadSchedule(lines, {2024, 3, 10, 9, 0, 0, 0});
  EXPECT_EQ(r.Field[0], "");             // "1)" after "2)": nothing between them
  EXPECT_EQ(r.NextScheduleKey, "x 10");  // a short line gives what it has
  EXPECT_EQ(ScheduleFields("1)2)"), (std::array<std::string, 10>{}));
  EXPECT_EQ(ScheduleFields("10)")[9], "");
}

TEST(CallOutSchedule, ABareCarriageReturnEndsALineAndNeverReachesAField) {
  // A number field edited to hold a CR and a modem command.
  const std::string file =
      "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111\rATS0=1 4)  5) 333 6)  7)  8)  9)  10) "
      "\r\n2024, 03, 20, 08:00 Mar,Wed 1) Bob 2) Ann 3) 333\n";
  const std::vector<std::string> lines = SplitFileLines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "ATS0=1 4)  5) 333 6)  7)  8)  9)  10) ");
  const ScheduleReading r = ReadSchedule(lines, {2024, 3, 10, 9, 0, 0, 0});
  for (const std::string& f : r.Field) EXPECT_EQ(f.find('\r'), std::string::npos) << f;
  EXPECT_EQ(r.Field[0], "Ann");
  EXPECT_EQ(r.Field[2], "");  // the line ends before the marker that would close it
  EXPECT_EQ(SplitFileLines("a\r\n\r\nb\r"), (std::vector<std::string>{"a", "", "b"}));
}

// The schedule is read by LF lines as the settings and table files are, or
// by bare CRs that end a line before a period's start: a bare CR of a hand
// edit inside a line is dropped (the fields around it read as written), and
// a line without a period's start takes no part; each is named with its
// line number.
TEST(CallOutSchedule, AScheduleLineThatCannotBeReadWholeIsNamedWithItsNumber) {
  const std::string file =
      "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111\r 4)  5) 333 6)  7)  8)  9)  10) \r\n"
      "\n"
      "garbage\n"
      "2024, 03, 20, 08:00 Mar,Wed 1) Bob 2) Ann 3) 333\r2024, 03, 21, 08:00 Mar,Thu\r\r\n"
      "2024, 3, 30, 08:00 Mar,Sat 1) Cid\r";
  std::vector<std::string> problems;
  const std::vector<std::string> lines = ScheduleFileLines(file, &problems);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5) 333 6)  7)  8)  "
                       "9)  10) ",
                       "2024, 03, 20, 08:00 Mar,Wed 1) Bob 2) Ann 3) 333",
                       "2024, 03, 21, 08:00 Mar,Thu"}));
  EXPECT_EQ(problems,
            (std::vector<std::string>{
                "Quorlen.sch line 1: 1 control character(s) (the first <0D> at column 49) read "
                "as nothing",
                "Quorlen.sch line 3: no period's start \"yyyy, mm, dd, hh:mm\" at the beginning "
                "of \"garbage\": left out",
                "Quorlen.sch line 5: no period's start \"yyyy, mm, dd, hh:mm\" at the beginning "
                "of \"2024, 3, 30, 08:00 M\": left out"}));
  // The period is in force with its persons; the next one comes at its time.
  const ScheduleReading r = ReadSchedule(lines, {2024, 3, 10, 9, 0, 0, 0});
  EXPECT_EQ(r.Field[0], "Ann");
  EXPECT_EQ(r.Field[2], "111");
  EXPECT_EQ(r.Field[4], "333");
  EXPECT_EQ(r.NextScheduleKey, "202403200800");
}

TEST(TriggerStrings, FiveEntriesPerEnabledLine) {
  const std::vector<std::string> list =
      ParseTriggerStrings({"Tabc++def|", "Fxyz|t", "T", "Tq+r|a|b", "tlower", "T+", "T|"});
  const std::vector<std::string> want = {"abc", "def", "F", "F", "F",    //
                                         "",    "F",   "F", "F", "F",    //
                                         "q",   "r",   "F", "F", "a|b",  //
                                         "",    "F",   "F", "F", "F",    //
                                         "",    "F",   "F", "F", "F"};
  EXPECT_EQ(list, want);
}

TEST(TriggerStrings, HugeLinesAreCutToTheirWidths) {
  const std::string line = "T" + std::string(1'000'000, 'a') + "|" + std::string(1'000'000, 's');
  const std::vector<std::string> list = ParseTriggerStrings({line});
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].size(), 254u);
  EXPECT_EQ(list[4].size(), 400u);
}

TEST(TriggerStrings, LineWriterTrimsLeavesOutEmptiesAndRefusesSeparators) {
  EXPECT_EQ(TriggerLine(true, {" abc ", "", "def", " "}, " hi | there "), "Tabc+def|hi | there");
  EXPECT_EQ(TriggerLine(false, {"x", "", "", ""}, ""), "Fx|");
  std::string error;
  EXPECT_EQ(TriggerLine(true, {"a+b", "", "", ""}, "", &error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(TriggerLine(true, {"a", "c|d", "", ""}, ""), "");
  // What the writer makes, the reader reads back.
  EXPECT_EQ(ParseTriggerStrings({TriggerLine(true, {"a", "", "c", ""}, "x|y")}),
            (std::vector<std::string>{"a", "c", "F", "F", "x|y"}));
}

}  // namespace
}  // namespace quorlen
