#pragma once
// The program's engines with the main port: the store writer's and the
// viewer's hooks (CoreServices) plus the port, its reception and the report
// import, which the timers, the idle handler and the terminal reach through
// these hooks.

#include "mainport/main_port_engine.h"
#include "program/core_services.h"
#include "program/main_state.h"

namespace quorlen {

class MainPortServices : public CoreServices, public PortHooks, public ImportHooks {
 public:
  MainPortServices(ProgramContext& ctx, StoreWriter& writer, MainPortEngine& engine,
                   ProgramState& programState)
      : CoreServices(ctx, writer), engine_(engine), programState_(programState) {}

  // The 100-ms timer: ESC after a connect (and the steps of a break
  // sequence), the feed, the stall time-outs.
  void EscAfterConnectTick() override;
  void EmptyComList() override { engine_.reception().EmptyComList(); }
  void ResumeArrivalFeed() override { engine_.AskForArrivalFeed(); }
  void ReceptionTimeouts() override { engine_.ReceptionTimeouts(); }
  std::size_t ReceptionBacklog() override { return engine_.reception().Backlog(); }
  // The 1-second and 60-second timers.
  void AckKeepAliveSecond() override { engine_.port().AckKeepAliveSecond(); }
  void ReconnectSteps() override { engine_.port().ReconnectSteps(); }
  void EscKeepAliveMinute() override { engine_.port().EscKeepAliveMinute(); }
  void OpenComPort() override { engine_.port().OpenComPort(); }
  void CloseComPort() override { engine_.port().CloseComPort(); }
  void SendModemGreeting() override { engine_.port().SendModemGreeting(); }
  // Keys typed on the live terminal go to the exchange while the terminal is
  // attached to an open port.
  void TerminalKeyPress(const std::string& bytes) override;

  // The import feed of the idle handler.
  bool ReadImportLine(std::string& line) override { return engine_.import().ReadImportLine(line); }
  void CommunicateFile(char c) override { engine_.import().CommunicateFile(c); }
  void ImportReportCounted() override;
  bool ImportHoldsReport() override { return engine_.import().HoldsReport(); }

  void SetTerminalActive(bool on) { terminalActive_ = on; }

 private:
  MainPortEngine& engine_;
  ProgramState& programState_;
  bool terminalActive_ = false;
};

}  // namespace quorlen
