#pragma once
// Local messages between Quorlen and its companion programs, carried over
// local sockets in the user's private runtime folder. A window that receives
// messages listens on the endpoint named after its title; a sender finds it by
// that title, as a window is found by its title. Only processes of the same
// user are heard: the socket is user-only and every connecting peer's user id
// is checked.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/copy_data.h"

class QLocalServer;
class QLocalSocket;

namespace quorlen {

// The private runtime folder of this user, without a trailing '/'; empty when
// there is none (platform/runtime_folder.h says why).
QString LocalRuntimeFolder();
// The socket path of an endpoint name (see platform/copy_data.h); empty
// without a private runtime folder, so nothing listens or connects anywhere
// else.
QString LocalEndpointPath(const std::string& endpointName);

// True when a live program listens on the endpoint.
bool LocalEndpointAlive(const QString& path);

// Sends one message to the window titled windowTitle. Returns false when no
// such window listens, the listening program runs as another user (it gets
// nothing), or the message could not be handed over within timeoutMs. Blocks at most about that
// long; local connections are made or refused at once.
bool SendCopyData(std::string_view windowTitle, std::uint32_t message, std::string_view data,
                  int timeoutMs = 1000);
// The same to an endpoint path.
bool SendCopyDataTo(const QString& path, std::uint32_t message, std::string_view data,
                    int timeoutMs = 1000);

class LocalMessageServer : public QObject {
  Q_OBJECT
 public:
  explicit LocalMessageServer(QObject* parent = nullptr);
  ~LocalMessageServer() override;

  // Starts listening on the endpoint of windowTitle. A stale socket file left
  // by a dead program is replaced; an endpoint a live program listens on is
  // not: the result is then false and errorText() says so. An empty path
  // (no private runtime folder) listens nowhere, with the reason.
  bool ListenAsWindow(std::string_view windowTitle);
  bool ListenAt(const QString& path);
  void Close();
  bool listening() const;
  QString path() const { return path_; }
  QString errorText() const { return error_; }

  // The most bytes of answers that may wait for a peer that does not read
  // them: sixteen of the largest frames.
  static constexpr qint64 kMostUnread = 16 * (kCopyDataMaxBlock + kCopyDataFrameHeader);

  // Sends a frame back on the connection a message came on, while it is
  // open; false otherwise. A peer that lets more than kMostUnread bytes of
  // answers wait is cut off, and the note (when set) says so; nothing more
  // it sent is heard.
  bool Answer(quintptr connection, std::uint32_t message, std::string_view data);
  void SetNote(std::function<void(const std::string&)> note) { note_ = std::move(note); }

 signals:
  void messageReceived(quint32 message, const QByteArray& data);
  // The same message with the connection it came on, for an answer.
  void messageFromPeer(quintptr connection, quint32 message, const QByteArray& data);

 private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
  std::unordered_map<QLocalSocket*, std::unique_ptr<CopyDataFrameReader>> readers_;
  QString path_;
  QString error_;
  std::function<void(const std::string&)> note_;
};

}  // namespace quorlen
