#pragma once
// The state of the exchange links, command requests and report server, and
// what the store writer's hand-on asks of them.

#include <array>
#include <cstdint>

#include "core/service_registry.h"
#include "core/thread_string_list.h"

namespace quorlen {

// The extraction steps of the links subsystem (subscriber-line overflow and
// connection release). They queue command requests into SendMsgQueue.
class LinkExtraction {
 public:
  virtual ~LinkExtraction() = default;
  virtual void ExtractCallOverFlow(const ReportInHand& report) = 0;
  virtual void ExtractDisplayConn(const ReportInHand& report) = 0;
};

inline constexpr std::size_t kServerSlotCount = 25;
inline constexpr std::size_t kForwardExchangeSlots = 65;  // exchange indexes 0..64
inline constexpr std::size_t kForwardGroupSlots = 41;     // report groups 0..40

struct LinksState {
  // Connection identifier per client slot (slots 1..25 at indexes 0..24);
  // 0 = free.
  std::array<std::intptr_t, kServerSlotCount> ServerSlots{};
  // Not 0: reports of that exchange index / report group are forwarded.
  std::array<std::uint8_t, kForwardExchangeSlots> ExchangeFlags{};
  std::array<std::uint8_t, kForwardGroupSlots> GroupFlags{};
  bool DoublePagingOn = true;
  // The setting CallOverFlowDir is not empty (set at start-up).
  bool CallOverFlowActive = false;
  // What waits for the report server's clients: each forwarded report as
  // STX, its lines and ETX, every item ending in CR LF. The store writer's
  // hand-on fills it, the server's pump empties it in batches.
  TThreadStringList ServerQueue;
  // The addresses the report server admits while SecurityActive is on
  // (access_list.h); read at start-up and after the access dialog's OK.
  StringList AccessList;
  // The lines of WorkDir's "Cmd7703List.txt", read at start-up while
  // CallOverFlowActive; emptied when the close is confirmed.
  StringList Cmd7703List;

  bool AnyClientConnected() const {
    for (std::intptr_t slot : ServerSlots) {
      if (slot != 0) return true;
    }
    return false;
  }
};

}  // namespace quorlen
