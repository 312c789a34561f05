// A client's server filter against this program's report server, over
// 127.0.0.1: the commands change the server's forwarding flags, and the
// status report the server generates goes through link 33 and the store
// writer back to the client.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/report_inbox.h"
#include "core/rrn_table.h"
#include "core/store_writer.h"
#include "links/links_subsystem.h"
#include "links/qt/qt_server_driver.h"
#include "loop_app.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "support/windowless_link_platform.h"

namespace quorlen {
namespace {

// The server's sockets on Qt; the links without sockets (link 33 only).
class ServerOnly : public testing::WindowlessLinkPlatform {
 public:
  // With no link driver, none of the exchange links gets a socket; the only Qt sockets in this
  // test are the server's, made by the next method.
  std::unique_ptr<LinkDriver> MakeDriver() override { return nullptr; }
  std::unique_ptr<ServerDriver> MakeServerDriver() override {
    return std::make_unique<QtServerDriver>();
  }
};

TEST(FilterEndToEnd, SaveStatesChangesTheServersFlagsAndTheStatusComesBack) {
  LoopApp();
  testing::TempDir dir;
  FakeClock clock{DateTime{2024, 3, 5, 10, 11, 30, 0}};
  ProgramContext server(clock);
  server.state.WorkDir = dir.path();
  CreateStartupLists(server);
  InitScrollBuffer(server);
  // The RRN list is written into the work directory first because ReadRrnLstFromFile, on the next
  // line, loads it from there.
  WriteFileAtomic(dir.path() + "Quorlen.Rrn", " 00000 00 00 N\r\n");
  ReadRrnLstFromFile(server);
  // Index 2 is named so the status report's EXCH02 line carries the name; the check near the end
  // expects "EXCH02=0 NORTH".
  server.tables.ExchangeNames[2] = "NORTH";
  PreferencesSettings& p = server.settings.preferences;
  p.UseMulti = true;
  p.ServerActive = true;
  {
    // Listening on port 0 lets the system pick a free port. The probe closes at the end of this
    // block, leaving the port for the report server that CreateServer opens.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    p.ServerPort = probe.serverPort();
  }
  StoreWriter writer(server);
  ServerOnly platform;
  LinksSubsystem links(server, server.registry);
  links.SetPlatform(&platform);
  ReportInbox inbox(server, writer);
  // Reports that the subsystem generates are offered to the inbox, which files them through the
  // store writer. That is the path the status report takes back to the client.
  links.SetStore(inbox.Offers());
  links.Startup(StartupPhase::ReferenceFilesFound);
  links.CreateManager();
  links.CreateServer();
  // This is asserted before any events run, so CreateServer must already be listening when it
  // returns.
  ASSERT_TRUE(links.server()->listening());

  // The client: its main port is a TCP connection to the server.
  FakeClock clientClock{DateTime{2024, 3, 5, 10, 11, 30, 0}};
  ProgramContext client(clientClock);
  LinksState clientState;
  // Every client flag starts at 1, so the three unchecks below are the only changes SaveStates can
  // carry.
  clientState.ExchangeFlags.fill(1);
  clientState.GroupFlags.fill(1);
  QTcpSocket mainPort;
  std::string received;
  QObject::connect(&mainPort, &QTcpSocket::readyRead,
                   [&] { received += mainPort.readAll().toStdString(); });
  mainPort.connectToHost(QHostAddress::LocalHost, p.ServerPort);
  // The filter sees the server only through these two calls: whether the main port is connected,
  // and a write of command text onto it.
  ServerFilter filter(
      client.clock, client.tables, clientState,
      CommandPort{
          [&] { return mainPort.state() == QAbstractSocket::ConnectedState; },
          [&](std::string_view s) { mainPort.write(s.data(), static_cast<qint64>(s.size())); }});
  // Each pass moves both fake clocks 10 ms, then runs the server's 10 ms periodic work and the
  // filter's tick. It stops when done() holds or after 20 s of real time.
  auto spin = [&](auto done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      clock.AdvanceMs(10);
      clientClock.AdvanceMs(10);
      for (const PeriodicWork* w : server.registry.InOrder(Period::Tick10ms, {})) w->run();
      filter.Tick();
    }
  };
  spin([&] { return links.server()->connectionCount() == 1; });
  ASSERT_EQ(links.server()->connectionCount(), 1);

  // The client counts from one below the server's indexes. Client exchanges 1 and 4 become server
  // ExchangeFlags[2] and [5]; group 39 becomes GroupFlags[40]. Server exchange 3 and group 39 stay
  // at 1.
  filter.CheckExchange(1, false);
  filter.CheckExchange(4, false);
  filter.CheckGroup(39, false);
  filter.SaveStates();
  const std::size_t status = std::string::npos;
  // The report counts as received only once an end-of-text byte (0x03) follows its header. This
  // way every line checked below has arrived.
  auto statusIn = [&] {
    const std::size_t at = received.find("    QUORLEN STATUS    2024-03-05  10:11:00  XX");
    return at != status && received.find('\x03', at) != std::string::npos;
  };
  spin(statusIn);
  ASSERT_TRUE(statusIn()) << received;

  const LinksState& s = links.state();
  EXPECT_EQ(s.ExchangeFlags[2], 0);
  EXPECT_EQ(s.ExchangeFlags[5], 0);
  EXPECT_EQ(s.ExchangeFlags[3], 1);
  EXPECT_EQ(s.GroupFlags[40], 0);
  EXPECT_EQ(s.GroupFlags[39], 1);
  // The report as the client reads it: one line per exchange, the groups.
  EXPECT_NE(received.find("\r\n        EXCH02=0 NORTH\r\n"), std::string::npos);
  EXPECT_NE(received.find("\r\n        EXCH03=1\r\n"), std::string::npos);
  // The mask holds one character per group. Here 39 ones are followed by a 0 in the fortieth
  // place, which matches GroupFlags[40] being 0.
  EXPECT_NE(received.find("\r\n        GROUPMASK=" + std::string(39, '1') + "0\r\n"),
            std::string::npos);
  links.FreeServer();
  links.FreeManager();
}

}  // namespace
}  // namespace quorlen
