// Reports per second from the socket into the store: a fake exchange on the
// loopback interface prints 20-line reports as fast as it can, the main port
// reads them over telnet, the reception frames them and the store writer
// files them (coded form) in a scratch data folder. Two cadences of the feed:
// the program's own 100-ms timer, and a feed on every pass of the event loop
// (what the reception itself can take).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store_writer.h"
#include "mainport/main_port_engine.h"
#include "mainport/qt/qt_port_transport.h"
#include "support/post_queue.h"

namespace quorlen {
namespace {

constexpr int kReportLines = 20;
constexpr int kReportsPerRound = 500;

std::string Payload() {
  std::string out;
  for (int r = 0; r < kReportsPerRound; ++r) {
    out += "\x02\r\n    NORTH             2024-03-10  11:00:00\r\n";
    out += "  *    SEQ=" + std::to_string(1000 + r % 9000) + "+  00100 TEST\r\n";
    for (int i = 2; i < kReportLines; ++i) {
      out += "    COUNTER " + std::to_string(i) + "      VALUE=" + std::to_string(r * 31 + i) +
             "   STATE=IDLE   GROUP=07\r\n";
    }
    out += "\x03";
  }
  return out;
}

void BM_SocketToStore(benchmark::State& state) {
  const int tickMs = static_cast<int>(state.range(0));
  static int argc = 1;
  static char name[] = "reception_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);

  std::string dir = "/tmp/quorlen-bench-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  dir += "/";
  {
    FakeClock clock({2024, 3, 10, 12, 0, 0, 0});
    ProgramContext ctx(clock);
    ctx.state.WorkDir = dir;
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    ctx.tables.ExchangeNames[1] = "NORTH";
    StoreWriter writer(ctx);
    // The round feeds by itself: the feed on arrival is never run.
    testing::PostQueue posted;
    QtPortTransport transport;
    ReportInbox inbox(ctx.clock, ctx.state, writer);
    long stored = 0;
    MainPortEngine engine(ctx, transport, nullptr, posted,
                          [&](StringList& lines, std::uint8_t flag, ReportOrigin origin) {
                            const Offered offered = inbox.Offer(lines, flag, origin);
                            if (offered != Offered::kRefused) ++stored;
                            return offered;
                          });
    transport.SetPort(&engine.port());

    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    ctx.settings.port.ComPort1 = "COMA";
    ctx.settings.port.IPAddress = "127.0.0.1";
    ctx.settings.port.IpPort = std::to_string(server.serverPort());
    engine.port().OpenComPort();
    QTcpSocket* exchange = nullptr;
    while (exchange == nullptr || !engine.state().PortConnected) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (exchange == nullptr) exchange = server.nextPendingConnection();
    }
    const std::string payload = Payload();
    QElapsedTimer sinceTick;
    sinceTick.start();
    for (auto _ : state) {
      const long target = stored + kReportsPerRound;
      exchange->write(payload.data(), static_cast<qint64>(payload.size()));
      while (stored < target) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, tickMs > 0 ? 5 : 0);
        if (tickMs == 0 || sinceTick.elapsed() >= tickMs) {
          sinceTick.restart();
          engine.reception().EmptyComList();
          engine.ReceptionTimeouts();
          inbox.Drain();
        }
        exchange->readAll();  // the ACKs
      }
    }
    state.SetItemsProcessed(state.iterations() * kReportsPerRound);
    state.counters["reports/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kReportsPerRound), benchmark::Counter::kIsRate);
    engine.port().CloseComPort();
    transport.SetPort(nullptr);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SocketToStore)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorlen

BENCHMARK_MAIN();
