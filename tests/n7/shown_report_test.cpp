#include "n7/shown_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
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
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = data.path();
  const std::vector<std::string> oldLayout = {"ISUP-NAT", "RECEIVED", "abc", "10 00 00", "x"};

  ctx.settings.preferences.NewN7Type = false;
  EXPECT_EQ(ExpandShownReport(ctx, oldLayout, 121).back(), "  " + std::string(41, '='));
  EXPECT_EQ(ExpandShownReport(ctx, oldLayout, 100), oldLayout);
  // With the setting on, the same dump starts with the service octet.
  ctx.settings.preferences.NewN7Type = true;
  EXPECT_EQ(ExpandShownReport(ctx, oldLayout, 121)[5],
            "  SIO         : 10 - SSF: 1 - Test network");
}

}  // namespace
}  // namespace quorlen
