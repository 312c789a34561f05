/*
 * Decides per timer step whether an alarm window is shown, raised or left alone, and whether a
 * newly fronted window may lie over another.
 */
#include "platform/window_front.h"

namespace quorlen {

FrontAction AlarmFront::Step(bool shown, bool menuOpen) {
  if (!asked_) return FrontAction::None;
  if (menuOpen) return FrontAction::Wait;
  // Wait keeps the request; every other answer uses it up.
  asked_ = false;
  if (!shown) {
    inFront_ = true;
    return FrontAction::ShowAndRaise;
  }
  if (inFront_) return FrontAction::None;
  inFront_ = true;
  return FrontAction::Raise;
}

bool MayCover(const FrontWindow& w, const FrontWindow& r) {
  // A window that belongs to the other is kept above it by the window manager.
  if (w.id == r.id || w.transientFor == r.id || r.transientFor == w.id) return false;
  return w.frame.Intersects(r.frame);
}

}  // namespace quorlen
