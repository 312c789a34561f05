/*
 * Tests the access list. NormalizedAddress and PeerAddress turn address text into a canonical
 * form. LoadIpAddressList fills a string list from the access file in the work folder.
 * AccessListModel loads that file into rows, edits them through Open then PanelOk, and writes them
 * back with Save.
 */
#include "links/access_list.h"

#include <gtest/gtest.h>

#include "core/program_context.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// Per these cases, a leading zero reads as octal (010 is 8), and a short form fills the middle
// with zeros. Text after the address is ignored, and text that is no address gives
// 255.255.255.255.
TEST(AccessList, AddressesAreReadAsTheSocketsLayerReadsThem) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"010.001.1.1", "8.1.1.1"},
               {"1.2", "1.0.0.2"},
               {"abc", "255.255.255.255"},
               {"10.0.0.1      xyz", "10.0.0.1"},
               {"", "255.255.255.255"}};
  for (const Case& c : cases) EXPECT_EQ(NormalizedAddress(c.in), c.out) << c.in;
  EXPECT_EQ(PeerAddress("::ffff:10.1.1.1"), "10.1.1.1");
  EXPECT_EQ(PeerAddress("::1"), "::1");
}

// Points the work folder at a fresh temporary folder and turns security on, so each test reads and
// writes its own access file.
struct AccessRig {
  AccessRig() {
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.SecurityActive = true;
  }
  void Write(const std::string& text) {
    ASSERT_EQ(WriteFileAtomic(ctx.state.WorkDir + kAccessFileName, text), 0);
  }
  std::string Read() {
    std::string t;
    ReadWholeFile(ctx.state.WorkDir + kAccessFileName, t);
    return t;
  }
  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx{clock};
};

TEST(AccessList, OnlyLinesFlaggedXAreLoaded) {
  AccessRig rig;
  // Of the five lines only the two flagged X give an address, and the stale entry is dropped.
  rig.Write("Y,10.0.0.1,desk\r\nX,,10.0.0.2\r\n0,10.0.0.3,off\r\nX,10.0.0.4,a,b\r\ngarbage\r\n");
  StringList list{"stale"};
  LoadIpAddressList(rig.ctx.settings, rig.ctx.state, list);
  EXPECT_EQ(list, (StringList{"10.0.0.2", "10.0.0.4"}));
  // With security off the list comes back empty, though the file still holds X lines.
  rig.ctx.settings.preferences.SecurityActive = false;
  LoadIpAddressList(rig.ctx.settings, rig.ctx.state, list);
  EXPECT_TRUE(list.empty());
}

TEST(AccessList, DialogShowsTogglesAndSaves) {
  AccessRig rig;
  rig.Write("Y,10.0.0.1,desk\r\n0,010.0.0.2,old\r\n");
  AccessListModel m(rig.ctx.settings, rig.ctx.state);
  ASSERT_EQ(m.rows().size(), 2u);
  EXPECT_EQ(m.rows()[0].active, "    Y");
  EXPECT_EQ(m.rows()[1].address, "8.0.0.2");
  m.current = 1;
  m.Toggle();
  std::string a;
  std::string d;
  m.Open(AccessListModel::Mode::New, a, d);
  m.PanelOk("1.2", "with, comma");
  EXPECT_EQ(m.Save(), "");
  EXPECT_EQ(rig.Read(), "X,10.0.0.1,desk\r\nX,8.0.0.2,old\r\nX,1.0.0.2,with  comma\r\n");
  StringList list;
  LoadIpAddressList(rig.ctx.settings, rig.ctx.state, list);
  EXPECT_EQ(list.size(), 3u);
}

TEST(AccessList, EmptyListFillsRowOneAndDeletingTheLastRowStillAllowsNew) {
  AccessRig rig;
  AccessListModel m(rig.ctx.settings, rig.ctx.state);
  std::string a;
  std::string d;
  m.Open(AccessListModel::Mode::New, a, d);
  m.PanelOk("10.0.0.1", "first");
  m.Open(AccessListModel::Mode::New, a, d);
  m.PanelOk("10.0.0.2", "second");
  ASSERT_EQ(m.rows().size(), 2u);
  EXPECT_EQ(m.rows()[0].active, "");
  EXPECT_EQ(m.rows()[1].active, "    Y");
  m.current = 0;
  m.Open(AccessListModel::Mode::Delete, a, d);
  EXPECT_EQ(a, "10.0.0.1");
  m.PanelOk(a, d);
  m.Open(AccessListModel::Mode::Delete, a, d);
  m.PanelOk(a, d);
  EXPECT_TRUE(m.rows().empty());
  m.Open(AccessListModel::Mode::New, a, d);
  m.PanelOk("10.0.0.3", "again");
  ASSERT_EQ(m.rows().size(), 1u);
  EXPECT_EQ(m.rows()[0].address, "10.0.0.3");
  // Check on, nothing active: the dialog warns that everyone is refused.
  m.securityActive = true;
  EXPECT_FALSE(m.Save().empty());
  EXPECT_TRUE(rig.ctx.settings.preferences.SecurityActive);
}

}  // namespace
}  // namespace quorlen
