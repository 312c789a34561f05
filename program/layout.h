#pragma once
// The program window's saved geometry: which of the two saved layouts applies,
// and when a moved or resized window is stored.

#include "core/settings.h"
#include "platform/window_placement.h"
#include "program/main_parts.h"
#include "program/main_timers.h"

namespace quorlen {

// The live view of multi-link mode with ShortDisplayInOnline uses the short
// display's geometry; everything else the normal one.
bool UsesShortDisplay(bool ViewingMode, bool ShortDisplayInOnline, bool UseMulti);

// The resize handler's rule: a window above 100 pixels in height and width
// is stored into the geometry in use; a smaller (or minimised) one is not.
// True when it stored.
bool StoreResizedGeometry(const ScreenRect& rect, bool ViewingMode, bool ShortDisplayInOnline,
                          bool UseMulti, Geometry& screen, Geometry& shortDisplay);

// The two saved layouts of the terminal settings, and both stored back.
Geometry ScreenGeometryOf(const TerminalSettings& t);
Geometry ShortGeometryOf(const TerminalSettings& t);
void StoreGeometry(TerminalSettings& t, const Geometry& screen, const Geometry& shortDisplay);

// A saved position off the screen (negative, or within 50 pixels of its far
// edge) starts at 0.
void ClampSavedPosition(Geometry& screen, int screenWidth, int screenHeight);

// The saved geometry is the window's frame rectangle, as the 1-second timer
// and the resize handler read it. Laying the window out again places the
// frame at its left and top, and asks for this client size, so that the
// frame takes exactly the saved rectangle (at least 200 by 150 pixels of
// client area).
ScreenRect ClientRectForFrame(const Geometry& frame, const FrameMargins& margins);

}  // namespace quorlen
