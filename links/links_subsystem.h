#pragma once
// The exchange links, command requests and the report server in the running
// program: the start values of their state, the list of subscriber-line
// overflow commands loaded at start-up, the report server's queue and the
// extraction steps of the command requests on every report the store writer
// handles. The multi-link manager and the report server plug their windows,
// menu commands and close steps in here as they are built.

#include "core/program_context.h"
#include "core/service_registry.h"
#include "links/links_state.h"

namespace quorlen {

// Ranks of the command requests' steps in the second extraction chain.
inline constexpr int kCallOverFlowRank = 50;
inline constexpr int kDisplayConnRank = 60;

class LinksSubsystem : public Subsystem, public ReportHandOn {
 public:
  // Registers the subsystem, its hand-on and its extraction steps.
  LinksSubsystem(ProgramContext& ctx, ServiceRegistry& registry);

  LinksState& state() { return state_; }
  void SetExtraction(LinkExtraction* steps) { steps_ = steps; }

  // The report server's queue: without a server or a connected client it is
  // emptied; otherwise a report whose exchange and group are switched on (or
  // a paging report of RRN 35) is added as STX, its stored lines and ETX,
  // each with CR LF; with ServerFiltered only a report that fired a call-out.
  void Forward(const ReportInHand& report, bool firedCallOut) override;

  // Forwarding of every exchange and report group on, double paging assumed
  // on.
  void ResetForStartup() override;
  // CallOverFlowActive follows the setting CallOverFlowDir; when it is set,
  // Cmd7703List holds the lines of WorkDir's "Cmd7703List.txt" (empty when
  // the file is missing).
  void LoadFiles() override;

 private:
  ProgramContext& ctx_;
  LinksState state_;
  LinkExtraction* steps_ = nullptr;
};

}  // namespace quorlen
