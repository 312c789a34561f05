#include "platform/window_placement.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quorlen {

WindowRect ClampToArea(WindowRect frame, const WindowRect& area) {
  frame.width = std::min(frame.width, area.width);
  frame.height = std::min(frame.height, area.height);
  frame.left = std::clamp(frame.left, area.left, area.right() - frame.width);
  frame.top = std::clamp(frame.top, area.top, area.bottom() - frame.height);
  return frame;
}

namespace {

// Where a spot lies against the main window: on one of its sides (sharing
// part of that edge), in the order the sides are tried, else off them.
enum class Side { Right, Below, Left, Above, Off };

Side SideOf(const WindowRect& r, const WindowRect& m) {
  const bool rows = r.top < m.bottom() && m.top < r.bottom();
  const bool columns = r.left < m.right() && m.left < r.right();
  if (r.left == m.right() && rows) return Side::Right;
  if (r.top == m.bottom() && columns) return Side::Below;
  if (r.right() == m.left && rows) return Side::Left;
  if (r.bottom() == m.top && columns) return Side::Above;
  return Side::Off;
}

// How much of b a covers, in square pixels.
long long Overlap(const WindowRect& a, const WindowRect& b) {
  const long long columns = std::max(0, std::min(a.right(), b.right()) - std::max(a.left, b.left));
  const long long rows = std::max(0, std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top));
  return columns * rows;
}

// The order spots are preferred in: on a side of the main window (the
// sides in turn; along one, nearest the main window's top edge, or its left
// edge above and below it, going down or right before up or left), then
// off its sides nearest it.
struct SpotRank {
  Side side = Side::Off;
  long long along = 0;
  bool back = false;
  int top = 0;
  int left = 0;

  auto operator<=>(const SpotRank&) const = default;
};

SpotRank RankOf(const WindowRect& r, const WindowRect& m) {
  SpotRank rank{SideOf(r, m), 0, false, r.top, r.left};
  switch (rank.side) {
    case Side::Right:
    case Side::Left:
      rank.along = std::abs(r.top - m.top);
      rank.back = r.top < m.top;
      break;
    case Side::Below:
    case Side::Above:
      rank.along = std::abs(r.left - m.left);
      rank.back = r.left < m.left;
      break;
    case Side::Off: {
      const long long dx = std::max({0, m.left - r.right(), r.left - m.right()});
      const long long dy = std::max({0, m.top - r.bottom(), r.top - m.bottom()});
      rank.along = dx * dx + dy * dy;
      break;
    }
  }
  return rank;
}

// The corner of a frame that shows its title: a window whose corner is
// covered by another looks stacked under it.
WindowRect TitleCorner(const WindowRect& r) {
  return {r.left, r.top, std::min(r.width, kCascadeStep), std::min(r.height, kCascadeStep)};
}

}  // namespace

WindowRect PlaceBeside(const WindowRect& frame, const WindowRect& mainFrame,
                       const std::vector<WindowRect>& open, const WindowRect& area) {
  const int w = std::min(frame.width, area.width);
  const int h = std::min(frame.height, area.height);
  // The spots tried: every left edge level with an edge of the main window,
  // of a window open or of the area, from either side, and every top edge
  // likewise. A free spot, if there is one anywhere, is among them: moved
  // up and left as far as it goes, a free spot ends with its top edge on a
  // bottom edge and its left edge on a right edge.
  std::vector<int> xs = {mainFrame.right(),     mainFrame.left - w, mainFrame.left,
                         mainFrame.right() - w, area.left,          area.right() - w};
  std::vector<int> ys = {mainFrame.top,      mainFrame.bottom() - h,
                         mainFrame.bottom(), mainFrame.top - h,
                         area.top,           area.bottom() - h};
  for (const WindowRect& o : open) {
    xs.insert(xs.end(), {o.right(), o.left - w});
    ys.insert(ys.end(), {o.bottom(), o.top - h});
  }
  for (std::vector<int>* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  std::vector<std::pair<SpotRank, WindowRect>> spots;
  for (int y : ys) {
    for (int x : xs) {
      const WindowRect r{x, y, w, h};
      spots.emplace_back(RankOf(r, mainFrame), r);
    }
  }
  std::sort(spots.begin(), spots.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  const auto free = [&](const WindowRect& r) {
    return r.Inside(area) && !r.Intersects(mainFrame) &&
           std::none_of(open.begin(), open.end(),
                        [&](const WindowRect& o) { return r.Intersects(o); });
  };
  for (const auto& [rank, r] : spots) {
    if (free(r)) return r;
  }

  // The screen has no room: a spot not stacked on a window open (its top
  // left corner a cascade step or more from theirs) that hides the fewest
  // title bars (the corner of each window's where its title begins, the
  // main window's whole title bar): a window covering another is cascaded
  // from it. Of those, the one that covers least of the main window (its
  // menu and report text), then least of the windows open; of equals, the
  // frame's own spot, else the one preferred above. The spots a cascade
  // step from each window open are tried too.
  std::vector<WindowRect> tried = {ClampToArea(frame, area)};
  for (const auto& [rank, r] : spots) tried.push_back(ClampToArea(r, area));
  for (const WindowRect& o : open) {
    for (int dx : {kCascadeStep, -kCascadeStep}) {
      for (int dy : {kCascadeStep, -kCascadeStep}) {
        tried.push_back(ClampToArea({o.left + dx, o.top + dy, w, h}, area));
      }
    }
  }
  const WindowRect mainTitle{mainFrame.left, mainFrame.top, mainFrame.width,
                             std::min(mainFrame.height, kCascadeStep)};
  struct Cost {
    int stacked = 0;
    int titlesHidden = 0;
    long long overMain = 0;
    long long overOpen = 0;
    auto operator<=>(const Cost&) const = default;
  };
  const auto costOf = [&](const WindowRect& r) {
    Cost c{0, r.Intersects(mainTitle) ? 1 : 0, Overlap(r, mainFrame), 0};
    for (const WindowRect& o : open) {
      if (std::abs(r.left - o.left) < kCascadeStep && std::abs(r.top - o.top) < kCascadeStep) {
        ++c.stacked;
      }
      c.titlesHidden += r.Intersects(TitleCorner(o)) ? 1 : 0;
      c.overOpen += Overlap(r, o);
    }
    return c;
  };
  WindowRect best = tried.front();
  Cost least = costOf(best);
  for (const WindowRect& r : tried) {
    if (const Cost c = costOf(r); c < least) {
      best = r;
      least = c;
    }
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
