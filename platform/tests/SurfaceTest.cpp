/*
 * Tests the Surface functions: creation, fills, copies, scrolls and resizes, including clipping at
 * the edges. Two storage rules are checked through the pixels field. A surface that is one colour
 * throughout keeps pixels empty until a write of another colour. With discardWrites set, writes
 * are dropped and the surface keeps reading white. Make creates a surface and reports a failed
 * creation as a test failure.
 */
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Surface Make(int32_t w, int32_t h) {
  Surface s;
  EXPECT_TRUE(Create_Surface(s, w, h));
  return s;
}

TEST(Surface, CreateIsWhiteAndRefusesBadSizes) {
  Surface s = Make(7, 3);
  // A new 7x3 surface has stride 7: one Pixel per column with no padding.
  EXPECT_EQ(s.stride, 7);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(GetPixel_Surface(s, x, y), kWhitePixel) << x << "," << y;
  }
  // A refused size leaves width at 0.
  EXPECT_FALSE(Create_Surface(s, -1, 4));
  EXPECT_EQ(s.width, 0);
  // Sides above kMaxSurfaceSide are refused, while a 0x0 surface is accepted below.
  EXPECT_FALSE(Create_Surface(s, kMaxSurfaceSide + 1, 1));
  EXPECT_TRUE(Create_Surface(s, 0, 0));
}

// A surface holds no pixels while it is one colour throughout (made, or
// filled whole): it reads as that colour, and its first other write or a
// resize keeps that colour everywhere else.
TEST(Surface, OneColourHoldsNoPixelsUntilItsFirstOtherWrite) {
  // Every case starts one-coloured in kFill, then checks the listed points after its write.
  constexpr Pixel kFill = 0x123456;
  struct Point {
    int32_t x, y;
    Pixel expected;
  };
  struct Case {
    const char* name;
    void (*write)(Surface&);
    std::vector<Point> points;
  } cases[] = {
      {"point",
       [](Surface& s) { SetPixel_Surface(s, 3, 1, 0x0000FF); },
       {{3, 1, 0x0000FF}, {0, 0, kFill}, {4, 2, kFill}}},
      {"part", [](Surface& s) { FillRect_Surface(s, {0, 0, 1, 1}, 0x00FF00); }, {{0, 0, 0x00FF00}, {4, 2, kFill}}},
      {"resize", [](Surface& s) { ASSERT_TRUE(Resize_Surface(s, 6, 2)); }, {{4, 1, kFill}, {5, 0, kWhitePixel}}},
  };
  for (const Case& c : cases) {
    // pixels is empty right after creation.
    Surface s = Make(5, 3);
    EXPECT_TRUE(s.pixels.empty()) << c.name;
    // The rectangle overhangs every edge, so it covers the whole surface and keeps it one colour.
    // The top byte set in the colour does not show: each read below equals kFill.
    FillRect_Surface(s, {-1, -1, 9, 9}, 0xFF000000 | kFill);
    EXPECT_TRUE(s.pixels.empty()) << c.name;
    // Row is read through a const reference; even with pixels empty it must give kFill at column 4
    // of all three rows.
    const Surface& view = s;
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(view.Row(y)[4], kFill) << c.name;
    Surface copy = Make(2, 2);
    // Copying the 2x2 block at (3,1) out of the one-colour surface gives kFill in the destination.
    CopyBits_Surface(s, {3, 1, 5, 3}, copy, 0, 0);
    EXPECT_EQ(GetPixel_Surface(copy, 1, 1), kFill) << c.name;
    // Point sets only (3,1), and part sets only (0,0). Resize to 6x2 keeps kFill over the old five
    // columns, while the new column 5 starts white.
    c.write(s);
    EXPECT_FALSE(s.pixels.empty()) << c.name;
    for (const Point& p : c.points) EXPECT_EQ(GetPixel_Surface(s, p.x, p.y), p.expected) << c.name << " " << p.x;
  }
}

TEST(Surface, ADiscardingSurfaceHoldsNoPixelsUntilItKeepsItsWritesAgain) {
  const struct Case {
    const char* name;
    void (*write)(Surface&);
    int32_t x, y;  // a pixel the write changes
  } cases[] = {
      {"point", [](Surface& s) { SetPixel_Surface(s, 3, 1, 0x0000FF); }, 3, 1},
      {"part", [](Surface& s) { FillRect_Surface(s, {0, 0, 4, 3}, 0x00FF00); }, 1, 1},
      {"column", [](Surface& s) { FillRect_Surface(s, {2, 0, 3, 3}, 0x00FF00); }, 2, 2},
      {"copy", [](Surface& s) {
         Surface red = Make(2, 2);
         FillRect_Surface(red, {0, 0, 1, 2}, 0xFF0000);
         // Only red's left column is red, so copying it to (1,1) turns s at (1,1) red.
         CopyBits_Surface(red, red.Bounds(), s, 1, 1);
       },
       1, 1},
      {"scroll", [](Surface& s) { ScrollRect_Surface(s, s.Bounds(), 1, 1, 0x0000FF); }, 0, 1},
      {"resize", [](Surface& s) {
         // On the second pass the surface is already 7x4, and the set at (6,3) lands in the area
         // the resize added.
         ASSERT_TRUE(Resize_Surface(s, 7, 4));
         SetPixel_Surface(s, 6, 3, 0x0000FF);
       },
       6, 3},
  };
  // Each case runs twice on a fresh 5x3 surface. With discardWrites set, the surface must stay
  // pixel-free and read white everywhere. After it is cleared, the same write must land.
  for (const Case& c : cases) {
    Surface s = Make(5, 3);
    s.discardWrites = true;
    c.write(s);
    EXPECT_TRUE(s.pixels.empty()) << c.name;
    // Uses s.width and s.height, because the resize case makes them 7x4 even while writes are
    // discarded.
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.width; ++x) ASSERT_EQ(GetPixel_Surface(s, x, y), kWhitePixel) << c.name << x << y;
    }
    s.discardWrites = false;
    c.write(s);
    EXPECT_FALSE(s.pixels.empty()) << c.name;
    // In the scroll case, (0,1) is in column 0, which the shift by one vacates and fills blue.
    EXPECT_NE(GetPixel_Surface(s, c.x, c.y), kWhitePixel) << c.name;
  }
}

// A tall one-pixel column on a surface that drops its writes lands in its
// one scratch row, never below it.
TEST(Surface, ADiscardingSurfaceTakesATallColumn) {
  // The width is an eighth of the largest side and the height is 64. The full-height column must
  // leave pixels empty and (3,63) white.
  Surface s = Make(kMaxSurfaceSide / 8, 64);
  s.discardWrites = true;
  FillRect_Surface(s, {3, 0, 4, 64}, 0x00FF00);
  EXPECT_TRUE(s.pixels.empty());
  EXPECT_EQ(GetPixel_Surface(s, 3, 63), kWhitePixel);
}

TEST(Surface, FillClipsToBounds) {
  Surface s = Make(4, 4);
  // Clipped to x 0 to 1 and y 2 to 3; the parts left of 0 and below row 3 are dropped.
  FillRect_Surface(s, {-5, 2, 2, 99}, 0x123456);
  EXPECT_EQ(GetPixel_Surface(s, 0, 2), 0x123456u);
  EXPECT_EQ(GetPixel_Surface(s, 1, 3), 0x123456u);
  EXPECT_EQ(GetPixel_Surface(s, 2, 3), kWhitePixel);
  EXPECT_EQ(GetPixel_Surface(s, 0, 1), kWhitePixel);
  FillRect_Surface(s, {3, -7, 4, 3}, 0x654321);  // one pixel wide: a store a row
  for (int32_t y = 0; y < 4; ++y) {
    // Column 3 has the second fill in rows 0 to 2 only. Column 1 keeps the first fill in rows 2 to
    // 3.
    EXPECT_EQ(GetPixel_Surface(s, 3, y), y < 3 ? 0x654321u : kWhitePixel) << y;
    EXPECT_EQ(GetPixel_Surface(s, 1, y), y >= 2 ? 0x123456u : kWhitePixel) << y;
  }
  FillRect_Surface(s, {3, 3, 1, 1}, 0);  // empty: nothing
  EXPECT_EQ(GetPixel_Surface(s, 2, 2), kWhitePixel);
  SetPixel_Surface(s, 9, 9, 0);  // outside: ignored
  // Reading outside the surface also gives white.
  EXPECT_EQ(GetPixel_Surface(s, 9, 9), kWhitePixel);
}

TEST(Surface, ResizeKeepsOverlap) {
  Surface s = Make(3, 3);
  SetPixel_Surface(s, 2, 2, 0x0000FF);
  SetPixel_Surface(s, 0, 0, 0xFF0000);
  // From 3x3 to 5x2: (0,0) survives, (2,2) falls outside the two rows, and the new column 4 is
  // white.
  ASSERT_TRUE(Resize_Surface(s, 5, 2));
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(GetPixel_Surface(s, 0, 0), 0xFF0000u);
  EXPECT_EQ(GetPixel_Surface(s, 4, 1), kWhitePixel);
  // A negative width is refused, and the surface keeps its size.
  EXPECT_FALSE(Resize_Surface(s, -3, 2));
  EXPECT_EQ(s.width, 5);
}

TEST(Surface, CopyBitsBetweenAndWithinSurfaces) {
  Surface a = Make(4, 4);
  // Each pixel holds y*16+x, so a copied value tells where it came from.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel_Surface(a, x, y, Pixel(y * 16 + x));
  Surface b = Make(3, 3);
  // Source columns 1 to 3 land at -1 to 1, so source column 1 is cut. Source row 3 lands at row 3,
  // past b's height. Source (2,1) reaches b(0,1) as 16+2, and (3,2) reaches b(1,2) as 32+3.
  CopyBits_Surface(a, {1, 1, 4, 4}, b, -1, 1);  // clipped on the left and bottom
  EXPECT_EQ(GetPixel_Surface(b, 0, 1), Pixel(16 + 2));
  EXPECT_EQ(GetPixel_Surface(b, 1, 2), Pixel(32 + 3));
  EXPECT_EQ(GetPixel_Surface(b, 0, 0), kWhitePixel);
  // Overlapping move down-right inside one surface.
  CopyBits_Surface(a, {0, 0, 3, 3}, a, 1, 1);
  // Each target holds the value from one up and one left, as if the whole source were read before
  // any write: (1,1) gets 0 and (3,3) gets 34.
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) EXPECT_EQ(GetPixel_Surface(a, x, y), Pixel((y - 1) * 16 + x - 1)) << x << "," << y;
}

TEST(Surface, ScrollMovesAndFills) {
  struct Case {
    int dx, dy;
  };
  // Pixel (x,y) moves to (x+dx, y+dy). The case (5,0) moves everything past the right edge, so
  // every pixel becomes the fill colour.
  for (Case c : {Case{0, 1}, Case{0, -2}, Case{1, 0}, Case{-1, 1}, Case{5, 0}}) {
    Surface s = Make(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel_Surface(s, x, y, Pixel(y * 16 + x));
    ScrollRect_Surface(s, {0, 0, 4, 4}, c.dx, c.dy, 0xABCDEF);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // Looks one shift back for the source; positions with no source inside the 4x4 must hold
        // the fill colour.
        const int sx = x - c.dx, sy = y - c.dy;
        const Pixel want = (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) ? Pixel(sy * 16 + sx) : 0xABCDEFu;
        EXPECT_EQ(GetPixel_Surface(s, x, y), want) << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
}

}  // namespace
