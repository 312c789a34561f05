#pragma once
// The report server on Qt: a QTcpServer listens on every address (IPv4 and
// IPv6); each client is its own non-blocking socket, watched by Qt's event
// loop, with keep-alive (platform/socket_options.h). The program's 10 ms tick
// pumps the server. Connection ids count from 1 and skip ids still in use.
//
// The sockets are the system's own, not QTcpSocket: Qt ends a connection as
// soon as the client shuts its sending side, and keeps every byte written in
// a buffer of its own that can only be thrown away whole. Here a client that
// shuts its sending side is read no more, the server is told, and it is
// still served (until a write or the system says that it is gone, or the
// server gives its place to a new client), and the text not yet taken by the
// client's system is held where the server can cut it at a report's end; the
// system itself holds little of it not yet sent (TCP_NOTSENT_LOWAT), so what
// it took reaches even a slow client soon. A connection ends with its sending
// side shut after what the system took, and stays open, what the client
// sends read and thrown away, until the server closes it (once the client
// has closed, or after a bound): a byte the client sends to a closed socket
// makes the system answer with a reset, which throws away what it had not
// yet handed on, and makes most clients give up what they had not read.

#include <QObject>
#include <QTcpServer>
#include <map>

#include "links/links_subsystem.h"
#include "platform/socket_options.h"

class QSocketNotifier;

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
  void Write(ClientId id, std::string_view bytes) override;
  std::size_t Unsent(ClientId id) const override;
  void Cut(ClientId id, std::size_t keep) override;
  void Shut(ClientId id) override;
  void Close(ClientId id) override;
  std::optional<std::uint64_t> Acknowledged(ClientId id) const override;
  std::size_t Wait(int ms) override;
  void Look() override;

  // The socket of a connected client; -1 when there is none.
  qintptr DescriptorOf(ClientId id) const;

 private:
  // Hands each accepted socket over as it is.
  class Listener : public QTcpServer {
   public:
    explicit Listener(QtServerDriver& owner) : owner_(owner) {}

   protected:
    void incomingConnection(qintptr fd) override { owner_.Accept(static_cast<int>(fd)); }

   private:
    QtServerDriver& owner_;
  };

  struct Connection {
    int fd = -1;
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;
    // Written by the server, not yet taken by the system (from out[sent] on).
    std::string out;
    std::size_t sent = 0;
    // The client shut its sending side: it is read no more.
    bool readEnded = false;
    // Its own sending side is shut (Shut): nothing more is written.
    bool shut = false;
    // A write failed: said from the event loop (never inside Write).
    int writeError = 0;
  };

  void Accept(int fd);
  ClientId NextId();
  void Readable(ClientId id) { Read(id); }
  // Reads a piece of what the client sent and hands it to the server, or
  // says the end of its sending, or the connection's failure; the
  // characters read.
  std::size_t Read(ClientId id);
  void WriteReady(ClientId id);
  // Hands the system what it takes of c's text; the characters taken, and
  // the system's error number in error (0 when none).
  std::size_t Send(Connection& c, int& error);
  // The connection ended with the system's error number: the server is told
  // why, while the connection is still there.
  void Ended(ClientId id, int error);
  // Closes c's socket (its sending side shut after what the system took) and
  // lets its watchers go.
  void Finish(Connection& c);

  DeadPeerTimes times_;
  ReportServer* server_ = nullptr;
  Listener listener_{*this};
  std::map<ClientId, Connection> clients_;
  ClientId lastId_ = 0;
};

}  // namespace quorlen
