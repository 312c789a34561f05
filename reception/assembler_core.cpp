#include "reception/assembler_core.h"

namespace quorlen {
namespace {

// A paused feed gives back the room of what it fed once this much is done.
constexpr std::size_t kCompactAt = 64 * 1024;

}  // namespace

bool AssemblerCore::EmitReport(std::uint8_t flags, bool ack, std::string_view mark) {
  ReceptionEvent e{ReceptionEvent::Kind::Report, mark, flags, &lines, ack};
  const bool go = events.OnEvent(e);
  // The receiver may have left lines (a store that keeps a short list).
  pieces = 0;
  for (const std::string& l : lines) pieces += StoredPieces(l.size());
  return go;
}

void AssemblerCore::Compact() {
  if (fedAt == 0) return;
  if (!itemEnds.empty() && fedAt < kCompactAt) return;
  queued.erase(0, fedAt);
  for (std::size_t& end : itemEnds) end -= fedAt;
  for (std::size_t& end : injectedEnds) end -= fedAt;
  openAt -= fedAt;
  fedAt = 0;
}

}  // namespace quorlen
