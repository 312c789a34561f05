#pragma once
// Where a window opens on the screen: a saved frame rectangle kept inside
// the screen's free area, and the spot beside the main window that a window
// takes when it has never been placed by its user.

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

}  // namespace quorlen
