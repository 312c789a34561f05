// Decodes any bytes as a stored data file or coded copy, with and without
// control characters. The first byte sets how many bytes each read hands
// over, so reads that end anywhere are exercised; the text must not depend
// on it, nothing may fail (what is damaged is left out and noted), and the
// text stays within what the bytes can expand to.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decompressor/decode_report_file.h"

namespace {

using namespace quorlen;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Decoded {
  DecodeResult result;
  std::string text;
};

Decoded DecodeWith(std::string_view bytes, bool controlChars, std::size_t chunk) {
  ReportFileDecoder decoder;
  MemoryInput input(bytes, chunk);
  StringSink sink;
  Decoded d;
  d.result = decoder.Decode(input, sink, controlChars);
  d.text = sink.text();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 67;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (bool controlChars : {true, false}) {
    const Decoded whole = DecodeWith(bytes, controlChars, 0);
    Check(whole.result.ok());
    // One note for each report left out, and one more for those past the
    // most noted.
    const std::size_t leftOut = whole.result.leftOut;
    Check(whole.result.notes.size() ==
          std::min(leftOut, kMaxDecodeNotes) + (leftOut > kMaxDecodeNotes ? 1 : 0));
    // DEFLATE gives at most 1032 bytes for one, and a line end among them
    // becomes CR LF; a run code gives at most 255 characters for 3 bytes.
    Check(whole.text.size() <= 2100 * bytes.size() + 16);
    const Decoded pieces = DecodeWith(bytes, controlChars, chunk);
    Check(pieces.result.status == whole.result.status);
    Check(pieces.result.notes == whole.result.notes);
    Check(pieces.text == whole.text);
  }
  return 0;
}
