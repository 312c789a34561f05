#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorlen {
namespace {

const WindowRect kScreen{0, 0, 1280, 1024};
const WindowRect kMain{0, 0, 640, 480};

TEST(ClampToArea, KeepsAllOfTheFrameOnTheScreen) {
  struct Case {
    WindowRect saved, expected;
  } cases[] = {
      {{10, 20, 300, 200}, {10, 20, 300, 200}},       // inside: as saved
      {{-50, -30, 300, 200}, {0, 0, 300, 200}},       // title bar above the screen
      {{1200, 900, 300, 200}, {980, 824, 300, 200}},  // hanging off the far edges
      {{100, 100, 2000, 1500}, {0, 0, 1280, 1024}},   // larger than the screen
      {{5000, -5000, 10, 10}, {1270, 0, 10, 10}},     // far away
  };
  for (const Case& c : cases) EXPECT_EQ(ClampToArea(c.saved, kScreen), c.expected);
  // An area that does not start at 0 (a panel at the top, a second screen).
  EXPECT_EQ(ClampToArea({0, 0, 100, 100}, {1280, 30, 1024, 738}), (WindowRect{1280, 30, 100, 100}));
}

TEST(PlaceBeside, OpensRightOfTheMainWindowThenBelowLeftAboveAndNeverOverIt) {
  // The first window right of the main window, top edges level.
  EXPECT_EQ(PlaceBeside({0, 100, 200, 440}, kMain, {}, kScreen), (WindowRect{640, 0, 200, 440}));
  // A second one of the same size goes below the first.
  EXPECT_EQ(PlaceBeside({0, 100, 200, 440}, kMain, {{640, 0, 200, 440}}, kScreen),
            (WindowRect{640, 440, 200, 440}));
  // One of another size goes right under the window open there.
  EXPECT_EQ(PlaceBeside({0, 0, 610, 216}, kMain, {{640, 0, 265, 440}}, kScreen),
            (WindowRect{640, 440, 610, 216}));
  // Too wide for the right side: below the main window.
  EXPECT_EQ(PlaceBeside({0, 0, 700, 212}, kMain, {}, kScreen), (WindowRect{0, 480, 700, 212}));
  // A main window on the right half: the window opens to its left.
  EXPECT_EQ(PlaceBeside({0, 0, 300, 300}, {600, 0, 680, 1024}, {}, kScreen),
            (WindowRect{300, 0, 300, 300}));
  // A main window low on the screen: right of it, level; then above it.
  const WindowRect low{0, 544, 640, 480};
  EXPECT_EQ(PlaceBeside({0, 0, 202, 464}, low, {}, kScreen), (WindowRect{640, 544, 202, 464}));
  EXPECT_EQ(PlaceBeside({0, 0, 202, 464}, low, {{640, 544, 202, 464}}, kScreen),
            (WindowRect{0, 80, 202, 464}));
  // Right of it but higher up, where the right side has room only above
  // its top edge.
  EXPECT_EQ(PlaceBeside({0, 0, 600, 300}, {0, 600, 640, 424}, {{640, 700, 640, 324}}, kScreen),
            (WindowRect{640, 400, 600, 300}));
  // No side has room, the screen has: the free spot nearest the main
  // window.
  EXPECT_EQ(
      PlaceBeside({0, 0, 300, 300}, kMain, {{640, 0, 640, 1024}, {0, 480, 640, 200}}, kScreen),
      (WindowRect{0, 680, 300, 300}));
  // Every spot taken: below the main window over the window open there,
  // moved off its title bar.
  const std::vector<WindowRect> open = {{640, 0, 640, 1024}, {0, 480, 640, 544}};
  EXPECT_EQ(PlaceBeside({0, 0, 600, 500}, kMain, open, kScreen), (WindowRect{40, 480, 600, 500}));
  // Too large for any spot off the main window: the spot that covers least
  // of it once moved onto the screen (here two pixels of its corner).
  EXPECT_EQ(PlaceBeside({0, 0, 642, 545}, kMain, open, kScreen), (WindowRect{638, 479, 642, 545}));
  // A main window filling the screen: the frame kept where it is, clamped,
  // clear of the main window's title bar.
  EXPECT_EQ(PlaceBeside({-10, 100, 200, 440}, kScreen, {}, kScreen),
            (WindowRect{0, 100, 200, 440}));
}

// Three windows (the pop-up, the Behavior Indicator and the Report Monitor,
// in openbox's frames) shown together beside a main window wherever it is:
// each all on the screen, clear of the main window and of each other while
// the screen has room, and beside the main window where a side has room.
// Without room they cover one another only cascaded, each title bar left
// to show.
TEST(ReviewPlacing, ThreeWindowsOpenClearOfEachOtherWhereverTheMainWindowIs) {
  const WindowRect screen{0, 0, 1400, 1000};
  const Placing popUp{OpenPlace::Beside, {0, 100, 202, 464}, {}, {}, false, 0};
  const Placing monitor{OpenPlace::Beside, {0, 0, 614, 236}, {}, {}, false, 0};
  const std::vector<Placing> three = {popUp, popUp, monitor};
  const auto touches = [](const WindowRect& r, const WindowRect& m) {
    return r.left <= m.right() && m.left <= r.right() && r.top <= m.bottom() && m.top <= r.bottom();
  };
  // room: the screen has room for all three clear of the main window;
  // beside: its sides have.
  struct Case {
    const char* name;
    WindowRect main;
    bool room, beside;
  } cases[] = {
      {"top left", {0, 0, 640, 480}, true, true},
      {"top right", {760, 0, 640, 480}, true, true},
      {"bottom left", {0, 520, 640, 480}, true, true},
      {"bottom right", {760, 520, 640, 480}, true, true},
      {"middle", {380, 260, 640, 480}, true, true},
      {"lower half, in the middle", {380, 520, 640, 480}, true, true},
      {"wide and low", {0, 640, 1400, 360}, true, true},
      {"lower half, no side with room for the second", {200, 400, 640, 480}, true, false},
      {"nearly the whole screen", {50, 40, 1300, 920}, false, false},
      {"the whole screen", screen, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<PlacingDecision> placed = ReviewPlacing(three, c.main, true, {}, screen);
    ASSERT_EQ(placed.size(), three.size()) << c.name;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const WindowRect& r = placed[i].at;
      EXPECT_EQ(placed[i].step, PlacingStep::Put) << c.name;
      EXPECT_TRUE(r.Inside(screen)) << c.name << ", window " << i;
      EXPECT_EQ(r.width, three[i].frame.width) << c.name;
      EXPECT_EQ(r.height, three[i].frame.height) << c.name;
      if (c.room) {
        EXPECT_FALSE(r.Intersects(c.main)) << c.name << ", window " << i;
        if (c.beside) {
          EXPECT_TRUE(touches(r, c.main)) << c.name << ", window " << i;
        }
      }
      for (std::size_t j = 0; j < i; ++j) {
        const WindowRect& before = placed[j].at;
        if (c.room) {
          EXPECT_FALSE(r.Intersects(before)) << c.name << ", windows " << j << " and " << i;
        }
        // Never stacked: the title bar's corner of the one before shows.
        EXPECT_FALSE(r.Intersects({before.left, before.top, kCascadeStep, kCascadeStep}))
            << c.name << ", windows " << j << " and " << i;
      }
      // Nor over the main window's title bar.
      EXPECT_FALSE(r.Intersects({c.main.left, c.main.top, c.main.width, kCascadeStep}))
          << c.name << ", window " << i;
    }
  }
  // Windows as many as the screen holds twice over: each cascaded from the
  // windows it covers, none stacked right over another.
  const std::vector<Placing> eight(8,
                                   Placing{OpenPlace::Beside, {0, 0, 600, 400}, {}, {}, false, 0});
  for (const WindowRect& main : {screen, WindowRect{0, 0, 640, 480}}) {
    const std::vector<PlacingDecision> placed = ReviewPlacing(eight, main, true, {}, screen);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const WindowRect& r = placed[i].at;
      EXPECT_TRUE(r.Inside(screen)) << "window " << i;
      for (std::size_t j = 0; j < i; ++j) {
        const WindowRect& before = placed[j].at;
        EXPECT_TRUE(std::abs(r.left - before.left) >= kCascadeStep ||
                    std::abs(r.top - before.top) >= kCascadeStep)
            << "windows " << j << " and " << i << " at " << r.left << "," << r.top;
      }
    }
  }
  // The main window low on the screen, as a user had it: the pop-up right of
  // it, level; the second above it; the monitor above it too, beside the
  // second.
  EXPECT_EQ(ReviewPlacing(three, WindowRect{0, 520, 640, 480}, true, {}, screen),
            (std::vector<PlacingDecision>{{PlacingStep::Put, {640, 520, 202, 464}},
                                          {PlacingStep::Put, {0, 56, 202, 464}},
                                          {PlacingStep::Put, {202, 284, 614, 236}}}));
}

TEST(PlaceOnOpen, BesideCentredOrAsPutAndAlwaysOnTheScreen) {
  using P = OpenPlace;
  const WindowRect none{};
  const std::vector<WindowRect> popUp = {{640, 0, 200, 440}};
  struct Case {
    const char* name;
    P how;
    WindowRect frame, mainFrame;
    std::vector<WindowRect> open;
    WindowRect expected;
  } cases[] = {
      {"never placed: right of the main window",
       P::Beside,
       {0, 0, 560, 420},
       kMain,
       {},
       {640, 0, 560, 420}},
      {"never placed: clear of the window open there",
       P::Beside,
       {0, 0, 560, 420},
       kMain,
       popUp,
       {640, 440, 560, 420}},
      {"no main window on the screen: kept, moved in",
       P::Beside,
       {900, 800, 560, 420},
       none,
       {},
       {720, 604, 560, 420}},
      {"centred", P::Centred, {0, 0, 620, 480}, kMain, {}, {330, 272, 620, 480}},
      {"centred, larger than the screen",
       P::Centred,
       {0, 0, 1400, 1100},
       kMain,
       {},
       {0, 0, 1280, 1024}},
      {"put: kept", P::AsPut, {100, 200, 560, 420}, kMain, {}, {100, 200, 560, 420}},
      {"put with the bottom edge below the screen: moved up",
       P::AsPut,
       {300, 620, 640, 420},
       kMain,
       {},
       {300, 604, 640, 420}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceOnOpen(c.how, c.frame, c.mainFrame, c.open, kScreen), c.expected) << c.name;
  }
}

TEST(FrameMargins, TheFrameRoundAClientAreaWithTheBestMarginsKnown) {
  const FrameMargins openbox{1, 20, 1, 4};
  const FrameMargins thin{2, 2, 2, 2};
  // A client area at 640,0 framed by openbox: the title bar above the screen.
  EXPECT_EQ(FrameAround({640, 0, 300, 200}, openbox), (WindowRect{639, -20, 302, 224}));
  EXPECT_EQ(FrameAround({10, 10, 30, 20}, {}), (WindowRect{10, 10, 30, 20}));
  struct Case {
    std::optional<FrameMargins> own, main;
    FrameMargins expected;
  } cases[] = {
      {openbox, thin, openbox},          // its own frame known
      {std::nullopt, thin, thin},        // not framed yet: the main window's
      {std::nullopt, std::nullopt, {}},  // nothing framed (or no window manager)
      {FrameMargins{}, thin, {}},        // framed without a frame: none
  };
  for (const Case& c : cases) EXPECT_EQ(BestMargins(c.own, c.main), c.expected);
}

// A window is put where it opens before the window manager has framed it,
// put again as frames become known, and done only once it is framed there.
TEST(ReviewPlacing, PutsAWindowUntilTheWindowManagerHasFramedItWhereItBelongs) {
  using S = PlacingStep;
  const WindowRect size{0, 100, 200, 440};
  const WindowRect beside{640, 0, 200, 440};
  const WindowRect saved{700, 520, 300, 200};
  struct Case {
    const char* name;
    Placing placing;
    std::optional<WindowRect> main;
    bool mainFramed;
    PlacingDecision expected;
  } cases[] = {
      {"beside a main window not shown yet: it waits for it",
       {OpenPlace::Beside, size, {}, {}, false, 0},
       std::nullopt,
       false,
       {S::Wait, size}},
      {"shown: put beside the main window, nothing framed yet",
       {OpenPlace::Beside, size, {}, {}, false, 0},
       kMain,
       false,
       {S::Put, beside}},
      {"put, not framed yet",
       {OpenPlace::Beside, size, {}, beside, false, 1},
       kMain,
       true,
       {S::Wait, beside}},
      {"framed there, the main window too",
       {OpenPlace::Beside, size, beside, beside, true, 1},
       kMain,
       true,
       {S::Done, beside}},
      {"framed there, the main window still being framed",
       {OpenPlace::Beside, size, beside, beside, true, 1},
       kMain,
       false,
       {S::Wait, beside}},
      {"framed taller than asked (margins not known when put): put again",
       {OpenPlace::AsPut, saved, {{700, 520, 300, 205}}, saved, true, 1},
       kMain,
       true,
       {S::Put, saved}},
      {"framed elsewhere before the window manager took the put: waits",
       {OpenPlace::Beside, size, {{300, 300, 200, 440}}, beside, false, 1},
       kMain,
       true,
       {S::Wait, beside}},
      {"the window manager answered with a frame elsewhere: put again",
       {OpenPlace::Beside, size, {{300, 300, 200, 440}}, beside, true, 1},
       kMain,
       true,
       {S::Put, beside}},
      {"and again and again: it has its way",
       {OpenPlace::Beside, size, {{300, 300, 200, 440}}, beside, true, kMaxPuts},
       kMain,
       true,
       {S::Done, {300, 300, 200, 440}}},
      {"a saved frame, framed there, whatever the main window",
       {OpenPlace::AsPut, saved, saved, saved, true, 1},
       kMain,
       false,
       {S::Done, saved}},
      {"no frame by the bound (a window manager that gives none): done where it was put",
       {OpenPlace::Beside, size, {}, beside, false, 1, true},
       kMain,
       false,
       {S::Done, beside}},
      {"no frame and no main window by the bound: done as it is",
       {OpenPlace::Beside, size, {}, {}, false, 0, true},
       std::nullopt,
       false,
       {S::Done, size}},
      {"framed by the bound: the bound changes nothing",
       {OpenPlace::Beside, size, {{300, 300, 200, 440}}, beside, true, 1, true},
       kMain,
       true,
       {S::Put, beside}},
      {"a saved frame off the screen comes in",
       {OpenPlace::AsPut, {1200, 900, 300, 200}, {}, {}, false, 0},
       std::nullopt,
       false,
       {S::Put, {980, 824, 300, 200}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReviewPlacing({c.placing}, c.main, c.mainFramed, {}, kScreen),
              std::vector<PlacingDecision>{c.expected})
        << c.name;
  }
}

// Windows shown one right after the other open clear of each other, from
// where those before them are going, before any of them is framed; one
// framed where it belongs waits while one before it may still move.
TEST(ReviewPlacing, WindowsShownTogetherOpenClearOfEachOther) {
  using S = PlacingStep;
  const Placing popUp{OpenPlace::Beside, {0, 100, 200, 440}, {}, {}, false, 0};
  const Placing monitor{OpenPlace::Beside, {0, 0, 612, 212}, {}, {}, false, 0};
  const std::vector<PlacingDecision> first =
      ReviewPlacing({popUp, popUp, monitor}, kMain, true, {}, kScreen);
  EXPECT_EQ(first, (std::vector<PlacingDecision>{{S::Put, {640, 0, 200, 440}},
                                                 {S::Put, {640, 440, 200, 440}},
                                                 {S::Put, {0, 480, 612, 212}}}));
  // A window open already (a dialog the user moved) is kept clear of too.
  EXPECT_EQ(ReviewPlacing({popUp}, kMain, true, {{640, 0, 300, 300}}, kScreen),
            (std::vector<PlacingDecision>{{S::Put, {640, 300, 200, 440}}}));
  // The first framed with a taller frame than was taken: the second moves
  // down with it, though it was framed where it was put.
  Placing framedTaller = popUp;
  framedTaller.frame = {0, 0, 200, 445};
  framedTaller.onScreen = framedTaller.put = WindowRect{640, 0, 200, 445};
  Placing second = popUp;
  second.onScreen = second.put = WindowRect{640, 440, 200, 440};
  EXPECT_EQ(ReviewPlacing({framedTaller, second}, kMain, true, {}, kScreen),
            (std::vector<PlacingDecision>{{S::Done, {640, 0, 200, 445}},
                                          {S::Put, {640, 445, 200, 440}}}));
  // The first not framed yet: the second, framed where it was put, waits.
  Placing notFramed = popUp;
  notFramed.put = WindowRect{640, 0, 200, 440};
  EXPECT_EQ(ReviewPlacing({notFramed, second}, kMain, true, {}, kScreen),
            (std::vector<PlacingDecision>{{S::Wait, {640, 0, 200, 440}},
                                          {S::Wait, {640, 440, 200, 440}}}));
}

}  // namespace
}  // namespace quorlen
