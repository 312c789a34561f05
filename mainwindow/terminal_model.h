#pragma once
// The live VT100 terminal as a model: libvterm keeps the screen, our urgency
// detector chooses the colour pair of each report as its characters arrive,
// and lines scrolled off the top are kept in a bounded scroll-back. A widget
// only paints the cells. Bytes are single-byte text (Latin-1 on screen).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/palette.h"

namespace quorlen {

struct TerminalCell {
  char32_t ch = U' ';
  std::uint8_t fg = 0;  // palette indexes
  std::uint8_t bg = 15;
  bool bold = false;
  bool underline = false;
  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

class TerminalModel {
 public:
  static constexpr int kDefaultColumns = 153;
  static constexpr int kDefaultRows = 40;
  static constexpr std::size_t kDefaultScrollback = 2000;

  TerminalModel(int rows = kDefaultRows, int cols = kDefaultColumns,
                std::size_t scrollbackLimit = kDefaultScrollback);
  ~TerminalModel();
  TerminalModel(const TerminalModel&) = delete;
  TerminalModel& operator=(const TerminalModel&) = delete;

  // Keeps the text; rows that no longer fit go to the scroll-back.
  void Resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // The urgency colouring: on with the switch, using the four pairs.
  void SetColourSwitch(bool on);
  bool colourSwitch() const { return colourSwitch_; }
  void SetUrgencyPairs(const UrgencyPairs& pairs) { pairs_ = pairs; }
  // The terminal's colour pair: the pen from now on, and the colours of
  // cells never written and of an attribute reset.
  void SetColours(ColourPair pair);
  ColourPair colours() const { return defaults_; }

  // Writes text as if it had been received.
  void Write(std::string_view bytes);
  // Empties the screen and the scroll-back; cursor home.
  void Clear();

  // Row 0..rows()-1 of the screen; negative rows reach into the scroll-back
  // (-1 is the line that left the screen last).
  TerminalCell Cell(int row, int col) const;
  int scrollbackLines() const { return static_cast<int>(scrollback_.size()); }
  std::size_t scrollbackLimit() const { return scrollbackLimit_; }
  // The row's characters as bytes (code points above 255 as '?').
  std::string RowText(int row) const;
  int cursorRow() const;
  int cursorCol() const;
  // Goes up with every change, so a view knows when to repaint.
  std::uint64_t version() const { return version_; }

 private:
  struct Impl;
  void Feed(std::string_view vtBytes);
  void ApplyPen(ColourPair pair);
  TerminalCell Convert(const void* vtCell) const;
  static int PushLine(int cols, const void* cells, void* user);
  static int PopLine(int cols, void* cells, void* user);

  std::unique_ptr<Impl> impl_;
  int rows_;
  int cols_;
  std::size_t scrollbackLimit_;
  std::deque<std::vector<TerminalCell>> scrollback_;
  UrgencyColourDetector detector_;
  UrgencyPairs pairs_ = kDefaultUrgencyPairs;
  bool colourSwitch_ = false;
  ColourPair defaults_{0, 15};
  std::uint64_t version_ = 0;
};

}  // namespace quorlen
