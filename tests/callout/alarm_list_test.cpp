#include "callout/alarm_list.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

const std::string kRow =
    "       AB12   PCM 1 FAULT      MAJ      0012  10:15              ACK   NOTE TEXT";

std::vector<std::string> Part(bool last, std::vector<std::string> rows) {
  std::vector<std::string> lines = {"    EXCHANGE-A",
                                    "",
                                    last ? "    SEQ=0042." : "    SEQ=0042",
                                    "x",
                                    "x",
                                    "x",
                                    "       SBL ALARMS",
                                    "       CAT X"};
  lines.insert(lines.end(), rows.begin(), rows.end());
  return lines;
}

TEST(AlarmList, OnePartListIsShownAtOnceAndEmptiedTwoSecondsLater) {
  AlarmListCollector c;
  const auto grid = c.StoreNewAlarmReport(Part(true, {kRow}), 3);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->size(), 1u);
  EXPECT_EQ((*grid)[0], (AlarmGridRow{"1", "EXCHANGE-A", "AB12", "PCM 1 FAULT     ", "MAJ ", "0012",
                                      "10:15", "ACK", "NOTE TEXT", ""}));
  c.Timer1SecTimer();
  EXPECT_EQ(c.Slot(3).AlarmRows.size(), 1u);
  c.Timer1SecTimer();
  EXPECT_TRUE(c.Slot(3).AlarmRows.empty());
}

TEST(AlarmList, APartTooLateStartsOver) {
  AlarmListCollector c;
  EXPECT_FALSE(c.StoreNewAlarmReport(Part(false, {kRow, kRow}), 1));
  for (int s = 0; s < 25; ++s) c.Timer1SecTimer();
  const auto grid = c.StoreNewAlarmReport(Part(true, {kRow}), 1);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->size(), 1u);
}

TEST(AlarmList, ShortAndOddReportsAreReadSafely) {
  AlarmListCollector c;
  EXPECT_FALSE(c.StoreNewAlarmReport(std::vector<std::string>(6, "    SEQ=0001."), 1));
  // Exchange 70 goes to slot 0; short lines close the section; rows of 47
  // characters or fewer add nothing.
  const auto grid =
      c.StoreNewAlarmReport(Part(true, {std::string(47, 'x'), "", kRow, "       SPECIAL ALARMS",
                                        "       CD34   SHORT" + std::string(30, ' ')}),
                            70);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->size(), 1u);
  EXPECT_EQ((*grid)[0][0], "2");
  EXPECT_EQ((*grid)[0][2], "CD34");
  EXPECT_EQ(c.Slot(0).AlarmRows.size(), 1u);
}

}  // namespace
}  // namespace quorlen
