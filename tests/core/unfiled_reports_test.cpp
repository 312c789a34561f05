#include "core/unfiled_reports.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(UnfiledReports, RoundTripAndDamage) {
  std::vector<UnfiledReport> reports(2);
  reports[0].lines = {"    NORTH 2024-03-10  11:00:00", std::string("odd \xFF\x01 bytes", 12),
                      "inner\rCR and\nLF", ""};
  reports[0].record.Date = "20240310";
  reports[0].record.Time = "110000";
  reports[0].record.Rrn = 200;
  reports[0].record.Flags = 0x19;
  reports[0].popUpMark = true;
  reports[1].lines = {"\x02", "as received"};
  reports[1].record.Flags = 0x02;
  reports[1].prepared = false;

  const std::string text = EncodeUnfiledReports(reports);
  std::vector<UnfiledReport> back;
  std::string why;
  ASSERT_TRUE(DecodeUnfiledReports(text, back, why)) << why;
  ASSERT_EQ(back.size(), 2u);
  std::vector<std::string> expected = reports[0].lines;
  expected[2] = "inner CR and LF";  // line ends inside a line are blanks, as the store keeps them
  EXPECT_EQ(back[0].lines, expected);
  EXPECT_EQ(back[0].record, reports[0].record);
  EXPECT_TRUE(back[0].popUpMark);
  EXPECT_TRUE(back[0].prepared);
  EXPECT_EQ(back[1].lines, reports[1].lines);
  EXPECT_FALSE(back[1].prepared);
  EXPECT_EQ(back[1].record.Flags, 0x02);

  // Anything damaged is refused as a whole, so nothing of it is filed twice
  // or half.
  const std::size_t head = text.find("\r\nR ") + 2;
  const std::string damaged[] = {
      "",
      "Quorlen unfiled reports 2\r\n",
      text.substr(0, text.size() - 4),                          // cut inside the last report
      text.substr(0, head) + "X" + text.substr(head + 1),       // a head line damaged
      text.substr(0, head + 6) + "9x" + text.substr(head + 7),  // a line count damaged
  };
  for (const std::string& d : damaged) {
    EXPECT_FALSE(DecodeUnfiledReports(d, back, why)) << d.substr(0, 40);
  }
}

TEST(UnfiledReports, PathsStartInTheDataFolderAndNeverShareAName) {
  const UserFolders folders{"/home/u/.local/state", "/run/user/7"};
  const auto a = UnfiledReportsPaths("/data/a/", folders);
  const auto b = UnfiledReportsPaths("/data/b/", folders);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], "/data/a/QLUnfiled.TXT");
  EXPECT_EQ(a[1].rfind("/home/u/.local/state/quorlen/", 0), 0u);
  EXPECT_EQ(a[2].rfind("/run/user/7/quorlen/", 0), 0u);
  EXPECT_NE(a[1], b[1]);
  EXPECT_EQ(UnfiledReportsPaths("/data/a/", {}).size(), 1u);
}

}  // namespace
}  // namespace quorlen
