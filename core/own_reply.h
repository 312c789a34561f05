#pragma once
// The exchange's reply to the program's own log-in on the main port: after
// the log-in dialogue the reception notes the first sequence number it sees,
// and the store writer skips the report that carries it, once.

#include <cstdint>

namespace quorlen {

struct OwnReplyCheck {
  bool PortOwnSeqCheck = false;
  std::int16_t PortOwnSeq = 0;
};

}  // namespace quorlen
