#include "links/qt/qt_server_driver.h"

#include <QHostInfo>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <cerrno>

namespace quorlen {

QtServerDriver::QtServerDriver(DeadPeerTimes times) : times_(times) {
  connect(&listener_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

QtServerDriver::~QtServerDriver() {
  server_ = nullptr;
  for (auto& [id, c] : clients_) {
    const QSignalBlocker quiet(c.socket);
    c.socket->abort();
    delete c.socket;
  }
}

void QtServerDriver::Attach(ReportServer* server) {
  server_ = server;
}

bool QtServerDriver::Listen(std::uint16_t port, int& error, std::string& text) {
  listener_.close();
  if (listener_.listen(QHostAddress::Any, port)) return true;
  switch (listener_.serverError()) {
    case QAbstractSocket::SocketAccessError:
      error = EACCES;
      break;
    case QAbstractSocket::AddressInUseError:
      error = EADDRINUSE;
      break;
    default:
      error = EINVAL;
      break;
  }
  text = listener_.errorString().toLocal8Bit().toStdString();
  return false;
}

void QtServerDriver::StopListening() {
  listener_.close();
}

std::string QtServerDriver::LocalHostName() const {
  return QHostInfo::localHostName().toLocal8Bit().toStdString();
}

ClientId QtServerDriver::NextId() {
  do {
    lastId_ = lastId_ >= 65535 ? 1 : lastId_ + 1;
  } while (clients_.count(lastId_) != 0);
  return lastId_;
}

namespace {

// The reason a client's connection ended, from what its socket said.
std::string WhyEnded(QAbstractSocket::SocketError error, const QString& text) {
  switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
      return "the client closed it";
    case QAbstractSocket::SocketTimeoutError:
      return "the client stopped answering: " + text.toLocal8Bit().toStdString();
    default:
      return "the connection failed: " + text.toLocal8Bit().toStdString();
  }
}

}  // namespace

void QtServerDriver::Accept() {
  while (QTcpSocket* s = listener_.nextPendingConnection()) {
    const ClientId id = NextId();
    clients_[id] = Connection{s, {}};
    s->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // A client that went away without a word frees its slot within a minute,
    // not after the system's two hours.
    SetDeadPeerTimes(static_cast<int>(s->socketDescriptor()), times_);
    // What a client sends is read in bounded pieces; lines are cut at 2500.
    s->setReadBufferSize(64 * 1024);
    connect(s, &QTcpSocket::readyRead, this, [this, s, id] {
      const QByteArray bytes = s->readAll();
      if (server_ != nullptr) server_->Data(id, std::string_view(bytes.constData(), bytes.size()));
    });
    connect(s, &QTcpSocket::bytesWritten, this, [this, id] {
      if (server_ != nullptr) server_->Writable(id);
    });
    connect(s, &QAbstractSocket::errorOccurred, this,
            [this, s, id](QAbstractSocket::SocketError e) {
              auto it = clients_.find(id);
              if (it != clients_.end() && it->second.error.empty())
                it->second.error = WhyEnded(e, s->errorString());
            });
    connect(s, &QTcpSocket::disconnected, this, [this, s, id] {
      auto it = clients_.find(id);
      std::string why = it != clients_.end() ? it->second.error : std::string();
      if (why.empty()) why = WhyEnded(QAbstractSocket::RemoteHostClosedError, {});
      // The server still finds the connection (what it acknowledged).
      if (server_ != nullptr) server_->Disconnected(id, why);
      clients_.erase(id);
      s->deleteLater();
    });
    const bool admitted =
        server_ != nullptr &&
        server_->Connected(id, s->peerAddress().toString().toLatin1().toStdString(),
                           s->localAddress().toString().toLatin1().toStdString());
    if (!admitted) {
      clients_.erase(id);
      const QSignalBlocker quiet(s);
      s->abort();
      s->deleteLater();
    }
  }
}

void QtServerDriver::Drop(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  QTcpSocket* s = it->second.socket;
  clients_.erase(it);
  const QSignalBlocker quiet(s);
  s->abort();
  s->deleteLater();
}

qintptr QtServerDriver::DescriptorOf(ClientId id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? -1 : it->second.socket->socketDescriptor();
}

std::size_t QtServerDriver::Unsent(ClientId id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? 0 : static_cast<std::size_t>(it->second.socket->bytesToWrite());
}

void QtServerDriver::Write(ClientId id, std::string_view bytes) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  QTcpSocket* s = it->second.socket;
  s->write(bytes.data(), static_cast<qint64>(bytes.size()));
  s->flush();
}

std::optional<std::uint64_t> QtServerDriver::Acknowledged(ClientId id) const {
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::nullopt;
  const qintptr fd = it->second.socket->socketDescriptor();
  if (fd < 0 || it->second.socket->state() != QAbstractSocket::ConnectedState) return std::nullopt;
  return AcknowledgedBytes(static_cast<int>(fd));
}

}  // namespace quorlen
