/*
 * Tests the software painter that draws into a Surface through a Port. It covers lines and pen
 * sizes, clipping, transfer modes and patterns, filled and framed shapes, scrolling and pixel
 * copies between ports, text placement, coordinate conversion and huge coordinates. Canvas pairs a
 * new surface with a port opened on it and counts the pixels of one colour. The tests rely on a
 * new surface being white and an opened port drawing black with a 1 by 1 pen.
 */
#include "platform/Painter.h"

#include <gtest/gtest.h>

namespace {

// These are the colours an opened port draws and a new surface starts with, and every test that
// sets no colour counts against them.
constexpr Pixel kInk = 0x000000;
constexpr Pixel kPaper = 0xFFFFFF;

// Open_Painter is given the address of the member surface, so the port draws into this Canvas's
// own pixels.
struct Canvas {
  Surface surface;
  Port port;
  Canvas(int32_t w, int32_t h) {
    Create_Surface(surface, w, h);
    Open_Painter(port, &surface);
  }
  Pixel At(int32_t x, int32_t y) const { return GetPixel_Surface(surface, x, y); }
  // Scans every pixel, so an exact expected total also catches any stray pixel outside the
  // intended shape.
  int Count(Pixel p) const {
    int n = 0;
    for (int32_t y = 0; y < surface.height; ++y)
      for (int32_t x = 0; x < surface.width; ++x) n += At(x, y) == p;
    return n;
  }
};

// Lines include both end points, so a horizontal line from h 2 to 7 paints 6 pixels. A w by h pen
// hangs right and down from each point: pen 2 over h 2 to 5 covers columns 2 to 6 and rows 2 to 3,
// 10 pixels, with (6,3) inked. The pen ends at the line's end point even when nothing is drawn.
TEST(Painter, LinesIncludeBothEndsAndHangThePen) {
  struct Case {
    Point a, b;
    int32_t pen;
    int expectInk;
    Point probeIn, probeOut;
  };
  const Case cases[] = {
      {{2, 3}, {7, 3}, 1, 6, {7, 3}, {8, 3}},    // horizontal, both ends
      {{4, 1}, {4, 8}, 1, 8, {4, 8}, {4, 9}},    // vertical
      {{0, 0}, {5, 5}, 1, 6, {3, 3}, {3, 4}},    // diagonal
      {{2, 2}, {2, 2}, 1, 1, {2, 2}, {3, 2}},    // a dot
      {{2, 2}, {5, 2}, 2, 10, {6, 3}, {6, 4}},   // pen 2x2 hangs right and down
      {{2, 2}, {5, 2}, 0, 0, {9, 9}, {2, 2}},    // pen 0 draws nothing
  };
  for (const Case& c : cases) {
    Canvas cv(12, 12);
    PenSize_Painter(cv.port, c.pen, c.pen);
    MoveTo_Painter(cv.port, c.a.h, c.a.v);
    LineTo_Painter(cv.port, c.b.h, c.b.v);
    EXPECT_EQ(cv.Count(kInk), c.expectInk) << c.a.h << "," << c.a.v << " pen " << c.pen;
    // With pen 0 there is no ink to probe, so only the outside probe is checked.
    if (c.expectInk) {
      EXPECT_EQ(cv.At(c.probeIn.h, c.probeIn.v), kInk);
    }
    EXPECT_EQ(cv.At(c.probeOut.h, c.probeOut.v), kPaper);
    EXPECT_EQ(cv.port.pen.h, c.b.h);
    EXPECT_EQ(cv.port.pen.v, c.b.v);
  }
}

// Rectangles are left, top, right, bottom with right and bottom exclusive. Drawing is limited to
// the overlap of the clip and visRect: {2,2,8,8} and {0,0,5,10} leave columns 2 to 4 and rows 2 to
// 7, so 3 by 6 pixels.
TEST(Painter, ClipAndVisibleRectangleLimitDrawing) {
  Canvas cv(10, 10);
  SetClip_Painter(cv.port, {2, 2, 8, 8});
  cv.port.visRect = {0, 0, 5, 10};
  PaintRect_Painter(cv.port, {0, 0, 10, 10});
  EXPECT_EQ(cv.Count(kInk), 3 * 6);
  EXPECT_EQ(cv.At(2, 2), kInk);
  EXPECT_EQ(cv.At(5, 2), kPaper);
  EXPECT_EQ(cv.At(1, 1), kPaper);
}

// In copy mode each pattern bit picks the fore colour where set and the back colour where clear.
// The later passes layer Or, Xor, Bic and inversion on top of these pixels, so the expected values
// depend on the order of the calls.
TEST(Painter, TransferModesAndPatterns) {
  Canvas cv(8, 2);
  RGBForeColor_Painter(cv.port, ToRGB(0xFF0000));
  RGBBackColor_Painter(cv.port, ToRGB(0x0000FF));
  PenPat_Painter(cv.port, kGrayPattern);
  PaintRect_Painter(cv.port, {0, 0, 8, 1});  // copy: 1 bits red, 0 bits blue
  EXPECT_EQ(cv.At(0, 0), 0xFF0000u);
  EXPECT_EQ(cv.At(1, 0), 0x0000FFu);
  PenMode_Painter(cv.port, Transfer::Or);
  PaintRect_Painter(cv.port, {0, 1, 8, 2});  // or: row 1 pattern 0x55, 0 bits stay white
  EXPECT_EQ(cv.At(0, 1), kPaper);
  EXPECT_EQ(cv.At(1, 1), 0xFF0000u);
  PenPat_Painter(cv.port, kBlackPattern);
  PenMode_Painter(cv.port, Transfer::Xor);
  PaintRect_Painter(cv.port, {0, 0, 1, 2});
  // Xor with the black pattern inverts every bit of the pixel, so red 0xFF0000 becomes 0x00FFFF
  // rather than combining with the fore colour.
  EXPECT_EQ(cv.At(0, 0), 0x00FFFFu);
  EXPECT_EQ(cv.At(0, 1), kBlackPixel);
  PenMode_Painter(cv.port, Transfer::Bic);
  PaintRect_Painter(cv.port, {7, 0, 8, 1});
  EXPECT_EQ(cv.At(7, 0), 0x0000FFu);
  // The Or pass left (6,1) white because even columns of row 1 are clear in the pattern, so
  // inverting it gives black.
  InvertRect_Painter(cv.port, {6, 1, 7, 2});
  EXPECT_EQ(cv.At(6, 1), kBlackPixel);
  // EraseRect fills with the back colour, not white, so all 16 pixels turn blue.
  EraseRect_Painter(cv.port, {0, 0, 8, 2});
  EXPECT_EQ(cv.Count(0x0000FF), 16);
}

// FrameRect draws a one-pixel border inside the rectangle. {2,2,8,6} spans 6 columns and 4 rows,
// so the border is two rows of 6 plus two columns of the 2 rows between them, 16 pixels. (7,5) is
// on the border and column 8 is outside.
TEST(Painter, FramesOvalsRoundRectsPolygons) {
  Canvas cv(20, 20);
  FrameRect_Painter(cv.port, {2, 2, 8, 6});
  EXPECT_EQ(cv.Count(kInk), 2 * 6 + 2 * 2);
  EXPECT_EQ(cv.At(7, 5), kInk);
  EXPECT_EQ(cv.At(8, 5), kPaper);
  EXPECT_EQ(cv.At(3, 3), kPaper);

  Canvas ov(20, 20);
  PaintOval_Painter(ov.port, {0, 0, 20, 20});
  EXPECT_EQ(ov.At(10, 10), kInk);
  EXPECT_EQ(ov.At(0, 0), kPaper);
  EXPECT_EQ(ov.At(0, 10), kInk);
  // A 20 by 20 oval has radius 10, giving about 314 pixels, with 12 allowed for edge rounding.
  EXPECT_NEAR(ov.Count(kInk), 314, 12);  // pi r^2
  FrameOval_Painter(ov.port, {0, 0, 20, 20});

  Canvas fo(20, 20);
  FrameOval_Painter(fo.port, {0, 0, 20, 20});
  EXPECT_EQ(fo.At(10, 10), kPaper);
  EXPECT_EQ(fo.At(0, 10), kInk);
  EXPECT_EQ(fo.At(10, 19), kInk);

  Canvas rr(20, 20);
  // With 10 by 10 corners the rectangle's corner pixels stay clear while the midpoints of its
  // edges are inked.
  PaintRoundRect_Painter(rr.port, {0, 0, 20, 20}, 10, 10);
  EXPECT_EQ(rr.At(0, 0), kPaper);
  EXPECT_EQ(rr.At(10, 0), kInk);
  EXPECT_EQ(rr.At(0, 10), kInk);
  EXPECT_EQ(rr.At(19, 19), kPaper);

  Canvas pg(20, 20);
  const Point tri[] = {{0, 0}, {10, 0}, {0, 10}};
  PaintPoly_Painter(pg.port, tri, 3);
  EXPECT_EQ(pg.At(1, 1), kInk);
  EXPECT_EQ(pg.At(9, 9), kPaper);
  // A right triangle with legs of 10 covers about half of 10 by 10, so 50 pixels, with 6 allowed
  // for edge rounding.
  EXPECT_NEAR(pg.Count(kInk), 50, 6);
}

TEST(Painter, ScrollAndCopyBitsFollowPortCoordinates) {
  Canvas cv(10, 10);
  PaintRect_Painter(cv.port, {0, 0, 2, 2});
  // Scrolling by (3,4) moves the 2 by 2 block so its corner lands at (3,4), and the vacated area
  // at the origin is erased.
  ScrollRect_Painter(cv.port, {0, 0, 10, 10}, 3, 4);
  EXPECT_EQ(cv.At(3, 4), kInk);
  EXPECT_EQ(cv.At(0, 0), kPaper);

  // An off-screen port whose local coordinates match the window's rectangle.
  Surface off;
  ASSERT_TRUE(Create_Surface(off, 4, 4));
  Port offPort;
  Open_Painter(offPort, &off);
  // After SetOrigin_Painter(5,5), local (5,5) addresses surface pixel (0,0), so this port uses the
  // same coordinates as the window rectangle it mirrors.
  SetOrigin_Painter(offPort, 5, 5);
  PaintRect_Painter(offPort, {5, 5, 6, 6});
  EXPECT_EQ(GetPixel_Surface(off, 0, 0), kInk);
  // Both rectangles are in their own port's local coordinates. {5,5,9,9} of offPort is the whole 4
  // by 4 surface and lands at (5,5) on the canvas, carrying the single inked pixel and the white
  // rest.
  CopyBits_Painter(offPort, {5, 5, 9, 9}, cv.port, {5, 5, 9, 9}, Transfer::Copy);
  EXPECT_EQ(cv.At(5, 5), kInk);
  EXPECT_EQ(cv.At(6, 6), kPaper);
  // Scaled copy doubles the pixel.
  Canvas big(8, 8);
  // Mapping 4 by 4 onto 8 by 8 scales by two, so the one inked pixel becomes 2 by 2, which is 4
  // pixels.
  CopyBits_Painter(offPort, {5, 5, 9, 9}, big.port, {0, 0, 8, 8}, Transfer::Copy);
  EXPECT_EQ(big.Count(kInk), 4);
}

// Text starts at the pen, with the pen's v as the baseline, and the pen then advances by TextWidth
// of the same string.
TEST(Painter, TextDrawsAtBaselineAndAdvances) {
  Canvas cv(80, 30);
  TextFont_Painter(cv.port, kHelvetica_Font);
  TextSize_Painter(cv.port, 14);
  MoveTo_Painter(cv.port, 5, 20);
  const int32_t w = TextWidth_Painter(cv.port, "Hi");
  DrawText_Painter(cv.port, "Hi");
  EXPECT_EQ(cv.port.pen.h, 5 + w);
  FontInfo fi;
  GetFontInfo_Painter(cv.port, fi);
  int inkAbove = 0, inkBelow = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 80; ++x)
      if (cv.At(x, y) != kPaper) (y < 20 ? inkAbove : inkBelow) += 1;
  EXPECT_GT(inkAbove, 20);
  EXPECT_EQ(inkBelow, 0);  // "Hi" has no descender
  // Column 8 must be clear from the top down to the baseline minus the font's ascent.
  for (int32_t y = 0; y < 20 - fi.ascent; ++y) EXPECT_EQ(cv.At(8, y), kPaper);
}

}  // namespace

namespace {

// In NotCopy mode each glyph cell is filled with the fore colour and the glyph shapes stay light.
// Ink therefore shows below the baseline, where plain "ab" has none, while pixels past the
// advanced pen stay white.
TEST(PainterText, InvertedTextPaintsCellsInTheForeColour) {
  Canvas cv(60, 20);
  TextMode_Painter(cv.port, Transfer::NotCopy);
  MoveTo_Painter(cv.port, 2, 14);
  DrawText_Painter(cv.port, "ab");
  EXPECT_EQ(cv.At(3, 16), kInk);  // below the baseline the cell background is black
  int white = 0;
  // Counts the non-ink pixels above the baseline between the start point and the advanced pen,
  // where the light glyph shapes lie.
  for (int32_t x = 2; x < cv.port.pen.h; ++x)
    for (int32_t y = 4; y < 14; ++y) white += cv.At(x, y) != kInk;
  EXPECT_GT(white, 10);  // the glyphs are light
  EXPECT_EQ(cv.At(cv.port.pen.h + 1, 14), kPaper);
}

// LocalToGlobal adds the port's global offset and GlobalToLocal subtracts it. After
// SetOrigin(20,30) local coordinates are shifted by the origin, so local (23,34) names the pixel
// that was (3,4) and still maps to global (103,54).
TEST(PainterText, GlobalAndLocalPoints) {
  Canvas cv(10, 10);
  cv.port.globalH = 100;
  cv.port.globalV = 50;
  Point p{3, 4};
  LocalToGlobal_Painter(cv.port, p);
  EXPECT_EQ(p.h, 103);
  EXPECT_EQ(p.v, 54);
  GlobalToLocal_Painter(cv.port, p);
  EXPECT_EQ(p.h, 3);
  SetOrigin_Painter(cv.port, 20, 30);  // the same pixel now has local (23, 34)
  Point q{23, 34};
  LocalToGlobal_Painter(cv.port, q);
  EXPECT_EQ(q.h, 103);
  EXPECT_EQ(q.v, 54);
}

}  // namespace

namespace {

// Wild coordinates (a data value of 1e9 on its way to the screen) draw the
// visible part at once instead of walking billions of pixels or overflowing.
TEST(PainterFar, FarAwayShapesDrawTheirVisiblePart) {
  // A horizontal line to h 2e9 is clipped to the 100 columns of the surface, so exactly 100 pixels
  // are inked.
  Canvas cv(100, 100);
  MoveTo_Painter(cv.port, 0, 50);
  LineTo_Painter(cv.port, 2000000000, 50);
  EXPECT_EQ(cv.At(0, 50), kInk);
  EXPECT_EQ(cv.At(99, 50), kInk);
  EXPECT_EQ(cv.Count(kInk), 100);
  // A diagonal from -2e9 to 2e9 crosses the surface only along its main diagonal, so again 100
  // pixels.
  Canvas diag(100, 100);
  MoveTo_Painter(diag.port, -2000000000, -2000000000);
  LineTo_Painter(diag.port, 2000000000, 2000000000);
  EXPECT_EQ(diag.At(50, 50), kInk);
  EXPECT_EQ(diag.At(0, 0), kInk);
  EXPECT_EQ(diag.At(60, 50), kPaper);
  EXPECT_EQ(diag.Count(kInk), 100);
  // From (2e9,2e9), adding INT32_MAX would overflow, so the pen stops at INT32_MAX instead.
  Line_Painter(diag.port, INT32_MAX, INT32_MAX);  // the pen saturates
  EXPECT_EQ(diag.port.pen.h, INT32_MAX);
  // Beyond the one centre pixel, these calls only have to finish: huge shapes, a huge scroll and
  // text near the right edge of the coordinate range.
  Canvas shapes(50, 50);
  PaintOval_Painter(shapes.port, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  FrameRect_Painter(shapes.port, {INT32_MIN, -10, INT32_MAX, 10});
  const Point tri[] = {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}};
  PaintPoly_Painter(shapes.port, tri, 3);
  EXPECT_EQ(shapes.At(25, 25), kInk);
  ScrollRect_Painter(shapes.port, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1, 1);
  MoveTo_Painter(shapes.port, INT32_MAX - 5, 10);
  DrawText_Painter(shapes.port, "far");
}

}  // namespace
