/*
 * Tests the date and time jump's model: it opens on a target as given, cuts a day to its month's
 * length, brings typed text into range when an edit is left, and takes the present hour and minute
 * or the edits' text.
 */
#include "viewer/time_date.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

using T = TimeDateModel;

TEST(TimeDateModel, OpensOnTheLastTargetAsItIs) {
  T m("20240215", "0930");
  EXPECT_EQ(m.Edit1(), "20240215");
  EXPECT_EQ(m.Edit2(), "0930");
  EXPECT_EQ(m.Value(T::kYear), 2024);
  EXPECT_EQ(m.Value(T::kDay), 15);
  EXPECT_EQ(m.Value(T::kMinute), 30);
  EXPECT_EQ(m.Value(T::kSecond), 0);  // a missing part reads 0
}

struct DayCase {
  int year, month, day;
  const char* date;
};

TEST(TimeDateModel, TheDayIsCutToTheMonthsLastDay) {
  for (const DayCase& c : {DayCase{2004, 2, 31, "20040229"}, DayCase{2003, 2, 31, "20030228"},
                           DayCase{2024, 4, 31, "20240430"}, DayCase{2024, 12, 31, "20241231"}}) {
    T m("20240101", "000000");
    // The day is set before the month, so setting the month must cut it: 31 February 2004 gives
    // 29, and 2003 gives 28.
    m.SetSpin(T::kYear, c.year);
    m.SetSpin(T::kDay, c.day);
    m.SetSpin(T::kMonth, c.month);
    EXPECT_EQ(m.GotoDate(), c.date);
    EXPECT_EQ(m.Edit1(), c.date);
  }
}

TEST(TimeDateModel, TypedTextIsBroughtIntoRangeWhenTheEditIsLeft) {
  T m("20240101", "000000");
  m.SetEdit1("18501713");  // year below the range, month past it
  m.SetEdit2("2575990");   // cut to six characters
  m.EditExit();
  // 1850 rises to 1990 and month 17 falls to 12; "257599" reads hour 25, minute 75, second 99,
  // each cut to its top.
  EXPECT_EQ(m.GotoDate(), "19901213");
  EXPECT_EQ(m.GotoTime(), "235959");
  m.SetEdit1("abc");
  m.EditExit();
  EXPECT_EQ(m.GotoDate(), "19900101");
  m.SetSpin(T::kHour, 99);
  EXPECT_EQ(m.GotoTime(), "235959");
}

TEST(TimeDateModel, NowTakesThePresentHourAndMinute) {
  T m("20200101", "101010");
  m.Now({2024, 3, 5, 14, 27, 33, 0});
  EXPECT_EQ(m.GotoDate(), "20240305");
  // The seconds read 00 although the present time holds 33.
  EXPECT_EQ(m.GotoTime(), "142700");
}

TEST(TimeDateModel, ClosingTakesWhatTheEditsShow) {
  T m("20200101", "101010");
  m.SetEdit1("20230909");
  m.Close();
  EXPECT_EQ(m.GotoDate(), "20230909");
  EXPECT_EQ(m.GotoTime(), "101010");
}

}  // namespace
}  // namespace quorlen
