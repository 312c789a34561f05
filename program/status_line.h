#pragma once
// The program's status lines: the mode in the first panel, and the
// watch on the data drive's free space, which ends the program when the drive
// is full. The routine also builds a second text (date-time error, viewer
// selection, on-line hint, low disk warning and free space) that the window
// shows in a panel of its own.

#include <cstdint>
#include <functional>
#include <string>

#include "core/shared_state.h"

namespace quorlen {

// What the status needs of the viewer, search, copy and print state.
struct StatusInputs {
  bool ViewingMode = false;
  bool PrintToFile = false;
  std::string CopyTargetName;  // where a print to a file goes
  bool SearchActive = false;
  bool SearchRunning = false;
  std::string SearchString1;
  bool DateTimeError = false;
  std::string DateErrorText;
  bool CopyQueueActive = false;
  int CopyState = 0;  // state 2: the copy engine is opening a report
  std::int64_t CopyFreeKB = 0;
  std::int32_t PrintQueueReadPos = 0;
  std::uint8_t ExchangeFilter = 0;
  std::string ExchangeName;  // of ExchangeFilter
  std::uint8_t ActiveFilterNo = 0;
  std::string FilterName;  // of ActiveFilterNo
  bool Nortel = false;
};

enum class Line2Colour { Unchanged, ButtonFace, Yellow };

struct StatusOutcome {
  bool ran = false;  // false while closing: nothing changes
  std::string StatusLine0;
  std::string SecondText;
  Line2Colour line2Colour = Line2Colour::Unchanged;
  bool bringBottomLineToFront = true;
  bool lowDisk = false;  // the second text warns of a low disk
};

// The second text as a panel shows it: runs of blanks (the fixed columns of
// the text) cut to two, none at either end.
std::string PanelText(const std::string& secondText);

inline constexpr std::int64_t kLowDiskKB = 5000;
inline constexpr std::int64_t kDiskFullKB = 5;

// Free bytes on the volume of a path, -1 when it cannot be measured.
using FreeBytesFn = std::function<std::int64_t(const std::string& path)>;

// Refreshes the mode text and measures the data drive (FreeDiskKB, DiskFull;
// CopyFreeKB of the inputs while the copy engine opens a report). A drive
// that cannot be measured keeps the last figure and never counts as full.
StatusOutcome Status(SharedState& state, StatusInputs& in, const FreeBytesFn& freeBytes);

// value right-aligned in width characters (wider when it has more digits),
// its digits grouped by three from the right with '.'; a point that would
// fall into the leading blanks is a blank. 1234567 in 8 gives " 1.234.567".
std::string GroupThousands(std::int64_t value, int width);

}  // namespace quorlen
