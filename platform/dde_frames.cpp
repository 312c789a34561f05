/*
 * Maps a service and topic to a local endpoint name, and packs or splits the POKE block of item
 * name and data.
 */
#include "platform/dde_frames.h"

#include <cctype>

#include "platform/copy_data.h"

namespace quorlen {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // Lowering both names gives the same endpoint whatever their case; the cast to unsigned char
  // keeps tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string DdeEndpointName(std::string_view service, std::string_view topic) {
  return LocalEndpointName("DDE " + Lower(service) + " " + Lower(topic));
}

std::string EncodeDdePoke(std::string_view item, std::string_view data) {
  std::string block(item);
  block.push_back('\0');
  block.append(data);
  return block;
}

std::optional<DdePoke> DecodeDdePoke(std::string_view block) {
  // The first 0 byte ends the item, so the data may hold 0 bytes but an item name may not.
  const std::size_t nul = block.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return DdePoke{std::string(block.substr(0, nul)), std::string(block.substr(nul + 1))};
}

}  // namespace quorlen
