// 32 fake exchanges on 127.0.0.1 send 20-line reports over plain links at
// once, as fast as TCP takes them; the link manager assembles, acknowledges
// and hands them to the real store writer. Reported: reports filed per
// second end to end, and the memory a link holds (the most any link held in
// its buffers, and the growth of the process per link).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/program_context.h"
#include "core/rrn_table.h"
#include "core/store_writer.h"
#include "links/qt/qt_link_driver.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

constexpr int kExchanges = kLinkRows;
constexpr qint64 kExchangeWriteAhead = 32 * 1024;

std::string Report() {
  // ':' in column 40 and '-' in column 27 mark the header.
  std::string r = "\x02\r\n    NORTH             2024-03-10  10:00:00\r\n";
  r += "  * SEQ=0042+  4711 TRAFFIC MEASUREMENT\r\n\r\n";
  for (int i = 0; i < 16; ++i) {
    r += "    TG" + std::to_string(1000 + i) + "           " + std::to_string(100 + i * 7) +
         "       " + std::to_string(90 + i * 5) + "        " + std::to_string(i % 4) + "\r\n";
  }
  r += "    END OF REPORT\r\n\x03";
  return r;
}

// One exchange: prints reports while its socket takes them, reads (and
// drops) the ACKs.
class Exchange {
 public:
  explicit Exchange(const std::string& report) : report_(report) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      peer_ = server_.nextPendingConnection();
      QObject::connect(peer_, &QTcpSocket::readyRead, [p = peer_] { p->readAll(); });
      QObject::connect(peer_, &QTcpSocket::bytesWritten, [this] { TopUp(); });
      TopUp();
    });
  }
  std::uint16_t port() const { return server_.serverPort(); }
  bool connected() const { return peer_ != nullptr; }

 private:
  void TopUp() {
    while (peer_ != nullptr && peer_->bytesToWrite() < kExchangeWriteAhead) {
      peer_->write(report_.data(), static_cast<qint64>(report_.size()));
    }
  }
  QTcpServer server_;
  QTcpSocket* peer_ = nullptr;
  const std::string& report_;
};

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

void BM_ThirtyTwoLinksIntoTheStore(benchmark::State& state) {
  const long rssBefore = ResidentBytes();
  testing::TempDir dir;
  FakeClock clock{DateTime{2024, 3, 10, 10, 0, 0, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  CreateStartupLists(ctx);
  InitScrollBuffer(ctx);
  WriteFileAtomic(dir.path() + "Quorlen.Rrn", " 00000 00 00 N\r\n 04711 05 00 N\r\n");
  ReadRrnLstFromFile(ctx);
  ctx.tables.ExchangeNames[1] = "NORTH";
  StoreWriter writer(ctx);
  std::int64_t filed = 0;
  QtLinkDriver driver;
  LinkManager manager(ctx.clock, ctx.state, ctx.settings, ctx.tables, driver,
                      [&](StringList& lines, std::uint8_t flags, ReportOrigin origin) {
                        writer.PutReportInFile(lines, flags, origin);
                        ++filed;
                        return Offered::kFiled;
                      });
  driver.Attach(&manager);

  const std::string report = Report();
  std::array<std::unique_ptr<Exchange>, kExchanges> exchanges;
  for (int n = 1; n <= kExchanges; ++n) {
    exchanges[n - 1] = std::make_unique<Exchange>(report);
    manager.row(n) =
        LinkRow{true, false, false, "127.0.0.1", std::to_string(exchanges[n - 1]->port()), "", ""};
  }
  manager.Apply();
  // The supervisor opens one plain link a second.
  auto allConnected = [&] {
    for (const auto& x : exchanges) {
      if (!x->connected()) return false;
    }
    return true;
  };
  for (int i = 0; i < 20000 && !allConnected(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    clock.AdvanceMs(50);
    manager.Pump();
    if (i % 20 == 0) manager.Tick1s();
  }
  if (!allConnected()) {
    state.SkipWithError("the links did not all connect");
    return;
  }

  std::size_t mostHeld = 0;
  std::int64_t start = filed;
  for (auto _ : state) {
    const std::int64_t until = filed + 10 * kExchanges;
    while (filed < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      clock.AdvanceMs(10);
      manager.Pump();
      for (int n = 1; n <= kExchanges; ++n) mostHeld = std::max(mostHeld, manager.BytesHeld(n));
    }
  }
  state.SetItemsProcessed(filed - start);
  state.counters["link_bytes_held_max"] = static_cast<double>(mostHeld);
  state.counters["rss_growth_per_link"] =
      static_cast<double>(ResidentBytes() - rssBefore) / kExchanges;
  driver.Attach(nullptr);
  manager.Stop();
}

}  // namespace
}  // namespace quorlen

BENCHMARK(quorlen::BM_ThirtyTwoLinksIntoTheStore)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
