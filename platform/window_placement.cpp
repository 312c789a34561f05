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
  // The spots along each side, in order: steps of the window's own size
  // (windows opened one after the other line up) and the far edge of each
  // window open (a window of another size leaves no gap before the next).
  const auto along = [](int from, int step, int end, const std::vector<int>& edges) {
    std::vector<int> at;
    for (int p = from; p + step <= end; p += step) at.push_back(p);
    for (int e : edges) {
      if (e > from && e + step <= end) at.push_back(e);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
  };
  std::vector<int> bottoms, rights;
  for (const WindowRect& o : open) {
    bottoms.push_back(o.bottom());
    rights.push_back(o.right());
  }
  std::vector<WindowRect> spots;
  for (int y : along(mainFrame.top, h, area.bottom(), bottoms)) {
    spots.push_back({mainFrame.right(), std::max(y, area.top), w, h});
  }
  for (int x : along(mainFrame.left, w, area.right(), rights)) {
    spots.push_back({std::max(x, area.left), mainFrame.bottom(), w, h});
  }
  for (int y : along(mainFrame.top, h, area.bottom(), bottoms)) {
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
  // No spot beside it holds the whole window: the one that, moved onto the
  // screen, covers least of the main window (its menu and report text).
  const auto overMain = [&](const WindowRect& r) {
    const long cols =
        std::max(0, std::min(r.right(), mainFrame.right()) - std::max(r.left, mainFrame.left));
    const long rows =
        std::max(0, std::min(r.bottom(), mainFrame.bottom()) - std::max(r.top, mainFrame.top));
    return cols * rows;
  };
  WindowRect best = ClampToArea(frame, area);
  for (const WindowRect& r : spots) {
    const WindowRect onScreen = ClampToArea(r, area);
    if (overMain(onScreen) < overMain(best)) best = onScreen;
  }
  return best;
}

WindowRect PlaceOnOpen(OpenPlace how, const WindowRect& frame, const WindowRect& mainFrame,
                       const std::vector<WindowRect>& open, const WindowRect& area) {
  switch (how) {
    case OpenPlace::Beside:
      if (mainFrame.width > 0 && mainFrame.height > 0) {
        return PlaceBeside(frame, mainFrame, open, area);
      }
      break;
    case OpenPlace::Centred: {
      WindowRect centred = ClampToArea(frame, area);
      centred.left = area.left + (area.width - centred.width) / 2;
      centred.top = area.top + (area.height - centred.height) / 2;
      return centred;
    }
    case OpenPlace::AsPut:
      break;
  }
  return ClampToArea(frame, area);
}

WindowRect FrameAround(const WindowRect& client, const FrameMargins& m) {
  return {client.left - m.left, client.top - m.top, client.width + m.left + m.right,
          client.height + m.top + m.bottom};
}

FrameMargins BestMargins(const std::optional<FrameMargins>& own,
                         const std::optional<FrameMargins>& main) {
  if (own) return *own;
  if (main) return *main;
  return {};
}

std::vector<PlacingDecision> ReviewPlacing(const std::vector<Placing>& placing,
                                           const std::optional<WindowRect>& mainFrame,
                                           bool mainFramed, const std::vector<WindowRect>& open,
                                           const WindowRect& area) {
  std::vector<PlacingDecision> decisions;
  std::vector<WindowRect> taken = open;
  bool earlierDone = true;
  for (const Placing& p : placing) {
    PlacingDecision d;
    if (p.overdue && !p.onScreen) {
      d = {PlacingStep::Done, p.put.value_or(p.frame)};
    } else if (p.how == OpenPlace::Beside && !mainFrame) {
      d = {PlacingStep::Wait, p.frame};
    } else {
      const WindowRect at =
          PlaceOnOpen(p.how, p.frame, mainFrame.value_or(WindowRect{}), taken, area);
      const bool framedThere = p.onScreen == at && (p.how != OpenPlace::Beside || mainFramed);
      const bool elsewhere = p.onScreen && *p.onScreen != at && p.answered;
      if (framedThere && earlierDone) {
        d = {PlacingStep::Done, at};
      } else if (p.put != at || (elsewhere && p.puts < kMaxPuts)) {
        d = {PlacingStep::Put, at};
      } else if (elsewhere) {
        d = {PlacingStep::Done, *p.onScreen};  // the window manager keeps it there
      } else {
        d = {PlacingStep::Wait, at};
      }
    }
    earlierDone = earlierDone && d.step == PlacingStep::Done;
    taken.push_back(d.at);
    decisions.push_back(d);
  }
  return decisions;
}

}  // namespace quorlen
