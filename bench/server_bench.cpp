// The report server fans filed reports out to clients on 127.0.0.1 that read
// everything, beside one client that never reads (a small receive buffer):
// 23 readers and the stalled one fill the server's 24 places. Each round queues 100 reports of 22
// lines as the store writer's hand-on does and pumps until every reader has them all. Reported:
// reports per second fanned out (a report counts once, however many clients got it), with the pump
// run as often as the work allows, and the text the stalled client holds in the server. The
// program's own pump runs every 10 ms and takes a backlog whole: the clients' reading sets the
// pace.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>
#include <memory>
#include <string>

#include "core/program_context.h"
#include "links/qt/qt_server_driver.h"

namespace quorlen {
namespace {

constexpr int kReaders = kMaxServerClients - 1;
constexpr int kReportsPerRound = 100;

std::vector<std::string> ReportItems() {
  std::vector<std::string> items{"\x02\r\n", "    NORTH             2024-03-10  10:00:00\r\n"};
  for (int i = 0; i < 20; ++i) {
    items.push_back("    TG" + std::to_string(1000 + i) + "           " +
                    std::to_string(100 + i * 7) + "       " + std::to_string(90 + i * 5) + "\r\n");
  }
  items.push_back("\x03\r\n");
  return items;
}

std::uint16_t FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

void BM_FanOutBesideAStalledClient(benchmark::State& state) {
  FakeClock clock{DateTime{2024, 3, 10, 10, 0, 0, 0}};
  ProgramContext ctx(clock);
  ctx.settings.preferences.ServerActive = true;
  ctx.settings.preferences.ServerPort = FreePort();
  LinksState links;
  ServerCommands commands(ctx.clock, ctx.settings, ctx.tables, links, [] { return nullptr; });
  QtServerDriver driver;
  ReportServer server(ctx.clock, ctx.state, ctx.settings, links, driver, commands);
  driver.Attach(&server);
  struct Detach {
    QtServerDriver& d;
    ~Detach() { d.Attach(nullptr); }
  } detach{driver};
  if (!server.Start()) {
    state.SkipWithError("the server could not listen");
    return;
  }
  auto pump = [&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    clock.AdvanceMs(10);
    server.Pump();
  };

  std::array<std::int64_t, kReaders> got{};
  std::vector<std::unique_ptr<QTcpSocket>> readers;
  for (int i = 0; i < kReaders; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    QObject::connect(s.get(), &QTcpSocket::readyRead, [&got, i, p = s.get()] {
      got[static_cast<std::size_t>(i)] += p->readAll().size();
    });
    s->connectToHost(QHostAddress::LocalHost, ctx.settings.preferences.ServerPort);
    readers.push_back(std::move(s));
  }
  QTcpSocket stalled;
  stalled.setReadBufferSize(1024);
  stalled.connectToHost(QHostAddress::LocalHost, ctx.settings.preferences.ServerPort);
  for (int i = 0; i < 5000 && server.connectionCount() < kReaders + 1; ++i) pump();
  if (server.connectionCount() != kReaders + 1) {
    state.SkipWithError("the clients did not all connect");
    return;
  }
  stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  ClientId stalledId = 0;
  for (std::intptr_t id : links.ServerSlots) stalledId = std::max(stalledId, id);

  const std::vector<std::string> items = ReportItems();
  std::int64_t reportBytes = 0;
  for (const std::string& item : items) reportBytes += static_cast<std::int64_t>(item.size());
  std::int64_t expected = 0;
  std::size_t stalledHeldMax = 0;
  for (auto _ : state) {
    {
      LockedList queue(links.ServerQueue);
      for (int r = 0; r < kReportsPerRound; ++r) {
        for (const std::string& item : items) queue->push_back(item);
      }
    }
    expected += kReportsPerRound * reportBytes;
    auto done = [&] {
      for (std::int64_t g : got) {
        if (g < expected) return false;
      }
      return true;
    };
    while (!done()) {
      pump();
      stalledHeldMax = std::max(stalledHeldMax, server.PendingBytes(stalledId));
    }
  }
  state.SetItemsProcessed(state.iterations() * kReportsPerRound);
  state.counters["stalled_client_held_max_bytes"] = static_cast<double>(stalledHeldMax);
  state.counters["clients"] = server.connectionCount();
}

}  // namespace
}  // namespace quorlen

BENCHMARK(quorlen::BM_FanOutBesideAStalledClient)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
