#pragma once
// The main port's transport on Qt: a serial line (QSerialPort, with termios
// for what it cannot set), or a TCP client (QTcpSocket), with the telnet
// layer on a telnet port. It reads into a buffer of its own only while that
// buffer has room, so a port whose reader falls behind holds the exchange
// back instead of eating memory.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "mainport/main_port.h"
#include "mainport/telnet_session.h"

class QSerialPort;
class QTcpSocket;
class QTimer;

namespace quorlen {

class QtPortTransport : public QObject, public PortTransport {
  Q_OBJECT
 public:
  // The buffers of the port, as the exchange's terminal channel had them.
  static constexpr int kBufferSize = 8192;
  // A network port reads in larger pieces: a socket has no such buffer, and
  // each piece costs an event-loop pass. Bounded all the same, so a reader
  // that falls behind still holds the exchange back through TCP.
  static constexpr int kSocketReadBufferSize = 64 * 1024;
  // A connection not made within this time counts as timed out.
  static constexpr int kConnectTimeoutMs = 30000;

  explicit QtPortTransport(QObject* parent = nullptr);
  ~QtPortTransport() override;

  // The port whose events this transport raises.
  void SetPort(MainPort* port) { port_ = port; }

  bool Open(const PortOpenRequest& request, std::string& error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::size_t InCount() const override;
  std::string Read(std::size_t max) override;
  int OutFree() const override;
  bool Put(std::string_view bytes) override;
  void SetBreak(bool on) override;
  void ClearLineError() override;
  std::string OwnAddress() const override;
  bool WaitForData(int ms) override;

 private:
  bool OpenSocket(const PortOpenRequest& request, std::string& error);
  bool OpenSerial(const PortOpenRequest& request, std::string& error);
  // Moves what the device holds into in_ while in_ has room.
  void Pump();
  void OnSocketError();
  void Release();

  MainPort* port_ = nullptr;
  QPointer<QTcpSocket> socket_;
  QPointer<QSerialPort> serial_;
  QTimer* connectTimer_ = nullptr;
  std::unique_ptr<TelnetSession> telnet_;
  std::string in_;
  bool open_ = false;
  bool socketMode_ = false;
};

}  // namespace quorlen
