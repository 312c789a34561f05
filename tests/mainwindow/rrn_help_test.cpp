/*
 * Checks that RrnHelpTarget finds a report number's page through def_lang/REPORT_HELP.INDEX, whose
 * rows pair a five-digit number with a page name.
 */
#include "mainwindow/rrn_help.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(RrnHelp, PageFromTheIndex) {
  testing::TempDir help;
  const std::string loc = help.path();
  help.WriteFile("def_lang/REPORT_HELP.INDEX", "00120 N7AA\r\n00121 N7AB\r\n01107 ALRM\r\n");
  EXPECT_EQ(RrnHelpTarget(loc, true, 121), loc + "N7AB.HTML");
  EXPECT_EQ(RrnHelpTarget(loc, true, 1107), loc + "ALRM.HTML");
  EXPECT_EQ(RrnHelpTarget(loc, true, 999), "");
  // Without the index, any number leads to the general page, and an empty location gives nothing.
  EXPECT_EQ(RrnHelpTarget(loc, false, 121), loc + "RDHELP.HTML");
  EXPECT_EQ(RrnHelpTarget("", false, 121), "");
  help.WriteFile("def_lang/REPORT_HELP.INDEX", "00121 ../x\n");
  EXPECT_EQ(RrnHelpTarget(loc, true, 121), "");  // a page name is one file name
  // A chosen folder gets a trailing slash.
  EXPECT_EQ(HelpFolderFromChoice("/srv/help"), "/srv/help/");
}

}  // namespace
}  // namespace quorlen
