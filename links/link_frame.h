#pragma once
// The framed protocol of the exchanges' multi-processor test monitor: frames
// of 06 00, a big-endian length of what follows the length field, a type byte
// and 00, then the payload. The decoder owns no socket: bytes go in, whole
// frames (or plain text, when the bytes are no frames at all) come out; it
// buffers at most one frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorlen {

// A framed link always connects to this port.
inline constexpr std::uint16_t kFramedPort = 44299;

// Frame types.
inline constexpr std::uint8_t kFrameOpen = 1;
inline constexpr std::uint8_t kFrameText = 2;
inline constexpr std::uint8_t kFrameSend = 4;
inline constexpr std::uint8_t kFrameTextToo = 5;
inline constexpr std::uint8_t kFramePrompt = 6;
inline constexpr std::uint8_t kFramePoll = 7;
inline constexpr std::uint8_t kFramePollAnswer = 8;

// Bytes before the payload; the length counts from the type byte on.
inline constexpr std::size_t kFrameHead = 6;

std::string EpgFrame(std::uint8_t type, std::string_view payload = {});
// The open frame: the process number, low byte first.
std::string OpenFrame(std::uint16_t process);
// The process number chosen when none is set: the time's minutes and
// seconds read as the number mmss, masked to 0..1023.
std::uint16_t ProcessNumberAt(const DateTime& now);
// Blank compression of received text: a byte 0x81..0xFF stands for
// (byte - 0x80) blanks.
std::string ExpandEpgBlanks(std::string_view text);

struct FrameItem {
  enum class Kind : std::uint8_t {
    Text,       // a text frame (type 2 or 5): payload
    Poll,       // type 7: answer with type 8
    Ignored,    // types 1, 3, 4, 6
    BadType,    // type 0 or above 7: skipped by its length
    Plain,      // the bytes were no frame: payload is the whole text
    BadLength,  // a length below 2 or beyond kMaxFrameLength: what follows
                // its head is skipped up to the next frame's head
    Skipped     // the next frame's head after a bad length was found:
                // length the bad length, skipped the bytes skipped,
                // payload the first of them
  };
  Kind kind;
  std::uint8_t type = 0;
  std::string payload;
  std::size_t length = 0;  // BadLength, Skipped: the length the frame gave
  std::size_t skipped = 0;
};

// The longest length a frame may give. A monitor sends its text in frames
// of one output block, well under a packet or two (a link reads 1501 bytes
// at a time); a length far beyond that is a broken frame, and waiting for it
// would swallow every frame after it, up to 64 KiB.
inline constexpr std::size_t kMaxFrameLength = 16 * 1024;

class FrameDecoder {
 public:
  // The bytes skipped after a bad length that Skipped gives at most.
  static constexpr std::size_t kSkippedKept = 200;

  void Append(std::string_view bytes);
  // The next item when one is complete. A buffer of fewer than 6 bytes, or a
  // frame not yet whole, waits for more.
  bool Next(FrameItem& item);
  std::size_t buffered() const { return buffer_.size() - at_; }
  // Looking for the next frame's head after a bad length: how many bytes
  // were skipped so far, and the first of them.
  bool resyncing() const { return resync_; }
  const FrameItem& skipping() const { return skip_; }
  void Clear();

 private:
  std::string buffer_;
  std::size_t at_ = 0;  // where the bytes not yet taken begin
  bool resync_ = false;
  FrameItem skip_{FrameItem::Kind::Skipped, 0, {}, 0, 0};
};

}  // namespace quorlen
