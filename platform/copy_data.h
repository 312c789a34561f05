#pragma once
// The messages that Quorlen and its companion programs pass to each other's
// windows: a message number and a block of bytes. The block that every one of
// them uses is the 260-byte CopyDataPayload. Between processes the message
// travels over a local socket as a frame: the message number and the length
// of the block (both 32-bit little-endian), then the block itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen {

// Message numbers.
inline constexpr std::uint32_t kModemSharingMessage = 4321;    // codes 200 and 201
inline constexpr std::uint32_t kDialUpMessage = 4322;          // the dial-up program
inline constexpr std::uint32_t kCommandRequestMessage = 4323;  // command requests

inline constexpr std::size_t kCopyDataPayloadSize = 260;
inline constexpr std::size_t kCopyDataTextMax = 255;
inline constexpr std::size_t kCopyDataCodeOffset = 256;

// Codes of the modem-sharing message.
inline constexpr std::uint32_t kModemTakenCode = 200;
inline constexpr std::uint32_t kModemReturnedCode = 201;

// Byte 0 the text length, bytes 1..255 the text (zero after its end), bytes
// 256..259 the code, little-endian.
struct CopyDataPayload {
  std::string Text;  // a longer text is cut to 255 bytes when encoded
  std::uint32_t Code = 0;

  std::array<std::uint8_t, kCopyDataPayloadSize> Encode() const;
  std::string EncodeAsString() const;
  // Nothing when the block is shorter than 260 bytes.
  static std::optional<CopyDataPayload> Decode(std::string_view block);
};

struct CopyDataMessage {
  std::uint32_t Message = 0;
  std::string Data;  // the block, byte for byte
};

inline constexpr std::size_t kCopyDataFrameHeader = 8;
// The largest block a receiver accepts; a longer one ends the connection.
inline constexpr std::size_t kCopyDataMaxBlock = 65536;

std::string EncodeCopyDataFrame(std::uint32_t message, std::string_view data);

// Cuts frames out of a byte stream. Bytes go in with Feed; complete messages
// come out with Next. A frame announcing more than kCopyDataMaxBlock bytes
// marks the stream as failed (the sender is not one of ours).
class CopyDataFrameReader {
 public:
  void Feed(std::string_view bytes);
  bool Next(CopyDataMessage& out);
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  bool failed_ = false;
};

// The name of the local endpoint of a window title: readable, file-name safe
// and short enough for a socket path whatever the title, unique by a hash of
// the title's bytes.
std::string LocalEndpointName(std::string_view windowTitle);
// The name of the endpoint a running copy listens on for "raise", made from
// its data directory.
std::string InstanceEndpointName(std::string_view dataDirectory);
// The socket path of endpoint `name` in `folder`. A socket's path holds at
// most kLocalSocketPathMax bytes, so in a deep folder a name of the form
// "<kind>-<readable part>-<hash>" loses its readable part and keeps
// "<kind>-<hash>": both ends still find the same endpoint, where the whole
// name would have no socket at all.
inline constexpr std::size_t kLocalSocketPathMax = 107;
std::string LocalEndpointPathIn(std::string_view folder, std::string_view name);

// The user id of the process at the other end of a connected local socket.
// False when the system cannot tell.
bool LocalPeerUid(int socketFd, std::uint32_t& uid);
std::uint32_t OwnUid();

}  // namespace quorlen
