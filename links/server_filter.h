#pragma once
// The server filter of a client of another Quorlen's report server, without
// its window: which exchanges and report groups that server forwards. The
// commands go over the main port while it is a connected TCP port; the waits
// between them are timed steps on the injected clock (the window stays
// usable meanwhile). The lists show the names and the flags the server last
// reported, or this client last sent.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "core/reference_tables.h"
#include "links/links_state.h"
#include "platform/clock.h"

namespace quorlen {

inline constexpr int kFilterExchanges = 64;  // exchange indexes 1..64
inline constexpr int kFilterGroups = 40;     // report groups 1..40
// Save States: the group mask follows the exchange mask after 10 ticks, the
// status request 20 ticks after that.
inline constexpr std::int64_t kFilterGroupDelayMs = 10 * 55;
inline constexpr std::int64_t kFilterStatusDelayMs = 20 * 55;

// The main port as the filter sends over it.
struct CommandPort {
  // True while the main port is a TCP connection and is connected.
  std::function<bool()> canTakeCommand;
  // Sends text unchanged.
  std::function<void(std::string_view)> send;
};

class ServerFilterView {
 public:
  virtual ~ServerFilterView() = default;
  // The lists, labels or the Save States button changed.
  virtual void FilterChanged() = 0;
};

class ServerFilter {
 public:
  ServerFilter(Clock& clock, const ReferenceTables& tables, LinksState& state,
               const CommandPort& port);

  void SetView(ServerFilterView* view) { view_ = view != nullptr ? view : &noWindow_; }

  struct Item {
    std::string text;  // "NN : name"
    bool checked = false;
  };
  // ExchangeList1 (item k - 1 is exchange k) and GroupList1 (item g - 1 is
  // group g).
  const std::array<Item, kFilterExchanges>& exchanges() const { return exchanges_; }
  const std::array<Item, kFilterGroups>& groups() const { return groups_; }
  // A check changed in either list (item 0-based).
  void CheckExchange(int item, bool on);
  void CheckGroup(int item, bool on);

  const std::string& updatingText() const { return updating_; }  // UpdatingLabel1
  const std::string& savedText() const { return saved_; }        // Saved1
  bool saveEnabled() const { return saveEnabled_; }              // Button1

  // Refills both lists from the names and the forwarding flags.
  void ReloadData();
  // "Get Names and States": asks the server for its status report.
  void GetNamesAndStates();
  // "Save States": the exchange mask now, the group mask and the status
  // request later (Tick).
  void SaveStates();
  // "Activate All": everything on at the server, the status asked later.
  void ActivateAll();
  // "De-Activate All": every exchange unchecked, then Save States.
  void DeactivateAll();
  // A status report of the server arrived (names and flags already taken).
  void StatusArrived();
  // Runs the steps that are due; the links' 100 ms work calls it.
  void Tick();
  bool stepsPending() const { return !steps_.empty(); }

 private:
  enum class Step : std::uint8_t { GroupMask, AskStatus };
  struct Due {
    std::int64_t dueMs;
    Step step;
  };
  bool PortTakes() const { return port_.canTakeCommand && port_.canTakeCommand(); }
  void Send(const std::string& text);
  void SendGroupMask();

  Clock& clock_;
  const ReferenceTables& tables_;
  LinksState& state_;
  CommandPort port_;
  // The filter without its window.
  class NoWindow final : public ServerFilterView {
    void FilterChanged() override {}
  };
  NoWindow noWindow_;
  ServerFilterView* view_ = &noWindow_;
  std::array<Item, kFilterExchanges> exchanges_{};
  std::array<Item, kFilterGroups> groups_{};
  std::string updating_ = "Not updated";
  std::string saved_ = "Saved";
  bool saveEnabled_ = false;
  std::deque<Due> steps_;
};

}  // namespace quorlen
