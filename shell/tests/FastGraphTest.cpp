/*
 * Checks offscreen children made by `CreateOffscreenWindow_FastGraph`. The child takes its
 * parent's bounds and scaling, draws into its own `offscreenWorld` surface, and reaches the screen
 * only through `Update_FastGraph`. `CopyWindow_FastGraph` copies the other way, from the screen
 * into the world. The tests also check that resizing the parent rebuilds the world and that
 * `Deallocate_FastGraph` acts only on offscreen windows.
 */
#include "shell/FastGraph.h"

#include "GraphicsFixture.h"

namespace {

using FastGraph = GraphicsFixture;

TEST_F(FastGraph, OffscreenChildMirrorsItsParent) {
  GraphicsWindow area = CreateWindowInt_Graphics(root, 10, 20, 190, 90);
  SetScaling_Graphics(area, -1, -1, 1, 1);
  GraphicsWindow off = CreateOffscreenWindow_FastGraph(area);
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->offscreen);
  EXPECT_EQ(off->left, 10);
  EXPECT_EQ(off->top, 20);
  EXPECT_EQ(off->right, 190);
  EXPECT_EQ(off->bottom, 90);
  int32_t h1, v1, h2, v2;
  // The same window point must map to the same local pixel in both, which shows the scaling was
  // copied.
  WindowToLocal_Graphics(area, 0.3, -0.7, h1, v1);
  WindowToLocal_Graphics(off, 0.3, -0.7, h2, v2);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(v1, v2);
  // The window's port still clips the parent's drawing to the parent.
  FilledRectangle_Graphics(area, -2, -2, 2, 2);
  // 180 × 70 is the area's width (190 - 10) by its height (90 - 20): the rectangle from -2 to 2
  // overshoots and is cut to the area.
  EXPECT_EQ(Ink(), 180 * 70);
}

TEST_F(FastGraph, DrawingStaysOutOfSightUntilTheUpdate) {
  GraphicsWindow area = CreateWindowInt_Graphics(root, 10, 20, 190, 90);
  GraphicsWindow off = CreateOffscreenWindow_FastGraph(area);
  ASSERT_NE(off, nullptr);
  SetRGBForeColor_Graphics(off, Red_Graphics);
  FilledRectangle_Graphics(off, 0, 0, 1, 1);
  // No ink on the screen yet; the red lands only in the world's surface.
  EXPECT_EQ(Ink(), 0);
  EXPECT_EQ(GetPixel_Surface(off->offscreenWorld->surface, 50, 30), ToPixel(Red_Graphics));
  Update_FastGraph(off);
  EXPECT_EQ(At(100, 50), ToPixel(Red_Graphics));
  // Row 19 lies just above the area's top of 20, and column 5 left of its left edge of 10.
  EXPECT_EQ(At(100, 19), kWhitePixel);  // outside the area
  EXPECT_EQ(At(5, 50), kWhitePixel);
  const int ink = Ink();
  // `Update_FastGraph` on a window that is not offscreen copies nothing, so the ink count does not
  // change.
  Update_FastGraph(area);  // on-screen: nothing
  EXPECT_EQ(Ink(), ink);
  // Copying the screen into the world takes the screen's pixels.
  EraseRect_Painter(off->offscreenWorld->port, off->offscreenWorld->port.portRect);
  CopyWindow_FastGraph(area, off);
  EXPECT_EQ(GetPixel_Surface(off->offscreenWorld->surface, 50, 30), ToPixel(Red_Graphics));
  // After the copy the pixels are unlocked again and no world is left current.
  EXPECT_FALSE(off->pixelsLocked);
  EXPECT_EQ(CurrentWorld_FastGraph, nullptr);
}

TEST_F(FastGraph, ResizingTheParentRebuildsAndClearsTheWorld) {
  GraphicsWindow area = CreateWindowInt_Graphics(root, 10, 20, 110, 90);
  GraphicsWindow off = CreateOffscreenWindow_FastGraph(area);
  ASSERT_NE(off, nullptr);
  FilledRectangle_Graphics(off, 0, 0, 1, 1);
  // Widening to 150 gives a world 140 pixels wide (150 - 10), cleared to white, so the earlier
  // fill is lost.
  ResizeWindowInt_Graphics(area, 10, 20, 150, 90);
  EXPECT_EQ(off->right, 150);
  EXPECT_EQ(off->offscreenWorld->surface.width, 140);
  int ink = 0;
  for (Pixel p : off->offscreenWorld->surface.pixels) ink += p != kWhitePixel;
  EXPECT_EQ(ink, 0);
  FilledRectangle_Graphics(off, 0, 0, 1, 1);
  Update_FastGraph(off);
  // Column 148 lies in the part added by the resize, so drawing after the rebuild reaches it.
  EXPECT_EQ(At(148, 50), kBlackPixel);
}

TEST_F(FastGraph, DeallocateOnlyTouchesOffscreenAreas) {
  GraphicsWindow area = CreateWindowInt_Graphics(root, 10, 20, 110, 90);
  Deallocate_FastGraph(area);
  EXPECT_FALSE(area->offscreen);
  GraphicsWindow off = CreateOffscreenWindow_FastGraph(area);
  Deallocate_FastGraph(off);
  EXPECT_FALSE(off->offscreen);
  EXPECT_EQ(off->offscreenWorld, nullptr);
  // `RemoveWindow_Graphics` also sets the caller's handle to null.
  RemoveWindow_Graphics(off);
  EXPECT_EQ(off, nullptr);
}

}  // namespace
