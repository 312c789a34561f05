/*
 * Helpers every receiver applies to a line: counting stored pieces, cutting escape prefixes,
 * spotting the not-connected notice, reading banner fields and sequence numbers, and building the
 * assignment command. Each works only on what it is passed.
 */
#include "reception/line_rules.h"

#include "core/small_routines.h"

namespace quorlen {
namespace {

constexpr std::string_view kEscapePrefixes[] = {std::string_view("\x1B[s", 3),
                                                std::string_view("\x1B[1w", 4),
                                                std::string_view("\x1BP\x12", 3)};

}  // namespace

std::size_t StoredPieces(std::size_t length) {
  // 255 gives 1, 256 gives 2, and an empty line still takes 1.
  return length == 0 ? 1 : (length + 254) / 255;
}

bool StripEscapePrefixes(std::string& line, std::size_t keep) {
  bool kept = true;
  // Each prefix is tested once, in order, so ESC "[s" then ESC "[1w" are both cut, but a repeated
  // one stays.
  for (std::string_view prefix : kEscapePrefixes) {
    if (line.starts_with(prefix)) {
      line.erase(0, prefix.size());
      if (line.size() > keep) line.resize(keep);
      // Once a cut empties the line, the result stays false.
      if (line.empty()) kept = false;
    }
  }
  return kept;
}

bool IsNotConnectedNotice(std::string_view text) {
  return text.find("Terminal ") != std::string_view::npos &&
         text.find("not connected :") != std::string_view::npos;
}

bool ParseBanner(std::string_view line, BannerFields& fields) {
  // Too short or without both slashes, fields is left as it was.
  if (line.size() < 26 || line[20] != '/' || line[25] != '/') return false;
  fields.f17 = Copy(line, 17, 4);
  fields.f22 = Copy(line, 22, 4);
  fields.f27 = Copy(line, 27, 4);
  return true;
}

bool FindSequenceNumber(std::string_view line, std::int16_t& seq) {
  const std::size_t at = line.find("    SEQ=");
  if (at == std::string_view::npos) return false;
  // The number goes through StrToWord and is narrowed to 16 bits; seq is written only when the
  // marker is found.
  seq = static_cast<std::int16_t>(StrToWord(Copy(line, static_cast<int>(at) + 9, 4)));
  return true;
}

std::string AssignmentCommand(std::string_view ldev, const BannerFields& banner) {
  // With ldev "5", the text begins "397:1=5,2=-1,3=H'" followed by f22.
  std::string c = "397:1=";
  c += ldev;
  c += ",2=-1,3=H'";
  c += banner.f22;
  c += ",4=0,5=";
  c += banner.f27;
  c += ",6=0,7=";
  c += banner.f17;
  c += ",8=0,9=2,10,output=1000&xrtio;";
  return c;
}

}  // namespace quorlen
