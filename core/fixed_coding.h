#pragma once
// Fixed-width little-endian fields of the program's binary records, written
// and read byte by byte so the layout never depends on the compiler's packing
// or the machine's byte order.

#include <cstdint>

namespace quorlen {

inline void EncodeFixed16(char* dst, std::uint16_t value) {
  dst[0] = static_cast<char>(value & 0xFF);
  dst[1] = static_cast<char>(value >> 8);
}

inline void EncodeFixed32(char* dst, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint16_t DecodeFixed16(const char* src) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(src[0]) |
                                    (static_cast<std::uint8_t>(src[1]) << 8));
}

inline std::uint32_t DecodeFixed32(const char* src) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(src[i]);
  return value;
}

}  // namespace quorlen
