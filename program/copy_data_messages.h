#pragma once
// The program's side of the local messages: the command requests it sends
// for other parts of the program, and the modem-sharing messages it receives.

#include <cstdint>
#include <functional>
#include <string>

#include "core/service_registry.h"
#include "core/shared_state.h"
#include "program/main_state.h"

namespace quorlen {

inline constexpr std::int16_t kModemLendingSeconds = 120;

// Hands one message to the window titled `title`; false when there is none.
using CopyDataSender =
    std::function<bool(const std::string& title, std::uint32_t message, const std::string& block)>;

struct CommandRequest {
  std::string WindowTitle;
  std::uint16_t Code = 0;
  std::uint16_t Message = 0;
  std::string Text;  // at most 255 characters
};

// "title|code|message|text": the text is everything after the third bar.
CommandRequest ParseCommandRequest(const std::string& item);

// Sends one queued request as a CopyDataPayload; false when its window was
// not found (the request is then dropped).
bool SendRequestToNVXcom(const std::string& item, const CopyDataSender& send);

// A message received by the program. The registered subsystems hear
// every message first (the call-out engine while it runs); modem sharing
// (4321) code 200 lends the modem for at most 120 seconds, code 201 ends the
// lending.
void WMCopyData(SharedState& state, ProgramState& programState, const ServiceRegistry& registry,
                std::uint32_t message, const std::string& data);

}  // namespace quorlen
