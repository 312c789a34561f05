#include "links/qt/qt_server_driver.h"

#include <QHostInfo>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <cerrno>

#include "platform/socket_options.h"

namespace quorlen {

QtServerDriver::QtServerDriver() {
  connect(&listener_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

QtServerDriver::~QtServerDriver() {
  server_ = nullptr;
  for (auto& [id, s] : clients_) {
    const QSignalBlocker quiet(s);
    s->abort();
    delete s;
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
  text = listener_.errorString().toStdString();
  return false;
}

void QtServerDriver::StopListening() {
  listener_.close();
}

std::string QtServerDriver::LocalHostName() const {
  return QHostInfo::localHostName().toStdString();
}

ClientId QtServerDriver::NextId() {
  do {
    lastId_ = lastId_ >= 65535 ? 1 : lastId_ + 1;
  } while (clients_.count(lastId_) != 0);
  return lastId_;
}

void QtServerDriver::Accept() {
  while (QTcpSocket* s = listener_.nextPendingConnection()) {
    const ClientId id = NextId();
    clients_[id] = s;
    s->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // A client that went away without a word frees its slot within a minute,
    // not after the system's two hours.
    SetDeadPeerTimes(static_cast<int>(s->socketDescriptor()));
    // What a client sends is read in bounded pieces; lines are cut at 2500.
    s->setReadBufferSize(64 * 1024);
    connect(s, &QTcpSocket::readyRead, this, [this, s, id] {
      const QByteArray bytes = s->readAll();
      if (server_ != nullptr) server_->Data(id, std::string_view(bytes.constData(), bytes.size()));
    });
    connect(s, &QTcpSocket::bytesWritten, this, [this, id] {
      if (server_ != nullptr) server_->Writable(id);
    });
    connect(s, &QTcpSocket::disconnected, this, [this, s, id] {
      clients_.erase(id);
      s->deleteLater();
      if (server_ != nullptr) server_->Disconnected(id);
    });
    const bool admitted =
        server_ != nullptr && server_->Connected(id, s->peerAddress().toString().toStdString(),
                                                 s->localAddress().toString().toStdString());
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
  QTcpSocket* s = it->second;
  clients_.erase(it);
  const QSignalBlocker quiet(s);
  s->abort();
  s->deleteLater();
}

qintptr QtServerDriver::DescriptorOf(ClientId id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? -1 : it->second->socketDescriptor();
}

std::size_t QtServerDriver::Unsent(ClientId id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? 0 : static_cast<std::size_t>(it->second->bytesToWrite());
}

void QtServerDriver::Write(ClientId id, std::string_view bytes) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  it->second->write(bytes.data(), static_cast<qint64>(bytes.size()));
  it->second->flush();
}

}  // namespace quorlen
