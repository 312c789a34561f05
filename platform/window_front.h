#pragma once
// How a window that alarms ask to the front gets there without taking the
// keyboard from what the operator is using: it is shown or raised, never
// activated, so the keyboard stays in the menu, dialog or text field that
// has it; not while a menu is open (a window raised over it would hide it:
// the request waits until the menu closes); and not again while nothing
// has come over it since it was last in front.

#include <cstdint>

#include "platform/window_placement.h"

namespace quorlen {

enum class FrontAction {
  None,          // nothing asked, or the window is still in front
  Wait,          // asked, but not now: the request stays
  ShowAndRaise,  // hidden or minimised: shown, without the keyboard
  Raise,
};

class AlarmFront {
 public:
  // An alarm asks for the window in front; the request stays until a step
  // answers it.
  void Ask() { asked_ = true; }
  // The step at the timer's tick. shown: the window is on the screen (not
  // hidden, not minimised); menuOpen: a menu of the program is open.
  FrontAction Step(bool shown, bool menuOpen);
  // The window came to the front (the step raised it, or the user brought
  // it there).
  void CameToFront() { inFront_ = true; }
  // Something may lie over it now: a window came to the front over it,
  // another program took the keyboard, or it was hidden.
  void MayBeCovered() { inFront_ = false; }

 private:
  bool asked_ = false;
  bool inFront_ = false;
};

// A top-level window of the program as the front rule sees it.
struct FrontWindow {
  std::uintptr_t id = 0;
  std::uintptr_t transientFor = 0;  // the window it belongs to and stays above; 0: none
  WindowRect frame;
};

// Whether w, coming to the front, may come over r: they overlap, and
// neither belongs to the other (a window manager keeps a window above the
// one it belongs to, whichever of the two is raised).
bool MayCover(const FrontWindow& w, const FrontWindow& r);

}  // namespace quorlen
