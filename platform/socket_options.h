#pragma once
// How long a TCP peer that went away without a word (a pulled cable, a
// machine that died, a client that stopped answering) may hold a connection.
// The system's keep-alive default waits two hours before it even asks; these
// times free the connection within a minute.

namespace quorlen {

// Keep-alive probes start after this long without traffic, come this often,
// and this many unanswered ones end the connection: 20 + 4 * 5 = 40 s.
inline constexpr int kKeepAliveIdleSeconds = 20;
inline constexpr int kKeepAliveIntervalSeconds = 5;
inline constexpr int kKeepAliveProbes = 4;
// Sent text unacknowledged this long ends the connection.
inline constexpr unsigned kUnacknowledgedLimitMs = 45000;

// Sets SO_KEEPALIVE, TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT and
// TCP_USER_TIMEOUT on the socket fd. 0, or the errno of the first that failed
// (the others are still set).
int SetDeadPeerTimes(int fd);

}  // namespace quorlen
