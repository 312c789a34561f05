#pragma once
// Saved window rectangles are frame rectangles (title bar and borders
// included), as the main window keeps its own. These put a top-level window
// back at its saved frame, inside the screen, or beside the main window when
// its user never placed it.

#include "platform/window_placement.h"

class QObject;
class QWidget;

namespace quorlen {

// The window the others open beside (the main window registers itself).
void SetMainWindowForPlacement(QWidget* main);

// The frame rectangle of a top-level window.
WindowRect FrameRectOf(const QWidget* window);
// Whether FrameRectOf is the window's true frame: it has been shown, and
// the window system has framed it (or frames no window at all). A window
// never shown keeps its saved rectangle as it is.
bool FrameKnown(const QWidget* window);

// Puts the window's frame at `frame`. The client size asked for leaves room
// for the frame's margins, the window's own once it has a frame, else those
// of the main window (every window gets the same frame).
void ApplyFrameRect(QWidget* window, const WindowRect& frame);

// The saved frame rectangle put back, clamped into the free area of the
// screen. A rectangle still at its default (never saved from a window the
// user placed) opens beside the main window, clear of the windows open.
// Returns the rectangle given to the window.
WindowRect RestoreFrameRect(QWidget* window, const WindowRect& saved, bool neverPlaced);

// Keeps every window and dialog the application shows all on the screen's
// free area, at the place it opens with: a window the program never put
// anywhere opens beside the main window, clear of the windows open (the
// window manager would put it where it likes, partly off the screen or over
// the reports); one marked by OpenCentred in the middle of the screen; any
// other where it was put, moved in as far as it must. Install it before
// KeepTitlesWhole: a window widened for its title is placed at its width.
// The main window places itself.
void KeepWindowsOnScreen(QObject* application);
// The window opens in the middle of the screen's free area.
void OpenCentred(QWidget* window);

// Keeps every window and dialog shown by the application at least as wide
// as its title (as the window manager writes it, with the program's name)
// and the title bar's buttons need: a small dialog's title is not cut to
// "Add Rn...". Windows of a fixed size are left as they are.
void KeepTitlesWhole(QObject* application);
// The width a window needs for its title bar.
int TitleBarWidth(const QWidget* window);

}  // namespace quorlen
