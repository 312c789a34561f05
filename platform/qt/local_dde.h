#pragma once
// The DDE replacement: a server for one service and topic on the local
// message layer (user-only endpoint, peer user checked), and the client side
// that executes a macro on another program's topic. The frames are those of
// platform/dde_frames.h; docs/local_dde.md describes the conversation.

#include <QObject>
#include <string>
#include <string_view>

#include "platform/dde_frames.h"
#include "platform/qt/local_messages.h"

namespace quorlen {

class LocalDde : public QObject, public DdeClient {
  Q_OBJECT
 public:
  explicit LocalDde(QObject* parent = nullptr);
  // Who carries out the transactions; without one every transaction is
  // answered "0".
  void SetHandler(DdeServerHandler* handler) { handler_ = handler; }
  // Where a line goes that says a client was cut off (it let too many
  // answers wait, LocalMessageServer::kMostUnread).
  void SetNote(std::function<void(const std::string&)> note) { server_.SetNote(std::move(note)); }

  // Serves topic of service (names without case). False when the endpoint
  // cannot be made (errorText() says why).
  bool Listen(std::string_view service, std::string_view topic);
  void Close();
  bool listening() const { return server_.listening(); }
  QString path() const { return server_.path(); }
  QString errorText() const { return server_.errorText(); }

  // DdeClient: connects to the service and topic and sends the macro,
  // without waiting for the program's answer; gives up after kTimeoutMs.
  bool Execute(const std::string& service, const std::string& topic,
               const std::string& macro) override;

 private:
  void OnMessage(quintptr connection, quint32 message, const QByteArray& data);

  DdeServerHandler* handler_ = nullptr;
  LocalMessageServer server_;
  static constexpr int kTimeoutMs = 1000;
};

}  // namespace quorlen
