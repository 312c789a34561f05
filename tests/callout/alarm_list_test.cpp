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

// The collection as the program runs it: parts in as they are filed, the
// grid handed to the window at the program's next second, once.
struct RecordingView : AlarmListView {
  std::vector<std::vector<AlarmGridRow>> shown;
  void ShowGrid(const std::vector<AlarmGridRow>& grid) override { shown.push_back(grid); }
};

TEST(AlarmListSupervision, TheListCompletedLastIsHandedToTheWindowAtTheNextSecondOnce) {
  AlarmListSupervision s;
  RecordingView view;
  s.StoreNewAlarmReport(Part(true, {kRow}), 3);
  s.StoreNewAlarmReport(Part(true, {kRow, kRow}), 4);  // completes within the same second
  EXPECT_TRUE(view.shown.empty());
  EXPECT_TRUE(s.GridWaiting());
  s.Second(&view);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0].size(), 2u);  // only the last list is drawn
  s.Second(&view);
  EXPECT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(s.Grid().size(), 2u);
  // The countdowns run on the same second: both slots emptied after two.
  EXPECT_TRUE(s.collector().Slot(3).AlarmRows.empty());
  EXPECT_TRUE(s.collector().Slot(4).AlarmRows.empty());
}

TEST(AlarmListSupervision, WithoutAWindowTheCollectionGoesOnAndTheGridWaits) {
  AlarmListSupervision s;
  EXPECT_FALSE(s.GridWaiting());
  s.StoreNewAlarmReport(Part(false, {kRow}), 1);
  s.Second(nullptr);
  EXPECT_FALSE(s.GridWaiting());
  s.StoreNewAlarmReport(Part(true, {kRow}), 1);  // the second part, 1 s later
  for (int i = 0; i < 3; ++i) s.Second(nullptr);
  EXPECT_TRUE(s.GridWaiting());
  ASSERT_EQ(s.Grid().size(), 2u);
  EXPECT_TRUE(s.collector().Slot(1).AlarmRows.empty());
  RecordingView view;
  s.Second(&view);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0].size(), 2u);
  EXPECT_FALSE(s.GridWaiting());
}

}  // namespace
}  // namespace quorlen
