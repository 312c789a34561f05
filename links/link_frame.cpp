#include "links/link_frame.h"

namespace quorlen {

std::string EpgFrame(std::uint8_t type, std::string_view payload) {
  // The length field holds 16 bits: a longer payload is cut (the program
  // sends short texts only).
  const std::size_t n = std::min<std::size_t>(payload.size(), 0xFFFF - 2);
  const std::size_t length = n + 2;
  std::string f;
  f.reserve(kFrameHead + n);
  f += '\x06';
  f += '\x00';
  f += static_cast<char>((length >> 8) & 0xFF);
  f += static_cast<char>(length & 0xFF);
  f += static_cast<char>(type);
  f += '\x00';
  f.append(payload.substr(0, n));
  return f;
}

std::string OpenFrame(std::uint16_t process) {
  const char p[2] = {static_cast<char>(process & 0xFF), static_cast<char>(process >> 8)};
  return EpgFrame(kFrameOpen, std::string_view(p, 2));
}

std::uint16_t ProcessNumberAt(const DateTime& now) {
  return static_cast<std::uint16_t>((now.minute * 100 + now.second) & 0x3FF);
}

std::string ExpandEpgBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x81) {
      out.append(b - 0x80u, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

bool FrameDecoder::Next(FrameItem& item) {
  if (buffer_.size() < kFrameHead) return false;
  if (buffer_[0] != '\x06') {
    item = {FrameItem::Kind::Plain, 0, std::move(buffer_), 0};
    buffer_.clear();
    return true;
  }
  const std::size_t length =
      (static_cast<std::size_t>(static_cast<std::uint8_t>(buffer_[2])) << 8) |
      static_cast<std::uint8_t>(buffer_[3]);
  if (length < 2 || length > kMaxFrameLength) {
    // Nothing tells where the next frame begins.
    buffer_.clear();
    item = {FrameItem::Kind::BadLength, 0, {}, length};
    return true;
  }
  if (buffer_.size() < length + 4) return false;
  const auto type = static_cast<std::uint8_t>(buffer_[4]);
  item.type = type;
  item.payload.clear();
  switch (type) {
    case kFrameText:
    case kFrameTextToo:
      item.kind = FrameItem::Kind::Text;
      item.payload = buffer_.substr(kFrameHead, length - 2);
      break;
    case kFramePoll:
      item.kind = FrameItem::Kind::Poll;
      break;
    case 1:
    case 3:
    case 4:
    case 6:
      item.kind = FrameItem::Kind::Ignored;
      break;
    default:
      item.kind = FrameItem::Kind::BadType;
      break;
  }
  buffer_.erase(0, length + 4);
  return true;
}

}  // namespace quorlen
