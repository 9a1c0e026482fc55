/*
 * Tests the graph module in two layers. Plain function tests cover nice-number rounding of one
 * value by mode, widening of axis limits with a tick count, axis label text and joining units to
 * numbers. Fixture tests run on a 400×300 window and cover text anchoring, coordinate conversion,
 * creating and deleting a graph's plot and axis areas, tick drawing, title placement, scale bars
 * and font scaling. The Graph fixture opens the window in SetUp, and GraphicsFixture's TearDown
 * disposes it after each drawing test.
 */
#include "shell/Graph.h"

#include <clocale>
#include <cmath>
#include <string>

#include "GraphicsFixture.h"
#include "base/Strings.h"
#include "shell/GraphicsUt.h"
#include "shell/MacEnv.h"

namespace {

// Each case pairs an input with a mode, and the expected value shows which way that mode rounds:
// 347 goes to 200 in mode 0 and to 500 in mode 1. The near-integer cases set how close a value
// must be to a nice number to stay on it: under mode 1, 1.0000001 stays 1 but 1.00001 rises to 2.
TEST(GraphNice, NiceValueModes) {
  struct Case {
    double x;
    int32_t mode;
    double want;
  };
  const Case cases[] = {
      {347, 0, 200},       {347, 1, 500},        {347, 2, 200},        {347, 3, 350},   {347, 4, 300},
      {-347, 3, -300},     {-347, 4, -350},      {380, 0, 500},        {780, 0, 1000},  {1.00001, 1, 2},
      {1.0000001, 1, 1},   {5.00000005, 1, 5},   {5.0000002, 1, 10},   {9.9999, 2, 5},  {9.9999999, 2, 10},
      {21, 3, 25},         {21, 4, 20},          {0, 0, 0},            {NAN, 1, 0},     {0.0347, 3, 0.035},
      {347, 9, 350},  // modes above 4 work as mode 3
  };
  // The tolerance scales with the expected value, so the cases expecting 0 (zero and NaN input)
  // must match exactly.
  for (const Case& c : cases) EXPECT_NEAR(NiceValue_Graph(c.x, c.mode), c.want, 1e-12 * std::abs(c.want)) << c.x << " mode " << c.mode;
}

// NiceValues_Graph widens lo and hi in place and writes the tick count. For example, 12..347 with
// target 5 becomes 0..350 in steps of 50, which gives 8 ticks. Likewise -3.2..7.7 becomes -4..8 in
// steps of 2, which gives 7 ticks.
TEST(GraphNice, NiceValuesLimitsAndTicks) {
  struct Case {
    double lo, hi;
    int32_t target;
    double wantLo, wantHi;
    int32_t wantTicks;
  };
  const Case cases[] = {
      {12, 347, 5, 0, 350, 8},
      {-3.2, 7.7, 5, -4, 8, 7},
      {2, 3, 4, 2, 3, 5},
      {5, 5, 6, 5, 5, 6},  // equal limits: unchanged, the target
      {-9, -2, 5, -9, -2, 8},
  };
  for (const Case& c : cases) {
    double lo = c.lo, hi = c.hi;
    // -1 is never a valid count, so a call that leaves ticks unwritten fails the check.
    int32_t ticks = -1;
    NiceValues_Graph(lo, hi, c.target, ticks);
    EXPECT_NEAR(lo, c.wantLo, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(hi, c.wantHi, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_EQ(ticks, c.wantTicks) << c.lo << ".." << c.hi;
  }
}

// On the horizontal axis over 0..0.01, the value 0.0015 is written with an SI prefix as "1.50m"
// plus the unit, padded with spaces. The vertical axis uses labelFormat and digits.
TEST(GraphText, LabelsAndUnits) {
  GraphAxis x;
  x.start = 0;
  x.end = 0.01;
  Assign_Strings(x.unit, "V");
  char text[128];
  LabelText_Graph(x, 0.0015, text);
  EXPECT_STREQ(text, "  1.50mV ");
  LabelText_Graph(x, 1e-9, text);  // below 1e-4 of the range: written as 0
  EXPECT_EQ(std::string(text).find("m"), std::string::npos);
  GraphAxis y;
  y.vertical = true;
  y.labelFormat = 2;
  y.digits = 2;
  Assign_Strings(y.unit, "s");
  LabelText_Graph(y, 2.5, text);
  EXPECT_STREQ(text, "2.50s");
  // Format 0 cuts toward zero (-2.7 gives -2), while format 1 rounds (-2.7 gives -3).
  y.labelFormat = 0;
  LabelText_Graph(y, -2.7, text);
  EXPECT_STREQ(text, "-2s");
  y.labelFormat = 1;
  LabelText_Graph(y, -2.7, text);
  EXPECT_STREQ(text, "-3s");
  // With transform 1 the value 2 prints as 100. Format 5 then prints the unit alone.
  y.transform = 1;
  LabelText_Graph(y, 2, text);
  EXPECT_STREQ(text, "100s");
  y.labelFormat = 5;
  LabelText_Graph(y, 2, text);
  EXPECT_STREQ(text, "s");
}

TEST(GraphText, LabelsIgnoreTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
  // before the switch.
  const std::string saved = old ? old : "C";
  // A German locale uses a decimal comma, so a point in the result shows the label ignores the
  // locale. The test is skipped where that locale is not installed.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  GraphAxis y;
  y.vertical = true;
  y.labelFormat = 2;
  y.digits = 1;
  char text[128];
  LabelText_Graph(y, 2.5, text);
  // The locale is put back before the check, so the German locale does not spill into later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_STREQ(text, "2.5");
}

// The cases show the joining rules. A trailing space on the number (an empty prefix slot) is
// dropped. A leading space on the unit goes before the prefix ("1.50m" + " V" gives "1.50 mV").
// With trim set, the number's leading spaces go too.
TEST(GraphText, JoiningUnits) {
  struct Case {
    const char* number;
    const char* unit;
    bool trim;
    const char* want;
  };
  const Case cases[] = {
      {"1.50m", "V", false, "1.50mV"}, {"1.50 ", "V", false, "1.50V"},   {"1.50m", " V", false, "1.50 mV"},
      {"1.50 ", " V", false, "1.50 V"}, {"", "V", false, "V"},           {" 1.50 ", " V", true, "1.50 V"},
      {" 2.00k", "Hz", true, "2.00kHz"},
  };
  for (const Case& c : cases) {
    char n[40];
    Assign_Strings(n, StrRef::FromC(c.number));
    JoinUnit_Graph(n, StrRef::FromC(c.unit), c.trim);
    EXPECT_STREQ(n, c.want) << '"' << c.number << "\" + \"" << c.unit << '"';
  }
}

class Graph : public GraphicsFixture {
 protected:
  // Replaces the fixture's default 200×100 window with a larger one.
  void SetUp() override { Open(400, 300); }
};

// For anchors 0 to 8, anchor % 3 sets the horizontal offset (0, -w/2, -w) and anchor / 3 sets the
// vertical one (-h, -h/2, 0).
TEST_F(Graph, TextAnchors) {
  SetFont_Graphics(root, kHelvetica_Font, 12, 0);
  const double w = TextWidth_Graphics(root, "Anchor"), h = TextHeight_Graphics(root);
  struct Case {
    int32_t anchor;
    double dx, dy;
  };
  const Case cases[] = {{0, 0, -h}, {1, -w / 2, -h}, {2, -w, -h}, {3, 0, -h / 2}, {4, -w / 2, -h / 2},
                        {5, -w, -h / 2}, {6, 0, 0}, {7, -w / 2, 0}, {8, -w, 0}};
  for (const Case& c : cases) {
    double tx, ty;
    GetTextPos_GraphicsUt(root, 0.5, 0.5, "Anchor", c.anchor, tx, ty);
    EXPECT_DOUBLE_EQ(tx, 0.5 + c.dx) << c.anchor;
    EXPECT_DOUBLE_EQ(ty, 0.5 + c.dy) << c.anchor;
  }
  EXPECT_DOUBLE_EQ(XValue_GraphicsUt(root, 0.25), 0.25);
  // After scaling to -10..10 across and 0..5 up, fraction 0.25 across is x -5, y 4 is fraction 0.8
  // up, and x 0 is fraction 0.5.
  SetScaling_Graphics(root, -10, 0, 10, 5);
  EXPECT_DOUBLE_EQ(XValue_GraphicsUt(root, 0.25), -5);
  EXPECT_DOUBLE_EQ(YFraction_GraphicsUt(root, 4), 0.8);
  EXPECT_DOUBLE_EQ(XFraction_GraphicsUt(root, 0), 0.5);
}

TEST_F(Graph, CreateScalesPlotAndAxisAreas) {
  GraphRecord g;
  double px0 = 0.2, py0 = 0.2, px1 = 0.9, py1 = 0.9;
  ASSERT_TRUE(Create_Graph(g, root, px0, py0, px1, py1, 0, -1, 10, 1, 0, 0, kHelvetica_Font, 12, kHelvetica_Font, 10));
  ASSERT_NE(g.plotArea, nullptr);
  ASSERT_NE(g.axisArea, nullptr);
  EXPECT_EQ(root->firstChild, g.axisArea);  // in front of the plot area
  // A data point lands on the same pixel through either area.
  int32_t h1, v1, h2, v2;
  // The plot area and the axis area must share one data scaling, or the two pixels would differ by
  // more than 1.
  WindowToLocal_Graphics(g.plotArea, 7.5, 0.25, h1, v1);
  WindowToLocal_Graphics(g.axisArea, 7.5, 0.25, h2, v2);
  EXPECT_NEAR(h1, h2, 1);
  EXPECT_NEAR(v1, v2, 1);
  // Deleting the graph removes both areas from root.
  Delete_Graph(g);
  EXPECT_EQ(root->firstChild, nullptr);
  GraphRecord bad;
  double qx0 = -0.5, qy0 = 0, qx1 = 1, qy1 = 1;
  // A left edge of -0.5 is rejected before any area is made, so root stays childless.
  // DrawGraph_Graph on the failed record must simply return. A null root is also rejected.
  EXPECT_FALSE(Create_Graph(bad, root, qx0, qy0, qx1, qy1, 0, 0, 1, 1, 0, 0, 0, 12, 0, 10));
  EXPECT_EQ(bad.plotArea, nullptr);
  EXPECT_EQ(root->firstChild, nullptr);
  DrawGraph_Graph(bad);
  EXPECT_FALSE(Create_Graph(bad, nullptr, qx0, qy0, qx1, qy1, 0, 0, 1, 1, 0, 0, 0, 12, 0, 10));
}

TEST_F(Graph, TwoTicksOnlyAtTheEnds) {
  GraphRecord g;
  double px0 = 0.2, py0 = 0.2, px1 = 0.9, py1 = 0.9;
  ASSERT_TRUE(Create_Graph(g, root, px0, py0, px1, py1, 0, 0, 1, 1, 0, 0, kHelvetica_Font, 12, kHelvetica_Font, 10));
  // Only the axis ends get ticks, so the pixel under the midpoint stays white.
  g.xAxis.tickCount = 2;
  g.xAxis.tickSide = 1;
  g.xAxis.labelFormat = 5;
  g.yAxis.labelFormat = 5;
  RescaleGraphWindow_Graph(g, 0, 0, 1, 1, 0, 0);
  // tickSide is set again after the rescale, so the draw uses side 1 whatever the rescale left in
  // it.
  g.xAxis.tickSide = 1;
  DrawGraph_Graph(g);
  int32_t h0, v0, h1, hm;
  WindowToLocal_Graphics(g.axisArea, 0, 0, h0, v0);
  WindowToLocal_Graphics(g.axisArea, 1, 0, h1, v0);
  WindowToLocal_Graphics(g.axisArea, 0.5, 0, hm, v0);
  const int32_t below = v0 + 2;  // ticks hang below the axis line
  EXPECT_EQ(At(h0, below), kBlackPixel);
  EXPECT_EQ(At(h1, below), kBlackPixel);
  EXPECT_EQ(At(hm, below), kWhitePixel);
  // Format 5: no labels anywhere below the ticks.
  EXPECT_EQ(Count(kBlackPixel, {0, v0 + 6, 400, 300}), 0);
}

TEST_F(Graph, VerticalTitleCentredInTheLongerPart) {
  GraphRecord g;
  double px0 = 0.2, py0 = 0.1, px1 = 0.9, py1 = 0.9;
  // The y range -1..3 puts the x axis at 0 and splits the y axis into 0..3 above and -1..0 below.
  ASSERT_TRUE(Create_Graph(g, root, px0, py0, px1, py1, 0, -1, 1, 3, 0, 0, kHelvetica_Font, 12, kHelvetica_Font, 10));
  Assign_Strings(g.yAxis.title.text, "Volts");
  RescaleGraphWindow_Graph(g, 0, -1, 1, 3, 0, 0);  // x axis at y 0: the upper part is longer
  const double th = TextHeight_Graphics(g.axisArea);
  // The title is drawn one character per line, and title.y holds the first character's baseline.
  // Each later line is th lower, so "Volts" ends 4 th below the first line.
  const double first = g.yAxis.title.y, last = first - 4 * th;
  // Five lines of th starting at the last character's baseline, centred on 1.5.
  EXPECT_NEAR(last + 2.5 * th, 1.5, 1e-9);
  EXPECT_GT(last, 0);
  RescaleGraphWindow_Graph(g, 0, -3, 1, 1, 0, 0);  // now the lower part is longer
  // With -3..1 the longer part is below the axis, so the title moves under 0.
  EXPECT_LT(g.yAxis.title.y, 0);
}

TEST_F(Graph, ScaleBarWithEndTicksAndHangingLabel) {
  SetFont_Graphics(root, kHelvetica_Font, 12, 0);
  // Scaling 0..100 makes 0.2 of the width x 20. With the offset u, the bar is expected from 20 + u
  // to 20 + u + 20.
  SetScaling_Graphics(root, 0, 0, 100, 100);
  DrawXScaleBar_Graph(root, 4, 0.2, 0.5, 0.23, "ms", 6);  // nice(23) = 20
  int32_t hStart, hEnd, v;
  const double u = 0.006 * 100 * 1.6;
  WindowToLocal_Graphics(root, 20 + u, 50, hStart, v);
  WindowToLocal_Graphics(root, 20 + u + 20, 50, hEnd, v);
  EXPECT_EQ(At(hStart, v), kBlackPixel);
  EXPECT_EQ(At(hEnd, v), kBlackPixel);
  // The start tick rises above the bar and the end tick hangs below it. Nothing is drawn past the
  // end.
  EXPECT_EQ(At(hStart, v - 2), kBlackPixel);  // end ticks
  EXPECT_EQ(At(hEnd, v + 2), kBlackPixel);
  EXPECT_EQ(At(hEnd + 3, v), kWhitePixel);
  // The label hangs below the bar's middle, centred on it.
  int first = 400, last = -1;
  // Scans every row from 4 pixels below the bar for non-white pixels to find the label's
  // horizontal extent.
  for (int32_t y = v + 4; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x)
      if (At(x, y) != kWhitePixel) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  ASSERT_GE(last, first);
  EXPECT_NEAR((first + last) / 2.0, (hStart + hEnd) / 2.0, 4);
  // Nothing above the bar's upper tick region may be black.
  EXPECT_EQ(Count(kBlackPixel, {0, 0, 400, v - 5}), 0);
}

}  // namespace

namespace {

TEST(GraphNice, ExtremeNumbersStayDefined) {
  // Infinity and the smallest subnormal both give 0, while 1e-320 and 1e300 still give finite
  // results.
  EXPECT_EQ(NiceValue_Graph(INFINITY, 3), 0);
  EXPECT_EQ(NiceValue_Graph(5e-324, 3), 0);  // no power of ten that small
  EXPECT_TRUE(std::isfinite(NiceValue_Graph(1e-320, 3)));
  EXPECT_GT(NiceValue_Graph(1e300, 1), 1e299);
  // An infinite lower limit must still come back with finite limits and more than one tick.
  double lo = -INFINITY, hi = 1;
  int32_t ticks = 0;
  NiceValues_Graph(lo, hi, 5, ticks);
  EXPECT_TRUE(std::isfinite(lo));
  EXPECT_TRUE(std::isfinite(hi));
  EXPECT_GT(ticks, 1);
}

}  // namespace

namespace {

TEST_F(Graph, FontSizesFollowTheFontFactor) {
  GraphRecord g;
  double px0 = 0.2, py0 = 0.2, px1 = 0.9, py1 = 0.9;
  ASSERT_TRUE(Create_Graph(g, root, px0, py0, px1, py1, 0, 0, 1, 1, 0, 0, kTimes_Font, 12, kHelvetica_Font, 10));
  EXPECT_EQ(g.axisArea->textSize, 10);
  const double saved = FontFactor_MacEnv;
  // The factor is restored right after the rescale, so a failing check cannot leave it changed for
  // later tests.
  FontFactor_MacEnv = 1.25;
  RescaleGraphWindow_Graph(g, 0, 0, 1, 1, 0, 0);
  FontFactor_MacEnv = saved;
  // The axis area's size 10 times 1.25 is 12.5, which becomes 13. The plot area's size 12 times
  // 1.25 is exactly 15. Root keeps the Times font.
  EXPECT_EQ(g.axisArea->textSize, 13);  // 12.5 rounds away from zero
  EXPECT_EQ(g.plotArea->textSize, 15);
  EXPECT_EQ(root->font, kTimes_Font);
}

}  // namespace
