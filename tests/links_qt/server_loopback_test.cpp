// The report server on a real loopback listener: the 24-client limit, and a
// client that never reads beside one that does.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "links/qt/qt_server_driver.h"
#include "loop_app.h"

namespace quorlen {
namespace {

std::uint16_t FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::Any, 0);
  return probe.serverPort();
}

// Runs the event loop until done, for at most 20 s of real time.
template <class P>
void Spin(P done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct ServerLoop {
  ServerLoop() {
    LoopApp();
    ctx.lists.ServerQueue = std::make_unique<TThreadStringList>();
    ctx.lists.AccessList = std::make_unique<StringList>();
    driver.Attach(&server);
    EXPECT_EQ(server.ApplyPort(std::to_string(FreePort())), "");
    EXPECT_TRUE(server.listening());
  }
  ~ServerLoop() { driver.Attach(nullptr); }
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
  FakeClock clock;
  ProgramContext ctx{clock};
  LinksState state;
  ServerCommands commands{ctx, state, [] { return nullptr; }};
  QtServerDriver driver;
  ReportServer server{ctx, state, driver, commands};
  std::vector<std::unique_ptr<QTcpSocket>> clients;
};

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
  loop.clients[0]->disconnectFromHost();
  Spin([&] { return loop.server.connectionCount() == 23; });
  QTcpSocket* again = loop.Client();
  Spin([&] { return loop.server.connectionCount() == 24; });
  EXPECT_EQ(loop.server.connectionCount(), 24);
  EXPECT_EQ(again->state(), QAbstractSocket::ConnectedState);
}

TEST(ServerLoopback, StalledClientDoesNotHoldTheReader) {
  ServerLoop loop;
  QTcpSocket* reader = loop.Client();
  QTcpSocket* stalled = loop.Client(1024);
  Spin([&] { return loop.server.connectionCount() == 2; });
  ASSERT_EQ(loop.server.connectionCount(), 2);
  // Never read: the stalled client's socket stops taking data.
  QObject::disconnect(stalled, nullptr, nullptr, nullptr);
  const std::size_t total = 8400 * 1000;
  for (std::size_t sent = 0; sent < total; sent += 1000) {
    loop.ctx.lists.ServerQueue->Add(std::string(1000, 'r'));
  }
  QByteArray got;
  QObject::connect(reader, &QTcpSocket::readyRead, [&] { got += reader->readAll(); });
  Spin([&] { return got.size() >= static_cast<qsizetype>(total); });
  EXPECT_EQ(got.size(), static_cast<qsizetype>(total));
  ClientId stalledId = loop.state.ServerSlots[1];
  EXPECT_GT(loop.server.PendingBytes(stalledId), 0u);
  loop.clock.AdvanceMs(kClientHoldMs + 1);
  loop.server.Pump();
  EXPECT_EQ(loop.server.PendingBytes(stalledId), 0u);
}

}  // namespace
}  // namespace quorlen
