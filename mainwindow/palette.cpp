/*
 * Supplies the fixed 16-colour table, the start-up terminal colours and a small state machine that
 * watches characters written to the terminal for a report's urgency stars. It also holds the
 * colour dialog's helpers. Choose edits one colour pair chosen by tab. ColourSampleText draws a
 * sample report whose star line is the one the detector maps to that tab's class.
 */
#include "mainwindow/palette.h"

#include <string_view>

namespace quorlen {

const PaletteTable& StandardPalette() {
  static const PaletteTable table = {{
      {0, 0, 0},        // black
      {128, 0, 0},      // maroon
      {0, 128, 0},      // green
      {128, 128, 0},    // olive
      {0, 0, 128},      // navy
      {128, 0, 128},    // purple
      {0, 128, 128},    // teal
      {192, 192, 192},  // silver
      {128, 128, 128},  // gray
      {255, 0, 0},      // red
      {0, 255, 0},      // lime
      {255, 255, 0},    // yellow
      {0, 0, 255},      // blue
      {255, 0, 255},    // fuchsia
      {0, 255, 255},    // aqua
      {255, 255, 255},  // white
  }};
  return table;
}

void SetDefaultPalette(PaletteState& state, bool Color) {
  state.TerminalColourSwitch = Color;
  state.Palette = StandardPalette();
}

ColourPair StartupTerminalColours(bool Color, const UrgencyPairs& pairs) {
  // Without Color the Normal pair is ignored and the terminal starts black (0) on white (15).
  return Color ? pairs[0] : ColourPair{0, 15};
}

void UrgencyColourDetector::Reset() {
  state_ = State::Idle;
  lines_ = column_ = stars_ = 0;
}

std::optional<Urgency> UrgencyColourDetector::Feed(char c) {
  // STX starts a report and ETX ends one. Both reset the counters and return Normal, whatever
  // state the detector was in, but only STX starts counting lines.
  if (c == '\x02' || c == '\x03') {
    state_ = c == '\x02' ? State::CountingLines : State::Idle;
    lines_ = column_ = stars_ = 0;
    return Urgency::Normal;
  }
  switch (state_) {
    case State::Idle:
    case State::Done:
      return std::nullopt;
    case State::CountingLines:
      // The second line feed after STX leads to the star lines, which are read with lines_ at 2, 3
      // and 4.
      if (c == '\n' && ++lines_ == 2) {
        column_ = stars_ = 0;
        state_ = State::ReadingStars;
      }
      return std::nullopt;
    case State::ReadingStars:
      break;
  }
  if (c == '\n') {
    ++lines_;
    column_ = stars_ = 0;
    return std::nullopt;
  }
  ++column_;
  // Column 4 decides. Stars in columns 1 to 3 give 8, 4 and 2, and a space or '-' in column 4 adds
  // 1. "  * " gives 3 (LowUrgent), " ** " gives 7 (NonUrgent) and "*** " gives 15 (Urgent). A gap
  // such as "* * " gives 11, and a line without the column-4 mark gives an even sum; neither
  // yields a class.
  switch (column_) {
    case 1:
      if (c == '*') stars_ = 8;
      break;
    case 2:
      if (c == '*') stars_ |= 4;
      break;
    case 3:
      if (c == '*') stars_ |= 2;
      break;
    case 4:
      if (c == ' ' || c == '-') stars_ |= 1;
      if (stars_ == 3) return Urgency::LowUrgent;
      if (stars_ == 7) return Urgency::NonUrgent;
      if (stars_ == 15) return Urgency::Urgent;
      break;
    case 5:
      // Watching stops at the fifth column of the line after the fourth line feed; until then each
      // of the three star lines can still change the class.
      if (lines_ == 4) state_ = State::Done;
      break;
    default:
      break;
  }
  return std::nullopt;
}

void ColourWork::Choose(Urgency tab, bool background, std::uint8_t index) {
  ColourPair& pair = pairs[static_cast<std::size_t>(tab)];
  (background ? pair.bg : pair.fg) = static_cast<std::uint8_t>(index & 0x0F);
}

std::string ColourSampleText(Urgency tab) {
  // Indexed by the tab, so the star line is the one the detector maps to that tab: no stars for
  // Normal, up to three for Urgent; the padding after them puts a space in column 4.
  static constexpr std::string_view kStars[] = {"   ", "  *", " **", "***"};
  const std::string starLine =
      std::string(kStars[static_cast<std::size_t>(tab)]) + std::string(17, ' ') + "1107";
  const std::string lines[] = {
      "    STR24             1994-10-13  12:39:49  MO",
      "",
      starLine,
      "    ALARM REPORT",
      "",
      "       ALARM TYPE = RJA                    ALARM STAT",
      "       ----------------------------------------------",
      "       EXCH    = 0        NA     = H 9001",
      "       SBLTYPE = DTCL     SBLNBR = 2",
      "",
      "       OUTPUT SET = 2501",
      "              UNSOLICITED REPORT   NO = 1107",
  };
  // Starts with CR LF and cursor home so drawing begins top-left. Each line is padded to
  // kColourSampleColumns, and no CR LF follows the last line, so the cursor stays on the twelfth
  // line.
  std::string out = "\r\n\x1b[H";
  const std::size_t count = sizeof lines / sizeof lines[0];
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = lines[i];
    if (line.size() < kColourSampleColumns) line.resize(kColourSampleColumns, ' ');
    out += line;
    if (i + 1 < count) out += "\r\n";
  }
  return out;
}

}  // namespace quorlen
