#pragma once
// The conversations other programs of the same user hold with Quorlen in
// place of DDE: a client connects to the local endpoint of a service and a
// topic and sends frames (platform/copy_data.h) with one of the message
// numbers below; docs/local_dde.md describes them.
//
//   EXECUTE  the macro text                      answer ACK "1" or "0"
//   POKE     the item name, a 0 byte, the data   answer ACK "1" or "0"
//   REQUEST  the item name                       answer DATA with the item's
//                                                data, or ACK "0"
//
// Service, topic and item names are compared without regard to case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen {

inline constexpr std::uint32_t kDdeExecuteMessage = 4401;
inline constexpr std::uint32_t kDdePokeMessage = 4402;
inline constexpr std::uint32_t kDdeRequestMessage = 4403;
inline constexpr std::uint32_t kDdeDataMessage = 4404;
inline constexpr std::uint32_t kDdeAckMessage = 4405;

// The local endpoint name of a service and topic.
std::string DdeEndpointName(std::string_view service, std::string_view topic);

// The block of a POKE frame, and its parts; nothing when it has no 0 byte.
std::string EncodeDdePoke(std::string_view item, std::string_view data);
struct DdePoke {
  std::string item;
  std::string data;
};
std::optional<DdePoke> DecodeDdePoke(std::string_view block);

// What a server does with the transactions of its topic.
class DdeServerHandler {
 public:
  virtual ~DdeServerHandler() = default;
  // True when the macro was carried out (or started).
  virtual bool Execute(const std::string& macro) = 0;
  virtual bool Poke(const std::string& item, const std::string& data) = 0;
  // The item's data; nothing for an unknown item.
  virtual std::optional<std::string> Request(const std::string& item) = 0;
};

// Executes a macro on another program's service and topic.
class DdeClient {
 public:
  virtual ~DdeClient() = default;
  // False when no program listens there (it is not waited for long).
  virtual bool Execute(const std::string& service, const std::string& topic,
                       const std::string& macro) = 0;
};

}  // namespace quorlen
