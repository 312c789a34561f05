#pragma once
// One report that fired a call-out, as the call-out day index file keeps it:
// 560 bytes, little-endian numbers, texts as one length byte followed by
// room for the field's width.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

inline constexpr std::size_t kCallOutRecordSize = 560;

// Bits of PendingMask.
inline constexpr std::uint8_t kMaskEmail = 1;
inline constexpr std::uint8_t kMaskVoice = 2;
inline constexpr std::uint8_t kMaskSendToPc = 4;
inline constexpr std::uint8_t kMaskAll = 7;

struct CallOutPerson {
  std::string Name;     // 30
  std::string TelNbr1;  // 20
  std::string TelNbr2;  // 20
  std::string Email;    // 160
  bool operator==(const CallOutPerson&) const = default;
};

struct CallOutRecord {
  std::uint8_t PendingMask = 0;
  std::string Time;  // "hhnnss", 6
  std::string Date;  // "yyyymmdd", 8
  std::uint16_t Rrn = 0;
  std::uint32_t AlmBlock = 0;
  std::uint16_t LineCount = 0;  // report lines + 2
  std::uint8_t Exchange = 0;
  std::string Period;  // 20
  CallOutPerson Person1;
  CallOutPerson Person2;
  std::string Person1SMSNbr;  // 20
  std::string Person2SMSNbr;  // 20

  bool operator==(const CallOutRecord&) const = default;

  using Bytes = std::array<char, kCallOutRecordSize>;
  // Texts longer than their field are cut to its width.
  Bytes Encode() const;
  // A length byte above the field's width is read as the width.
  static CallOutRecord Decode(std::string_view bytes);
};

// Field widths, for everything that fills a record or a phone-book entry.
inline constexpr std::size_t kNameWidth = 30;
inline constexpr std::size_t kTelWidth = 20;
inline constexpr std::size_t kEmailWidth = 160;
inline constexpr std::size_t kPeriodWidth = 20;

}  // namespace quorlen
