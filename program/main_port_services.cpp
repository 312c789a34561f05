#include "program/main_port_services.h"

#include "program/main_timers.h"

namespace quorlen {

void MainPortServices::EscAfterConnectTick() {
  engine_.port().EscAfterConnectTick();
  engine_.port().Poll();
}

void MainPortServices::TerminalKeyPress(const std::string& bytes) {
  if (!engine_.terminalActive() || ctx_.viewer.ViewingMode) return;
  engine_.port().Putstring1(bytes);
}

void MainPortServices::ImportReportCounted() {
  engine_.import().ImportReportCounted();
  // The viewer does not fall back to the live view during an import.
  programState_.ViewIdleCountdown = kViewIdleMinutes;
}

}  // namespace quorlen
