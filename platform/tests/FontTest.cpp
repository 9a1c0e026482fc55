#include "platform/Font.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Font, NameMapAndFallback) {
  struct Case {
    const char* name;
    int16_t number;
  };
  const Case cases[] = {
      {"Courier", kCourier_Font}, {"monaco", kMonaco_Font}, {"Helvetica", kHelvetica_Font},
      {"Geneva", kGeneva_Font},   {"Paladino", kPaladino_Font}, {"Times", kTimes_Font},
      {"system", kSystemFont_Font}, {"No Such Font", kSystemFont_Font}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFNum_Font(c.name), c.number) << c.name;
  EXPECT_EQ(GetFontName_Font(kCourier_Font), "Courier");
  EXPECT_EQ(GetFontName_Font(999), "system");
  FontInfo fi;
  EXPECT_TRUE(GetFontInfo_Font(999, 12, 0, fi));  // unknown number: DejaVu Sans, no crash
  EXPECT_GT(fi.ascent, 0);
}

TEST(Font, MetricsAndWidths) {
  FontInfo mono, sans;
  ASSERT_TRUE(GetFontInfo_Font(kCourier_Font, 12, 0, mono));
  ASSERT_TRUE(GetFontInfo_Font(kHelvetica_Font, 24, 0, sans));
  EXPECT_GE(mono.ascent, 9);
  EXPECT_GE(mono.descent, 2);
  EXPECT_GT(sans.ascent, mono.ascent);
  // Monospaced: every character, Mac OS Roman upper half included, has one width.
  const int32_t one = TextWidth_Font(kCourier_Font, 12, 0, "M");
  EXPECT_GT(one, 0);
  EXPECT_EQ(TextWidth_Font(kCourier_Font, 12, 0, "iiMM\xB5\xBD"), 6 * one);
  EXPECT_EQ(mono.widMax, one);
  EXPECT_LT(TextWidth_Font(kHelvetica_Font, 12, 0, "iiii"), TextWidth_Font(kHelvetica_Font, 12, 0, "MMMM"));
  EXPECT_GT(TextWidth_Font(kHelvetica_Font, 12, kBold_Font, "MMMM"), TextWidth_Font(kHelvetica_Font, 12, 0, "MMMM"));
  EXPECT_EQ(TextWidth_Font(kCourier_Font, 12, kExtend_Font, "MM"), 2 * one + 2);
  EXPECT_EQ(TextWidth_Font(kCourier_Font, 12, 0, ""), 0);
}

TEST(Font, GlyphsAreRenderedOnceAndMacRomanMapsToUnicode) {
  Surface s;
  ASSERT_TRUE(Create_Surface(s, 60, 20));
  TextDraw_Font how;
  how.surface = &s;
  how.clip = s.Bounds();
  how.x = 2;
  how.y = 15;
  how.font = kTimes_Font;
  how.size = 13;
  DrawText_Font(how, "\xBD");  // omega
  const int64_t before = GlyphsRendered_Font();
  DrawText_Font(how, "\xBD\xBD\xBD");
  EXPECT_EQ(GlyphsRendered_Font(), before);
  // The omega is not the replacement box: compare with a byte that has no glyph.
  Surface t;
  ASSERT_TRUE(Create_Surface(t, 60, 20));
  how.surface = &t;
  DrawText_Font(how, "\xBD");
  Surface u;
  ASSERT_TRUE(Create_Surface(u, 60, 20));
  how.surface = &u;
  DrawText_Font(how, "O");
  EXPECT_NE(t.pixels, u.pixels);
  int ink = 0;
  for (Pixel p : t.pixels) ink += p != kWhitePixel;
  EXPECT_GT(ink, 10);
}

// A tab is blank and as wide as a space, in width and drawing alike.
TEST(Font, ATabIsDrawnAsASpace) {
  EXPECT_EQ(TextWidth_Font(kHelvetica_Font, 12, 0, "a\tb"), TextWidth_Font(kHelvetica_Font, 12, 0, "a b"));
  Surface tab, space;
  ASSERT_TRUE(Create_Surface(tab, 60, 20));
  ASSERT_TRUE(Create_Surface(space, 60, 20));
  TextDraw_Font how;
  how.clip = tab.Bounds();
  how.x = 2;
  how.y = 15;
  how.font = kGeneva_Font;
  how.size = 12;
  how.surface = &tab;
  DrawText_Font(how, "a\tb");
  how.surface = &space;
  DrawText_Font(how, "a b");
  EXPECT_EQ(tab.pixels, space.pixels);
}

// Glyphs of one face at several sizes, each first rendered right after another
// size's: every one takes its own size (the face is set to a size only when it
// changes).
TEST(Font, GlyphsRenderedInTurnAtSeveralSizesTakeTheirOwnSize) {
  const int32_t sizes[] = {9, 30, 14, 30, 9, 22};
  const char letters[] = "WMHKABDE";
  int32_t widths[6][8] = {};
  for (int32_t k = 0; k < 8; ++k) {
    for (int32_t i = 0; i < 6; ++i) {
      widths[i][k] = TextWidth_Font(kGeneva_Font, sizes[i] + k % 2, 0, std::string_view(letters + k, 1));
    }
  }
  for (int32_t k = 0; k < 8; ++k) {
    const std::string_view letter(letters + k, 1);
    EXPECT_LT(widths[0][k], widths[2][k]) << letter;
    EXPECT_LT(widths[2][k], widths[5][k]) << letter;
    EXPECT_LT(widths[5][k], widths[1][k]) << letter;
    EXPECT_EQ(widths[1][k], widths[3][k]) << letter;
    EXPECT_EQ(widths[0][k], widths[4][k]) << letter;
    // Drawn at its size, a capital fills most of that size's ascent.
    Surface s;
    ASSERT_TRUE(Create_Surface(s, 80, 60));
    TextDraw_Font how;
    how.surface = &s;
    how.clip = s.Bounds();
    how.x = 4;
    how.y = 50;
    how.font = kGeneva_Font;
    how.size = 30 + k % 2;
    DrawText_Font(how, letter);
    int32_t top = 60;
    for (int32_t y = 0; y < 60 && top == 60; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        if (GetPixel_Surface(s, x, y) != kWhitePixel) {
          top = y;
          break;
        }
      }
    }
    EXPECT_LT(top, 50 - 18) << letter;
  }
}

TEST(Font, UnderlineAndClipping) {
  Surface s;
  ASSERT_TRUE(Create_Surface(s, 40, 20));
  TextDraw_Font how;
  how.surface = &s;
  how.clip = {0, 0, 10, 20};
  how.x = 1;
  how.y = 12;
  how.style = kUnderline_Font;
  const int32_t w = DrawText_Font(how, "xxxx");
  EXPECT_GT(w, 10);
  EXPECT_EQ(GetPixel_Surface(s, 5, 13), kBlackPixel);  // the underline, one row below the baseline
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 10; x < 40; ++x) ASSERT_EQ(GetPixel_Surface(s, x, y), kWhitePixel);
}

}  // namespace
