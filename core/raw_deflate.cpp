#include "core/raw_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>

namespace quorlen {
namespace {

// The library's default level: good ratio for report text at low cost.
constexpr int kCompressionLevel = 6;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One compressor and decompressor per thread: their set-up costs far more
// than coding one report.
libdeflate_compressor* Compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!c) throw std::bad_alloc();
  return c.get();
}

libdeflate_decompressor* Decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
      libdeflate_alloc_decompressor());
  if (!d) throw std::bad_alloc();
  return d.get();
}

}  // namespace

std::string DeflateRaw(std::string_view data) {
  libdeflate_compressor* c = Compressor();
  std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
  const std::size_t n =
      libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
  // The bound always suffices, so 0 (no room) cannot happen.
  out.resize(n);
  return out;
}

InflateStatus InflateRaw(std::string_view compressed, std::size_t max_size, std::string& out,
                         std::size_t size_hint, std::size_t* used) {
  libdeflate_decompressor* d = Decompressor();
  // Text of reports inflates to a few times its compressed size; grow the
  // buffer when it is too small rather than reserving the maximum each time.
  std::size_t room = std::max<std::size_t>({size_hint, compressed.size() * 8, 4096});
  room = std::min(room, max_size);
  for (;;) {
    out.resize(room);
    std::size_t in_used = 0;
    std::size_t out_used = 0;
    const libdeflate_result r = libdeflate_deflate_decompress_ex(
        d, compressed.data(), compressed.size(), out.data(), room, &in_used, &out_used);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(out_used);
      if (used != nullptr) *used = in_used;
      return InflateStatus::kOk;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
      out.clear();
      return InflateStatus::kBadData;
    }
    if (room >= max_size) {
      out.clear();
      return InflateStatus::kTooLarge;
    }
    room = room > max_size / 4 ? max_size : room * 4;
  }
}

}  // namespace quorlen
