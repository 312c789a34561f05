/*
 * Opens the main port as a TCP client or a serial line, turns Qt's signals into the MainPort's
 * events (connect, disconnect, error, data available), and keeps received bytes in in_. Pump moves
 * device bytes into in_ only while in_ is below its room, through the telnet session when there is
 * one; InCount, Read and WaitForData all pump first. Open closes an open device before making a
 * new one, and Release detaches the signals before dropping a device, so its end raises no event.
 * A single-shot timer turns a connection that never completes into a time-out error.
 */
#include "mainport/qt/qt_port_transport.h"

#include <termios.h>

#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include "platform/qt/latin1_text.h"
#include "platform/qt/local_text.h"

namespace quorlen {
namespace {

// The socket layer's codes and texts for what Qt reports.
struct SocketErrorCode {
  QAbstractSocket::SocketError error;
  int code;
  const char* text;
};
// Codes for the Qt errors listed; any other error goes out as a connection reset with Qt's own
// text (see OnSocketError).
constexpr SocketErrorCode kSocketErrors[] = {
    {QAbstractSocket::ConnectionRefusedError, kErrorConnectionRefused, "Connection refused"},
    {QAbstractSocket::HostNotFoundError, kErrorHostNotFound, "Host name not found"},
    {QAbstractSocket::SocketTimeoutError, kErrorTimedOut, "Connection timed out"},
    {QAbstractSocket::NetworkError, kErrorNetwork, "Network is down"},
    {QAbstractSocket::SocketAccessError, 10013, "Permission denied"},
    {QAbstractSocket::SocketResourceError, 10055, "No buffer space available"},
    {QAbstractSocket::AddressInUseError, 10048, "Address already in use"},
    {QAbstractSocket::SocketAddressNotAvailableError, 10049, "Address not available"},
};

// Maps the settings' parity number: 1 odd, 2 even, 3 mark, 4 space; 0 and any other value mean no
// parity.
QSerialPort::Parity ParityOf(std::uint8_t p) {
  switch (p) {
    case 1:
      return QSerialPort::OddParity;
    case 2:
      return QSerialPort::EvenParity;
    case 3:
      return QSerialPort::MarkParity;
    case 4:
      return QSerialPort::SpaceParity;
    default:
      return QSerialPort::NoParity;
  }
}

}  // namespace

QtPortTransport::QtPortTransport(QObject* parent) : QObject(parent) {
  connectTimer_ = new QTimer(this);
  connectTimer_->setSingleShot(true);
  connect(connectTimer_, &QTimer::timeout, this, [this] {
    // Fires only if connected never came, since connected stops the timer; a socket already gone
    // or connected is left alone, otherwise abort drops the attempt and the port hears a time-out.
    if (!socket_ || socket_->state() == QAbstractSocket::ConnectedState) return;
    socket_->abort();
    if (port_) port_->ComPort1WsError(kErrorTimedOut, "Connection timed out");
  });
}

QtPortTransport::~QtPortTransport() {
  // The program ends: no events go out any more.
  port_ = nullptr;
  // Release detaches the signals before it aborts, so the release raises nothing either.
  Release();
}

bool QtPortTransport::Open(const PortOpenRequest& request, std::string& error) {
  // An open device is closed and released before the new one is made, and in_ is emptied either
  // way.
  Close();
  in_.clear();
  return request.socket ? OpenSocket(request, error) : OpenSerial(request, error);
}

bool QtPortTransport::OpenSocket(const PortOpenRequest& request, std::string& error) {
  socketMode_ = true;
  auto* socket = new QTcpSocket(this);
  socket_ = socket;
  // Bounds Qt's own read buffer as well, so unread data stays with the operating system and TCP's
  // window holds the exchange back.
  socket->setReadBufferSize(kSocketReadBufferSize);
  if (request.telnet) {
    // With telnet, received data goes through the session, which appends only what it passes on to
    // in_; the second callback writes the session's replies to the peer, and the third hands
    // protocol faults to the port as notes.
    telnet_ = std::make_unique<TelnetSession>(
        [this](std::string_view data) { in_.append(data); },
        [this](std::string_view toPeer) {
          // Option refusals: dropped when the peer does not read its answers.
          if (socket_ && socket_->bytesToWrite() < kBufferSize) {
            socket_->write(toPeer.data(), static_cast<qint64>(toPeer.size()));
          }
        },
        [this](const std::string& note) {
          if (port_) port_->NoteProtocolFault(note);
        });
  }
  connect(socket, &QTcpSocket::connected, this, [this] {
    connectTimer_->stop();
    if (port_) port_->ComPort1WsConnect();
  });
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    if (port_) port_->ComPort1WsDisconnect();
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this] { OnSocketError(); });
  connect(socket, &QTcpSocket::readyRead, this, [this] {
    if (port_) port_->DataAvailable();
  });
  // An empty address fails here, before any connection attempt: the caller gets the text in error
  // and IsOpen stays false.
  if (request.address.empty()) {
    error = "no address";
    return false;
  }
  open_ = true;
  // The timer starts before connectToHost, so the name lookup counts toward the time-out as well.
  connectTimer_->start(kConnectTimeoutMs);
  socket->connectToHost(QString::fromLatin1(request.address.c_str()), request.port);
  return true;
}

void QtPortTransport::OnSocketError() {
  if (!socket_) return;
  const QAbstractSocket::SocketError e = socket_->error();
  // A peer that closes is a disconnect, which the disconnected signal reports.
  if (e == QAbstractSocket::RemoteHostClosedError) return;
  // Any other error ends the connection attempt, so the timer must not report it a second time.
  connectTimer_->stop();
  int code = kErrorConnectionReset;
  std::string text = Local8(socket_->errorString());
  // Starts from a connection reset with Qt's text and takes the table's code and text where the
  // error is listed; e.g. HostNotFoundError gives kErrorHostNotFound and "Host name not found".
  for (const SocketErrorCode& s : kSocketErrors) {
    if (s.error == e) {
      code = s.code;
      text = s.text;
    }
  }
  if (port_) port_->ComPort1WsError(code, text);
}

bool QtPortTransport::OpenSerial(const PortOpenRequest& request, std::string& error) {
  socketMode_ = false;
  const SerialLineSettings& s = request.serial;
  auto* serial = new QSerialPort(this);
  serial_ = serial;
  serial->setPortName(QString::fromLocal8Bit(s.device.c_str()));
  // The same room Pump allows in_ for a serial line.
  serial->setReadBufferSize(kBufferSize);
  if (!serial->open(QIODevice::ReadWrite)) {
    error = s.device + ": " + Local8(serial->errorString());
    Release();
    return false;
  }
  serial->setBaudRate(s.baud);
  // Data bits outside 5 to 8 fall back to 8; stop bits are two only for the value 2, one for
  // anything else.
  serial->setDataBits(s.dataBits >= 5 && s.dataBits <= 8
                          ? static_cast<QSerialPort::DataBits>(s.dataBits)
                          : QSerialPort::Data8);
  serial->setParity(ParityOf(s.parity));
  serial->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  serial->setFlowControl(QSerialPort::HardwareControl);
  // RTS/CTS and XON/XOFF together, with the configured characters: QSerialPort
  // offers one or the other, so the line gets both here.
  termios tio{};
  const int fd = static_cast<int>(serial->handle());
  // Only when Qt exposes a descriptor whose attributes can be read; otherwise the line keeps Qt's
  // hardware flow control alone.
  if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
    tio.c_cflag |= CRTSCTS;
    tio.c_iflag |= IXON | IXOFF;
    // The configured XON and XOFF characters become the line's start and stop characters.
    tio.c_cc[VSTART] = static_cast<cc_t>(s.xon);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoff);
    tcsetattr(fd, TCSANOW, &tio);
  }
  connect(serial, &QSerialPort::readyRead, this, [this] {
    if (port_) port_->DataAvailable();
  });
  connect(serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    // NoError is not a line error; every other error reaches the port as one.
    if (e == QSerialPort::NoError || !port_) return;
    port_->ComPort1TriggerLineError();
  });
  open_ = true;
  return true;
}

void QtPortTransport::Close() {
  // Closing twice, or closing what never opened, does nothing.
  if (!open_) return;
  open_ = false;
  connectTimer_->stop();
  if (socket_) {
    QTcpSocket* socket = socket_;
    // A polite close first; if it does not finish at once, the caller blocks for up to half a
    // second, and abort cuts whatever is still left.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
      socket->disconnectFromHost();
      if (socket->state() != QAbstractSocket::UnconnectedState) socket->waitForDisconnected(500);
      if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
    }
  }
  Release();
}

void QtPortTransport::Release() {
  if (socket_) {
    // deleteLater leaves the deletion to the event loop, so a release from inside one of the
    // device's own signals does not delete it while that signal runs.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  if (serial_) {
    serial_->disconnect(this);
    serial_->close();
    serial_->deleteLater();
    serial_ = nullptr;
  }
  // The telnet session's state and any bytes not yet read go with the device.
  telnet_.reset();
  in_.clear();
}

void QtPortTransport::Pump() {
  QIODevice* device =
      socket_ ? static_cast<QIODevice*>(socket_.data()) : static_cast<QIODevice*>(serial_.data());
  if (device == nullptr) return;
  char chunk[16384];
  // The check comes before each read, so in_ can pass room by up to one chunk; e.g. a socket's in_
  // at 60000 bytes can reach 76384 after one more read.
  const auto room = static_cast<std::size_t>(socket_ ? kSocketReadBufferSize : kBufferSize);
  while (in_.size() < room && device->bytesAvailable() > 0) {
    const qint64 n = device->read(chunk, sizeof chunk);
    if (n <= 0) break;
    if (telnet_) {
      telnet_->Receive(std::string_view(chunk, static_cast<std::size_t>(n)));
    } else {
      in_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

std::size_t QtPortTransport::InCount() const {
  // InCount is const to its callers but pumps, so the count includes what the device delivered
  // since the last read.
  const_cast<QtPortTransport*>(this)->Pump();
  return in_.size();
}

std::string QtPortTransport::Read(std::size_t max) {
  Pump();
  const std::size_t n = std::min(max, in_.size());
  // Reads take from the front; e.g. with 10 bytes waiting, Read(4) returns the first four and
  // leaves six.
  std::string out = in_.substr(0, n);
  in_.erase(0, n);
  return out;
}

int QtPortTransport::OutFree() const {
  qint64 pending = 0;
  if (socket_) {
    pending = socket_->bytesToWrite();
  } else if (serial_) {
    pending = serial_->bytesToWrite();
  } else {
    return 0;
  }
  // Room is reckoned against kBufferSize for both kinds of port and never goes below 0; with no
  // device there is none.
  return static_cast<int>(std::max<qint64>(0, kBufferSize - pending));
}

bool QtPortTransport::Put(std::string_view bytes) {
  // A write larger than the free room is refused whole rather than cut, and nothing goes out while
  // the transport is not open.
  if (!open_ || static_cast<int>(bytes.size()) > OutFree()) return false;
  if (socket_) {
    if (socket_->state() != QAbstractSocket::ConnectedState) return false;
    // Through telnet the session does the writing, so no byte count is compared here.
    if (telnet_) {
      telnet_->Send(bytes);
      return true;
    }
    return socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
  }
  if (serial_) {
    return serial_->write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
  }
  return false;
}

void QtPortTransport::SetBreak(bool on) {
  if (serial_) {
    // On a serial line, on and off set and clear the break; through telnet only on sends a break,
    // and a plain socket sends nothing.
    serial_->setBreakEnabled(on);
  } else if (on && telnet_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
    telnet_->SendBreak();
  }
}

void QtPortTransport::ClearLineError() {
  if (serial_) {
    serial_->clearError();
    // Both directions are emptied, so nothing from before the error is read afterward; a socket's
    // unread bytes are read and dropped.
    serial_->clear(QSerialPort::AllDirections);
  } else if (socket_) {
    socket_->readAll();
  }
  in_.clear();
}

std::string QtPortTransport::OwnAddress() const {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return {};
  // Empty unless the socket is connected.
  return Latin1Bytes(socket_->localAddress().toString());
}

bool QtPortTransport::WaitForData(int ms) {
  // Bytes already in in_ answer at once. Otherwise this blocks up to ms for the device and then
  // counts through InCount, so data that leaves nothing in in_ after telnet still gives false.
  if (!in_.empty()) return true;
  QIODevice* device =
      socket_ ? static_cast<QIODevice*>(socket_.data()) : static_cast<QIODevice*>(serial_.data());
  if (device == nullptr) return false;
  if (device->bytesAvailable() == 0 && !device->waitForReadyRead(ms)) return false;
  return InCount() > 0;
}

}  // namespace quorlen
