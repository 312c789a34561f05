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

namespace {

std::size_t LengthAt(std::string_view b, std::size_t at) {
  return (static_cast<std::size_t>(static_cast<std::uint8_t>(b[at + 2])) << 8) |
         static_cast<std::uint8_t>(b[at + 3]);
}

// A frame's head could begin at `at` (its six bytes are there): 06 00, a
// length of 2 to kMaxFrameLength, a type of 1 to 8, 00. Text never holds
// 06 00; a monitor's frames always do.
bool FrameHeadAt(std::string_view b, std::size_t at) {
  const std::size_t length = LengthAt(b, at);
  const auto type = static_cast<std::uint8_t>(b[at + 4]);
  return b[at] == '\x06' && b[at + 1] == '\x00' && length >= 2 && length <= kMaxFrameLength &&
         type >= 1 && type <= 8 && b[at + 5] == '\x00';
}

}  // namespace

void FrameDecoder::Append(std::string_view bytes) {
  // What was taken goes before the buffer grows: it stays one frame or so.
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  buffer_.append(bytes);
}

void FrameDecoder::Clear() {
  buffer_.clear();
  at_ = 0;
  resync_ = false;
  skip_ = FrameItem{FrameItem::Kind::Skipped, 0, {}, 0, 0};
}

bool FrameDecoder::Next(FrameItem& item) {
  const std::string_view b(buffer_);
  if (resync_) {
    std::size_t head = at_;
    while (head + kFrameHead <= b.size() && !FrameHeadAt(b, head)) ++head;
    // The last bytes may begin a head that is not whole yet.
    const std::size_t to = std::min(head, b.size() - std::min(b.size() - at_, kFrameHead - 1));
    const std::size_t keep =
        std::min(to - at_, kSkippedKept - std::min(skip_.payload.size(), kSkippedKept));
    skip_.payload.append(b.substr(at_, keep));
    skip_.skipped += to - at_;
    at_ = to;
    if (head + kFrameHead > b.size()) return false;
    resync_ = false;
    item = std::move(skip_);
    skip_ = FrameItem{FrameItem::Kind::Skipped, 0, {}, 0, 0};
    return true;
  }
  if (b.size() - at_ < kFrameHead) return false;
  if (b[at_] != '\x06') {
    item = {FrameItem::Kind::Plain, 0, std::string(b.substr(at_)), 0, 0};
    buffer_.clear();
    at_ = 0;
    return true;
  }
  const std::size_t length = LengthAt(b, at_);
  if (length < 2 || length > kMaxFrameLength) {
    // Nothing tells where the next frame begins: what follows the head is
    // skipped up to something that can only be one.
    at_ += kFrameHead;
    resync_ = true;
    skip_ = FrameItem{FrameItem::Kind::Skipped, 0, {}, length, 0};
    item = {FrameItem::Kind::BadLength, 0, {}, length, 0};
    return true;
  }
  if (b.size() - at_ < length + 4) return false;
  const auto type = static_cast<std::uint8_t>(b[at_ + 4]);
  item.type = type;
  item.payload.clear();
  item.length = length;
  item.skipped = 0;
  switch (type) {
    case kFrameText:
    case kFrameTextToo:
      item.kind = FrameItem::Kind::Text;
      item.payload.assign(b.substr(at_ + kFrameHead, length - 2));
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
  at_ += length + 4;
  return true;
}

}  // namespace quorlen
