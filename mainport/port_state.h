#pragma once
// The program-wide values of the main port: connection and reconnect
// counters, keep-alive counters, the reception's time-outs and the report
// import's line. One object per program, shared by the port (main_port.h),
// the reception (reception.h, whose report assembler keeps the rest) and the
// report import (report_import.h). Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "reception/line_rules.h"

namespace quorlen {

// The data event stops reading the port while this many received lines wait
// for the feed; the rest waits in the port's own buffer (and the exchange is
// held back by flow control or TCP) until the feed has caught up.
inline constexpr std::size_t kComListHighWater = 10000;

struct MainPortState {
  // --- the port ---
  bool SoftwareParity = false;  // telnet or service link with 7 data bits
  bool PortConnected = false;   // the TCP connection is up
  // The connection went down: nothing is acknowledged until it is up again.
  bool PortDisconnected = false;
  // The main port that multi-link mode replaced by "COMB" (the file keeps
  // only "COMB"): it comes back when the mode is switched off. Empty when
  // not known (the mode was on when the program started).
  std::string PortBeforeMulti;
  std::int16_t ReconnectCountdown = 0;
  std::int16_t ReconnectAckCountdown = 0;
  std::int16_t OpenPortDelay = 0;
  // The port dialog changed one network port for another: seconds until the
  // port opens again; -1 while no such reopening is due.
  std::int16_t ReopenCountdown = -1;
  // Opening the network connection failed (no address, a name that cannot
  // be resolved, a bad port, a refused connection); the port dialog falls
  // back to a serial port.
  bool SocketOpenFailed = false;
  std::int32_t AddressIndex = 1;  // 1-based entry of the '|'-separated addresses
  // The terminal said that the connection failed; until it comes up again
  // the retries say so on the status line only.
  bool OutageReported = false;
  std::int16_t EscCountdown = 0;  // 100-ms ticks after a connect until ESC
  bool EscSent = false;           // ESC was sent since the last ETX
  std::int16_t EscMinutes = 0;    // minutes since the last ESC or ETX
  bool ServiceReplyWait = false;  // PausePort waits for the service link's reply
  std::int16_t RxSilenceSeconds = 0;
  // The address and service of the connection being made or held.
  std::string PortAddress;
  std::string PortService;

  // --- the reception's timers ---
  std::int16_t InBufferFullTicks = 0;
  std::int16_t RxSilenceTicks = 0;
  std::int16_t NortelCountdown = 0;

  // --- the report import ---
  std::int32_t ImportReportCount = 0;
  bool ImportCancelled = false;
};

}  // namespace quorlen
