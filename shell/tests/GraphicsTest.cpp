/*
 * Checks the area-based drawing library against the 200 by 100 pixel root area that
 * GraphicsFixture supplies, whose At, Count and Ink helpers read pixels back from the surface. The
 * tests follow real coordinates through the pixel mapping. They also cover the tree of child areas
 * made, resized and removed under the root, and the per-area drawing state pushed into the port.
 * The remaining tests check that every entry point accepts a null area and draws nothing. They
 * rely on a fresh root having scaling 0..1 on both axes and no children.
 */
#include "shell/Graphics.h"

#include <cmath>

#include "GraphicsFixture.h"
#include "shell/FastGraph.h"
#include "shell/Graph.h"
#include "shell/GraphPoly.h"
#include "shell/GraphicsOutput.h"
#include "shell/GraphicsUt.h"

namespace {

using Graphics = GraphicsFixture;

// The mapping insets one pixel on every side and rounds: h = 1 + x * 198 and v = 99 - y * 98, so y
// grows upwards. For 0.3, 1 + 59.4 = 60.4 gives 60. For (-0.5, 2), 1 - 99 = -98 and 99 - 196 =
// -97, so values outside 0..1 are not clamped.
TEST_F(Graphics, RealToPixelRuleOnA200By100Root) {
  struct Case {
    double x, y;
    int32_t h, v;
  };
  const Case cases[] = {{0, 0, 1, 99}, {1, 1, 199, 1}, {0.5, 0.5, 100, 50}, {0.3, 0, 60, 99}, {-0.5, 2, -98, -97}};
  for (const Case& c : cases) {
    int32_t h = -1, v = -1;
    WindowToLocal_Graphics(root, c.x, c.y, h, v);
    EXPECT_EQ(h, c.h) << c.x;
    EXPECT_EQ(v, c.v) << c.y;
    double x, y;
    LocalToWindow_Graphics(root, c.h, c.v, x, y);
    EXPECT_NEAR(x, c.x, 0.5 / 198);  // back within half a pixel
    EXPECT_NEAR(y, c.y, 0.5 / 98);
  }
  // The same rule puts the pixels: a line along y 0 lands on row 99 from column 1 to 199.
  Line_Graphics(root, 0, 0, 1, 0);
  EXPECT_EQ(At(1, 99), kBlackPixel);
  EXPECT_EQ(At(199, 99), kBlackPixel);
  EXPECT_EQ(At(0, 99), kWhitePixel);
  EXPECT_EQ(At(100, 98), kWhitePixel);
  // 199 black pixels means columns 1 through 199 inclusive and nothing on the neighbouring rows:
  // one pixel thick, with both end points drawn.
  EXPECT_EQ(Count(kBlackPixel, surface.Bounds()), 199);
}

// Ties go away from zero, values beyond the int32_t range clamp to its ends, and NaN gives 0.
TEST_F(Graphics, NearestRoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(Nearest_Graphics(2.5), 3);
  EXPECT_EQ(Nearest_Graphics(-2.5), -3);
  EXPECT_EQ(Nearest_Graphics(1e300), INT32_MAX);
  EXPECT_EQ(Nearest_Graphics(-1e300), INT32_MIN);
  EXPECT_EQ(Nearest_Graphics(NAN), 0);
}

TEST_F(Graphics, ChildOfTheUnitRectangleAndBack) {
  GraphicsWindow child = CreateWindow_Graphics(root, 0, 0, 1, 1);
  ASSERT_NE(child, nullptr);
  // A child covering the parent's whole 0..1 range gets the parent's inset pixel rectangle, 1..199
  // by 1..99.
  EXPECT_EQ(child->left, 1);
  EXPECT_EQ(child->top, 1);
  EXPECT_EQ(child->right, 199);
  EXPECT_EQ(child->bottom, 99);
  double x0 = 9, y0 = 9, x1 = 9, y1 = 9;
  // The outputs start at 9 so the 0..1 results prove every output is written.
  GetWindow_Graphics(child, root, x0, y0, x1, y1);
  EXPECT_NEAR(x0, 0, 1e-12);
  EXPECT_NEAR(y0, 0, 1e-12);
  EXPECT_NEAR(x1, 1, 1e-12);
  EXPECT_NEAR(y1, 1, 1e-12);
  // Outside the parent: refused.
  EXPECT_EQ(CreateWindow_Graphics(root, -0.1, 0, 1, 1), nullptr);
  // The newest child heads the list.
  GraphicsWindow second = CreateWindowInt_Graphics(root, 10, 50, 20, 40);
  // The vertical pixel values 50 and 40 are stored ordered, as top 40 and bottom 50, and the new
  // area is pushed onto the front of the child list.
  EXPECT_EQ(root->firstChild, second);
  EXPECT_EQ(second->next, child);
  EXPECT_EQ(second->top, 40);
  EXPECT_EQ(second->bottom, 50);
  GetWindow_Graphics(root, child, x0, y0, x1, y1);  // outer inside inner: zeros
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 0);
}

// A new child copies the parent's scaling ranges and foreground colour but maps them onto its own
// rectangle. x = -5 goes to left + 1 = 51, and y = -5 goes to bottom - 1 = 89.
TEST_F(Graphics, ChildTakesOverScalingRangesOnItsOwnRectangle) {
  SetScaling_Graphics(root, -5, -5, 5, 5);
  SetRGBForeColor_Graphics(root, Red_Graphics);
  GraphicsWindow child = CreateWindowInt_Graphics(root, 50, 10, 150, 90);
  double x0, y0, x1, y1;
  GetScaling_Graphics(child, x0, y0, x1, y1);
  EXPECT_EQ(x0, -5);
  EXPECT_EQ(y1, 5);
  int32_t h, v;
  WindowToLocal_Graphics(child, -5, -5, h, v);
  EXPECT_EQ(h, 51);
  EXPECT_EQ(v, 89);
  EXPECT_TRUE(child->foreColor == Red_Graphics);
  // The integer scaling ranges read -32767..32767, unaffected by the real ranges set on the root.
  GetScalingInt_Graphics(child, x0, y0, x1, y1);
  EXPECT_EQ(x0, -32767);
  EXPECT_EQ(y1, 32767);
}

// Equal ends (x from 3 to 3) make the whole call do nothing, so y keeps 0..1 as well.
TEST_F(Graphics, ScalingIgnoresEmptyRangesAndMayRunDownwards) {
  SetScaling_Graphics(root, 3, 0, 3, 1);
  double x0, y0, x1, y1;
  GetScaling_Graphics(root, x0, y0, x1, y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 1);
  SetScaling_Graphics(root, 0, 1, 1, 0);  // y0 > y1: y runs downwards
  int32_t h, v;
  WindowToLocal_Graphics(root, 0, 0, h, v);
  // With y0 = 1 and y1 = 0, y = 0 now maps to the top inset row, 1.
  EXPECT_EQ(v, 1);
  double dx, dy;
  // Resolution is real units per pixel: a range of 1 spread over the 198 and 98 steps between the
  // inset edges.
  GetResolution_Graphics(root, dx, dy);
  EXPECT_NEAR(dx, 1.0 / 198, 1e-15);
  EXPECT_NEAR(dy, 1.0 / 98, 1e-15);
}

// Growing the parent's right edge by 10 moves each descendant's right edge by 10 at every depth
// while left edges stay: narrow goes from 30 to 40, wide from 95 to 105 and grandchild from 40 to
// 50. x = 1 then maps to 40 - 1 = 39.
TEST_F(Graphics, ResizingMovesEveryDescendantByTheSameAmounts) {
  GraphicsWindow parent = CreateWindowInt_Graphics(root, 10, 10, 100, 90);
  GraphicsWindow narrow = CreateWindowInt_Graphics(parent, 20, 20, 30, 30);
  GraphicsWindow wide = CreateWindowInt_Graphics(parent, 12, 40, 95, 80);
  GraphicsWindow grandchild = CreateWindowInt_Graphics(wide, 20, 50, 40, 60);
  ResizeWindowInt_Graphics(parent, 10, 10, 110, 90);
  EXPECT_EQ(parent->right, 110);
  EXPECT_EQ(narrow->right, 40);
  EXPECT_EQ(narrow->left, 20);
  EXPECT_EQ(wide->right, 105);
  EXPECT_EQ(grandchild->right, 50);
  int32_t h, v;
  WindowToLocal_Graphics(narrow, 1, 0, h, v);  // scaling follows the new rectangle
  EXPECT_EQ(h, 39);
  // Real-coordinate resizing outside the parent does nothing.
  ResizeWindow_Graphics(narrow, 0, 0, 2, 1);
  // narrow's parent spans 0..1, so a target of 0..2 lies outside it and the rectangle is kept.
  EXPECT_EQ(narrow->right, 40);
}

// RemoveWindow takes the area by reference. It unlinks the area from its parent, releases the
// area's subtree (b included) and clears the caller's pointer.
TEST_F(Graphics, RemovingFreesSubtreesAndLeavesStrangersAlone) {
  GraphicsWindow a = CreateWindowInt_Graphics(root, 10, 10, 100, 90);
  GraphicsWindow b = CreateWindowInt_Graphics(a, 20, 20, 30, 30);
  GraphicsWindow c = CreateWindowInt_Graphics(root, 110, 10, 150, 90);
  RemoveWindow_Graphics(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(root->firstChild, c);
  EXPECT_EQ(c->next, nullptr);
  (void)b;
  // An area whose parent does not list it stays allocated and referenced.
  GraphicsWindow d = CreateWindowInt_Graphics(c, 120, 20, 130, 30);
  // With d hidden from c's child list, RemoveWindow finds no link to d and leaves it allocated, as
  // the readable tag shows. The link is then restored.
  c->firstChild = nullptr;
  GraphicsWindow ref = d;
  RemoveWindow_Graphics(ref);
  EXPECT_EQ(ref, d);
  EXPECT_EQ(d->tag[0], 'G');
  c->firstChild = d;
  // The root only loses its children.
  GraphicsWindow r = root;
  // Removing the root clears its children but keeps the root and the caller's pointer.
  RemoveWindow_Graphics(r);
  EXPECT_EQ(r, root);
  EXPECT_EQ(root->firstChild, nullptr);
}

TEST_F(Graphics, StateSettersRefuseOutOfRangeValues) {
  SetFont_Graphics(root, kHelvetica_Font, 0, 0);
  EXPECT_EQ(root->font, 22);
  EXPECT_EQ(root->textSize, 12);
  // With host scale factor 4, the area keeps the logical size 12 while the port receives 12 * 4 =
  // 48.
  host.scaleFactor = 4;
  SetFont_Graphics(root, kHelvetica_Font, 12, kBold_Font);
  EXPECT_EQ(root->textSize, 12);
  EXPECT_EQ(port.textSize, 48);
  EXPECT_EQ(port.textFace, kBold_Font);
  SetMarker_Graphics(root, 3);
  // Marker kind 6, line type 4 and marker size -1 are each ignored, leaving the earlier or default
  // values.
  SetMarker_Graphics(root, 6);
  EXPECT_EQ(root->markerKind, 3);
  SetLineType_Graphics(root, 2);
  SetLineType_Graphics(root, 4);
  EXPECT_EQ(root->lineType, 2);
  SetMarkerSize_Graphics(root, -1);
  EXPECT_EQ(root->markerSize, 4);
  SetInvertedText_Graphics(root, true);
  EXPECT_EQ(root->textMode, 4);
  EXPECT_EQ(port.textMode, Transfer::NotCopy);
}

// Drawing in an area first loads that area's colour and clip into the shared port, so areas with
// different colours can draw one after another.
TEST_F(Graphics, ActiveAreaStateReachesThePort) {
  GraphicsWindow a = CreateWindowInt_Graphics(root, 0, 0, 100, 100);
  GraphicsWindow b = CreateWindowInt_Graphics(root, 100, 0, 200, 100);
  SetRGBForeColor_Graphics(a, Red_Graphics);
  SetRGBForeColor_Graphics(b, Blue_Graphics);
  FilledRectangle_Graphics(a, 0, 0, 1, 1);
  FilledRectangle_Graphics(b, 0, 0, 1, 1);
  EXPECT_EQ(At(50, 50), ToPixel(Red_Graphics));
  EXPECT_EQ(At(150, 50), ToPixel(Blue_Graphics));
  // b's clip keeps a's drawing out of it.
  Line_Graphics(a, 0, 0.5, 2, 0.5);
  EXPECT_EQ(At(99, 50), ToPixel(Red_Graphics));
  EXPECT_EQ(At(150, 50), ToPixel(Blue_Graphics));
}

TEST_F(Graphics, ColourThresholdAndFonts) {
  // Lowering a single component from 26000 to 25999 flips the answer.
  EXPECT_TRUE(ColorLessThanThreshold_Graphics({25999, 26000, 26000}));
  EXPECT_FALSE(ColorLessThanThreshold_Graphics({26000, 26000, 26000}));
  EXPECT_EQ(GetFont_Graphics(""), 0);
  EXPECT_EQ(Courier_Graphics, GetFont_Graphics("Courier"));
  EXPECT_NE(Paladino_Graphics, Helvetica_Graphics);
  char name[64];
  GetFontName_Graphics(Monaco_Graphics, name);
  EXPECT_STREQ(name, "Monaco");
  // Unknown names fall back to the system font and draw.
  SetFont_Graphics(root, GetFont_Graphics("Nonexistent Font"), 14, 0);
  Text_Graphics(root, 0.1, 0.5, "Fallback");
  EXPECT_GT(Ink(), 20);
}

// a ends at 100 where b starts, so they share only an edge. c starts at 99 and shares a column
// with a.
TEST_F(Graphics, OverlapNeedsSharedPixelsNotJustEdges) {
  GraphicsWindow a = CreateWindowInt_Graphics(root, 0, 0, 100, 100);
  GraphicsWindow b = CreateWindowInt_Graphics(root, 100, 0, 200, 100);
  GraphicsWindow c = CreateWindowInt_Graphics(root, 99, 0, 120, 100);
  EXPECT_FALSE(Overlapping_Graphics(a, b));
  EXPECT_TRUE(Overlapping_Graphics(a, c));
  EXPECT_FALSE(Overlapping_Graphics(a, nullptr));
}

TEST_F(Graphics, GlobalConversionsUseThePortsScreenPosition) {
  // Global is local plus the port's screen position. Real (0, 0) is local (1, 99), and adding
  // (300, 40) gives (301, 139). Global (499, 41) minus the offset is local (199, 1), which is real
  // (1, 1).
  port.globalH = 300;
  port.globalV = 40;
  int32_t h, v;
  WindowToGlobal_Graphics(root, 0, 0, h, v);
  EXPECT_EQ(h, 301);
  EXPECT_EQ(v, 139);
  double x, y;
  GlobalToWindow_Graphics(root, 499, 41, x, y);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
}

// Every operation takes NIL and does nothing.
TEST_F(Graphics, NilAreaIsHarmlessEverywhere) {
  // Outputs start at 7 to show which calls write them on a null area. GetScaling writes 0, while
  // GetWindow and WindowToGlobal leave them; the final Ink() of 0 shows nothing reached the
  // surface.
  GraphicsWindow nil = nullptr;
  double a = 7, b = 7, c = 7, d = 7;
  int32_t h = 7, v = 7;
  GraphicsPortState st;
  EXPECT_EQ(CreateWindowInt_Graphics(nil, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(CreateWindow_Graphics(nil, 0, 0, 1, 1), nullptr);
  RemoveWindow_Graphics(nil);
  ResizeWindowInt_Graphics(nil, 0, 0, 1, 1);
  ResizeWindow_Graphics(nil, 0, 0, 1, 1);
  ResetWindow_Graphics(nil);
  SetDefaultState_Graphics(nil);
  ActivateWindowParameters_Graphics(nil);
  EXPECT_FALSE(SetPort_Graphics(nil, st));
  EndPort_Graphics(nil, st);
  SetScaling_Graphics(nil, 0, 0, 1, 1);
  SetScalingInt_Graphics(nil, 0, 0, 1, 1);
  GetScaling_Graphics(nil, a, b, c, d);
  EXPECT_EQ(a, 0);
  a = 7;
  GetWindow_Graphics(nil, root, a, b, c, d);
  EXPECT_EQ(a, 7);
  GetResolution_Graphics(nil, a, b);
  WindowToLocal_Graphics(nil, 0, 0, h, v);
  WindowToGlobal_Graphics(nil, 0, 0, h, v);
  EXPECT_EQ(h, 7);
  LocalToWindow_Graphics(nil, 0, 0, a, b);
  GlobalToWindow_Graphics(nil, 0, 0, a, b);
  EXPECT_EQ(GetScaleFactor_Graphics(nil), 1);
  EXPECT_EQ(GetBitplanes_Graphics(nil), 0);
  SetRGBForeColor_Graphics(nil, Red_Graphics);
  SetRGBBackColor_Graphics(nil, Red_Graphics);
  SetFont_Graphics(nil, 0, 12, 0);
  SetInvertedText_Graphics(nil, true);
  SetLineType_Graphics(nil, 1);
  SetLineSize_Graphics(nil, 2);
  SetMarker_Graphics(nil, 1);
  SetMarkerSize_Graphics(nil, 2);
  ClearWindow_Graphics(nil);
  FrameWindow_Graphics(nil, root, 1, 1);
  Line_Graphics(nil, 0, 0, 1, 1);
  DrawLine_Graphics(nil, 0, 0, 1, 1);
  EXPECT_FALSE(InsideClippingRect_Graphics(nil, 0, 0));
  Marker_Graphics(nil, 0, 0);
  DrawMarker_Graphics(nil, 0, 0);
  Rectangle_Graphics(nil, 0, 0, 1, 1);
  FilledRectangle_Graphics(nil, 0, 0, 1, 1);
  Text_Graphics(nil, 0, 0, "x");
  EXPECT_EQ(TextHeight_Graphics(nil), 0);
  EXPECT_EQ(TextWidth_Graphics(nil, "x"), 0);
  Move_Graphics(nil, 0, 0, 1, 1, 0, 0);
  EXPECT_FALSE(SetOutputDevice_Graphics(nil, 2, "x.pict"));
  EXPECT_EQ(GetOutputDevice_Graphics(nil), 0);
  EXPECT_EQ(CreateOffscreenWindow_FastGraph(nil), nullptr);
  Update_FastGraph(nil);
  Deallocate_FastGraph(nil);
  CopyWindow_FastGraph(nil, root);
  const float f[2] = {0, 1};
  PolylineReal_GraphPoly(nil, 0, 0, 1, f, 2, true, false, false);
  Draw_GraphPoly(nil, 0);
  Clear_GraphPoly(nil, 0);
  SetPolylineYLimits_GraphPoly(nil, 0, 0, 1);
  PolyvectorReal_GraphPoly(nil, f, f, 2, false);
  MarkerListReal_GraphPoly(nil, f, f, 2, false);
  EXPECT_EQ(Ink(), 0);
}

// The rest of the drawing entry points take a NIL area just as calmly.
TEST_F(Graphics, NilAreaIsHarmlessInTheRestToo) {
  // Only the XValue, YValue and fraction results are compared here; every other call just has to
  // return without drawing.
  GraphicsWindow nil = nullptr;
  GraphicsPortState st;
  double a = 7, b = 7, c = 7, d = 7;
  GetScalingInt_Graphics(nil, a, b, c, d);
  EXPECT_FALSE(Overlapping_Graphics(nil, root));
  EXPECT_FALSE(Overlapping_Graphics(root, nil));
  EXPECT_EQ(PortOf_Graphics(nil), nullptr);
  PictureComment_Graphics(nil, 140);
  EXPECT_FALSE(SetPort_FastGraph(nil, st));
  EndPort_FastGraph(nil, st);
  OffsetWindowInt_FastGraph(nil);
  const int16_t i16[2] = {0, 1};
  const double f64[2] = {0, 1};
  PolylineInt16_GraphPoly(nil, 0, 0, 1, i16, 2, true, true, true);
  PolylineLongReal_GraphPoly(nil, 0, 0, 1, f64, 2, true, true, true);
  PolyvectorInt16_GraphPoly(nil, i16, i16, 2, true);
  PolyvectorLongReal_GraphPoly(nil, f64, f64, 2, true);
  MarkerListInt16_GraphPoly(nil, i16, i16, 2, true);
  MarkerListLongReal_GraphPoly(nil, f64, f64, 2, true);
  SetMarkerSpacing_GraphPoly(nil, 3);
  SetPersistency_GraphPoly(nil, true);
  DrawXScaleBar_Graph(nil, 0, 0.5, 0.5, 0.2, "mV", 3);
  DrawYScaleBar_Graph(nil, 0, 0.5, 0.5, 0.2, "mV", 3);
  DrawScaleBar_Graph(nil, 0, 0.5, 0.5, 0.2, 0.2, "ms", "mV", 3, 3);
  GraphAxis axis{};
  DrawTicLabels_Graph(nil, axis);
  double tx = 7, ty = 7;
  GetTextPos_GraphicsUt(nil, 0, 0, "x", 4, tx, ty);
  // A NIL area has the scaling ranges 0..0: values are 0, fractions x / 0.
  EXPECT_EQ(XValue_GraphicsUt(nil, 0.5), 0);
  EXPECT_EQ(YValue_GraphicsUt(nil, 0.5), 0);
  EXPECT_FALSE(std::isfinite(XFraction_GraphicsUt(nil, 0.5)));
  EXPECT_FALSE(std::isfinite(YFraction_GraphicsUt(nil, 0.5)));
  EXPECT_EQ(Ink(), 0);
}

}  // namespace
