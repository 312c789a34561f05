// The link table behind the multi-link window: rows, names, credentials,
// modes and the window's height.
#include "links/link_manager.h"

#include <gtest/gtest.h>

#include "link_fixture.h"

namespace quorlen {
namespace {

// Row 1's port is taken and its name is trimmed into ExchangeNames and the row. Row 2's 70000 is
// above 65535, so it is refused: the link is off, the port edit turns red and the event log says
// so. Row 3's empty port becomes 23 and stays active.
TEST(LinkTable, ApplyTakesRowsAndRefusesOnlyABadPort) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  m.row(1) = LinkRow{true, false, false, "10.0.0.1", "40000", " EX1 ", "LOGIN^M"};
  m.row(2) = LinkRow{true, false, false, "10.0.0.2", "70000", "EX2", ""};
  m.row(3) = LinkRow{true, false, false, "10.0.0.3", "", "EX3", ""};
  m.Apply();
  const MultiPortSettings& s = rig.ctx.settings.multiPort;
  EXPECT_EQ(s.Link(1).Port, 40000);
  EXPECT_TRUE(s.Link(1).Active);
  EXPECT_EQ(s.Link(1).LogOn, "LOGIN^M");
  EXPECT_EQ(rig.ctx.tables.ExchangeNames[1], "EX1");
  EXPECT_EQ(m.row(1).name, "EX1");
  EXPECT_FALSE(s.Link(2).Active);
  EXPECT_EQ(m.row(2).portColour, EditColour::Red);
  EXPECT_EQ(s.Link(3).Port, 23);
  EXPECT_TRUE(s.Link(3).Active);
  bool refused = false;
  for (const std::string& l : m.eventLog())
    refused |= l.find("Port 02 refused") != std::string::npos;
  EXPECT_TRUE(refused);
}

// A link row's name is an exchange name: the Exchange List's rule refuses the
// same names, with the same words, and only that row.
TEST(LinkTable, RowNamesFollowTheExchangeListsRule) {
  // Each case starts from a fresh rig. Row 5 holds a valid name to show that a refusal touches
  // only row 4.
  struct Case {
    const char* typed;
    const char* kept;  // ExchangeNames[4] afterwards; nullptr: refused
  } cases[] = {{" NORTH ", "NORTH"}, {"..", nullptr},     {".", nullptr}, {"A/B", nullptr},
               {"A\\B", nullptr},    {"X\x01Y", nullptr}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LinkRig rig;
    LinkManager& m = rig.manager;
    rig.ctx.tables.ExchangeNames[4] = "OLD";
    m.row(4) = LinkRow{true, false, false, "10.0.0.4", "23", c.typed, ""};
    m.row(5) = LinkRow{true, false, false, "10.0.0.5", "23", "FIVE", ""};
    m.Apply();
    EXPECT_EQ(rig.ctx.tables.ExchangeNames[5], "FIVE") << "the next row is applied";
    if (c.kept != nullptr) {
      EXPECT_EQ(rig.ctx.tables.ExchangeNames[4], c.kept);
      EXPECT_EQ(m.row(4).nameColour, EditColour::Normal);
      continue;
    }
    // A refused name keeps the old one, switches link 4 off and turns the name red. The event log
    // carries the same words ExchangeNameRefusal gives.
    EXPECT_EQ(rig.ctx.tables.ExchangeNames[4], "OLD");
    EXPECT_FALSE(rig.ctx.settings.multiPort.Link(4).Active);
    EXPECT_EQ(m.row(4).nameColour, EditColour::Red);
    const std::string why = ExchangeNameRefusal(4, c.typed);
    ASSERT_FALSE(why.empty());
    bool logged = false;
    for (const std::string& l : m.eventLog()) logged |= l.find(why) != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

// Run(200) makes the first open. Renaming the connected link then logs its closing, keeps Active
// set, and the next 200 ms opens it a second time.
TEST(LinkTable, RenameClosesTheLinkAndTheNextTickReopensIt) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  m.row(1) = LinkRow{true, false, false, "10.0.0.1", "23", "EX1", ""};
  m.Apply();
  rig.Run(200);
  rig.transport.at(1).connected = true;
  m.Connected(1);
  m.row(1).name = "RENAMED";
  m.Apply();
  bool closing = false;
  for (const std::string& l : m.eventLog())
    closing |= l.find(" Closing Port 01 ") != std::string::npos;
  EXPECT_TRUE(closing);
  EXPECT_TRUE(rig.ctx.settings.multiPort.Link(1).Active);  // on again through ApplyPending
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(1).opens, 2);
}

// A log-on holding slashes is not stored: the previous script stays and no apply is left pending.
TEST(LinkTable, LogOnWithSlashIsKeptAndNoChange) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  rig.ctx.settings.multiPort.Link(1).LogOn = "SCRIPT";
  m.row(1) = LinkRow{false, false, false, "", "23", "", "AAAA/BBBB/CCCC"};
  m.Apply();
  EXPECT_EQ(rig.ctx.settings.multiPort.Link(1).LogOn, "SCRIPT");
  EXPECT_FALSE(m.applyPending());
}

// User and ldev are cut to eight characters and upper-cased, in both the settings and the edit. A
// password edit still showing the mask keeps the stored one. An empty one clears it. A new one is
// cut and upper-cased like the user, then masked again.
TEST(LinkTable, CredentialsAreCutUpperCasedAndMasked) {
  LinkRig rig;
  MultiPortSettings& s = rig.ctx.settings.multiPort;
  s.EpgPassword = "SECRET";
  rig.manager.FillRows();
  CredentialEdits& c = rig.manager.credentials();
  EXPECT_EQ(c.password, "********");
  c.user = "abcdefghij";
  c.ldev = "ldev1";
  rig.manager.Apply();
  EXPECT_EQ(s.EpgUserid, "ABCDEFGH");
  EXPECT_EQ(c.user, "ABCDEFGH");
  EXPECT_EQ(s.EpgLdev, "LDEV1");
  EXPECT_EQ(s.EpgPassword, "SECRET");
  c.password.clear();
  rig.manager.Apply();
  EXPECT_EQ(s.EpgPassword, "");
  EXPECT_EQ(c.password, "");
  c.password = "newpassword";
  rig.manager.Apply();
  EXPECT_EQ(s.EpgPassword, "NEWPASSW");
  EXPECT_EQ(c.password, "********");
}

// Checking EPG while MMC is set clears MMC and Active on the row and in the settings alike.
TEST(LinkTable, ModeBoxesExcludeEachOtherAndSwitchTheLinkOff) {
  LinkRig rig;
  LinkManager& m = rig.manager;
  m.row(1) = LinkRow{true, false, true, "10.0.0.1", "23", "", ""};
  rig.ctx.settings.multiPort.Link(1).MMC = true;
  m.Apply();
  ASSERT_TRUE(rig.ctx.settings.multiPort.Link(1).Active);
  m.row(1).epg = true;
  m.ToggleEpg(1);
  EXPECT_FALSE(m.row(1).mmc);
  EXPECT_FALSE(m.row(1).active);
  EXPECT_TRUE(rig.ctx.settings.multiPort.Link(1).Epg);
  EXPECT_FALSE(rig.ctx.settings.multiPort.Link(1).MMC);
  EXPECT_FALSE(rig.ctx.settings.multiPort.Link(1).Active);
}

// Restore happens on the third tick, with the stored height and the debug-window flag. The resize
// that follows the restore is not stored. From the fourth tick on, resizes are stored, and no
// second restore is made.
TEST(LinkTable, WindowHeightIsRestoredOnTheThirdSecondAndStoredFromTheNext) {
  struct HeightView : RecordingView {
    void RestoreHeight(int height, bool debug) override { restores.emplace_back(height, debug); }
    std::vector<std::pair<int, bool>> restores;
  } view;
  LinkRig rig;
  MultiPortSettings& m = rig.ctx.settings.multiPort;
  m.MultiPortHeight = 600;
  m.CreateDebugWindows = true;
  rig.manager.SetView(&view);
  rig.manager.WindowResized(300);  // the window's first layout
  rig.manager.Tick1s();
  rig.manager.Tick1s();
  EXPECT_TRUE(view.restores.empty());
  rig.manager.Tick1s();
  EXPECT_EQ(view.restores, (std::vector<std::pair<int, bool>>{{600, true}}));
  rig.manager.WindowResized(580);  // the restore's own resize is not stored
  EXPECT_EQ(m.MultiPortHeight, 600);
  rig.manager.Tick1s();
  rig.manager.WindowResized(500);
  EXPECT_EQ(m.MultiPortHeight, 500);
  EXPECT_EQ(view.restores.size(), 1u);
  rig.manager.SetView(nullptr);
}

}  // namespace
}  // namespace quorlen
