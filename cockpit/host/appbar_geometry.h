#pragma once
// The geometry of the cockpit bar's mouse handling, free of any window system: which zone of the
// bar a pointer is in (caption or a resize border), which edge a dragged bar proposes for the
// pointer's place, where a bar docked at an edge goes, and the rectangle a border drag gives.
// All coordinates are in the desktop's logical pixels (GDK units).

namespace qx {

struct TRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const TRect&) const = default;
  bool Contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// Where the bar is: docked at an edge of a display, or floating. The cockpit's configuration
// docks only at the right ("vertical") and bottom ("horizontal") edges; a bar dragged to the
// left or top edge docks at the edge of the same orientation (SupportedEdge).
enum class TAppBarEdge { Left, Top, Right, Bottom, Float };

// What a pointer over the bar would start: a move (the whole client area acts as a caption) or
// a resize at that border or corner.
enum class THitZone {
  Caption,
  Left,
  Top,
  Right,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

// The inner border of a docked bar where it can be resized, and a floating bar's borders and
// corners.
inline constexpr int kDockedResizeBorder = 5;
inline constexpr int kFloatingResizeBorder = 5;
inline constexpr int kFloatingResizeCorner = 6;
// How far from a display's border the pointer must come before a dragged bar docks there (the
// width of a classic scroll bar).
inline constexpr int kDockSnapMargin = 17;
// The smallest thickness of a docked bar and the smallest side of a floating one.
inline constexpr int kMinBarThickness = 32;

// The zone at (x, y) inside a bar of `width` x `height` at `edge` (coordinates relative to the
// bar's top left corner). Docked, only the border facing the rest of the desktop resizes (left
// of a right bar, top of a bottom bar, ...); floating, every border (5 px) and corner (6 px).
THitZone AppBarHitTest(TAppBarEdge edge, int width, int height, int x, int y);

// The edge a bar dragged to the pointer (x, y) proposes within the display `area`: Float when
// Control is held or the pointer lies inside `area` shrunk by `margin` on every side; otherwise
// the edge towards which the pointer lies from the area's centre, the offsets compared in
// proportion to the area's width and height (left/right when the horizontal one dominates).
TAppBarEdge EdgeFromPoint(const TRect& area, int x, int y, bool control,
                          int margin = kDockSnapMargin);

// The edge the cockpit docks at for a proposal: Left becomes Right, Top becomes Bottom.
TAppBarEdge SupportedEdge(TAppBarEdge edge);

// The rectangle of a bar `thickness` thick docked at `edge` of the display `screen` whose work
// area is `work`: against the display's own border (the work area there already leaves out this
// bar's reservation), spanning the work area along it.
TRect DockedRect(TAppBarEdge edge, const TRect& work, const TRect& screen, int thickness);

// `start` after its border or corner `zone` was dragged by (dx, dy); no side gets smaller than
// `minSide`, the opposite border stays where it was.
TRect ResizedRect(THitZone zone, const TRect& start, int dx, int dy,
                  int minSide = kMinBarThickness);

// A `width` x `height` rectangle centred on (x, y), moved inside `area` as far as it fits.
TRect CentredRect(int width, int height, int x, int y, const TRect& area);

}  // namespace qx
