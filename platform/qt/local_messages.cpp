/*
 * Carries framed messages over local sockets in the user's private runtime folder, through a
 * sender function and a listening server. SendCopyDataTo connects, checks that the peer runs as
 * this user, writes one copy-data frame and disconnects. LocalMessageServer claims an endpoint
 * path and accepts only peers of this user. It keeps one frame reader per connection in readers_
 * and emits each complete message with the socket's address as its connection handle. Answer finds
 * that handle in readers_ and writes back, cutting off a peer whose unread answers grow too large.
 */
#include "platform/qt/local_messages.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/copy_data.h"
#include "platform/runtime_folder.h"

namespace quorlen {
QString LocalRuntimeFolder() {
  return QString::fromLocal8Bit(PrivateRuntimeFolder().path);
}

QString LocalEndpointPath(const std::string& endpointName) {
  const QString folder = LocalRuntimeFolder();
  // Without a runtime folder the path is empty, and LocalEndpointAlive, SendCopyDataTo and
  // ListenAt refuse an empty path before touching a socket.
  if (folder.isEmpty()) return {};
  return QString::fromLocal8Bit(
      LocalEndpointPathIn(folder.toLocal8Bit().toStdString(), endpointName));
}

bool LocalEndpointAlive(const QString& path) {
  if (path.isEmpty()) return false;
  QLocalSocket probe;
  probe.connectToServer(path);
  // A refusal or a 500 ms timeout counts as no live listener; a live one is disconnected again so
  // the probe leaves nothing open.
  const bool alive = probe.waitForConnected(500);
  if (alive) {
    probe.disconnectFromServer();
    if (probe.state() != QLocalSocket::UnconnectedState) probe.waitForDisconnected(200);
  }
  return alive;
}

bool SendCopyDataTo(const QString& path, std::uint32_t message, std::string_view data,
                    int timeoutMs) {
  if (path.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs)) return false;
  // Requests carry user ids and passwords: they go only to a program of this
  // user, whoever managed to listen under the title.
  std::uint32_t peer = 0;
  if (!LocalPeerUid(static_cast<int>(socket.socketDescriptor()), peer) || peer != OwnUid()) {
    socket.abort();
    return false;
  }
  const std::string frame = EncodeCopyDataFrame(message, data);
  if (socket.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size())) {
    return false;
  }
  // The frame counts as handed over only once nothing of it waits in the socket's buffer; a wait
  // that times out fails the send.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool SendCopyData(std::string_view windowTitle, std::uint32_t message, std::string_view data,
                  int timeoutMs) {
  return SendCopyDataTo(LocalEndpointPath(LocalEndpointName(windowTitle)), message, data,
                        timeoutMs);
}

LocalMessageServer::LocalMessageServer(QObject* parent) : QObject(parent) {}

LocalMessageServer::~LocalMessageServer() {
  Close();
}

bool LocalMessageServer::ListenAsWindow(std::string_view windowTitle) {
  return ListenAt(LocalEndpointPath(LocalEndpointName(windowTitle)));
}

bool LocalMessageServer::ListenAt(const QString& path) {
  // Listening again first drops the present endpoint, so a failed call leaves the server not
  // listening at all.
  Close();
  error_.clear();
  if (path.isEmpty()) {
    error_ = QString::fromLocal8Bit(PrivateRuntimeFolder().problem);
    return false;
  }
  // A socket file that answers belongs to a live program and is left alone; one that does not is
  // removed so listen() can take the path.
  if (QFile::exists(path)) {
    if (LocalEndpointAlive(path)) {
      error_ = "another program already listens on " + path;
      return false;
    }
    QLocalServer::removeServer(path);
  }
  auto server = std::make_unique<QLocalServer>(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) {
    error_ = server->errorString();
    return false;
  }
  connect(server.get(), &QLocalServer::newConnection, this, &LocalMessageServer::OnNewConnection);
  // server_ takes ownership only after listening succeeded; on failure the unique_ptr deletes the
  // half-made server.
  server_ = server.release();
  path_ = path;
  return true;
}

void LocalMessageServer::Close() {
  if (server_ == nullptr) return;
  server_->close();
  delete server_;
  server_ = nullptr;
  path_.clear();
}

bool LocalMessageServer::listening() const {
  return server_ != nullptr && server_->isListening();
}

void LocalMessageServer::OnNewConnection() {
  while (server_ != nullptr && server_->hasPendingConnections()) {
    QLocalSocket* socket = server_->nextPendingConnection();
    std::uint32_t uid = 0;
    // A stranger, or a peer whose user id cannot be read, is dropped before it gets a reader, so
    // nothing it sends is heard.
    if (!LocalPeerUid(static_cast<int>(socket->socketDescriptor()), uid) || uid != OwnUid()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    readers_[socket] = std::make_unique<CopyDataFrameReader>();
    // The reader's entry lives as long as the socket: its destruction, including the deleteLater
    // after a disconnect, removes it.
    connect(socket, &QObject::destroyed, this, [this, socket] { readers_.erase(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void LocalMessageServer::OnReadyRead(QLocalSocket* socket) {
  auto it = readers_.find(socket);
  if (it == readers_.end()) return;
  CopyDataFrameReader& reader = *it->second;
  const QByteArray bytes = socket->readAll();
  reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Everything is taken out before anyone hears of it: a receiver may close
  // the connection.
  std::vector<CopyDataMessage> messages;
  CopyDataMessage message;
  while (reader.Next(message)) messages.push_back(std::move(message));
  // A malformed stream aborts the connection, but the messages decoded before the fault are still
  // delivered below.
  if (reader.failed()) socket->abort();
  const auto connection = reinterpret_cast<quintptr>(socket);
  // The socket object lives on until the event loop deletes it, so its
  // state can be asked after each receiver: one cut off for the answers it
  // let wait is heard no more.
  QPointer<QLocalSocket> alive(socket);
  for (const CopyDataMessage& m : messages) {
    // Stops once a receiver's Answer cut this peer off (its reader erased) or the socket is gone.
    if (alive.isNull() || readers_.find(socket) == readers_.end()) break;
    const QByteArray data(m.Data.data(), static_cast<qsizetype>(m.Data.size()));
    emit messageReceived(m.Message, data);
    emit messageFromPeer(connection, m.Message, data);
  }
}

bool LocalMessageServer::Answer(quintptr connection, std::uint32_t message, std::string_view data) {
  for (const auto& entry : readers_) {
    QLocalSocket* const socket = entry.first;
    if (reinterpret_cast<quintptr>(socket) != connection) continue;
    if (socket->state() != QLocalSocket::ConnectedState) return false;
    const std::string frame = EncodeCopyDataFrame(message, data);
    // The limit is reached, not passed, when fifteen of the largest frames wait and a sixteenth is
    // added; with sixteen waiting, any further frame cuts the peer off.
    if (socket->bytesToWrite() + static_cast<qint64>(frame.size()) > kMostUnread) {
      const qint64 waiting = socket->bytesToWrite();
      // Heard no more from here on, and let go at once.
      readers_.erase(socket);
      socket->abort();
      if (note_) {
        note_("Local messages on " + path_.toLocal8Bit().toStdString() +
              ": a program that does not read its answers was cut off (" + std::to_string(waiting) +
              " bytes waited for it)");
      }
      return false;
    }
    return socket->write(frame.data(), static_cast<qint64>(frame.size())) ==
           static_cast<qint64>(frame.size());
  }
  // An unknown handle, such as a socket already cut off or destroyed, gets nothing.
  return false;
}

}  // namespace quorlen
