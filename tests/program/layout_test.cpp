#include "program/layout.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(Layout, ResizesAboveOneHundredPixelsAreStoredIntoTheLayoutInUse) {
  Geometry screen, shortDisplay;
  EXPECT_FALSE(StoreResizedGeometry({10, 10, 800, 100}, false, false, false, screen, shortDisplay));
  EXPECT_FALSE(StoreResizedGeometry({10, 10, 100, 600}, false, false, false, screen, shortDisplay));
  EXPECT_EQ(screen, Geometry{});
  EXPECT_TRUE(StoreResizedGeometry({10, 20, 800, 600}, false, true, true, screen, shortDisplay));
  EXPECT_EQ(shortDisplay, (Geometry{20, 10, 800, 600}));
  EXPECT_TRUE(StoreResizedGeometry({1, 2, 300, 200}, true, true, true, screen, shortDisplay));
  EXPECT_EQ(screen, (Geometry{2, 1, 300, 200}));  // the viewer uses the normal layout
  EXPECT_TRUE(UsesShortDisplay(false, true, true));
  EXPECT_FALSE(UsesShortDisplay(false, true, false));
  Geometry off{-5, 1900, 640, 480};
  ClampSavedPosition(off, 1920, 1080);
  EXPECT_EQ(off, (Geometry{0, 0, 640, 480}));
  Geometry on{1030, 1870, 640, 480};
  ClampSavedPosition(on, 1920, 1080);
  EXPECT_EQ(on, (Geometry{1030, 1870, 640, 480}));
}

// A window under a window manager: its frame is its client area plus the
// manager's margins. What the timers save (the frame) and what the layout
// restores must be the same rectangle, or every switch between live view and
// viewer grows the window.
TEST(Layout, SavedFrameComesBackUnchangedWhateverTheMargins) {
  struct Case {
    FrameMargins margins;
    Geometry saved;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {10, 20, 640, 480}},    // no window manager (offscreen)
      {{1, 29, 1, 1}, {100, 50, 800, 600}},  // a title bar and thin borders
      {{4, 24, 4, 4}, {0, 0, 1024, 768}},
      {{8, 31, 8, 8}, {300, 200, 1280, 1000}},
  };
  for (const Case& c : cases) {
    const FrameMargins& m = c.margins;
    Geometry g = c.saved;
    for (int round = 0; round < 5; ++round) {
      // SizeToFont places the frame and asks for the client size ...
      const ScreenRect client = ClientRectForFrame(g, m);
      // ... the window manager adds its margins, and the timer saves the frame.
      const ScreenRect frame{client.left, client.top, client.width + m.left + m.right,
                             client.height + m.top + m.bottom};
      Geometry screen, shortDisplay;
      ASSERT_TRUE(StoreResizedGeometry(frame, true, false, false, screen, shortDisplay));
      g = screen;
    }
    EXPECT_EQ(g, c.saved) << "margins top " << m.top;
  }
  // A saved rectangle too small for a usable window is not shrunk further.
  EXPECT_EQ(ClientRectForFrame({0, 0, 100, 100}, {4, 24, 4, 4}).width, 200);
  EXPECT_EQ(ClientRectForFrame({0, 0, 100, 100}, {4, 24, 4, 4}).height, 150);
}

}  // namespace
}  // namespace quorlen
