#pragma once
// The report server on Qt: a QTcpServer on every address (IPv4 and IPv6), a
// QTcpSocket per client with keep-alive (platform/socket_options.h); the
// program's 10 ms tick pumps the server. Connection ids count from 1 and skip
// ids still in use. A connection the system ends is told to the server with
// the reason the socket gave.

#include <QObject>
#include <QTcpServer>
#include <map>

#include "links/links_subsystem.h"
#include "platform/socket_options.h"

class QTcpSocket;

namespace quorlen {

class QtServerDriver : public QObject, public ServerDriver {
  Q_OBJECT
 public:
  // times: how soon an idle client that stopped answering is found.
  explicit QtServerDriver(DeadPeerTimes times = {});
  ~QtServerDriver() override;

  // Starts delivering events to server; null stops.
  void Attach(ReportServer* server) override;

  bool Listen(std::uint16_t port, int& error, std::string& text) override;
  void StopListening() override;
  std::string LocalHostName() const override;
  void Drop(ClientId id) override;
  std::size_t Unsent(ClientId id) const override;
  void Write(ClientId id, std::string_view bytes) override;
  std::optional<std::uint64_t> Acknowledged(ClientId id) const override;

  // The socket of a connected client; -1 when there is none.
  qintptr DescriptorOf(ClientId id) const;

 private:
  void Accept();
  ClientId NextId();

  struct Connection {
    QTcpSocket* socket = nullptr;
    std::string error;  // why the socket ended, when it said
  };

  DeadPeerTimes times_;
  ReportServer* server_ = nullptr;
  QTcpServer listener_;
  std::map<ClientId, Connection> clients_;
  ClientId lastId_ = 0;
};

}  // namespace quorlen
