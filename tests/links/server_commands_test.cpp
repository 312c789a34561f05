/*
 * Drives ServerCommands with command lines and checks two results: the exchange and group flags it
 * leaves in LinksState, and the status and behaviour reports it queues on kImportLink. CommandRig
 * turns multi-link mode on and starts every flag at 1, so each test measures only what a line
 * switched off or produced.
 */
#include "links/server_commands.h"

#include <gtest/gtest.h>

#include "link_fixture.h"

namespace quorlen {
namespace {

struct CommandRig : LinkRig {
  CommandRig() {
    ctx.settings.preferences.UseMulti = true;
    state.ExchangeFlags.fill(1);
    state.GroupFlags.fill(1);
  }
  LinksState state;
  // The commands reach the rig's own link manager through a function returning its pointer.
  ServerCommands commands{ctx.clock, ctx.settings, ctx.tables, state, [this] { return &manager; }};
};

TEST(ServerCommands, MasksNeedAllTheirCharacters) {
  // Command words match without regard to case. A mask counts only at its full length: 65
  // characters for exchanges and 41 for groups, the first one included. RESETSERVER turns every
  // flag back on, and a control character in place of '=' still lets the mask apply.
  struct Case {
    const char* name;
    std::string line;
    int exchangesOn;
    int groupsOn;
  } cases[] = {
      {"lower case, 65 characters", "setexchstatus=1" + std::string(64, '0'), 1, 41},
      {"64 characters change nothing", "SETEXCHSTATUS=1" + std::string(63, '0'), 65, 41},
      {"group mask", "SETGROUPSTATUS=1" + std::string(39, '1') + "0", 65, 40},
      {"both on one line, then reset", "SETGROUPSTATUS=" + std::string(41, '0') + " RESETSERVER",
       65, 41},
      {"controls are blanks",
       "SETEXCHSTATUS\x01"
       "1" +
           std::string(64, '0'),
       1, 41},
  };
  // A fresh rig for every case, so no mask carries into the next case; with all flags at 1 the
  // counts start at 65 exchanges and 41 groups.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.commands.HandleLine(c.line);
    int ex = 0;
    int gr = 0;
    for (auto f : rig.state.ExchangeFlags) ex += f;
    for (auto f : rig.state.GroupFlags) gr += f;
    EXPECT_EQ(ex, c.exchangesOn);
    EXPECT_EQ(gr, c.groupsOn);
  }
}

TEST(ServerCommands, ResetThenStatusReportIntoLinkThirtyThree) {
  CommandRig rig;
  // The clock shows 47 seconds, yet the header at q[1] reads 10:11:00 because the report is
  // stamped to the minute.
  rig.clock.Set(DateTime{2024, 3, 5, 10, 11, 47, 0});
  // Exchange 3 starts off so the report shows RESETSERVER, run ahead of GIVESTATUS on the same
  // line, turning it back on: q[11] reads EXCH03=1.
  rig.state.ExchangeFlags[3] = 0;
  rig.ctx.tables.ExchangeNames[1] = "ALPHA";
  rig.commands.HandleLine("RESETSERVER GIVESTATUS");
  const std::vector<std::string> q = rig.Queue(kImportLink);
  // 77 lines: an opening STX, the body and a closing ETX; exchange n sits at q[8 + n], so EXCH01
  // is at q[9] with its table name.
  ASSERT_EQ(q.size(), 77u);
  EXPECT_EQ(q[0], "\x02");
  EXPECT_EQ(q[1], "    QUORLEN STATUS    2024-03-05  10:11:00  XX");
  EXPECT_EQ(q[1][26], '-');
  EXPECT_EQ(q[1][39], ':');
  EXPECT_EQ(q[9], "        EXCH01=1 ALPHA");
  EXPECT_EQ(q[11], "        EXCH03=1 ");
  EXPECT_EQ(q[73], "        GROUPMASK=" + std::string(40, '1'));
  EXPECT_EQ(q[75], "         SOLICITED REPORT   NO = 00011");
  EXPECT_EQ(q[76], "\x03");
  EXPECT_EQ(rig.manager.link(kImportLink).ReportCounts, 1);
  // It reaches the store writer like a link's report.
  rig.manager.Pump();
  // Pump hands the queued report on, and it is filed as one report of all 77 lines.
  ASSERT_EQ(rig.filed.size(), 1u);
  EXPECT_EQ(rig.filed[0].size(), 77u);
}

TEST(ServerCommands, BehaviourOverviewCarriesTheLastLinesOnly) {
  CommandRig rig;
  std::vector<std::string> lines;
  for (int i = 0; i < 6000; ++i) lines.push_back("B" + std::to_string(i));
  rig.commands.SetBehaviorLines([&] { return lines; });
  rig.commands.HandleLine("GIVELATESTBHI");
  EXPECT_TRUE(rig.Queue(kImportLink).empty());  // BehaviorValues off
  rig.ctx.settings.preferences.BehaviorValues = true;
  rig.commands.HandleLine("GIVELATESTBHI");
  const std::vector<std::string> q = rig.Queue(kImportLink);
  // The report is capped at 5001 lines, oldest lines dropped: queue index i holds B(i + 1002), so
  // q[8] is B1010 and the last line, B5999, is at q[4997]. Each line is indented by eight blanks.
  ASSERT_EQ(q.size(), 5001u);
  EXPECT_EQ(q[8], "        B1010");
  EXPECT_EQ(q[4997], "        B5999");
}

TEST(ServerCommands, FloodStopsAt126ReportsAndNothingOutsideMultiLinkMode) {
  CommandRig rig;
  // Each GIVESTATUS adds one 77-line report until kMaxGeneratedReports, 126, is reached; the
  // remaining 74 requests add nothing.
  for (int i = 0; i < 200; ++i) rig.commands.HandleLine("GIVESTATUS");
  EXPECT_EQ(rig.manager.link(kImportLink).ReportCounts, kMaxGeneratedReports);
  EXPECT_EQ(rig.manager.link(kImportLink).LinkQueue.size(), 126u * 77u);

  CommandRig off;
  off.ctx.settings.preferences.UseMulti = false;
  // With multi-link mode off neither the mask nor the status request takes effect: exchange 5
  // keeps its 1 and the queue stays empty.
  off.commands.HandleLine("SETEXCHSTATUS=1" + std::string(64, '0') + " GIVESTATUS");
  EXPECT_EQ(off.state.ExchangeFlags[5], 1);
  EXPECT_TRUE(off.Queue(kImportLink).empty());
}

}  // namespace
}  // namespace quorlen
