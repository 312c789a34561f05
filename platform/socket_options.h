#pragma once
// How long a TCP peer that went away without a word (a pulled cable, a
// machine that died) may hold a connection, and what it is known to have
// received.
//
// An idle connection is asked with keep-alive probes: the system's default
// waits two hours before it even asks; these times free the connection
// within a minute. No limit is set on how long sent text may wait for the
// peer (TCP_USER_TIMEOUT): on Linux that limit also ends a live connection
// whose reader pauses with a full buffer, however well its system answers.
// A peer that is gone while text waits for it is ended by its user's own
// rule (the report server drops a client that loses text in three hold
// periods in a row), else by the system's retransmission limit (about a
// quarter of an hour).

#include <cstdint>
#include <optional>

namespace quorlen {

struct DeadPeerTimes {
  // Keep-alive probes start after this long without traffic, come this
  // often, and this many unanswered ones end the connection: 20 + 4 * 5 s.
  int idleSeconds = 20;
  int intervalSeconds = 5;
  int probes = 4;
};

// Sets SO_KEEPALIVE, TCP_KEEPIDLE, TCP_KEEPINTVL and TCP_KEEPCNT on the
// socket fd. 0, or the errno of the first that failed (the others are still
// set).
int SetDeadPeerTimes(int fd, const DeadPeerTimes& times = {});

// Of the bytes sent on the connection fd, how many the peer's system has
// acknowledged; nullopt when the system does not say (a closed socket).
std::optional<std::uint64_t> AcknowledgedBytes(int fd);

}  // namespace quorlen
