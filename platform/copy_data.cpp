/*
 * Builds and parses the bytes the programs exchange: the fixed 260-byte payload, the frames that
 * carry any block over a local socket, and the names and paths of local endpoints. Every integer
 * is written little-endian by PutU32 and read back by GetU32. CopyDataFrameReader buffers the
 * bytes it is fed and gives out one whole frame per call to Next, so a caller calls Next after
 * each Feed until it returns false. The endpoint helpers add a hash so that any title or folder
 * gives a short, file-name safe name.
 */
#include "platform/copy_data.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

namespace quorlen {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads four bytes at `at`, lowest first; the caller makes sure that at + 4 lies within b.
std::uint32_t GetU32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

std::uint64_t Fnv1a64(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : s) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

std::string Hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Every byte other than a letter, digit, '-' or '_' becomes '_', and at most max bytes are kept:
// "Log 1/2" becomes "Log_1_2".
std::string SafePart(std::string_view s, std::size_t max) {
  std::string out;
  for (char c : s) {
    if (out.size() >= max) break;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    out.push_back(keep ? c : '_');
  }
  return out;
}

}  // namespace

std::array<std::uint8_t, kCopyDataPayloadSize> CopyDataPayload::Encode() const {
  std::array<std::uint8_t, kCopyDataPayloadSize> block{};
  // The length must fit in byte 0, hence the cut at 255; because the block starts zeroed, every
  // byte after the text is 0.
  const std::size_t n = Text.size() < kCopyDataTextMax ? Text.size() : kCopyDataTextMax;
  block[0] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) block[1 + i] = static_cast<std::uint8_t>(Text[i]);
  for (std::size_t i = 0; i < 4; ++i) {
    block[kCopyDataCodeOffset + i] = static_cast<std::uint8_t>((Code >> (8 * i)) & 0xFF);
  }
  return block;
}

std::string CopyDataPayload::EncodeAsString() const {
  const auto block = Encode();
  return std::string(block.begin(), block.end());
}

std::optional<CopyDataPayload> CopyDataPayload::Decode(std::string_view block) {
  // With at least 260 bytes, a length of at most 255 never reads into the code at 256; any bytes
  // past 260 are ignored.
  if (block.size() < kCopyDataPayloadSize) return std::nullopt;
  CopyDataPayload p;
  const std::size_t n = static_cast<std::uint8_t>(block[0]);
  p.Text.assign(block.substr(1, n));
  p.Code = GetU32(block, kCopyDataCodeOffset);
  return p;
}

std::string EncodeCopyDataFrame(std::uint32_t message, std::string_view data) {
  std::string out;
  out.reserve(kCopyDataFrameHeader + data.size());
  PutU32(out, message);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out.append(data);
  return out;
}

void CopyDataFrameReader::Feed(std::string_view bytes) {
  if (!failed_) buffer_.append(bytes);
}

bool CopyDataFrameReader::Next(CopyDataMessage& out) {
  if (failed_ || buffer_.size() < kCopyDataFrameHeader) return false;
  // The length is checked as soon as the header is in, before the body is buffered, so an
  // oversized frame fails at once rather than growing the buffer. The failure then sticks, and
  // Feed drops every later byte.
  const std::uint32_t length = GetU32(buffer_, 4);
  if (length > kCopyDataMaxBlock) {
    failed_ = true;
    buffer_.clear();
    return false;
  }
  if (buffer_.size() < kCopyDataFrameHeader + length) return false;
  out.Message = GetU32(buffer_, 0);
  out.Data = buffer_.substr(kCopyDataFrameHeader, length);
  // Only the consumed frame is removed; bytes of the next frame stay for the next call.
  buffer_.erase(0, kCopyDataFrameHeader + length);
  return true;
}

std::string LocalEndpointName(std::string_view windowTitle) {
  // The hash covers the raw title, so titles that sanitise alike still get different names. A name
  // is at most 3 + 40 + 1 + 16 = 60 bytes.
  return "qw-" + SafePart(windowTitle, 40) + "-" + Hex64(Fnv1a64(windowTitle));
}

std::string InstanceEndpointName(std::string_view dataDirectory) {
  return "qi-" + Hex64(Fnv1a64(dataDirectory));
}

std::string LocalEndpointPathIn(std::string_view folder, std::string_view name) {
  std::string path = std::string(folder) + "/";
  // Neither the kind nor the hash holds a '-', so the first and last dashes bound the readable
  // part even when it has dashes of its own. "qi-<hash>" has only one dash, so kind == hash and it
  // is kept whole.
  const std::size_t kind = name.find('-');
  const std::size_t hash = name.rfind('-');
  if (path.size() + name.size() > kLocalSocketPathMax && kind != hash) {
    // For example, "qw-Log_1_2-<hash>" becomes "qw-<hash>".
    path.append(name.substr(0, kind)).append(name.substr(hash));
  } else {
    path.append(name);
  }
  return path;
}

bool LocalPeerUid(int socketFd, std::uint32_t& uid) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the peer's credentials; an answer of the wrong size counts as a failure, the
  // same as an error.
  if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return false;
  }
  uid = cred.uid;
  return true;
}

std::uint32_t OwnUid() {
  return ::getuid();
}

}  // namespace quorlen
