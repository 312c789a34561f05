// The links subsystem as the Preferences, the exchange dialog and F2 reach
// it: the multi-link manager and the report server made and freed at run
// time, the names of exchanges 1 to 32, the server filter.

#include <gtest/gtest.h>

#include <map>

#include "link_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

class FakeServerDriver : public ServerDriver {
 public:
  void Attach(ReportServer* s) override { attached = s; }
  bool Listen(std::uint16_t port, int&, std::string&) override {
    listening = port;
    return true;
  }
  void StopListening() override { listening = 0; }
  std::string LocalHostName() const override { return "host"; }
  void Write(ClientId, std::string_view) override {}
  std::size_t Unsent(ClientId) const override { return 0; }
  void Cut(ClientId, std::size_t) override {}
  void Shut(ClientId) override {}
  void Close(ClientId id) override { dropped->push_back(id); }
  std::optional<std::uint64_t> Acknowledged(ClientId) const override { return std::nullopt; }
  std::size_t Wait(int) override { return 0; }
  void Look() override {}
  ReportServer* attached = nullptr;
  std::uint16_t listening = 0;
  std::vector<ClientId>* dropped = nullptr;
};

// Counts what the subsystem asks of its windows; keeps the last drivers.
class FakePlatform : public LinkPlatform {
 public:
  std::unique_ptr<LinkDriver> MakeDriver() override {
    auto d = std::make_unique<FakeLinkTransport>();
    sockets = d.get();
    return d;
  }
  void MakeLinkWindow(LinkManager&, LinksSubsystem& links) override {
    links.SetWindowView(&window);
  }
  void ShowLinkWindow() override { ++shown["links"]; }
  void FreeLinkWindow() override {
    if (sockets != nullptr) link1Sent = sockets->at(1).sent;
    sockets = nullptr;
  }
  std::unique_ptr<ServerDriver> MakeServerDriver() override {
    auto d = std::make_unique<FakeServerDriver>();
    d->dropped = &dropped;
    server = d.get();
    return d;
  }
  // No test here looks at the server window, or at the filter window going.
  void MakeServerWindow(ReportServer&, Settings&, SharedState&) override {}
  void ShowServerWindow() override {}
  void FreeServerWindow() override { server = nullptr; }
  void MakeFilterWindow(ServerFilter&) override { ++shown["filter made"]; }
  void ShowFilterWindow() override { ++shown["filter"]; }
  void FreeFilterWindow() override {}
  struct Window : QuietLinkView {
    void RestoreHeight(int height, bool) override { heights.push_back(height); }
    std::vector<int> heights;
  } window;
  FakeLinkTransport* sockets = nullptr;
  std::string link1Sent;  // what link 1 had sent when its sockets went
  FakeServerDriver* server = nullptr;
  std::vector<ClientId> dropped;
  std::map<std::string, int> shown;
};

struct SubsystemRig {
  SubsystemRig() {
    ctx.state.WorkDir = dir.path();
    links.SetPlatform(&platform);
    links.SetStore([this](StringList& lines, std::uint8_t, ReportOrigin) {
      if (!storeTakes) return Offered::kRefused;
      filed.emplace_back(lines.begin(), lines.end());
      lines.clear();
      return Offered::kFiled;
    });
    links.SetCommandPort(
        CommandPort{[] { return true; }, [this](std::string_view s) { sent.emplace_back(s); }});
  }
  void Tick10ms() {
    clock.AdvanceMs(10);
    for (const PeriodicWork* w : ctx.registry.InOrder(Period::Tick10ms, {})) w->run();
  }
  testing::TempDir dir;
  FakeClock clock{DateTime{2024, 3, 5, 10, 0, 0, 0}};
  ProgramContext ctx{clock};
  FakePlatform platform;
  LinksSubsystem links{ctx, ctx.registry};
  std::vector<std::vector<std::string>> filed;
  std::vector<std::string> sent;
  bool storeTakes = true;
};

TEST(LinksSwitches, MultiLinkOffFilesTheReportsTheLinksAcknowledged) {
  SubsystemRig r;
  ASSERT_TRUE(r.ctx.registry.SwitchService("UseMulti", true));
  LinkManager* m = r.links.manager();
  ASSERT_NE(m, nullptr);
  LinkSetting& s = r.ctx.settings.multiPort.Link(1);
  s.Active = true;
  s.Address = "127.0.0.1";
  FakeLinkTransport& sockets = *r.platform.sockets;
  sockets.at(1).open = sockets.at(1).connected = true;
  m->link(1).LinkStates = kLinkOpening;
  m->Connected(1);
  // The store writer did not take the report yet, so the exchange has no
  // ACK for it.
  r.storeTakes = false;
  sockets.at(1).incoming = "\x02\r\n" + Header("R1") + "\r\n  BODY\r\n\x03";
  r.Tick10ms();
  ASSERT_EQ(sockets.at(1).sent.find('\x06'), std::string::npos);
  ASSERT_TRUE(r.filed.empty());
  // An import waiting on link 33 is acknowledged too.
  StringList import{"\x02", Header("I1"), "  IMPORTED", "\x03"};
  ASSERT_TRUE(m->FromFile33Read(import));

  r.storeTakes = true;
  r.ctx.registry.SwitchService("UseMulti", false);
  EXPECT_EQ(r.links.manager(), nullptr);
  EXPECT_EQ(r.platform.sockets, nullptr);  // the window went
  ASSERT_EQ(r.filed.size(), 2u);
  EXPECT_EQ(r.filed[0], (std::vector<std::string>{"\x02", Header("R1"), "  BODY", "\x03"}));
  EXPECT_EQ(r.filed[1][2], "  IMPORTED");
  EXPECT_EQ(r.platform.link1Sent, "\x06");  // filed before the socket closed, so acknowledged
  // The settings were written on the way out.
  EXPECT_NE(r.dir.ReadFile("Quorlenc.INI").find("Socket01Active=TRUE"), std::string::npos);

  // On again: a new manager; the Parameters item asks again and the window
  // shows; the Parameters item itself stays the settings dialogs'.
  r.ctx.registry.SwitchService("UseMulti", true);
  ASSERT_NE(r.links.manager(), nullptr);
  EXPECT_EQ(r.platform.shown["links"], 0);
  r.ctx.registry.SwitchService("UseMulti", true);
  EXPECT_EQ(r.platform.shown["links"], 1);
  EXPECT_FALSE(r.ctx.registry.HasMenuCommand("ParametersAltP2"));
}

TEST(LinksSwitches, MultiLinkOffSaysWhatTheStoreCouldNotTake) {
  SubsystemRig r;
  r.ctx.registry.SwitchService("UseMulti", true);
  r.storeTakes = false;  // the store's inbox refuses, also at the switch
  StringList import{"\x02", Header("I1"), "  IMPORTED", "\x03"};
  ASSERT_TRUE(r.links.manager()->FromFile33Read(import));
  r.Tick10ms();
  r.ctx.registry.SwitchService("UseMulti", false);
  EXPECT_TRUE(r.filed.empty());
  ASSERT_EQ(r.ctx.state.errorLog.Pending().size(), 1u);
  EXPECT_NE(r.ctx.state.errorLog.Pending()[0].find("1 report(s) not filed"), std::string::npos);
}

TEST(LinksSwitches, ServerActiveMakesAndFreesTheServer) {
  SubsystemRig r;
  r.ctx.settings.preferences.ServerPort = 4023;
  ASSERT_TRUE(r.ctx.registry.SwitchService("ServerActive", true));
  ASSERT_NE(r.links.server(), nullptr);
  EXPECT_EQ(r.platform.server->listening, 4023);
  EXPECT_TRUE(r.ctx.registry.HasMenuCommand("Server11"));
  ASSERT_TRUE(r.links.server()->Connected(7, "127.0.0.1", "127.0.0.1"));
  EXPECT_TRUE(r.links.state().AnyClientConnected());

  r.ctx.registry.SwitchService("ServerActive", false);
  EXPECT_EQ(r.links.server(), nullptr);
  EXPECT_EQ(r.platform.dropped, std::vector<ClientId>{7});
  EXPECT_FALSE(r.links.state().AnyClientConnected());
  EXPECT_FALSE(r.ctx.registry.HasMenuCommand("Server11"));
  r.Tick10ms();  // the pump runs without a server

  r.ctx.registry.SwitchService("ServerActive", true);
  ASSERT_NE(r.links.server(), nullptr);
  EXPECT_EQ(r.platform.server->listening, 4023);
}

TEST(LinksSwitches, EditedExchangeNamesReachTheLinkRows) {
  SubsystemRig r;
  r.ctx.tables.ExchangeNames[3] = "EAST";
  r.ctx.registry.multiLink->ExchangeNamesChanged();  // no manager
  r.ctx.registry.SwitchService("UseMulti", true);
  EXPECT_EQ(r.links.manager()->row(3).name, "EAST");
  r.ctx.tables.ExchangeNames[3] = "WEST";
  r.ctx.tables.ExchangeNames[32] = "LAST";
  r.ctx.registry.multiLink->ExchangeNamesChanged();
  EXPECT_EQ(r.links.manager()->row(3).name, "WEST");
  EXPECT_EQ(r.links.manager()->row(32).name, "LAST");
}

TEST(LinksSwitches, TheLinkWindowRestoresItsStoredHeightOnTheThirdSecond) {
  SubsystemRig r;
  r.ctx.settings.multiPort.MultiPortHeight = 640;
  r.ctx.registry.SwitchService("UseMulti", true);
  for (int second = 0; second < 4; ++second) {
    for (const PeriodicWork* w : r.ctx.registry.InOrder(Period::Tick1s, {})) w->run();
  }
  EXPECT_EQ(r.platform.window.heights, std::vector<int>{640});
}

TEST(LinksSwitches, F2MakesTheFilterOnceAndAsksForTheStatusEachTime) {
  SubsystemRig r;
  ASSERT_TRUE(r.ctx.registry.RunMenuCommand("ServerFilter"));
  ServerFilter* filter = r.links.filter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(r.sent, std::vector<std::string>{"GIVESTATUS\r"});
  EXPECT_FALSE(filter->saveEnabled());
  r.links.ServerStatusArrived();
  EXPECT_TRUE(filter->saveEnabled());

  r.ctx.registry.RunMenuCommand("ServerFilter");
  EXPECT_EQ(r.links.filter(), filter);
  EXPECT_EQ(r.sent.size(), 2u);
  EXPECT_EQ(r.platform.shown["filter made"], 1);
  EXPECT_EQ(r.platform.shown["filter"], 2);
  // Its waits run on the links' 10 ms pump.
  filter->SaveStates();
  for (int i = 0; i < 200; ++i) r.Tick10ms();
  EXPECT_EQ(r.sent.back(), "GIVESTATUS\r");
  EXPECT_EQ(r.sent.size(), 5u);
}

}  // namespace
}  // namespace quorlen
