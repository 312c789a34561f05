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

// The frame rectangle of a top-level window: where it is being put while
// it is, else where it is with the margins of its frame.
WindowRect FrameRectOf(const QWidget* window);
// Whether FrameRectOf is the window's true frame: it is being put there,
// or the window system has framed it (or frames no window at all). A
// window never shown keeps its saved rectangle as it is.
bool FrameKnown(const QWidget* window);

// Puts the window's frame at `frame` (kept inside the screen's free area,
// and no smaller than the window's minimum size). The client area asked
// for leaves room for the margins of the frame: the window's own once it
// has a frame, else those of the main window (every window gets the same
// frame), else those the window manager says it will give. A shown window
// is put there again once the window manager has framed it, should its
// frame have other margins.
void ApplyFrameRect(QWidget* window, const WindowRect& frame);

// The place a window keeps, as its settings hold it: the saved frame
// rectangle, or beside the main window, clear of the windows open, when
// the rectangle is still at its default (never placed by its user). A
// window not shown takes it when it next shows, before the window system
// maps it; a shown one now.
void RestoreFrameRect(QWidget* window, const WindowRect& saved, bool neverPlaced);

// Whether the window is still being placed: shown, and not yet framed by
// the window manager where it belongs (or the windows it opens beside not
// yet framed where they belong).
bool BeingPlaced(const QWidget* window);

// Keeps every window and dialog the application shows all on the screen's
// free area, at the place it opens with, given to it before the window
// system maps it: the place saved for it (RestoreFrameRect); else, for a
// window the program never put anywhere, beside the main window, clear of
// the windows open (the window manager would put it where it likes, partly
// off the screen or over the reports); one marked by OpenCentred in the
// middle of the screen; any other where it was put, moved in as far as it
// must. The place is looked at again as the window manager frames the
// windows involved (each event it sends about them), until the window is
// framed where it belongs. Install it before KeepTitlesWhole: a window
// widened for its title is placed at its width. The main window places
// itself (ApplyFrameRect).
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
