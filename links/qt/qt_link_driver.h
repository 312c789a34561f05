#pragma once
// The links' sockets on Qt: one QTcpSocket per link (literal IP addresses
// only, keep-alive on, a read buffer of one pump's reading so TCP holds the
// exchange back while the link's queue is full); the program's 10 ms tick
// pumps the manager. Socket errors reach the manager with the Windows
// numbers the link messages show, and Qt's text.

#include <QAbstractSocket>
#include <QObject>
#include <array>

#include "links/links_subsystem.h"

class QTcpSocket;

namespace quorlen {

// The Windows socket error number shown for a Qt socket error.
int WindowsSocketError(QAbstractSocket::SocketError error);

class QtLinkDriver : public QObject, public LinkDriver {
  Q_OBJECT
 public:
  QtLinkDriver();
  ~QtLinkDriver() override;

  void Attach(LinkManager* manager) override;

  void Open(int n, const std::string& address, std::uint16_t port) override;
  void Close(int n) override;
  bool IsOpen(int n) const override;
  bool IsConnected(int n) const override;
  void Send(int n, std::string_view bytes) override;
  std::size_t Read(int n, std::string& into, std::size_t max) override;
  bool HasUnread(int n) const override;

 private:
  QTcpSocket* socket(int n) const { return sockets_.at(static_cast<std::size_t>(n - 1)); }

  LinkManager* manager_ = nullptr;
  std::array<QTcpSocket*, kLinkRows> sockets_{};
};

}  // namespace quorlen
