/*
 * Builds the texts of the status panels and measures free disk space on each run. Status does
 * nothing while the shared state is closing. Otherwise it picks the mode text, then builds the
 * second text from one of three sources: a date-time error, the viewer's filters, or the on-line
 * hint together with a disk measurement. That text always ends with the free KB, grouped by
 * GroupThousands. Status writes FreeDiskKB and DiskFull into the shared state and CopyFreeKB into
 * the inputs, so later readers see the figures of the last run.
 */
#include "program/status_line.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen {

std::string GroupThousands(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t fromRight = n - i;  // characters from here to the end
    // A separator goes before each position whose distance to the end is a multiple of three. For
    // 1234567 in width 8 the padded " 1234567" gets '.' before i=2 and i=5, giving " 1.234.567".
    if (i > 0 && fromRight % 3 == 0) {
      const char left = digits[i - 1];
      out.push_back(left >= '0' && left <= '9' ? '.' : ' ');
    }
    out.push_back(digits[i]);
  }
  return out;
}

std::string PanelText(const std::string& secondText) {
  std::string out;
  int blanks = 0;
  for (const char c : secondText) {
    if (c == ' ') {
      ++blanks;
      continue;
    }
    // Blanks are written only before a later non-blank, so leading and trailing runs vanish: "  a
    // b  " gives "a  b".
    if (!out.empty() && blanks > 0) out.append(static_cast<std::size_t>(std::min(blanks, 2)), ' ');
    blanks = 0;
    out.push_back(c);
  }
  return out;
}

StatusOutcome Status(SharedState& state, StatusInputs& in, const FreeBytesFn& freeBytes) {
  StatusOutcome out;
  if (state.Closing) return out;
  out.ran = true;
  // A search that has come to its end is still defined (F8 and F9 search
  // again) but no longer searching.
  const char* mode = in.SearchActive && in.SearchRunning ? "Searching"
                     : in.ViewingMode                    ? "Viewing"
                                                         : "On Line";
  // "Print To File" replaces the mode word and has no trailing blank.
  out.StatusLine0 = in.PrintToFile ? std::string("Print To File") : std::string(mode) + " ";

  std::string text;
  // The date error is hidden while the copy queue runs or on Nortel.
  if (in.DateTimeError && !in.CopyQueueActive && !in.Nortel) {
    text = "Date-Time Error! " + in.DateErrorText;
  } else if (in.ViewingMode) {
    // ButtonFace only when neither filter is set; either filter turns the line yellow.
    if (in.ExchangeFilter == 0 && in.ActiveFilterNo == 0) out.line2Colour = Line2Colour::ButtonFace;
    if (in.ExchangeFilter != 0) {
      text += " " + IntToStrPad(in.ExchangeFilter, 2, true) + " " + in.ExchangeName;
      out.line2Colour = Line2Colour::Yellow;
      out.bringBottomLineToFront = !in.SearchActive;
    }
    if (in.ActiveFilterNo != 0) {
      std::string name = in.FilterName;
      // Names shorter than 37 are padded to keep the columns; longer ones stay whole.
      if (name.size() < 37) name.resize(37, ' ');
      text += "/" + name + " ";
      out.line2Colour = Line2Colour::Yellow;
      out.bringBottomLineToFront = !in.SearchActive;
    }
  } else {
    if (in.PrintToFile) {
      text += in.CopyTargetName + " " + LongToStrPad(in.PrintQueueReadPos, 5, false);
    } else if (in.SearchRunning) {
      // Padded with 15 blanks and cut to 25: "abc" gives the 21 characters up to the closing quote
      // plus 4 blanks.
      text += ("Searching for : \"" + in.SearchString1 + "\"" + std::string(15, ' ')).substr(0, 25);
    } else {
      text += " F8:Activate Viewer";
    }
    if (in.CopyState != 2) {
      // Without a function, or on a failed measure, bytes is -1 and the last figure stays.
      const std::int64_t bytes = freeBytes ? freeBytes(state.WorkDir) : -1;
      if (bytes >= 0) {
        // DiskFull is only set here, never cleared.
        state.FreeDiskKB = bytes / 1024;
        out.lowDisk = state.FreeDiskKB < kLowDiskKB;
        text += out.lowDisk ? " Low Disk space !!" : std::string(18, ' ');
        if (state.FreeDiskKB < kDiskFullKB) state.DiskFull = true;
      } else {
        text += std::string(18, ' ');
      }
    } else {
      text += std::string(18, ' ');
      // While a report opens, the figure CheckDiskSpace leaves in FreeDiskKB becomes the inputs'
      // CopyFreeKB.
      CheckDiskSpace(state, in.CopyTargetName);
      in.CopyFreeKB = state.FreeDiskKB;
    }
  }
  // With an active copy queue the copy target's figure shows in 12 columns, else the data drive's
  // in 8.
  text += "  " +
          (in.CopyQueueActive ? GroupThousands(in.CopyFreeKB, 12)
                              : GroupThousands(state.FreeDiskKB, 8)) +
          " KB Free";
  out.SecondText = text;
  return out;
}

}  // namespace quorlen
