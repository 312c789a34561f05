/*
 * Converts between the terminal settings' two saved rectangles and Geometry, picks which of them a
 * resize updates, and turns a saved frame into a client rectangle. The functions keep no state of
 * their own.
 */
#include "program/layout.h"

#include <algorithm>
#include <cstdint>

namespace quorlen {

Geometry ScreenGeometryOf(const TerminalSettings& t) {
  return {t.ScreenTop, t.ScreenLeft, t.ScreenWidth, t.ScreenHeight};
}

Geometry ShortGeometryOf(const TerminalSettings& t) {
  return {t.ShortDisplayTop, t.ShortDisplayLeft, t.ShortDisplayWidth, t.ShortDisplayHeight};
}

void StoreGeometry(TerminalSettings& t, const Geometry& screen, const Geometry& shortDisplay) {
  t.ScreenTop = screen.Top;
  t.ScreenLeft = screen.Left;
  t.ScreenWidth = screen.Width;
  t.ScreenHeight = screen.Height;
  t.ShortDisplayTop = shortDisplay.Top;
  t.ShortDisplayLeft = shortDisplay.Left;
  t.ShortDisplayWidth = shortDisplay.Width;
  t.ShortDisplayHeight = shortDisplay.Height;
}

bool UsesShortDisplay(bool ViewingMode, bool ShortDisplayInOnline, bool UseMulti) {
  return !ViewingMode && ShortDisplayInOnline && UseMulti;
}

bool StoreResizedGeometry(const ScreenRect& rect, bool ViewingMode, bool ShortDisplayInOnline,
                          bool UseMulti, Geometry& screen, Geometry& shortDisplay) {
  // Exactly 100 pixels in either direction is not stored, while 101 by 101 is.
  if (rect.height <= 100 || rect.width <= 100) return false;
  Geometry& g =
      UsesShortDisplay(ViewingMode, ShortDisplayInOnline, UseMulti) ? shortDisplay : screen;
  // The coordinates are narrowed to 16 bits.
  g = Geometry{static_cast<std::int16_t>(rect.top), static_cast<std::int16_t>(rect.left),
               static_cast<std::int16_t>(rect.width), static_cast<std::int16_t>(rect.height)};
  return true;
}

ScreenRect ClientRectForFrame(const Geometry& frame, const FrameMargins& margins) {
  ScreenRect r;
  r.left = frame.Left;
  r.top = frame.Top;
  // A 640 by 480 frame with margins of 8 left, 8 right, 31 top and 8 bottom gives 624 by 441;
  // client sizes below 200 by 150 are raised to those values.
  r.width = std::max(frame.Width - margins.left - margins.right, 200);
  r.height = std::max(frame.Height - margins.top - margins.bottom, 150);
  return r;
}

void ClampSavedPosition(Geometry& screen, int screenWidth, int screenHeight) {
  // On a 1920-pixel-wide screen, Left 1880 is reset to 0 but 1870 is kept; the width and height
  // are never changed.
  if (screen.Left < 0 || screen.Left > screenWidth - 50) screen.Left = 0;
  if (screen.Top < 0 || screen.Top > screenHeight - 50) screen.Top = 0;
}

}  // namespace quorlen
