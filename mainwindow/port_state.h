#pragma once
// The program-wide values of the main port and of the reception that reads it:
// connection and reconnect counters, keep-alive counters, the line being
// assembled and the log-in dialogue with the exchange. One object per program,
// shared by the port (main_port.h), the reception state machine
// (reception.h) and the report import (report_import.h). Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

// Control characters of the exchange's protocol.
inline constexpr char kNul = '\x00';
inline constexpr char kStxChar = '\x02';
inline constexpr char kEtxChar = '\x03';
inline constexpr char kEotChar = '\x04';
inline constexpr char kEnqChar = '\x05';
inline constexpr char kAckChar = '\x06';
inline constexpr char kLfChar = '\x0A';
inline constexpr char kCrChar = '\x0D';
inline constexpr char kSoChar = '\x0E';
inline constexpr char kEtbChar = '\x17';
inline constexpr char kCanChar = '\x18';
inline constexpr char kEscChar = '\x1B';

// The terminal identification sent when the exchange asks with ESC ENQ: STX,
// "AIVT", two grave accents, three blanks, CR, EOT.
inline constexpr std::string_view kAnswerBackString{
    "\x02"
    "AIVT``   \r\x04",
    12};

// A line of the port, or of an import file, is cut into pieces of this many
// characters when no line end comes: 16 stored lines of 255 characters, so the
// store files the same lines as it would without the cut.
inline constexpr std::size_t kMaxLineLength = 16 * 255;
// A report is handed over as one cut short before it grows beyond this many
// stored lines (of at most 255 characters): no report can eat all memory, and
// the store can always count its lines.
inline constexpr std::size_t kMaxReportStoredLines = 16000;
// The data event stops reading the port while this many received lines wait
// for the feed; the rest waits in the port's own buffer (and the exchange is
// held back by flow control or TCP) until the feed has caught up.
inline constexpr std::size_t kComListHighWater = 10000;

struct MainPortState {
  // --- the port ---
  bool SoftwareParity = false;  // telnet or service link with 7 data bits
  bool PortConnected = false;   // the TCP connection is up
  std::int16_t ReconnectCountdown = 0;
  std::int16_t ReconnectAckCountdown = 0;
  std::int16_t OpenPortDelay = 0;
  std::int32_t AddressIndex = 1;  // 1-based entry of the '|'-separated addresses
  std::int16_t EscCountdown = 0;  // 100-ms ticks after a connect until ESC
  bool EscSent = false;           // ESC was sent since the last ETX
  std::int16_t EscMinutes = 0;    // minutes since the last ESC or ETX
  bool ServiceReplyWait = false;  // PausePort waits for the service link's reply
  std::int16_t RxSilenceSeconds = 0;
  // The address and service of the connection being made or held.
  std::string PortAddress;
  std::string PortService;

  // --- the data event ---
  std::string ComLine;  // characters read since the last line end
  std::uint8_t LastRxChar = 0;
  std::int16_t InBufferFullTicks = 0;

  // --- the reception state machine ---
  std::string PortLine;  // the line being assembled
  bool HeaderPending = false;
  std::int16_t RxSilenceTicks = 0;
  std::int16_t NortelCountdown = 0;
  bool LoginPending = false;
  std::string PortBanner17, PortBanner22, PortBanner27;
  std::string AnswerBackString{kAnswerBackString};
  // A line whose report had to be handed over while the store writer was busy
  // (the Nortel cut, an over-long report): it opens the next report once the
  // deferred store is done.
  bool HeldLinePending = false;
  std::string HeldLine;

  // --- the report import ---
  std::string FileLine;  // the imported line being assembled
  std::int32_t ImportReportCount = 0;
  std::int32_t ReportsFoundCount = 0;
  bool ImportCancelled = false;
};

}  // namespace quorlen
