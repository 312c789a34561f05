#pragma once
// The 16 standard colours and the urgency colours of reports. A report's
// stars select one of four colour pairs; each pair is two indexes into the
// palette. The index order is the one of the classic 16-colour terminals, so
// an index means the same colour in the palette, the colour dialog and the
// terminal's colour attributes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlen {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::size_t kPaletteSize = 16;
using PaletteTable = std::array<Rgb, kPaletteSize>;

// black, maroon, green, olive, navy, purple, teal, silver, gray, red, lime,
// yellow, blue, fuchsia, aqua, white.
const PaletteTable& StandardPalette();

// Urgency classes, in the order of the colour settings and the dialog's tabs.
enum class Urgency : std::uint8_t { Normal = 0, LowUrgent = 1, NonUrgent = 2, Urgent = 3 };
inline constexpr std::size_t kUrgencyClasses = 4;

struct ColourPair {
  std::uint8_t fg = 0;
  std::uint8_t bg = 15;
  friend bool operator==(const ColourPair&, const ColourPair&) = default;
};
using UrgencyPairs = std::array<ColourPair, kUrgencyClasses>;

// The defaults: black on white, black on silver, white on blue, white on red.
inline constexpr UrgencyPairs kDefaultUrgencyPairs = {ColourPair{0, 15}, ColourPair{0, 7},
                                                      ColourPair{15, 12}, ColourPair{15, 9}};

// The palette and the terminal's colour switch (a copy of the setting Color).
struct PaletteState {
  PaletteTable Palette{};
  bool TerminalColourSwitch = false;
};
void SetDefaultPalette(PaletteState& state, bool Color);

// The colour pair of the live terminal after start-up: the Normal pair with
// Color set, else black on white.
ColourPair StartupTerminalColours(bool Color, const UrgencyPairs& pairs);

// Watches the characters written to the live terminal and tells when a
// report's stars select its urgency colours. The stars stand in the first
// columns of the lines after the second, third and fourth line feed that
// follow STX; STX and ETX return to the Normal pair.
class UrgencyColourDetector {
 public:
  // The class to draw this character and the following ones in, when this
  // character changes it.
  std::optional<Urgency> Feed(char c);
  void Reset();
  // Reading a report's first lines: every character counts. Otherwise only
  // STX and ETX change anything (the rest of a report need not be fed).
  bool Watching() const { return state_ == State::CountingLines || state_ == State::ReadingStars; }

 private:
  enum class State { Idle, CountingLines, ReadingStars, Done };
  State state_ = State::Idle;
  int lines_ = 0;
  int column_ = 0;
  int stars_ = 0;
};

// The colour dialog's working copy of the eight colour settings (text and
// background of Normal, then of Low-Urgent, Non-Urgent, Urgent).
struct ColourWork {
  UrgencyPairs pairs = kDefaultUrgencyPairs;
  // A left click chooses the text colour of the pair being edited, a right
  // click its background.
  void Choose(Urgency tab, bool background, std::uint8_t index);
};

// The sample report the colour dialog shows for a tab: the text written to
// its 53-column sample terminal, cursor-home first.
std::string ColourSampleText(Urgency tab);
inline constexpr int kColourSampleColumns = 53;
inline constexpr int kColourSampleRows = 12;  // every line of the sample in view

}  // namespace quorlen
