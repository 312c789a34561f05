#include "n7/shown_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

// The running program's expansion reads the data folder's texts, whatever the
// case of its folder, and the layout setting.
TEST(ExpandShownReport, DataFolderTextsAndLayoutSetting) {
  testing::TempDir data;
  data.WriteFile("N7/ssf.txt", "1 Test network\r\n");
  data.WriteFile("N7/si.txt", "0 Management\r\n");
  data.WriteFile("N7/msg_type.txt", "10 Release complete (RLC)\r\n");
  const std::vector<std::string> oldLayout = {"ISUP-NAT", "RECEIVED", "abc", "10 00 00", "x"};

  EXPECT_EQ(ExpandShownReport(data.path(), false, oldLayout, 121).back(),
            "  " + std::string(41, '='));
  EXPECT_EQ(ExpandShownReport(data.path(), false, oldLayout, 100), oldLayout);
  // With the setting on, the same dump starts with the service octet.
  EXPECT_EQ(ExpandShownReport(data.path(), true, oldLayout, 121)[5],
            "  SIO         : 10 - SSF: 1 - Test network");
}

}  // namespace
}  // namespace quorlen
