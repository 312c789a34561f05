#pragma once
// A fake exchange for the links on 127.0.0.1: it listens on a free port,
// takes each connection a link makes (a new one replaces the last), keeps
// what the link sent on it, and answers through react, called when the
// connection comes and after each read. The event loop of the test runs it.
// It counts ACKs as an exchange takes them: the oldest report sent and not
// yet acknowledged takes the next ACK, whatever the link meant by it.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace quorlen::testing {

class LoopbackExchange {
 public:
  explicit LoopbackExchange(std::function<void(LoopbackExchange&)> react = {})
      : react_(std::move(react)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      peer_ = server_.nextPendingConnection();
      ++connections;
      got.clear();
      step = 0;
      inFlight = 0;  // what the last connection did not acknowledge is not
      QObject::connect(peer_, &QTcpSocket::readyRead, [this, p = peer_] {
        const std::string bytes = p->readAll().toStdString();
        acks += std::count(bytes.begin(), bytes.end(), '\x06');
        if (p != peer_) return;  // a connection it ended
        got += bytes;
        for (const char c : bytes) {
          if (c != '\x06') continue;
          if (inFlight > 0) {
            --inFlight;
            ++reportAcks;
          } else {
            ++keepAlives;
          }
        }
        if (react_) react_(*this);
      });
      if (react_) react_(*this);
    });
  }
  std::uint16_t port() const { return server_.serverPort(); }
  void Send(const std::string& bytes) {
    if (peer_ != nullptr) peer_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  // A report: in flight until the next ACK.
  void SendReport(const std::string& bytes) {
    ++inFlight;
    Send(bytes);
  }
  // The exchange ends the connection once what it sent is out.
  void Hangup() {
    if (peer_ != nullptr) peer_->disconnectFromHost();
    peer_ = nullptr;
  }
  bool Got(const std::string& s) const { return got.find(s) != std::string::npos; }

  int connections = 0;
  int step = 0;     // the react's own state, 0 on each connection
  std::string got;  // what the link sent on the current connection
  long acks = 0;    // ACK bytes the link sent, on every connection
  // On the current connection: reports sent and not acknowledged; on every
  // connection: ACKs taken for a report, and those that came with none in
  // flight.
  int inFlight = 0;
  long reportAcks = 0;
  long keepAlives = 0;

 private:
  QTcpServer server_;
  QTcpSocket* peer_ = nullptr;
  std::function<void(LoopbackExchange&)> react_;
};

// An exchange's side of an MMC link's log-in, one step a call (from react):
// the banner and the user-name prompt after the link's ESC, the password
// prompt, the end-of-prompt mark, then reply once the output assignment
// came. True once logged in (x.step 4 on).
inline bool MmcLogIn(LoopbackExchange& x, const std::string& reply) {
  if (x.step == 0 && x.Got("\x1b")) {
    x.step = 1;
    x.Send("\r\n" + std::string(16, ' ') + "AAAA/BBBB/CCCC  TIME\r\nENTER USERID <");
  } else if (x.step == 1 && x.Got("QUSER;")) {
    x.step = 2;
    x.Send("\r\nENTER PASSWORD <");
  } else if (x.step == 2 && x.Got("PW;")) {
    x.step = 3;
    x.Send("\r\n\x17");
  } else if (x.step == 3 && x.Got("XRTIO;")) {
    x.step = 4;
    x.Send(reply);
  }
  return x.step >= 4;
}

}  // namespace quorlen::testing
