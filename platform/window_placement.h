#pragma once
// Where a window opens on the screen: a saved frame rectangle kept inside
// the screen's free area, and the spot beside the main window that a window
// takes when it has never been placed by its user.

#include <optional>
#include <vector>

namespace quorlen {

// A window's frame (title bar and borders included), in screen pixels.
struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int right() const { return left + width; }  // one past the last column
  int bottom() const { return top + height; }
  bool Intersects(const WindowRect& o) const {
    return left < o.right() && o.left < right() && top < o.bottom() && o.top < bottom();
  }
  bool Inside(const WindowRect& area) const {
    return left >= area.left && top >= area.top && right() <= area.right() &&
           bottom() <= area.bottom();
  }
  bool operator==(const WindowRect&) const = default;
};

// The rectangle made to fit the area: no larger than it, and moved in so
// that all of it shows (a title bar above the screen cannot be grabbed).
WindowRect ClampToArea(WindowRect frame, const WindowRect& area);

// The first spot for a window of frame's size beside the main window: to its
// right (top edges level), below it (left edges level), then to its left,
// each spot inside the area and clear of the main window and of the windows
// already open (a spot taken moves on along that side). Without such a spot,
// the first one beside the main window that fits the area; else frame
// clamped to the area.
WindowRect PlaceBeside(const WindowRect& frame, const WindowRect& mainFrame,
                       const std::vector<WindowRect>& open, const WindowRect& area);

// Where a window opens that keeps no place of its own.
enum class OpenPlace {
  Beside,   // never placed: beside the main window (PlaceBeside)
  Centred,  // in the middle of the area
  AsPut,    // where the program or the user put it
};

// The frame a window opens with: placed as `how` says, and always all of it
// inside the area. Beside without a main window on the screen (mainFrame
// empty) keeps the frame where it is.
WindowRect PlaceOnOpen(OpenPlace how, const WindowRect& frame, const WindowRect& mainFrame,
                       const std::vector<WindowRect>& open, const WindowRect& area);

// What the window system puts round a window's client area: the widths
// of its title bar on top and its borders.
struct FrameMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const FrameMargins&) const = default;
};

// The frame round a client area.
WindowRect FrameAround(const WindowRect& client, const FrameMargins& margins);

// The margins a window's frame is taken to have: its own once the window
// manager has framed it, else those of the main window (every window gets
// the same frame), else none.
FrameMargins BestMargins(const std::optional<FrameMargins>& own,
                         const std::optional<FrameMargins>& main);

// A window shown before the window manager had framed it (or the main
// window it opens beside) went where its client area, not its frame,
// belongs: it is placed again once the window manager has framed it and,
// for a place beside the main window, the main window too. A window
// manager that frames late or never announces its frames holds it back no
// longer than the bound: then it is placed with the best margins known.
enum class FramingStep {
  Wait,   // not framed yet: look again soon
  Place,  // place it now
};
FramingStep WaitForFrames(bool framed, bool mainNeeded, bool mainFramed, int elapsedMs,
                          int boundMs);

}  // namespace quorlen
