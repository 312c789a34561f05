#include "platform/socket_options.h"

// The kernel's own tcp_info, which has tcpi_bytes_acked (glibc's copy ends
// before it).
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace quorlen {

int SetDeadPeerTimes(int fd, const DeadPeerTimes& times) {
  int first = 0;
  const auto set = [&](int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0 && first == 0) first = errno;
  };
  set(SOL_SOCKET, SO_KEEPALIVE, 1);
  set(IPPROTO_TCP, TCP_KEEPIDLE, times.idleSeconds);
  set(IPPROTO_TCP, TCP_KEEPINTVL, times.intervalSeconds);
  set(IPPROTO_TCP, TCP_KEEPCNT, times.probes);
  return first;
}

std::optional<std::uint64_t> AcknowledgedBytes(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
  // A system older than the field gives a shorter record.
  if (size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    return std::nullopt;
  }
  return info.tcpi_bytes_acked;
}

}  // namespace quorlen
