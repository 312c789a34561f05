#pragma once
// The exchange links, command requests and the report server in the running
// program: the start values of their state and the list of subscriber-line
// overflow commands loaded at start-up. The multi-link manager and the report
// server plug their windows, menu commands and close steps in here as they
// are built.

#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

class LinksSubsystem : public Subsystem {
 public:
  // Registers the subsystem.
  LinksSubsystem(ProgramContext& ctx, ServiceRegistry& registry);

  // Forwarding of every exchange and report group on, double paging assumed
  // on.
  void ResetForStartup() override;
  // CallOverFlowActive follows the setting CallOverFlowDir; when it is set,
  // Cmd7703List holds the lines of WorkDir's "Cmd7703List.txt" (empty when
  // the file is missing).
  void LoadFiles() override;

 private:
  ProgramContext& ctx_;
};

}  // namespace quorlen
