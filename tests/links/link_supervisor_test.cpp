// The links' supervision: reopening, pauses, keep-alive ACKs, log-on
// scripts and what an outage shows.
#include "links/link_supervisor.h"

#include <gtest/gtest.h>

#include "link_fixture.h"

namespace quorlen {
namespace {

TEST(LinkSupervisor, ReopensOneLinkPerStepAndPausesByMode) {
  LinkRig rig;
  for (int n : {1, 2}) {
    LinkSetting& s = rig.ctx.settings.multiPort.Link(n);
    s.Active = true;
    s.Address = "127.0.0.1";
    s.Port = 2300;
    s.MMC = n == 1;
  }
  rig.manager.Tick1s();
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(1).opens, 1);
  EXPECT_EQ(rig.transport.at(2).opens, 0);
  EXPECT_EQ(rig.manager.supervisorWait(), 5);
  for (int s = 0; s < 5; ++s) rig.manager.Tick1s();
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(2).opens, 0);
  rig.manager.Tick1s();
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(2).opens, 1);
  EXPECT_EQ(rig.transport.at(2).port, 2300);
  EXPECT_NE(rig.manager.eventLog().front().find(" Opening Port 01 "), std::string::npos);
}

TEST(LinkSupervisor, KeepAliveAckOncePerSecondOnOpenPlainLinks) {
  struct Case {
    bool allowAckn;
    bool framed;
    std::string expected;
  } cases[] = {{true, false, "\x06"}, {false, false, ""}, {true, true, ""}};
  for (const Case& c : cases) {
    LinkRig rig;
    rig.ctx.settings.multiPort.AllowAckn = c.allowAckn;
    rig.ctx.settings.multiPort.EPG_Process = 1;
    for (int n = 1; n <= 32; ++n) rig.Connect(n, c.framed);
    for (int n = 1; n <= 32; ++n) rig.TakeSent(n);
    rig.clock.AdvanceMs(1000);  // quiet for a second since they connected
    rig.manager.Tick1s();
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(rig.TakeSent(n), c.expected) << n;
  }
}

// An exchange takes any ACK for the report it sends: a keep-alive goes only
// to a quiet link that owes nothing, never from a report's STX until its ACK,
// nor while bytes wait, nor within a second of the last read (the next
// report may be on its way), nor in the first second of a connection.
TEST(LinkSupervisor, NoKeepAliveWhileAReportMayBeOnItsWay) {
  const std::string h = Header();
  struct Case {
    const char* name;
    std::string received;  // read and treated a second ago
    std::string waiting;   // arrived, not read yet
    std::int64_t quietMs;  // since the read (or the connect)
    bool storeTakes;
    std::string expected;
  } cases[] = {
      {"quiet", "", "", 1000, true, "\x06"},
      {"just connected", "", "", 900, true, ""},
      {"read within the second", "prompt\r\n", "", 900, true, ""},
      {"quiet after a read", "prompt\r\n", "", 1000, true, "\x06"},
      {"a report open since its STX", "\x02\r\n" + h + "\r\nL1\r\n", "", 60000, true, ""},
      {"a report whose ACK waits for the store", "\x02\r\n" + h + "\r\nL1\r\n\x03", "", 60000,
       false, ""},
      {"bytes not read yet", "", "\x02", 60000, true, ""},
      {"a report filed and acknowledged", "\x02\r\n" + h + "\r\nL1\r\n\x03", "", 1000, true,
       "\x06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Connect(1);
    rig.storeTakes = c.storeTakes;
    if (!c.received.empty()) rig.Receive(1, c.received);
    rig.TakeSent(1);
    rig.transport.at(1).incoming = c.waiting;
    rig.clock.AdvanceMs(c.quietMs);
    rig.manager.Tick1s();
    EXPECT_EQ(rig.TakeSent(1), c.expected);
  }
}

TEST(LinkSupervisor, RemoteDisconnectsGrowThePauseAndApplyEndsIt) {
  LinkRig rig;
  rig.ctx.settings.multiPort.EPG_Process = 1;
  rig.Connect(4, true);
  for (int i = 0; i < 3; ++i) {
    rig.transport.at(4).connected = false;
    rig.manager.RemoteClosed(4);
  }
  EXPECT_EQ(rig.manager.reconnectFactor(), 7);
  EXPECT_EQ(rig.manager.link(4).LinkStates, kLinkRemoteClosed);
  EXPECT_EQ(rig.view.status2, " Remote Disconnect MultiPort=04");
  rig.manager.Tick1s();
  EXPECT_EQ(rig.manager.supervisorWait(), 70);
  rig.Run(200);
  EXPECT_EQ(rig.transport.at(4).port, kFramedPort);
  rig.manager.row(4).active = true;
  rig.manager.row(4).host = "127.0.0.1";
  rig.manager.row(4).name = rig.ctx.tables.ExchangeNames[4];
  rig.manager.Apply();
  EXPECT_EQ(rig.manager.reconnectFactor(), 1);
  EXPECT_LE(rig.manager.supervisorWait(), 10);
}

TEST(LinkSupervisor, LogOnScriptIsSentWithItsDelays) {
  LinkRig rig;
  rig.Connect(4, false, false, "^[~^M^xA");
  rig.manager.link(4).LinkQueue.push_back("old");
  rig.Run(10);
  EXPECT_EQ(rig.TakeSent(4), "\x1b");
  rig.Run(440);
  EXPECT_EQ(rig.TakeSent(4), "");
  rig.Run(60);
  EXPECT_EQ(rig.TakeSent(4), "\r^xA");
  EXPECT_TRUE(rig.manager.link(4).LinkQueue.empty());
}

TEST(LinkSupervisor, SocketErrorIsShownWithAFiveDigitCode) {
  LinkRig rig;
  rig.ctx.tables.ExchangeNames[5] = "EXCH5";
  rig.Connect(5);
  rig.manager.SocketError(5, 995, "Operation aborted");
  EXPECT_EQ(rig.view.status2, " Error 00995 MultiPort=05");
  EXPECT_NE(rig.view.terminal.find("\r\n05: Winsock Error : (00995) Operation aborted"),
            std::string::npos);
  EXPECT_EQ(rig.manager.link(5).LinkStates, kLinkClosed);
  EXPECT_NE(rig.manager.eventLog().back().find(" Port 05 Error EXCH5"), std::string::npos);
  EXPECT_EQ(rig.manager.row(5).hostColour, EditColour::Red);
}

// A peer that stays down: the terminal says so once per outage, and once
// when the link is open again; what the message line said of the link's
// failure goes when it opens. Another link's message stays.
TEST(LinkSupervisor, AnOutageIsOneTerminalLineAndItsMessageGoesWhenTheLinkOpens) {
  LinkRig rig;
  rig.Connect(5);
  rig.Connect(6);
  for (int retry = 0; retry < 4; ++retry) {
    rig.manager.link(5).LinkStates = kLinkOpening;
    rig.manager.SocketError(5, 10061, "Connection refused");
  }
  EXPECT_EQ(rig.view.terminal, "\r\n05: Winsock Error : (10061) Connection refused");
  EXPECT_EQ(rig.view.status2, " Error 10061 MultiPort=05");
  rig.view.terminal.clear();
  rig.Connect(5);
  EXPECT_EQ(rig.view.terminal, "\r\n05: Connected again");
  EXPECT_EQ(rig.view.status2, "");

  // The peer hangs up and comes back.
  rig.transport.at(5).connected = false;
  rig.manager.RemoteClosed(5);
  EXPECT_EQ(rig.view.status2, " Remote Disconnect MultiPort=05");
  rig.Connect(5);
  EXPECT_EQ(rig.view.status2, "");

  // Link 6's failure is not link 5's to clear.
  rig.transport.at(6).connected = false;
  rig.manager.RemoteClosed(6);
  rig.Connect(5);
  EXPECT_EQ(rig.view.status2, " Remote Disconnect MultiPort=06");
}

}  // namespace
}  // namespace quorlen
