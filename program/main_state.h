#pragma once
// The program's own values: start-up's names and
// countdowns, the busy guards of the idle handler and the timers, the layout
// flag and the daily compaction's state. Main thread only.

#include <cstdint>
#include <string>

#include "core/report_origin.h"

namespace quorlen {

struct ProgramState {
  // Start-up.
  std::string ProgramDir;  // the program's folder, ending in '/'

  // Countdowns of the one-second timer, in seconds.
  std::int16_t MultiPortStartup = 0;
  std::int16_t LoadMnemTranslator = 0;
  std::int16_t OpenPortFirstTime = 0;
  std::int16_t SizeToFontTimer = 0;
  bool StartupInitPrinter = false;
  bool Timer1SecOn = false;
  // The modem-sharing program holds the modem (the reception's feed pauses),
  // for at most ModemTakenSeconds more.
  bool ModemTaken = false;
  std::int16_t ModemTakenSeconds = 0;
  bool PrinterFound = false;

  // Guards of the feeds.
  bool ComFeedBusy = false;
  bool ImportFeedBusy = false;

  // Layout.
  bool LayoutReady = false;
  bool TestFlag = false;
  bool N7Expanded = false;

  // Minutes without a viewer key before the live view comes back.
  std::int16_t ViewIdleCountdown = 0;

  // The disk-full stop has begun (the close follows after its pause).
  bool DiskFullStopPending = false;
};

}  // namespace quorlen
