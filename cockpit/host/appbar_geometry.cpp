/*
 * Stateless integer geometry for the bar's mouse handling. It works out which hit zone a pointer
 * inside the bar is in, which edge a drag proposes, the rectangle a docked bar takes, the
 * rectangle a border drag gives and a centred placement kept inside an area. Each function reads
 * only its arguments and the constants from the header, so callers may use them in any order.
 */
#include "host/appbar_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace qx {

// A docked bar leaves the switch with one resize band on its inner border and Caption everywhere
// else; only Float goes on to the corner and border checks.
THitZone AppBarHitTest(TAppBarEdge edge, int width, int height, int x, int y) {
  switch (edge) {
    case TAppBarEdge::Left:
      // For example, a 200-wide bar docked at the left has x 195 to 199 as its Right zone, and x
      // 194 is Caption.
      return x >= width - kDockedResizeBorder ? THitZone::Right : THitZone::Caption;
    case TAppBarEdge::Top:
      return y >= height - kDockedResizeBorder ? THitZone::Bottom : THitZone::Caption;
    case TAppBarEdge::Right:
      return x < kDockedResizeBorder ? THitZone::Left : THitZone::Caption;
    case TAppBarEdge::Bottom:
      return y < kDockedResizeBorder ? THitZone::Top : THitZone::Caption;
    case TAppBarEdge::Float:
      break;
  }
  // Corners first: near two borders at once the corner wins.
  const bool cornerLeft = x < kFloatingResizeCorner;
  // The corner band is 6 px and the border band 5 px. So in a floating bar, the point x 5, y 2 is
  // TopLeft, although x 5 lies outside the left border band.
  const bool cornerRight = x >= width - kFloatingResizeCorner;
  const bool cornerTop = y < kFloatingResizeCorner;
  const bool cornerBottom = y >= height - kFloatingResizeCorner;
  if (cornerTop && cornerLeft) return THitZone::TopLeft;
  if (cornerTop && cornerRight) return THitZone::TopRight;
  if (cornerBottom && cornerLeft) return THitZone::BottomLeft;
  if (cornerBottom && cornerRight) return THitZone::BottomRight;
  if (x < kFloatingResizeBorder) return THitZone::Left;
  if (x >= width - kFloatingResizeBorder) return THitZone::Right;
  if (y < kFloatingResizeBorder) return THitZone::Top;
  if (y >= height - kFloatingResizeBorder) return THitZone::Bottom;
  return THitZone::Caption;
}

// Control forces Float before any geometry, so the area is not even examined.
TAppBarEdge EdgeFromPoint(const TRect& area, int x, int y, bool control, int margin) {
  if (control) return TAppBarEdge::Float;
  // For example, area {0,0,1920,1080} with margin 17 gives inner {17,17,1886,1046}, and a pointer
  // at x 1910 falls outside it.
  const TRect inner{area.x + margin, area.y + margin, area.width - 2 * margin,
                    area.height - 2 * margin};
  if (inner.Contains(x, y)) return TAppBarEdge::Float;
  // Offsets from the centre in half pixels, so an odd size has an exact centre.
  const long long dx = 2LL * x - (2LL * area.x + area.width);
  const long long dy = 2LL * y - (2LL * area.y + area.height);
  // |dx| / width against |dy| / height, without dividing.
  if (std::llabs(dx) * area.height > std::llabs(dy) * area.width)
    return dx < 0 ? TAppBarEdge::Left : TAppBarEdge::Right;
  return dy < 0 ? TAppBarEdge::Top : TAppBarEdge::Bottom;
}

// Right, Bottom and Float pass through unchanged.
TAppBarEdge SupportedEdge(TAppBarEdge edge) {
  switch (edge) {
    case TAppBarEdge::Left:
      return TAppBarEdge::Right;
    case TAppBarEdge::Top:
      return TAppBarEdge::Bottom;
    default:
      return edge;
  }
}

// The thin side lies against the display's own border, and the long side spans the work area.
// Float returns the work area itself.
TRect DockedRect(TAppBarEdge edge, const TRect& work, const TRect& screen, int thickness) {
  switch (edge) {
    case TAppBarEdge::Left:
      return {screen.x, work.y, thickness, work.height};
    case TAppBarEdge::Top:
      return {work.x, screen.y, work.width, thickness};
    case TAppBarEdge::Right:
      // For example, screen {0,0,1920,1080} and thickness 48 give x 1872.
      return {screen.x + screen.width - thickness, work.y, thickness, work.height};
    case TAppBarEdge::Bottom:
      return {work.x, screen.y + screen.height - thickness, work.width, thickness};
    case TAppBarEdge::Float:
      break;
  }
  return work;
}

// A corner zone sets one horizontal and one vertical flag. Caption sets none and returns `start`
// unchanged.
TRect ResizedRect(THitZone zone, const TRect& start, int dx, int dy, int minSide) {
  const bool left =
      zone == THitZone::Left || zone == THitZone::TopLeft || zone == THitZone::BottomLeft;
  const bool right =
      zone == THitZone::Right || zone == THitZone::TopRight || zone == THitZone::BottomRight;
  const bool top = zone == THitZone::Top || zone == THitZone::TopLeft || zone == THitZone::TopRight;
  const bool bottom =
      zone == THitZone::Bottom || zone == THitZone::BottomLeft || zone == THitZone::BottomRight;
  TRect r = start;
  if (left) {
    // For example, start x 100, width 200, dragging Left by dx +180: the width becomes max(32, 20)
    // = 32 and x becomes 268, so the right edge stays at 300.
    r.width = std::max(minSide, start.width - dx);
    r.x = start.x + start.width - r.width;
  } else if (right) {
    r.width = std::max(minSide, start.width + dx);
  }
  if (top) {
    r.height = std::max(minSide, start.height - dy);
    r.y = start.y + start.height - r.height;
  } else if (bottom) {
    r.height = std::max(minSide, start.height + dy);
  }
  return r;
}

TRect CentredRect(int width, int height, int x, int y, const TRect& area) {
  TRect r{x - width / 2, y - height / 2, width, height};
  // When the rectangle is wider than the area, the outer max wins and r.x becomes area.x, which
  // keeps the left (or top) edge inside.
  r.x = std::max(area.x, std::min(r.x, area.x + area.width - width));
  r.y = std::max(area.y, std::min(r.y, area.y + area.height - height));
  return r;
}

}  // namespace qx
