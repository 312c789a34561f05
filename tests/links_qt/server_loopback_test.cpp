// The report server on a real loopback listener: batches as clients read
// them, the 24-client limit, a client that never reads beside one that does
// in a burst beyond what the server holds (and is disconnected once it has
// taken nothing for three hold periods), the socket's dead-peer times, the
// access list against what a dual-stack listener reports, a port taken.

#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/program_context.h"
#include "links/qt/qt_server_driver.h"
#include "loop_app.h"
#include "platform/socket_options.h"

namespace quorlen {
namespace {

std::uint16_t FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::Any, 0);
  return probe.serverPort();
}

// Runs the event loop until done, for at most 20 s of real time.
template <class P>
void Spin(P done, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(flags, 5);
}
// Sockets only: the loop's 10 ms pump does not run, the test ticks.
constexpr QEventLoop::ProcessEventsFlags kNoTimers = QEventLoop::X11ExcludeTimers;

struct ServerLoop {
  ServerLoop() {
    LoopApp();
    driver.Attach(&server);
    // In the program the fast tick pumps the server; here a timer of the
    // loop's own stands in for it (the clock stays where the test puts it).
    pump.setInterval(10);
    QObject::connect(&pump, &QTimer::timeout, [this] { server.Pump(); });
    pump.start();
    EXPECT_EQ(server.ApplyPort(std::to_string(FreePort())), "");
    EXPECT_TRUE(server.listening());
  }
  ~ServerLoop() {
    pump.stop();
    driver.Attach(nullptr);
  }
  QTcpSocket* Client(int readBuffer = 0) {
    auto s = std::make_unique<QTcpSocket>();
    if (readBuffer > 0) {
      s->setReadBufferSize(readBuffer);
      s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, readBuffer);
    }
    s->connectToHost(QHostAddress::LocalHost, server.port());
    clients.push_back(std::move(s));
    return clients.back().get();
  }
  // Queues total characters in items of 1000, a hundred at a time, each
  // hundred once the reader has all but a mebibyte of what was queued before
  // it: the burst goes at the reader's pace, whatever the machine's, so the
  // reader stays far inside what the server holds, and only a client that
  // does not read falls behind.
  void Burst(std::size_t total, char c, const QByteArray& readerGot) {
    const std::size_t before = static_cast<std::size_t>(readerGot.size());
    for (std::size_t sent = 0; sent < total; sent += 1000) {
      if (sent % 100000 == 0) {
        Spin([&] { return before + sent <= static_cast<std::size_t>(readerGot.size()) + kMiB; });
      }
      state.ServerQueue.Add(std::string(1000, c));
    }
  }
  static constexpr std::size_t kMiB = 1024 * 1024;
  FakeClock clock;
  ProgramContext ctx{clock};
  LinksState state;
  ServerCommands commands{ctx.clock, ctx.settings, ctx.tables, state, [] { return nullptr; }};
  QtServerDriver driver;
  ReportServer server{ctx.clock, ctx.state, ctx.settings, state, driver, commands};
  QTimer pump;
  std::vector<std::unique_ptr<QTcpSocket>> clients;
};

TEST(ServerLoopback, EachTickSendsOneBatchJoinedWhileShorterThan1200) {
  struct Case {
    int items;
    int size;
    std::vector<qsizetype> perTick;
  } cases[] = {{10, 300, {1200, 1200, 600}}, {4, 1000, {2000, 2000}}};
  for (const Case& c : cases) {
    ServerLoop loop;
    QTcpSocket* client = loop.Client();
    QByteArray got;
    QObject::connect(client, &QTcpSocket::readyRead, [&] { got += client->readAll(); });
    Spin([&] { return loop.server.connectionCount() == 1; }, kNoTimers);
    ASSERT_EQ(loop.server.connectionCount(), 1);
    for (int i = 0; i < c.items; ++i) {
      loop.state.ServerQueue.Add(std::string(static_cast<std::size_t>(c.size), 'a' + i));
    }
    qsizetype total = 0;
    for (const qsizetype tick : c.perTick) {
      loop.server.Pump();
      total += tick;
      Spin([&] { return got.size() >= total; }, kNoTimers);
      // Nothing more comes before the next tick.
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 50) QCoreApplication::processEvents(kNoTimers, 5);
      EXPECT_EQ(got.size(), total) << c.size;
    }
    EXPECT_EQ(got.right(c.size), QByteArray(c.size, static_cast<char>('a' + c.items - 1)));
  }
}

TEST(ServerLoopback, AccessListIsCheckedOnTheDottedAddressOfADualStackPeer) {
  struct Case {
    const char* name;
    bool securityActive;
    StringList list;
    bool admitted;
  } cases[] = {
      {"check off", false, {}, true},
      {"listed", true, {"127.0.0.1"}, true},
      {"not listed", true, {"10.1.1.1"}, false},
      {"empty list", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerLoop loop;
    loop.ctx.settings.preferences.SecurityActive = c.securityActive;
    loop.state.AccessList = c.list;
    QTcpSocket* client = loop.Client();
    Spin([&] {
      return loop.server.connectionCount() == 1 || !loop.server.log().empty() ||
             client->state() == QAbstractSocket::UnconnectedState;
    });
    Spin([&] { return !loop.server.log().empty(); });
    ASSERT_FALSE(loop.server.log().empty());
    EXPECT_EQ(loop.server.connectionCount(), c.admitted ? 1 : 0);
    const std::string& line = loop.server.log().back();
    if (c.admitted) {
      EXPECT_NE(line.find(")127.0.0.1 Connection Successful"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.rfind("127.0.0.1 Connection refused: not in the access list", 0), 0u) << line;
      Spin([&] { return client->state() == QAbstractSocket::UnconnectedState; });
      EXPECT_EQ(client->state(), QAbstractSocket::UnconnectedState);
    }
  }
}

TEST(ServerLoopback, APortInUseIsSaidAndNothingListens) {
  ServerLoop loop;
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  const std::uint16_t taken = holder.serverPort();
  EXPECT_EQ(loop.server.ApplyPort(std::to_string(taken)), "");
  EXPECT_FALSE(loop.server.listening());
  const std::string& why = loop.server.log().back();
  EXPECT_EQ(why.rfind("Server port " + std::to_string(taken) + " cannot be listened on: ", 0), 0u)
      << why;
  EXPECT_NE(why.find("in use"), std::string::npos) << why;
  EXPECT_EQ(why.find("below 1024"), std::string::npos);
  EXPECT_FALSE(loop.ctx.state.errorLog.Empty());
  // Once the port is free the same field listens.
  holder.close();
  EXPECT_EQ(loop.server.ApplyPort(std::to_string(taken)), "");
  EXPECT_TRUE(loop.server.listening());
}

TEST(ServerLoopback, TwentyFourClientsThenRefusalThenOneMoreAfterALeave) {
  ServerLoop loop;
  for (int i = 0; i < 24; ++i) loop.Client();
  Spin([&] { return loop.server.connectionCount() == 24; });
  ASSERT_EQ(loop.server.connectionCount(), 24);
  QTcpSocket* extra = loop.Client();
  Spin([&] { return extra->state() == QAbstractSocket::UnconnectedState; });
  EXPECT_EQ(extra->state(), QAbstractSocket::UnconnectedState);
  EXPECT_NE(loop.server.log().back().find("127.0.0.1 Connection refused: 24 clients"),
            std::string::npos);
  // A client that closes looks at first like one that only shut its sending
  // side: the next report written to it finds it gone.
  loop.clients[0]->disconnectFromHost();
  loop.state.ServerQueue.Add("\x02\r\n");
  loop.state.ServerQueue.Add("\x03\r\n");
  Spin([&] { return loop.server.connectionCount() == 23; });
  ASSERT_EQ(loop.server.connectionCount(), 23);
  QTcpSocket* again = loop.Client();
  Spin([&] { return loop.server.connectionCount() == 24; });
  EXPECT_EQ(loop.server.connectionCount(), 24);
  EXPECT_EQ(again->state(), QAbstractSocket::ConnectedState);
}

// A burst of three times what the server holds: the reader gets all of it,
// the client that never reads holds no more than the bound.
TEST(ServerLoopback, StalledClientDoesNotHoldTheReader) {
  ServerLoop loop;
  QTcpSocket* reader = loop.Client();
  QTcpSocket* stalled = loop.Client(1024);
  Spin([&] { return loop.server.connectionCount() == 2; });
  ASSERT_EQ(loop.server.connectionCount(), 2);
  // Never read: the stalled client's socket stops taking data.
  QObject::disconnect(stalled, nullptr, nullptr, nullptr);
  QByteArray got;
  QObject::connect(reader, &QTcpSocket::readyRead, [&] { got += reader->readAll(); });
  const std::size_t total = 3 * kServerHeldCap / 1000 * 1000;
  loop.Burst(total, 'r', got);
  Spin([&] { return got.size() >= static_cast<qsizetype>(total); });
  EXPECT_EQ(got.size(), static_cast<qsizetype>(total));
  ClientId stalledId = loop.state.ServerSlots[1];
  EXPECT_GT(loop.server.PendingBytes(stalledId), 0u);
  EXPECT_LE(loop.server.PendingBytes(stalledId), kServerHeldCap);
  EXPECT_GT(loop.server.losses().characters, 0u);
  loop.clock.AdvanceMs(kClientHoldMs + 1);
  loop.server.Pump();
  EXPECT_EQ(loop.server.PendingBytes(stalledId), 0u);
}

int SocketOption(qintptr fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(::getsockopt(static_cast<int>(fd), level, name, &value, &size), 0);
  return value;
}

// A client that stops reading fills its socket, loses its text in three hold
// periods in a row and is disconnected (once the bound for taking the rest of
// what its system is in is out), its slot free again, with a line that says
// so and what it was given; the reader beside it gets every report. A
// peer that stops answering while idle is the kernel's to find: the accepted
// sockets carry keep-alive times that end such a connection within a minute,
// and no limit on how long text may wait for a client (on Linux that limit
// also ends a live client that pauses with a full buffer).
TEST(ServerLoopback, AClientThatStopsReadingIsDisconnectedAndItsSlotFreed) {
  ServerLoop loop;
  QTcpSocket* reader = loop.Client();
  QTcpSocket* stalled = loop.Client(1024);
  Spin([&] { return loop.server.connectionCount() == 2; });
  ASSERT_EQ(loop.server.connectionCount(), 2);
  const ClientId readerId = loop.state.ServerSlots[0];
  const ClientId stalledId = loop.state.ServerSlots[1];

  for (const ClientId id : {readerId, stalledId}) {
    const qintptr fd = loop.driver.DescriptorOf(id);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT);
    EXPECT_EQ(idle, DeadPeerTimes{}.idleSeconds);
    EXPECT_EQ(interval, DeadPeerTimes{}.intervalSeconds);
    EXPECT_EQ(probes, DeadPeerTimes{}.probes);
    EXPECT_LE(idle + interval * probes, 60);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 0);
  }

  QObject::disconnect(stalled, nullptr, nullptr, nullptr);
  QByteArray got;
  QObject::connect(reader, &QTcpSocket::readyRead, [&] { got += reader->readAll(); });
  // Enough to fill every buffer between the server and the stalled client.
  std::size_t total = 8400 * 1000;
  loop.Burst(total, 'r', got);
  Spin([&] { return got.size() >= static_cast<qsizetype>(total); });
  ASSERT_EQ(got.size(), static_cast<qsizetype>(total));
  ASSERT_GT(loop.server.PendingBytes(stalledId), 0u);

  // Reports now and then; each hold period drops the stalled client's text.
  // The burst may already have lost text at the cap (the first period),
  // depending on how much the kernel buffers. Each period's reports are more
  // than the system takes for a client beyond what its window lets through,
  // and more items than one tick takes one batch at a time: whatever little
  // the stalled client's system may still take now and then, some of them
  // wait for it when the hold time is out.
  ASSERT_EQ(loop.server.connectionCount(), 2);
  int periods = 0;
  while (periods < kClientLossPeriods && loop.server.connectionCount() == 2) {
    ++periods;
    for (int i = 0; i < 256; ++i) loop.state.ServerQueue.Add(std::string(1000, 'p'));
    total += 256 * 1000;
    loop.server.Pump();
    Spin([&] { return got.size() >= static_cast<qsizetype>(total); }, kNoTimers);
    ASSERT_EQ(got.size(), static_cast<qsizetype>(total));
    ASSERT_GT(loop.server.PendingBytes(stalledId), 0u) << periods;
    loop.clock.AdvanceMs(kClientHoldMs);
    loop.server.Pump();
  }
  EXPECT_GE(periods, kClientLossPeriods - 1);
  // Its connection would go on to the end of what its system is in; taking
  // nothing, it ends once that bound is out.
  loop.clock.AdvanceMs(kServerEndMs);
  loop.server.Pump();
  EXPECT_EQ(loop.server.connectionCount(), 1);
  EXPECT_EQ(loop.state.ServerSlots[1], 0);
  EXPECT_EQ(loop.driver.DescriptorOf(stalledId), -1);
  EXPECT_EQ(loop.server.losses().disconnects, 1u);
  EXPECT_EQ(loop.server.losses().episodes, 1u);
  const auto& log = loop.server.log();
  ASSERT_GE(log.size(), 2u);
  const std::string ended =
      ")127.0.0.1 Connection ended (text dropped in 3 periods of 16.5 s in a row): ";
  EXPECT_NE(log[log.size() - 2].find(ended), std::string::npos) << log[log.size() - 2];
  EXPECT_NE(log.back().find(") Connection released"), std::string::npos) << log.back();
  bool noted = false;
  for (const std::string& n : loop.ctx.state.errorLog.Pending()) {
    noted = noted || n.find(ended) != std::string::npos;
  }
  EXPECT_TRUE(noted);

  // The freed slot takes a new client, and the reader still gets everything.
  QTcpSocket* next = loop.Client();
  Spin([&] { return loop.server.connectionCount() == 2; });
  EXPECT_EQ(loop.server.connectionCount(), 2);
  QByteArray nextGot;
  QObject::connect(next, &QTcpSocket::readyRead, [&] { nextGot += next->readAll(); });
  loop.state.ServerQueue.Add(std::string(1000, 'n'));
  total += 1000;
  loop.server.Pump();
  Spin([&] { return got.size() >= static_cast<qsizetype>(total) && nextGot.size() >= 1000; },
       kNoTimers);
  EXPECT_EQ(got.size(), static_cast<qsizetype>(total));
  EXPECT_EQ(nextGot, QByteArray(1000, 'n'));
}

}  // namespace
}  // namespace quorlen
