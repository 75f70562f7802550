// The bar's mouse geometry without a display: resize zones, the edge a drag proposes, docked
// rectangles and border drags.
#include "host/appbar_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qx {

std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

using E = TAppBarEdge;
using Z = THitZone;

struct THitCase {
  E edge;
  int width, height, x, y;
  Z zone;
};

TEST(AppBarHitTest, DockedBarsResizeOnlyAtTheirInnerBorderFloatingOnesEverywhere) {
  const THitCase cases[] = {
      // Docked right: the left border, 5 px; the outer border and the ends are caption.
      {E::Right, 110, 1000, 0, 500, Z::Left},
      {E::Right, 110, 1000, 4, 500, Z::Left},
      {E::Right, 110, 1000, 5, 500, Z::Caption},
      {E::Right, 110, 1000, 109, 500, Z::Caption},
      {E::Right, 110, 1000, 50, 0, Z::Caption},
      {E::Right, 110, 1000, 2, 0, Z::Left},
      // Docked bottom: the top border.
      {E::Bottom, 1280, 110, 600, 0, Z::Top},
      {E::Bottom, 1280, 110, 600, 4, Z::Top},
      {E::Bottom, 1280, 110, 600, 5, Z::Caption},
      {E::Bottom, 1280, 110, 600, 109, Z::Caption},
      {E::Bottom, 1280, 110, 0, 50, Z::Caption},
      // Docked left and top: the right resp. bottom border.
      {E::Left, 110, 1000, 109, 500, Z::Right},
      {E::Left, 110, 1000, 105, 500, Z::Right},
      {E::Left, 110, 1000, 104, 500, Z::Caption},
      {E::Left, 110, 1000, 0, 500, Z::Caption},
      {E::Top, 1280, 110, 600, 109, Z::Bottom},
      {E::Top, 1280, 110, 600, 104, Z::Caption},
      {E::Top, 1280, 110, 600, 0, Z::Caption},
      // Floating: corners within 6 px, borders within 5 px.
      {E::Float, 110, 750, 0, 0, Z::TopLeft},
      {E::Float, 110, 750, 5, 5, Z::TopLeft},
      {E::Float, 110, 750, 4, 6, Z::Left},
      {E::Float, 110, 750, 5, 6, Z::Caption},
      {E::Float, 110, 750, 6, 4, Z::Top},
      {E::Float, 110, 750, 6, 5, Z::Caption},
      {E::Float, 110, 750, 109, 0, Z::TopRight},
      {E::Float, 110, 750, 104, 5, Z::TopRight},
      {E::Float, 110, 750, 0, 749, Z::BottomLeft},
      {E::Float, 110, 750, 104, 744, Z::BottomRight},
      {E::Float, 110, 750, 0, 300, Z::Left},
      {E::Float, 110, 750, 4, 300, Z::Left},
      {E::Float, 110, 750, 5, 300, Z::Caption},
      {E::Float, 110, 750, 105, 300, Z::Right},
      {E::Float, 110, 750, 104, 300, Z::Caption},
      {E::Float, 110, 750, 50, 0, Z::Top},
      {E::Float, 110, 750, 50, 749, Z::Bottom},
      {E::Float, 110, 750, 50, 300, Z::Caption},
  };
  for (const THitCase& c : cases)
    EXPECT_EQ(AppBarHitTest(c.edge, c.width, c.height, c.x, c.y), c.zone)
        << "edge " << static_cast<int>(c.edge) << " at (" << c.x << ", " << c.y << ")";
}

struct TEdgeCase {
  TRect area;
  int x, y;
  bool control;
  E edge;
};

TEST(EdgeFromPoint, ControlOrTheInnerAreaFloatsElseTheEdgeTowardsThePointerInProportion) {
  const TRect screen{0, 0, 1280, 1024};
  const TRect wide{0, 0, 2000, 500};
  const TRect second{1280, 0, 1920, 1080};
  const TEdgeCase cases[] = {
      {screen, 1279, 512, true, E::Float},  // Control held
      {screen, 640, 512, false, E::Float},
      {screen, 17, 17, false, E::Float},  // the inner area starts 17 px in
      {screen, 1262, 1006, false, E::Float},
      {screen, 16, 500, false, E::Left},
      {screen, 0, 512, false, E::Left},
      {screen, 1279, 512, false, E::Right},
      {screen, 1263, 512, false, E::Right},
      {screen, 640, 0, false, E::Top},
      {screen, 640, 1023, false, E::Bottom},
      // In the corner the offsets from the centre decide, in proportion to the sides.
      {screen, 1270, 1000, false, E::Right},
      {screen, 1260, 1020, false, E::Bottom},
      // 950 px right and 245 px down of the centre of a 2000 x 500 area: in proportion the
      // vertical offset dominates.
      {wide, 1900, 495, false, E::Bottom},
      {wide, 1990, 495, false, E::Right},
      // A second display with its own origin.
      {second, 1285, 540, false, E::Left},
      {second, 1280 + 1919, 540, false, E::Right},
      {second, 1600, 540, false, E::Float},
  };
  for (const TEdgeCase& c : cases)
    EXPECT_EQ(EdgeFromPoint(c.area, c.x, c.y, c.control), c.edge)
        << "(" << c.x << ", " << c.y << ") in " << c.area << (c.control ? " with Control" : "");
}

TEST(SupportedEdge, LeftAndTopDockAtTheEdgeOfTheSameOrientation) {
  EXPECT_EQ(SupportedEdge(E::Left), E::Right);
  EXPECT_EQ(SupportedEdge(E::Top), E::Bottom);
  EXPECT_EQ(SupportedEdge(E::Right), E::Right);
  EXPECT_EQ(SupportedEdge(E::Bottom), E::Bottom);
  EXPECT_EQ(SupportedEdge(E::Float), E::Float);
}

TEST(DockedRect, AgainstTheDisplaysBorderSpanningTheWorkArea) {
  // A panel of 24 px at the top of the display.
  const TRect work{0, 24, 1920, 1056};
  const TRect screen{0, 0, 1920, 1080};
  EXPECT_EQ(DockedRect(E::Right, work, screen, 110), (TRect{1810, 24, 110, 1056}));
  EXPECT_EQ(DockedRect(E::Bottom, work, screen, 140), (TRect{0, 940, 1920, 140}));
  EXPECT_EQ(DockedRect(E::Left, work, screen, 110), (TRect{0, 24, 110, 1056}));
  EXPECT_EQ(DockedRect(E::Top, work, screen, 110), (TRect{0, 0, 1920, 110}));
  // The work area already without this bar's own reservation: the bar stays at the border.
  EXPECT_EQ(DockedRect(E::Right, TRect{0, 0, 1810, 1080}, screen, 110),
            (TRect{1810, 0, 110, 1080}));
  const TRect second{1920, 0, 1280, 1024};
  EXPECT_EQ(DockedRect(E::Bottom, second, second, 110), (TRect{1920, 914, 1280, 110}));
}

struct TResizeCase {
  Z zone;
  TRect start;
  int dx, dy;
  TRect result;
};

TEST(ResizedRect, TheDraggedBorderMovesTheOppositeOneStaysNotBelowTheSmallestSide) {
  const TRect right{1170, 0, 110, 1024};
  const TRect bottom{0, 914, 1280, 110};
  const TRect floating{40, 30, 110, 750};
  const TResizeCase cases[] = {
      {Z::Left, right, -40, 7, {1130, 0, 150, 1024}},
      {Z::Left, right, 100, 0, {1248, 0, 32, 1024}},
      {Z::Top, bottom, 13, -30, {0, 884, 1280, 140}},
      {Z::Top, bottom, 0, 200, {0, 992, 1280, 32}},
      {Z::BottomRight, floating, 30, 20, {40, 30, 140, 770}},
      {Z::TopLeft, floating, 10, 10, {50, 40, 100, 740}},
      {Z::TopRight, floating, -90, -5, {40, 25, 32, 755}},
      {Z::BottomLeft, floating, -5, -800, {35, 30, 115, 32}},
      {Z::Right, floating, 25, 99, {40, 30, 135, 750}},
      {Z::Bottom, floating, 99, 25, {40, 30, 110, 775}},
      {Z::Caption, floating, 50, 50, floating},
  };
  for (const TResizeCase& c : cases)
    EXPECT_EQ(ResizedRect(c.zone, c.start, c.dx, c.dy), c.result)
        << "zone " << static_cast<int>(c.zone) << " by (" << c.dx << ", " << c.dy << ")";
}

TEST(CentredRect, CentredOnThePointerAndKeptOnTheDisplay) {
  const TRect screen{0, 0, 1280, 1024};
  EXPECT_EQ(CentredRect(110, 750, 640, 512, screen), (TRect{585, 137, 110, 750}));
  EXPECT_EQ(CentredRect(110, 750, 1275, 1000, screen), (TRect{1170, 274, 110, 750}));
  EXPECT_EQ(CentredRect(1000, 110, 3, 2, screen), (TRect{0, 0, 1000, 110}));
  EXPECT_EQ(CentredRect(1000, 110, 1500, 500, TRect{1280, 0, 1280, 1024}),
            (TRect{1280, 445, 1000, 110}));
}

}  // namespace
}  // namespace qx
