/*
 * Drives AlarmFront through scripted steps and checks MayCover, the overlap test for whether one
 * window may cover another. In each step, the event that came before it (CameToFront or
 * MayBeCovered) is fed first, then an optional Ask, then Step with whether the window is shown and
 * a menu is open, which must return one FrontAction. The cases show that a request is answered
 * once, that being covered re-arms a raise, that a window the user brought up is left alone, and
 * that an open menu turns a request into Wait until it closes.
 */
#include "platform/window_front.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

// What an alarm's request does to a window, step by step: the window shown
// or not, a menu open or not, and what happened to it before the step.
TEST(AlarmFront, AWindowComesUpOnceAndWaitsForAnOpenMenu) {
  // At most one event comes before a step, and the loop maps it to the matching AlarmFront call.
  enum Before { kNothing, kCameToFront, kCovered };
  struct Step {
    Before before;
    // ask adds a request in this step. In the menu case, ask is false in later steps yet the held
    // request still ends in Raise, so a request outlives its step.
    bool ask, shown, menuOpen;
    FrontAction action;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"nothing asked, nothing done",
       {{kNothing, false, false, false, FrontAction::None},
        {kNothing, false, true, false, FrontAction::None}}},
      {"a hidden window is shown, and stays in front through later alarms",
       {{kNothing, true, false, false, FrontAction::ShowAndRaise},
        {kNothing, true, true, false, FrontAction::None},
        {kNothing, true, true, false, FrontAction::None}}},
      {"a window never brought up is raised once",
       {{kNothing, true, true, false, FrontAction::Raise},
        {kNothing, true, true, false, FrontAction::None}}},
      {"a window that something covered is raised again, once",
       {{kNothing, true, true, false, FrontAction::Raise},
        {kCovered, true, true, false, FrontAction::Raise},
        {kNothing, true, true, false, FrontAction::None}}},
      {"a window the user brought to the front is left alone",
       {{kCameToFront, true, true, false, FrontAction::None}}},
      {"an open menu holds the request until it closes",
       {{kNothing, true, true, true, FrontAction::Wait},
        {kNothing, false, true, true, FrontAction::Wait},
        {kNothing, false, true, false, FrontAction::Raise},
        {kNothing, false, true, false, FrontAction::None}}},
      {"a window hidden again is shown again",
       {{kNothing, true, false, false, FrontAction::ShowAndRaise},
        {kCovered, true, false, false, FrontAction::ShowAndRaise}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh AlarmFront for each case, so no request or raise carries over from the case before.
    AlarmFront front;
    int n = 0;
    for (const Step& s : c.steps) {
      // The step index in the trace shows which step of a case failed.
      SCOPED_TRACE(n++);
      // The event is recorded before the new request. That is why a kCovered step with ask set
      // gives Raise again where a plain repeated ask gives None.
      if (s.before == kCameToFront) front.CameToFront();
      if (s.before == kCovered) front.MayBeCovered();
      if (s.ask) front.Ask();
      EXPECT_EQ(front.Step(s.shown, s.menuOpen), s.action);
    }
  }
}

TEST(MayCover, OnlyAWindowOverlappingAnotherThatDoesNotBelongToIt) {
  // The second field holds the id of the window a window belongs to, 0 for none; the rectangle is
  // left, top, width, height.
  const FrontWindow main{1, 0, {0, 0, 640, 480}};
  // popUp starts at x 640, where main's 640-pixel width ends, so edges that only touch do not
  // count as covering.
  const FrontWindow popUp{2, 0, {640, 0, 265, 440}};
  const FrontWindow dialog{3, 1, {100, 100, 300, 200}};  // belongs to the main window
  // It spans x 500 to 800 and y 300 to 600, so it overlaps both main (x 0 to 640) and popUp (x 640
  // to 905, y 0 to 440).
  const FrontWindow over{4, 0, {500, 300, 300, 300}};    // over both
  struct Case {
    FrontWindow w, r;
    bool covers;
  } cases[] = {
      {main, popUp, false},  // beside each other
      {over, main, true},    {over, popUp, true},
      {popUp, over, true},   {dialog, main, false},  // a dialog stays above its window anyway
      {main, dialog, false}, {main, main, false},
  };
  for (const Case& c : cases) {
    // The pairs are ordered: w is tested as covering r. A window never covers itself, and neither
    // a dialog nor the window it belongs to counts as covering the other.
    EXPECT_EQ(MayCover(c.w, c.r), c.covers) << c.w.id << " over " << c.r.id;
  }
}

}  // namespace
}  // namespace quorlen
