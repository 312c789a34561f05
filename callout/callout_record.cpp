/*
 * Converts a CallOutRecord to and from its fixed 560-byte image. One table of offsets and widths
 * drives both directions for the text fields, each stored as a length byte followed by its
 * characters, while the mask, the numbers and Exchange sit at fixed offsets in the gap between
 * Date and Period. Decode reads short input as if it were zero-padded.
 */
#include "callout/callout_record.h"

#include <algorithm>
#include <cstring>

#include "core/fixed_coding.h"

namespace quorlen {
namespace {

// Writes the length byte, then at most width characters; the bytes after them keep the zeros
// Encode started with. The length always fits one byte because no width in kFields exceeds 160.
void PutText(char* dst, std::size_t width, std::string_view text) {
  const std::size_t n = std::min(width, text.size());
  dst[0] = static_cast<char>(n);
  std::memcpy(dst + 1, text.data(), n);
}

std::string GetText(const char* src, std::size_t width) {
  // The cast reads a length byte above 127 as 128-255, not as a negative value, before it is
  // clamped to the width.
  const std::size_t n = std::min<std::size_t>(width, static_cast<std::uint8_t>(src[0]));
  return std::string(src + 1, n);
}

// Offset and width of every text field, so encoding and decoding share one table.
struct TextField {
  std::size_t offset;
  std::size_t width;
  // Each entry sets either plain or the pair person/personField, and FieldOf picks between them by
  // testing plain.
  std::string CallOutRecord::*plain = nullptr;
  CallOutPerson CallOutRecord::*person = nullptr;
  std::string CallOutPerson::*personField = nullptr;
};

const TextField kFields[] = {
    {1, 6, &CallOutRecord::Time},
    {8, 8, &CallOutRecord::Date},
    {27, kPeriodWidth, &CallOutRecord::Period},
    {48, kNameWidth, nullptr, &CallOutRecord::Person1, &CallOutPerson::Name},
    {79, kTelWidth, nullptr, &CallOutRecord::Person1, &CallOutPerson::TelNbr1},
    {100, kTelWidth, nullptr, &CallOutRecord::Person1, &CallOutPerson::TelNbr2},
    {121, kEmailWidth, nullptr, &CallOutRecord::Person1, &CallOutPerson::Email},
    {282, kNameWidth, nullptr, &CallOutRecord::Person2, &CallOutPerson::Name},
    {313, kTelWidth, nullptr, &CallOutRecord::Person2, &CallOutPerson::TelNbr1},
    {334, kTelWidth, nullptr, &CallOutRecord::Person2, &CallOutPerson::TelNbr2},
    {355, kEmailWidth, nullptr, &CallOutRecord::Person2, &CallOutPerson::Email},
    {516, kTelWidth, &CallOutRecord::Person1SMSNbr},
    {537, kTelWidth, &CallOutRecord::Person2SMSNbr},
};

template <class Rec>
auto& FieldOf(Rec& r, const TextField& f) {
  return f.plain ? r.*f.plain : (r.*f.person).*f.personField;
}

}  // namespace

CallOutRecord::Bytes CallOutRecord::Encode() const {
  Bytes b{};
  b[0] = static_cast<char>(PendingMask);
  for (const TextField& f : kFields) PutText(b.data() + f.offset, f.width, FieldOf(*this, f));
  // Time fills bytes 1-7 and Date bytes 8-16, so the numbers go after them: Rrn at 18-19, AlmBlock
  // at 20-23, LineCount at 24-25 and Exchange at 26, just before Period at 27.
  EncodeFixed16(b.data() + 18, Rrn);
  EncodeFixed32(b.data() + 20, AlmBlock);
  EncodeFixed16(b.data() + 24, LineCount);
  b[26] = static_cast<char>(Exchange);
  return b;
}

CallOutRecord CallOutRecord::Decode(std::string_view bytes) {
  Bytes b{};
  // Input shorter than 560 bytes leaves the rest zero, so those text fields decode as empty and
  // those numbers as zero; input beyond 560 bytes is ignored.
  std::memcpy(b.data(), bytes.data(), std::min(bytes.size(), b.size()));
  CallOutRecord r;
  r.PendingMask = static_cast<std::uint8_t>(b[0]);
  for (const TextField& f : kFields) FieldOf(r, f) = GetText(b.data() + f.offset, f.width);
  r.Rrn = DecodeFixed16(b.data() + 18);
  r.AlmBlock = DecodeFixed32(b.data() + 20);
  r.LineCount = DecodeFixed16(b.data() + 24);
  r.Exchange = static_cast<std::uint8_t>(b[26]);
  return r;
}

}  // namespace quorlen
