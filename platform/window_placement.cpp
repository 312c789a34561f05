#include "platform/window_placement.h"

#include <algorithm>

namespace quorlen {

WindowRect ClampToArea(WindowRect frame, const WindowRect& area) {
  frame.width = std::min(frame.width, area.width);
  frame.height = std::min(frame.height, area.height);
  frame.left = std::clamp(frame.left, area.left, area.right() - frame.width);
  frame.top = std::clamp(frame.top, area.top, area.bottom() - frame.height);
  return frame;
}

WindowRect PlaceBeside(const WindowRect& frame, const WindowRect& mainFrame,
                       const std::vector<WindowRect>& open, const WindowRect& area) {
  const int w = std::min(frame.width, area.width);
  const int h = std::min(frame.height, area.height);
  // The spots along each side, in order; a side's spots step by the
  // window's own size, so windows opened one after the other line up.
  std::vector<WindowRect> spots;
  for (int y = mainFrame.top; y + h <= area.bottom(); y += h) {
    spots.push_back({mainFrame.right(), std::max(y, area.top), w, h});
  }
  for (int x = mainFrame.left; x + w <= area.right(); x += w) {
    spots.push_back({std::max(x, area.left), mainFrame.bottom(), w, h});
  }
  for (int y = mainFrame.top; y + h <= area.bottom(); y += h) {
    spots.push_back({mainFrame.left - w, std::max(y, area.top), w, h});
  }
  const auto fits = [&](const WindowRect& r) { return r.Inside(area) && !r.Intersects(mainFrame); };
  for (const WindowRect& r : spots) {
    if (!fits(r)) continue;
    const bool taken =
        std::any_of(open.begin(), open.end(), [&](const WindowRect& o) { return r.Intersects(o); });
    if (!taken) return r;
  }
  for (const WindowRect& r : spots) {
    if (fits(r)) return r;
  }
  return ClampToArea(frame, area);
}

}  // namespace quorlen
