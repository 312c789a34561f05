// Any bytes from an exchange on the live terminal, the emulation (libvterm)
// included: nothing may crash, the cursor stays on the screen and the
// scroll-back within its bound, whatever the screen's size, the colouring
// and the pieces the bytes come in.
//
// The input: four bytes that choose the screen's rows (and a resize at the
// end), its columns, the size of the pieces, the colouring, reading after
// every piece, and whether the body repeats (both top bits set: 2 to the
// power 0..15 times, at most 2.5 MiB in all); then the body, where NUL DEL
// n c stands for the byte c (n + 1) * 1024 times. So a few bytes make the
// lines of megabytes and the floods an exchange can send, while most
// inputs stay small and quick.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mainwindow/terminal_model.h"

namespace {

constexpr std::size_t kMaxStream = 5u << 19;

std::string Expand(const std::uint8_t* data, std::size_t size) {
  std::string body;
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == 0 && at + 3 < size && data[at + 1] == 0x7F) {
      body.append((data[at + 2] + std::size_t{1}) * 1024, static_cast<char>(data[at + 3]));
      at += 3;
    } else {
      body += static_cast<char>(data[at]);
    }
    if (body.size() > kMaxStream) break;
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int rows = 1 + (data[0] & 0x7F) % 48;
  const int cols = 1 + data[1] % 160;
  const bool colours = (data[3] & 1) != 0;
  const bool readEachPiece = (data[3] & 2) != 0;
  const std::string body = Expand(data + 4, size - 4);
  if (body.empty()) return 0;
  const std::size_t repeat = (data[3] & 0xC0) == 0xC0 ? std::size_t{1} << ((data[3] >> 2) & 15) : 1;
  const std::size_t times =
      std::min<std::size_t>(repeat, std::max<std::size_t>(1, kMaxStream / body.size()));
  // Few enough pieces that a flood of megabytes stays quick.
  const std::size_t piece = std::max<std::size_t>(1 + data[2] * 97u, body.size() * times / 4096);

  quorlen::TerminalModel t(rows, cols, 64);
  t.SetUrgencyPairs(quorlen::kDefaultUrgencyPairs);
  t.SetColourSwitch(colours);
  std::string stream;
  stream.reserve(body.size() * times);
  for (std::size_t n = 0; n < times; ++n) stream += body;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    t.Write(std::string_view(stream).substr(at, piece));
    if (readEachPiece) t.Cell(0, 0);
  }
  if ((data[0] & 0x80) != 0) {
    t.Resize(rows + 3, cols);
    t.Write(body.substr(0, 4096));
  }
  if (t.cursorRow() < 0 || t.cursorRow() >= t.rows() || t.cursorCol() < 0 ||
      t.cursorCol() >= t.cols()) {
    std::abort();
  }
  if (static_cast<std::size_t>(t.scrollbackLines()) > t.scrollbackLimit()) std::abort();
  for (int row = -t.scrollbackLines(); row < t.rows(); ++row) {
    if (t.RowText(row).size() != static_cast<std::size_t>(t.cols())) std::abort();
  }
  return 0;
}
