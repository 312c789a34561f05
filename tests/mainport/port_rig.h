#pragma once
// The main port put together for tests: a fake exchange on the loopback
// interface, the real Qt transport, the reception and the store writer filing
// into a temporary data folder. Waits run the event loop until a condition
// holds (at most a few seconds, normally milliseconds).

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/report_body.h"
#include "core/report_inbox.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "mainport/main_port_engine.h"
#include "mainport/qt/qt_port_transport.h"
#include "support/post_queue.h"
#include "support/temp_dir.h"

namespace quorlen::testing {

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "mainport_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Runs the event loop until done() or the time is up; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  App();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// An exchange's operator channel: accepts the program's connection, sends
// what the test says and keeps what the program sends back.
class FakeExchange {
 public:
  FakeExchange() {
    App();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections;
        client_ = s;
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
          const QByteArray b = s->readAll();
          received.append(b.constData(), static_cast<std::size_t>(b.size()));
        });
      }
    });
  }
  std::uint16_t port() const { return server_.serverPort(); }
  bool WaitForClient() {
    return WaitUntil(
        [this] { return client_ && client_->state() == QAbstractSocket::ConnectedState; });
  }
  void Send(std::string_view bytes) {
    if (client_) client_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  bool Flushed() const { return !client_ || client_->bytesToWrite() == 0; }
  void Drop() {
    if (client_) client_->disconnectFromHost();
  }
  void Close() { server_.close(); }
  QTcpSocket* client() { return client_; }

  std::string received;
  int connections = 0;

 private:
  QTcpServer server_;
  QTcpSocket* client_ = nullptr;
};

struct RecordingWindow : MainPortWindow {
  std::string line[3];
  std::string shown;
  std::string terminal;
  void SetStatusLine(int n, const std::string& text) override { line[n] = text; }
  void Status() override {}
  void ShowReceived(std::string_view bytes) override { shown += bytes; }
  void WriteTerminal(std::string_view text) override { terminal += text; }
  void UpdateTerminal() override { ++repaints; }
  std::optional<std::string> ChoosePort(const std::vector<std::string>&) override {
    ++portChoices;
    return std::nullopt;
  }
  int portChoices = 0;
  int repaints = 0;
};

// A header line of exchange NORTH on 10 March 2024.
inline std::string Header(const std::string& time = "11:00:00", const std::string& name = "NORTH") {
  std::string n = name;
  n.resize(17, ' ');
  return "    " + n + " 2024-03-10  " + time;
}

// The lines of a report of lineCount lines (header and RRN line included).
inline std::vector<std::string> ReportLines(int seq, int lineCount) {
  std::vector<std::string> lines{Header(),
                                 "  *    SEQ=" + std::to_string(1000 + seq) + "+  00100 TEST"};
  for (int i = 2; i < lineCount; ++i) {
    lines.push_back("    REPORT " + std::to_string(seq) + " LINE " + std::to_string(i) +
                    " \xC4\xD6 VALUE=" + std::to_string(i * 37));
  }
  return lines;
}

// The bytes an exchange prints for a report.
inline std::string Framed(const std::vector<std::string>& lines) {
  std::string out = "\x02\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "\x03";
}

class PortRig {
 public:
  PortRig()
      : ctx(clock),
        writer(ctx),
        engine(
            ctx, transport, &window, posted,
            [this](StringList& lines, std::uint8_t flag, ReportOrigin origin) {
              const Offered offered = inbox.Offer(lines, flag, origin);
              if (afterFeedStore) afterFeedStore();
              return offered;
            },
            EngineFlags{&comFeedBusy}) {
    App();
    clock.Set({2024, 3, 10, 12, 0, 0});
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    ctx.tables.ExchangeNames[1] = "NORTH";
    transport.SetPort(&engine.port());
    writer.SetOwnReplyCheck(&engine.reception().ownReply());
  }
  ~PortRig() {
    engine.port().CloseComPort();
    transport.SetPort(nullptr);
  }

  // The 100-ms timer's reception work, and the idle handler's deferred store.
  void Tick() {
    engine.port().EscAfterConnectTick();
    engine.reception().EmptyComList();
    engine.ReceptionTimeouts();
    IdleStore();
  }
  // The idle handler's hand-on of what waits in the store's inbox.
  void IdleStore() { inbox.Drain(); }
  // Runs the event loop and the ticks until done().
  bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
    return WaitUntil(
        [&] {
          Tick();
          return done();
        },
        ms);
  }

  std::vector<TDayIndexRecord> Index(const std::string& date = "20240310") const {
    std::vector<TDayIndexRecord> records;
    ReadDayIndex(DayIndexPath(ctx.state.WorkDir, date), records);
    return records;
  }
  std::vector<std::string> Body(const TDayIndexRecord& rec) const {
    ReportBody body = ReadStoredReport(ctx.state.WorkDir, rec, ctx.tables.ExchangeNames);
    return body.ok() ? body.lines : std::vector<std::string>{"<unreadable: " + body.message + ">"};
  }
  void UseTelnet(std::uint16_t port, const std::string& address = "127.0.0.1") {
    ctx.settings.port.ComPort1 = "COMA";
    ctx.settings.port.IPAddress = address;
    ctx.settings.port.IpPort = std::to_string(port);
  }

  TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  StoreWriter writer;
  ReportInbox inbox{ctx.clock, ctx.state, writer};
  RecordingWindow window;
  QtPortTransport transport;
  bool comFeedBusy = false;
  // Runs after each report the feed handed to the store writer.
  std::function<void()> afterFeedStore;
  // The feed on arrival waits here until a test runs it (else the lines
  // wait for the tick).
  PostQueue posted;
  MainPortEngine engine;
};

}  // namespace quorlen::testing
