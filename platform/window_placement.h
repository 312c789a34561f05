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

// How far a window the screen has no room for is cascaded from one it
// covers: enough of a title bar to show, and the step of a cascade.
inline constexpr int kCascadeStep = 30;

// The spot for a window of frame's size beside the main window, clear of it
// and of the windows already open, all of it inside the area: on one of
// the main window's sides (right of it, below it, left of it, above it,
// sharing part of that edge: on the right nearest level with its top edge,
// then down, then up; the others alike), else the free spot nearest it.
// Only when the area has no free spot left does it cover another window:
// then never stacked on one (its top left corner a cascade step or more
// from theirs), where it hides the fewest title bars (cascaded from the
// window it covers), covers least of the main window, then least of the
// others.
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

// A window being placed: from the moment it shows until the window manager
// has framed it where the program put it. Until then neither its frame nor
// the frames it opens beside need be known: the window manager frames a
// window some time after it is shown, and only then are the margins of its
// frame (and so the size of the frame round its client area) certain.
struct Placing {
  OpenPlace how = OpenPlace::AsPut;
  // AsPut: the frame asked for; Beside and Centred: the frame as it is now
  // (its size is what counts).
  WindowRect frame;
  // Where the window manager has its frame; nothing while it has not framed
  // it.
  std::optional<WindowRect> onScreen;
  // Where the program last put it; nothing before the first time.
  std::optional<WindowRect> put;
  // The window manager has answered (moved, resized or framed the window)
  // since that put.
  bool answered = false;
  // How many times it was put at that place.
  int puts = 0;
  // It showed kPlacingBoundMs ago or more.
  bool overdue = false;
};

enum class PlacingStep {
  Put,   // put it at `at` now
  Wait,  // wait for the window manager (a frame still to come)
  Done,  // framed where it belongs: no longer being placed
};
struct PlacingDecision {
  PlacingStep step = PlacingStep::Wait;
  WindowRect at;

  bool operator==(const PlacingDecision&) const = default;
};

// A window manager that frames a window elsewhere each time it is put has
// its way after this many puts.
inline constexpr int kMaxPuts = 3;
// One that gives no frame (none that says where its frames are, or no
// window manager at all) leaves a window where it was put once this long
// has passed since it showed; a loaded machine's window manager frames it
// well within it.
inline constexpr int kPlacingBoundMs = 30000;

// What to do with each window being placed, given in the order they showed.
// Each goes where it opens (PlaceOnOpen): one beside the main window clear
// of the windows open (`open`, the other windows shown) and of those placed
// before it, as their frames are known now. It is put there, and put again
// when a frame measured since moves that place, or when the window manager
// answered a put with a frame elsewhere. It is done once the window manager
// has framed it there, and framed the main window for a place beside it, and
// every window placed before it is done (until then a frame before it may
// still change). One beside a main window not shown yet (`mainFrame` empty)
// waits for it. One overdue without a frame is done where it was put.
std::vector<PlacingDecision> ReviewPlacing(const std::vector<Placing>& placing,
                                           const std::optional<WindowRect>& mainFrame,
                                           bool mainFramed, const std::vector<WindowRect>& open,
                                           const WindowRect& area);

}  // namespace quorlen
