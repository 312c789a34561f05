#include "links/qt/qt_server_driver.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quorlen {

namespace {

// What a client sends is read in pieces of at most this much.
constexpr std::size_t kReadPiece = 64 * 1024;
// At the end of a connection, what the client sent and was not read is read
// up to this much; beyond it the system resets the connection.
constexpr std::size_t kEndReadBound = 1024 * 1024;
// The most of a client's text its system holds not yet sent (beyond what is
// on its way, which the client's window bounds). The system's own bound grows
// to 4 MiB for a client that reads slowly: text it took can neither be cut at
// a report's end nor reach a client that reads 0.3 MB/s within the bound of a
// connection's end. Held by the server instead, it waits at the report's
// place and is dropped, when it must be, in whole reports.
constexpr int kSystemUnsentBound = 64 * 1024;

// The reason a client's connection ended, from the system's error number.
std::string WhyEnded(int error) {
  switch (error) {
    case ECONNRESET:
    case EPIPE:
      return "the client closed it";
    case ETIMEDOUT:
      return std::string("the client stopped answering: ") + std::strerror(error);
    default:
      return std::string("the connection failed: ") + std::strerror(error);
  }
}

// The address of a socket's end (the peer's when peer is set), as text.
std::string AddressOf(int fd, bool peer) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  sockaddr* a = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, a, &size) : ::getsockname(fd, a, &size)) != 0) return {};
  return QHostAddress(a).toString().toLatin1().toStdString();
}

}  // namespace

QtServerDriver::QtServerDriver(DeadPeerTimes times) : times_(times) {}

QtServerDriver::~QtServerDriver() {
  server_ = nullptr;
  for (auto& [id, c] : clients_) Finish(c);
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

void QtServerDriver::Accept(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  // A client that went away without a word frees its slot within a minute,
  // not after the system's two hours.
  SetDeadPeerTimes(fd, times_);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kSystemUnsentBound, sizeof kSystemUnsentBound);
  const ClientId id = NextId();
  Connection& c = clients_[id];
  c.fd = fd;
  c.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(c.reader, &QSocketNotifier::activated, this, [this, id] { Readable(id); });
  c.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
  c.writer->setEnabled(false);
  connect(c.writer, &QSocketNotifier::activated, this, [this, id] { WriteReady(id); });
  const bool admitted =
      server_ != nullptr && server_->Connected(id, AddressOf(fd, true), AddressOf(fd, false));
  if (!admitted) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Finish(it->second);
    clients_.erase(it);
  }
}

std::size_t QtServerDriver::Read(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end() || it->second.readEnded) return 0;
  Connection& c = it->second;
  std::array<char, kReadPiece> piece;
  const ssize_t n = ::recv(c.fd, piece.data(), piece.size(), MSG_DONTWAIT);
  if (n > 0) {
    if (server_ != nullptr) server_->Data(id, std::string_view(piece.data(), std::size_t(n)));
    return std::size_t(n);
  }
  if (n == 0) {
    // The client shut its sending side: its commands end, and it is still
    // served (one that closed altogether is found by the next write, or by
    // the keep-alive probes; the server may give its place to a new client
    // meanwhile).
    c.readEnded = true;
    c.reader->setEnabled(false);
    if (server_ != nullptr) server_->SendingEnded(id);
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  Ended(id, errno);
  return 0;
}

std::size_t QtServerDriver::Send(Connection& c, int& error) {
  error = c.writeError;
  std::size_t took = 0;
  while (error == 0 && c.sent < c.out.size()) {
    const ssize_t n =
        ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.sent += std::size_t(n);
      took += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      error = n < 0 ? errno : EPIPE;
    }
  }
  if (c.sent == c.out.size()) {
    c.out.clear();
    c.sent = 0;
  } else if (c.sent >= kReadPiece && c.sent >= c.out.size() / 2) {
    c.out.erase(0, c.sent);
    c.sent = 0;
  }
  c.writeError = error;
  // A failure is said from the event loop, where the socket shows it at once.
  c.writer->setEnabled(error != 0 || c.sent < c.out.size());
  return took;
}

void QtServerDriver::WriteReady(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  int error = 0;
  const std::size_t took = Send(it->second, error);
  if (error != 0) {
    Ended(id, error);
  } else if (took > 0 && server_ != nullptr) {
    server_->Writable(id);
  }
}

void QtServerDriver::Write(ClientId id, std::string_view bytes) {
  auto it = clients_.find(id);
  if (it == clients_.end() || it->second.shut) return;
  it->second.out.append(bytes);
  int error = 0;
  Send(it->second, error);
}

std::size_t QtServerDriver::Unsent(ClientId id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? 0 : it->second.out.size() - it->second.sent;
}

void QtServerDriver::Cut(ClientId id, std::size_t keep) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Connection& c = it->second;
  c.out.resize(c.sent + std::min(keep, c.out.size() - c.sent));
  int error = 0;
  Send(c, error);
}

void QtServerDriver::Shut(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end() || it->second.shut) return;
  Connection& c = it->second;
  c.out.clear();
  c.sent = 0;
  c.shut = true;
  c.writer->setEnabled(false);
  ::shutdown(c.fd, SHUT_WR);
}

void QtServerDriver::Ended(ClientId id, int error) {
  // The server still finds the connection (what it acknowledged, what it
  // did not take).
  if (server_ != nullptr) server_->Disconnected(id, WhyEnded(error));
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Finish(it->second);
  clients_.erase(it);
}

void QtServerDriver::Finish(Connection& c) {
  for (QSocketNotifier* n : {c.reader, c.writer}) {
    if (n == nullptr) continue;
    n->setEnabled(false);
    n->deleteLater();  // it may be the one whose signal runs
  }
  c.reader = c.writer = nullptr;
  if (c.fd < 0) return;
  std::array<char, 4096> unread;
  for (std::size_t read = 0; read < kEndReadBound;) {
    const ssize_t n = ::recv(c.fd, unread.data(), unread.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    read += std::size_t(n);
  }
  ::shutdown(c.fd, SHUT_WR);
  ::close(c.fd);
  c.fd = -1;
}

void QtServerDriver::Close(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Finish(it->second);
  clients_.erase(it);
}

std::optional<std::uint64_t> QtServerDriver::Acknowledged(ClientId id) const {
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::nullopt;
  return AcknowledgedBytes(it->second.fd);
}

std::size_t QtServerDriver::Wait(int ms) {
  std::vector<pollfd> fds;
  std::vector<ClientId> ids;
  bool shut = false;
  for (const auto& [id, c] : clients_) {
    short events = 0;
    if (c.writeError != 0 || c.sent < c.out.size()) events |= POLLOUT;
    // A shut connection waits for its client's end; one whose client sends
    // no more, for its system's acknowledgements, which no event tells.
    shut = shut || c.shut;
    if (c.shut && !c.readEnded) events |= POLLIN;
    if (events == 0) continue;
    fds.push_back(pollfd{c.fd, events, 0});
    ids.push_back(id);
  }
  if (fds.empty() && !shut) return 0;
  ::poll(fds.data(), fds.size(), ms);
  std::size_t moved = 0;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    auto it = clients_.find(ids[i]);
    if (it == clients_.end()) continue;
    if ((fds[i].events & POLLOUT) != 0) {
      // Each is tried: a system says it takes text only once it has room
      // for much, and may take a little before.
      int error = 0;
      moved += Send(it->second, error);
      if (error != 0) {
        Ended(ids[i], error);
        continue;
      }
    }
    if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) moved += Read(ids[i]);
  }
  return moved;
}

void QtServerDriver::Look() {
  // The system says it takes text again only once it has room for much: a
  // client that reads slowly takes what fits meanwhile.
  std::vector<ClientId> ids;
  for (const auto& [id, c] : clients_) {
    if (c.writeError == 0 && c.sent < c.out.size()) ids.push_back(id);
  }
  for (const ClientId id : ids) WriteReady(id);
  // A client read no more is not watched by the event loop: a reset or the
  // keep-alive's time-out shows in its socket's state.
  std::vector<pollfd> fds;
  ids.clear();
  std::vector<short> ends;
  for (const auto& [id, c] : clients_) {
    if (!c.readEnded) continue;
    fds.push_back(pollfd{c.fd, 0, 0});
    ids.push_back(id);
    // Once its own sending side is shut too, the socket says it is hung up.
    ends.push_back(c.shut ? POLLERR : POLLERR | POLLHUP);
  }
  if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & ends[i]) == 0) continue;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &error, &size);
    Ended(ids[i], error != 0 ? error : ECONNRESET);
  }
}

qintptr QtServerDriver::DescriptorOf(ClientId id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? -1 : it->second.fd;
}

}  // namespace quorlen
