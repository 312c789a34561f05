/*
 * Gives each link from 1 to kLinkRows its own QTcpSocket, made once here and owned by the driver,
 * and turns the sockets' Qt signals into calls on the attached manager. A signal arriving while no
 * manager is attached is dropped. Open accepts literal IP addresses only. Each error except a
 * remote close reaches the manager through WindowsSocketError together with Qt's text.
 */
#include "links/qt/qt_link_driver.h"

#include <QHostAddress>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

namespace quorlen {

// Any Qt error not listed here gets the same number, 10050.
int WindowsSocketError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return 10061;
    case QAbstractSocket::RemoteHostClosedError:
      return 10054;
    case QAbstractSocket::HostNotFoundError:
      return 11001;
    case QAbstractSocket::SocketAccessError:
      return 10013;
    case QAbstractSocket::SocketResourceError:
      return 10055;
    case QAbstractSocket::SocketTimeoutError:
      return 10060;
    case QAbstractSocket::NetworkError:
      return 10051;
    case QAbstractSocket::AddressInUseError:
      return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
      return 10045;
    default:
      return 10050;
  }
}

QtLinkDriver::QtLinkDriver() {
  for (int n = 1; n <= kLinkRows; ++n) {
    // The read buffer is kept to one pump's reading, so bytes beyond it stay in the system and TCP
    // slows the exchange down.
    auto* s = new QTcpSocket(this);
    s->setReadBufferSize(static_cast<qint64>(kReadPerTick));
    sockets_[static_cast<std::size_t>(n - 1)] = s;
    connect(s, &QTcpSocket::connected, this, [this, s, n] {
      // Set on every connect, since an abort followed by a new connection starts the socket over.
      s->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
      s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      if (manager_ != nullptr) manager_->Connected(n);
    });
    connect(s, &QTcpSocket::readyRead, this, [this, n] {
      if (manager_ != nullptr) manager_->Readable(n);
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s, n](QAbstractSocket::SocketError e) {
      if (manager_ == nullptr) return;
      // This way the manager learns of a remote close only once, through RemoteClosed.
      if (e == QAbstractSocket::RemoteHostClosedError) return;  // disconnected follows
      const std::string text = s->errorString().toLocal8Bit().toStdString();
      manager_->SocketError(n, WindowsSocketError(e), text);
    });
    connect(s, &QTcpSocket::disconnected, this, [this, n] {
      if (manager_ != nullptr) manager_->RemoteClosed(n);
    });
  }
}

QtLinkDriver::~QtLinkDriver() {
  // The manager is cleared and each socket silenced before its abort, so a dying driver calls
  // nothing back.
  manager_ = nullptr;
  for (QTcpSocket* s : sockets_) {
    const QSignalBlocker quiet(s);
    s->abort();
  }
}

void QtLinkDriver::Attach(LinkManager* manager) {
  manager_ = manager;
}

void QtLinkDriver::Open(int n, const std::string& address, std::uint16_t port) {
  QTcpSocket* s = socket(n);
  {
    // Silencing the old connection's abort keeps its disconnect from reaching the manager as news
    // about the new open.
    const QSignalBlocker quiet(s);
    s->abort();
  }
  QHostAddress host;
  if (!host.setAddress(QString::fromLatin1(address.c_str()))) {
    // No name look-up: the error comes as a socket's would, after the call.
    QTimer::singleShot(0, this, [this, n, address] {
      if (manager_ != nullptr) {
        manager_->SocketError(n, 11001, "Not an IP address: \"" + address + "\"");
      }
    });
    // The socket is left unconnected, so IsOpen reports false for this link.
    return;
  }
  s->connectToHost(host, port);
}

void QtLinkDriver::Close(int n) {
  QTcpSocket* s = socket(n);
  const QSignalBlocker quiet(s);
  s->abort();
}

bool QtLinkDriver::IsOpen(int n) const {
  return socket(n)->state() != QAbstractSocket::UnconnectedState;
}

bool QtLinkDriver::IsConnected(int n) const {
  return socket(n)->state() == QAbstractSocket::ConnectedState;
}

void QtLinkDriver::Send(int n, std::string_view bytes) {
  QTcpSocket* s = socket(n);
  // Bytes given while the link is not connected are dropped, not queued.
  if (s->state() != QAbstractSocket::ConnectedState) return;
  s->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Appends at most max bytes. For example, with 10 characters in into, max 100 and 40 bytes
// available, into grows to 50 and 40 is returned. A failed read shrinks into back to 10 and
// returns 0.
std::size_t QtLinkDriver::Read(int n, std::string& into, std::size_t max) {
  QTcpSocket* s = socket(n);
  const qint64 available = s->bytesAvailable();
  if (available <= 0 || max == 0) return 0;
  const std::size_t want = std::min(max, static_cast<std::size_t>(available));
  const std::size_t at = into.size();
  into.resize(at + want);
  const qint64 got = s->read(into.data() + at, static_cast<qint64>(want));
  into.resize(at + static_cast<std::size_t>(std::max<qint64>(got, 0)));
  return static_cast<std::size_t>(std::max<qint64>(got, 0));
}

}  // namespace quorlen
