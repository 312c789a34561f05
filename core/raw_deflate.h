#pragma once
// Raw DEFLATE streams (RFC 1951, no zlib or gzip wrapper), as stored behind
// the "QZ" header of a deflated report body.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlen {

// Compresses data into one raw DEFLATE stream.
std::string DeflateRaw(std::string_view data);

enum class InflateStatus {
  kOk,
  kBadData,   // not a valid DEFLATE stream (or cut off)
  kTooLarge,  // the stream inflates to more than max_size bytes
};

// Inflates one raw DEFLATE stream at the start of compressed (bytes after the
// stream's end are ignored) into out, never producing more than max_size
// bytes. size_hint, when known, saves re-tries for large outputs. used, when
// given, receives the bytes of compressed the stream took (its last byte
// counted whole).
InflateStatus InflateRaw(std::string_view compressed, std::size_t max_size, std::string& out,
                         std::size_t size_hint = 0, std::size_t* used = nullptr);

}  // namespace quorlen
