#pragma once
// The live VT100 terminal as a model: libvterm keeps the screen, our urgency
// detector chooses the colour pair of each report as its characters arrive,
// and lines scrolled off the top are kept in a bounded scroll-back. A widget
// only paints the cells. Bytes are single-byte text (Latin-1 on screen).
//
// What an exchange sends reaches the emulation only through a VtInputGuard
// (what its parser can take: no more parameters than it has room for, lines
// cut at the screen's edge) and in pieces of at most kFeedPiece bytes: the
// emulation puts a buffer as large as what it is handed on the stack.
//
// Pieces of plain text (no escape sequence in or around them) wait in a queue
// until the screen is read, and of a long run only the lines that can still
// be on the screen or in the scroll-back when it ends are fed to the
// emulation: a backlog arriving at thousands of reports a second costs the
// emulation no more than what can be shown. Of those, the lines that only
// pass through the screen into the scroll-back are written on two side rows,
// where a line feed does not move every row of the screen.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/palette.h"
#include "mainwindow/vt_input_guard.h"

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
  // The most the emulation is handed in one call.
  static constexpr std::size_t kFeedPiece = 4096;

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
  int scrollbackLines() const;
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
  // Feeds what waits in the queue; the readers call it before they look.
  void Settle();
  void Settled() const { const_cast<TerminalModel*>(this)->Settle(); }
  // Feeds a run of queued text; the lines of a long run that only pass on to
  // the scroll-back go through the side rows.
  void FeedRun(std::string_view bytes);
  // The side rows, their cursor on a row just brought in, with the screen's
  // pen; false when the pen cannot be carried over.
  bool StartSide();
  // The lines of the queue the end state can still show.
  std::size_t LinesKept() const;
  // The queue is compacted once it holds this many times the lines kept.
  static constexpr std::size_t kCompactFactor = 8;
  // Drops the front of the queue that can no longer be seen.
  void Compact();
  // The screen's pen, through the guard.
  void ApplyPen(ColourPair pair);
  TerminalCell Convert(const void* vtCell) const;
  // The emulation pushes a row into the scroll-back (unless the push is
  // stale: the side rows' own, or one made already).
  static int PushLine(int cols, const void* cells, void* user);
  // A row goes into the scroll-back, taken from the screen or the side rows
  // by the fast path itself: never a stale push.
  void KeepLine(int cols, const void* cells);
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
  std::string queued_;  // bytes for the emulation, not fed yet
  std::size_t queuedLines_ = 0;
  // Follows the emulation's parser over everything it is to read, queued or
  // fed at once. Once the line changed a mode, the scroll region or the
  // character set, what the queue assumes of line feeds may no longer hold,
  // so every piece is fed at once (until Clear resets the emulation).
  VtInputGuard guard_;
  // Pushes into the scroll-back still to be dropped: rows the side rows
  // pushed in their place, or rows of their own.
  std::size_t stalePushes_ = 0;
};

}  // namespace quorlen
