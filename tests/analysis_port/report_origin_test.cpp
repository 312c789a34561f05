// The steps that must know where a report came from, on the real road: the
// main port over TCP against a stand-in on the loopback interface, the real
// report import, the store writer and the registered steps. A remote report
// server's status report renames exchanges only as the answer to this
// program's own request; imported statistics switch no double paging.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/analysis_subsystem.h"
#include "core/rrn_table.h"
#include "links/double_paging.h"
#include "links/links_subsystem.h"
#include "links/server_commands.h"
#include "mainport/port_rig.h"
#include "platform/file_io.h"
#include "program/schedule.h"
#include "support/hand_on_watch.h"

namespace quorlen {
namespace {

using testing::FakeExchange;
using testing::Framed;
using testing::Header;
using testing::PortRig;

// The main port connected over TCP to `remote`, with the analysis steps and
// the links (forwarding flags, server filter) registered on the rig.
struct RemoteRig {
  RemoteRig() {
    PreferencesSettings& p = rig.ctx.settings.preferences;
    p.SupportServer = true;
    rig.ctx.tables.ExchangeNames[5] = "OLD5";
    rig.ctx.tables.ExchangeNames[7] = "OLD7";
    links.Startup(StartupPhase::ReferenceFilesFound);
    MainPort& port = rig.engine.port();
    links.SetCommandPort(CommandPort{[&port] { return port.socketPort() && port.IsOpen(); },
                                     [&port](std::string_view s) { port.Putstring1(s); }});
    rig.UseTelnet(remote.port());
    port.OpenComPort();
  }
  bool Connected() {
    return remote.WaitForClient() &&
           testing::WaitUntil([&] { return rig.engine.state().PortConnected; });
  }
  // The remote server's status report: exchange 5 "NEWNAME" switched off,
  // exchange 7 named "../x", a group mask of only 30 characters.
  std::string StatusReport(const std::string& name5 = "NEWNAME") const {
    ProgramContext server(const_cast<FakeClock&>(rig.clock));
    LinksState flags;
    flags.ExchangeFlags.fill(1);
    flags.GroupFlags.fill(1);
    flags.ExchangeFlags[5] = 0;
    server.tables.ExchangeNames[5] = name5;
    server.tables.ExchangeNames[7] = "../x";
    std::vector<std::string> lines = quorlen::StatusReport(rig.clock.Now(), flags, server.tables);
    for (std::string& l : lines) {
      if (l.starts_with("        GROUPMASK=")) l = "        GROUPMASK=" + std::string(30, '1');
    }
    return Framed(std::vector<std::string>(lines.begin() + 1, lines.end() - 1));
  }
  // Sends the report and runs the port until the store writer has had it.
  void Deliver(const std::string& bytes) {
    const int before = handed;
    remote.Send(bytes);
    ASSERT_TRUE(rig.RunUntil([&] { return handed > before; }));
  }

  // The bytes as a file imported through the real import feed.
  void Import(const std::string& bytes) {
    const int before = handed;
    std::string file;
    for (char c : bytes) {
      file += c;
      if (c == '\x02' || c == '\x03') file += "\r\n";
    }
    rig.dir.WriteFile("rep.lll", file);
    ReportImport& import = rig.engine.import();
    ASSERT_TRUE(import.Start());
    std::string line;
    while (import.ReadImportLine(line)) {
      for (char c : line + "\r") import.CommunicateFile(c);
    }
    rig.ctx.mainPort.ImportRunning = false;
    ASSERT_GT(handed, before);
  }

  PortRig rig;
  FakeExchange remote;
  // The program's order of the extraction steps.
  bool scheduled = (InstallSchedule(rig.ctx.registry), true);
  AnalysisSubsystem analysis{rig.ctx, rig.ctx.registry};
  LinksSubsystem links{rig.ctx, rig.ctx.registry};
  int handed = 0;
  struct Counter : testing::HandOnWatch {
    explicit Counter(int& n) : n(n) {}
    void Forward(const ReportInHand&, bool) override { ++n; }
    int& n;
  } counter{handed};
};

TEST(ServerStatusOnTheMainPort, OnlyTheAnswerAskedForRenamesAndSwitches) {
  RemoteRig t;
  t.rig.ctx.registry.AddHandOn(t.counter);
  ASSERT_TRUE(t.Connected());
  const auto& names = t.rig.ctx.tables.ExchangeNames;
  const LinksState& s = t.links.state();

  // Another client's request, answered to every client: nothing changes.
  t.Deliver(t.StatusReport());
  EXPECT_EQ(names[5], "OLD5");
  EXPECT_EQ(s.ExchangeFlags[5], 1);
  EXPECT_EQ(s.GroupFlags[35], 1);

  // F2: the filter asks; the answer is taken.
  t.links.ShowServerFilter();
  ASSERT_TRUE(testing::WaitUntil(
      [&] { return t.remote.received.find("GIVESTATUS\r") != std::string::npos; }));
  EXPECT_TRUE(t.rig.ctx.mainPort.ServerStatusAsked);
  t.Deliver(t.StatusReport());
  EXPECT_EQ(names[5], "NEWNAME");
  EXPECT_EQ(s.ExchangeFlags[5], 0);
  EXPECT_EQ(names[7], "OLD7");  // "../x" cannot name a folder: kept, and logged
  const auto& log = t.rig.ctx.state.errorLog.Pending();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("../x") != l.npos; }));
  EXPECT_EQ(s.GroupFlags[30], 1);
  EXPECT_EQ(s.GroupFlags[31], 0);
  EXPECT_EQ(s.GroupFlags[40], 0);
  ASSERT_NE(t.links.filter(), nullptr);
  EXPECT_EQ(t.links.filter()->updatingText(), "Updated");
  EXPECT_TRUE(t.links.filter()->saveEnabled());
  EXPECT_FALSE(t.rig.ctx.mainPort.ServerStatusAsked);  // one answer per request

  // Asked again, but the answer comes in an import: not taken.
  t.links.filter()->GetNamesAndStates();
  ASSERT_TRUE(t.rig.ctx.mainPort.ServerStatusAsked);
  t.Import(t.StatusReport("IMPORTED"));
  EXPECT_EQ(names[5], "NEWNAME");

  // A request the connection's end cut off has no answer to wait for.
  t.remote.Drop();
  ASSERT_TRUE(t.rig.RunUntil([&] { return !t.rig.engine.state().PortConnected; }));
  EXPECT_FALSE(t.rig.ctx.mainPort.ServerStatusAsked);
}

// An RRN 35 report of exchange NORTH with the paging counters 654 = 5 and
// 655 = 101 (over the threshold 100 of counter 655).
std::string PagingReport() {
  std::vector<std::string> l{Header(), "  *    SEQ=1001+  0035 STATISTICS"};
  l.resize(17, "    LINE");
  for (const auto& [number, value] : {std::pair{654, 5}, std::pair{655, 101}}) {
    std::string c(110, ' ');
    const std::string n = std::to_string(number) + " PA";
    c.replace(9, n.size(), n);
    const std::string v = std::to_string(value);
    c.replace(109 - v.size(), v.size(), v);
    l.push_back(c);
  }
  l.push_back("    END OF REPORT");
  return Framed(l);
}

TEST(DoublePagingByCounters, LiveReportsSwitchImportedOnesDoNot) {
  RemoteRig t;
  t.rig.ctx.registry.AddHandOn(t.counter);
  PreferencesSettings& p = t.rig.ctx.settings.preferences;
  p.DoublePaging = true;
  p.DeactivateTrigger = 1;
  p.DeactivateValue = 100;
  p.MMCUserid = "OPER";
  p.MMCPassword = "pw1";
  bool on = true;
  DoublePagingModel paging(t.rig.ctx.settings, t.rig.ctx.state, t.rig.ctx.lists, on);
  t.rig.ctx.registry.doublePaging = &paging;
  StringList& queue = *t.rig.ctx.lists.SendMsgQueue;
  ASSERT_TRUE(t.Connected());

  // An old report in an import: the exchange is not switched by it.
  t.Import(PagingReport());
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(on);

  t.Deliver(PagingReport());
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front(), "NVXCom|00001|4323|OPER|pw1|MODIFY-MSC-DATA:PAGRETRY=0;");
  EXPECT_FALSE(on);
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

TEST(OwnBehaviourOverview, GoesThroughLinkThirtyThreeAndChangesNothingHere) {
  testing::TempDir dir;
  FakeClock clock{DateTime{2024, 3, 5, 10, 11, 30, 0}};
  ProgramContext ctx(clock);
  InstallSchedule(ctx.registry);
  ctx.state.WorkDir = dir.path();
  CreateStartupLists(ctx);
  InitScrollBuffer(ctx);
  WriteFileAtomic(dir.path() + "Quorlen.Rrn", " 00000 00 00 N\r\n");
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  PreferencesSettings& p = ctx.settings.preferences;
  p.UseMulti = true;
  p.BehaviorValues = true;
  StoreWriter writer(ctx);
  AnalysisSubsystem analysis(ctx, ctx.registry);
  LinksSubsystem links(ctx, ctx.registry);
  ReportInbox inbox(ctx.clock, ctx.state, writer);
  links.SetStore(inbox.Offers());
  analysis.ApplyBehaviourSetting();
  BehaviourList& box = analysis.behaviourLists()->BehaviorBox;
  links.commands().SetBehaviorLines(
      [&] { return std::vector<std::string>(box.Lines().begin(), box.Lines().end()); });
  links.CreateManager();
  const std::string a = "2024-03-05  10:00:00 NORTH                  400  77%   % : --";
  const std::string b = "2024-03-05  10:10:00 NORTH                  400  78%   % : --";
  box.Add(a);
  links.commands().HandleLine("GIVELATESTBHI");
  box.Add(b);  // a line of its own added while the overview waits in link 33
  for (int i = 0; i < 5; ++i) links.manager()->Pump();
  EXPECT_EQ(links.manager()->link(kImportLink).LinkQueue.size(), 0u);
  EXPECT_EQ(std::vector<std::string>(box.Lines().begin(), box.Lines().end()),
            (std::vector<std::string>{a, b}));
  links.FreeManager();
}

}  // namespace
}  // namespace quorlen
