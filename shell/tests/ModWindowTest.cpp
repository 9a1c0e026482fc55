/*
 * Tests for the window module: clipping window parameters to the screen, creating windows from
 * parameters or from a resource, applying new parameters, zooming, removal, and queries on front
 * and visible state. A GraphicsWindow's right and bottom hold its content size. Each window has a
 * record tagged "WIND", and the desktop window's refcon points back to that record. Params,
 * Content, Settle and Script come from the shell fixture.
 */
#include "shell/ModWindow.h"

#include "ShellFixture.h"
#include "shell/GraphicsOutput.h"

namespace {

// A named clip case: the parameters going in, and what both clip calls must leave.
struct ClipCase {
  const char* what;
  WindowParameters in;
  WindowParameters out;
};

// The default screen is 1280 x 1024 with a 20-pixel menu bar: S becomes
// left 1, right 1279, bottom 1023 before the rules apply.
const ClipCase kClipCases[] = {
    {"inside stays", {100, 100, 300, 400, 22, 12}, {100, 100, 300, 400, 22, 12}},
    {"off to the right", {100, 2000, 300, 2400, 22, 12}, {100, 1259, 300, 1279, 22, 12}},
    {"at the very top", {0, 100, 200, 400, 22, 12}, {23, 100, 200, 400, 22, 12}},
    {"under the menu bar", {19, 100, 200, 400, 22, 12}, {23, 100, 200, 400, 22, 12}},
    {"text size 100", {100, 100, 300, 400, 22, 100}, {100, 100, 300, 400, 22, 48}},
    {"text size 2", {100, 100, 300, 400, 22, 2}, {100, 100, 300, 400, 22, 6}},
    {"left of the screen", {100, -50, 300, 5, 22, 12}, {100, 1, 300, 21, 22, 12}},
    {"below the screen", {1500, 100, 1600, 400, 22, 12}, {1013, 100, 1023, 400, 22, 12}},
    {"too narrow", {100, 100, 300, 105, 22, 12}, {100, 100, 300, 120, 22, 12}},
};

// Compares all six fields; used for the clip results and for the swapped-corner check.
bool Same(const WindowParameters& a, const WindowParameters& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.font == b.font &&
         a.size == b.size;
}

class ModWindow : public ShellDesktop {};

// Main-screen and active-screen clipping must agree when there is a single default screen. For
// example, "off to the right" is pulled to the right edge at 1279 and kept 20 wide (1259), a top
// under the 20-pixel menu bar becomes 23, and text size is held between 6 and 48.
TEST_F(ModWindow, ClipToMainScreenTable) {
  for (const ClipCase& c : kClipCases) {
    WindowParameters p = c.in;
    ClipToMainScreen_ModWindow(p);
    EXPECT_TRUE(Same(p, c.out)) << c.what << ": " << p.top << "," << p.left << "," << p.bottom << "," << p.right
                                << " size " << p.size;
    WindowParameters q = c.in;
    ClipToActiveScreen_ModWindow(q);
    EXPECT_TRUE(Same(q, c.out)) << c.what;
  }
}

// With the desktop closed, the small screen's right edge is 639, so a window past it is pulled to
// 619..639.
TEST_F(ModWindow, ClipWithoutDesktopUsesTheSmallScreen) {
  Close_Desktop();
  WindowParameters p = Params(100, 900, 200, 1000);
  ClipToMainScreen_ModWindow(p);
  EXPECT_EQ(p.left, 639 - 20);
  EXPECT_EQ(p.right, 639);
}

// An empty title refuses creation, and no window appears.
TEST_F(ModWindow, EmptyTitleGivesNoWindow) {
  WindowParameters p = Params(100, 100, 200, 300);
  EXPECT_EQ(Create_ModWindow(0, p, 8, "", true, true, true), nullptr);
  EXPECT_EQ(FrontWindow_Desktop(), 0);
}

// Corners given in either order make the same content rectangle. The swapped parameters are also
// put in order in place, so a and b end up equal: a content of 400 x 200.
TEST_F(ModWindow, SwappedParametersMakeTheSameWindow) {
  WindowParameters a = Params(100, 50, 300, 450);
  WindowParameters b = Params(300, 450, 100, 50);
  GraphicsWindow wa = Create_ModWindow(0, a, 8, "A", true, true, true);
  GraphicsWindow wb = Create_ModWindow(0, b, 8, "B", true, true, true);
  ASSERT_NE(wa, nullptr);
  ASSERT_NE(wb, nullptr);
  EXPECT_TRUE(Content(wa) == Content(wb));
  EXPECT_TRUE(Same(a, b));
  EXPECT_EQ(wa->right, 400);
  EXPECT_EQ(wa->bottom, 200);
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(wa);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::string(rec->tag, 4), "WIND");
  EXPECT_EQ(GetRefCon_Desktop(rec->systemWindow), reinterpret_cast<uintptr_t>(rec));
}

// Resource 143 replaces the zeroed parameters with its own rectangle, wider than 400. An unknown
// resource gives null.
TEST_F(ModWindow, ConsoleResourceGivesItsOwnRectangle) {
  WindowParameters p = Params(0, 0, 0, 0);
  GraphicsWindow w = Create_ModWindow(143, p, 8, "List", false, true, true);
  ASSERT_NE(w, nullptr);
  EXPECT_GT(p.right - p.left, 400);
  WindowParameters q = Params(0, 0, 0, 0);
  EXPECT_EQ(Create_ModWindow(999, q, 8, "None", false, true, true), nullptr);
}

TEST_F(ModWindow, EqualParametersChangeOnlyFontAndSize) {
  WindowParameters p = Params(100, 100, 300, 400);
  GraphicsWindow w = Create_ModWindow(0, p, 8, "W", true, true, true);
  ASSERT_NE(w, nullptr);
  // Settle clears the update area left by creation, so an empty update region afterwards shows
  // that nothing moved or was redrawn.
  Settle();
  WindowParameters q = p;
  q.font = 4;
  q.size = 9;
  SetWindowParameters_ModWindow(w, q);
  EXPECT_TRUE(Content(w) == Rect({100, 100, 400, 300}));
  WindowParameters r;
  GetWindowParameters_ModWindow(w, r);
  EXPECT_EQ(r.font, 4);
  EXPECT_EQ(r.size, 9);
  std::vector<Rect> update;
  UpdateRegion_Desktop(GetMacWindow_ModWindow(w), update);
  EXPECT_TRUE(update.empty()) << "an unchanged rectangle must not move or redraw the window";
}

TEST_F(ModWindow, ApplyingParametersMovesSizesAndKeepsRealCoordinates) {
  WindowParameters p = Params(100, 100, 300, 400);
  GraphicsWindow w = Create_ModWindow(0, p, 8, "W", true, true, true);
  ASSERT_NE(w, nullptr);
  // Real coordinates 0..10 span the content. After the resize to 600 x 400, the real point (10, 0)
  // maps to the local pixel (599, 399), so the scaling follows the new size and drawing reaches
  // that pixel.
  SetScaling_Graphics(w, 0, 0, 10, 10);
  WindowParameters q = Params(200, 300, 600, 900);
  SetWindowParameters_ModWindow(w, q);
  EXPECT_TRUE(Content(w) == Rect({300, 200, 900, 600}));
  EXPECT_EQ(w->right, 600);
  EXPECT_EQ(w->bottom, 400);
  int32_t h = 0, v = 0;
  WindowToLocal_Graphics(w, 10, 0, h, v);
  EXPECT_EQ(h, 599);
  EXPECT_EQ(v, 399);
  // Drawing reaches the resized content surface.
  Line_Graphics(w, 10, 0, 10, 10);
  EXPECT_EQ(GetPixel_Surface(*ContentSurface_Desktop(GetMacWindow_ModWindow(w)), 599, 399), kBlackPixel);
}

// Zoom out enlarges the content, and the window's right follows the new width. A second zoom out
// changes nothing. Zoom in restores the 300-wide original, and a second zoom in also changes
// nothing.
TEST_F(ModWindow, ZoomOutTwiceIsOnceAndZoomInRestores) {
  WindowParameters p = Params(100, 100, 300, 400);
  GraphicsWindow w = Create_ModWindow(0, p, 8, "W", true, true, true);
  ASSERT_NE(w, nullptr);
  const Rect before = Content(w);
  ZoomOut_ModWindow(w);
  const Rect zoomed = Content(w);
  EXPECT_FALSE(zoomed == before);
  EXPECT_GT(zoomed.right - zoomed.left, before.right - before.left);
  EXPECT_EQ(w->right, zoomed.right - zoomed.left);
  ZoomOut_ModWindow(w);
  EXPECT_TRUE(Content(w) == zoomed);
  ZoomIn_ModWindow(w);
  EXPECT_TRUE(Content(w) == before);
  EXPECT_EQ(w->right, 300);
  ZoomIn_ModWindow(w);
  EXPECT_TRUE(Content(w) == before);
}

// With ownZoomRects set, DoZoom uses zoomRect, which is stored as top, left, bottom, right, and
// returns the new size, 500 x 200, in r. A user resize reported through SystemWindowChanged clears
// zoomed.
TEST_F(ModWindow, OwnZoomRectangleAndUserResizeClearsZoomed) {
  WindowParameters p = Params(100, 100, 300, 400);
  GraphicsWindow w = Create_ModWindow(0, p, 8, "W", true, true, true);
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(w);
  ASSERT_NE(rec, nullptr);
  rec->ownZoomRects = true;
  rec->zoomRect = {50, 60, 250, 560};
  Rect16 r;
  DoZoom_ModWindow(w, r, true, false);
  EXPECT_TRUE(Content(w) == Rect({60, 50, 560, 250}));
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_TRUE(rec->zoomed);
  SystemWindowChanged_ModWindow(rec->systemWindow, true);
  EXPECT_FALSE(rec->zoomed);
}

// Removing a child leaves both the handle and the desktop window. Removing the window sets the
// handle to null and deletes the desktop window. Removing null must not fail.
TEST_F(ModWindow, RemovingThroughAChildRemovesNothing) {
  WindowParameters p = Params(100, 100, 300, 400);
  GraphicsWindow w = Create_ModWindow(0, p, 8, "W", true, true, true);
  const int32_t id = GetMacWindow_ModWindow(w);
  GraphicsWindow child = CreateWindowInt_Graphics(w, 10, 10, 50, 50);
  ASSERT_NE(child, nullptr);
  GraphicsWindow c = child;
  Remove_ModWindow(c);
  EXPECT_EQ(c, child);
  EXPECT_TRUE(Exists_Desktop(id));
  Remove_ModWindow(w);
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(Exists_Desktop(id));
  GraphicsWindow none = nullptr;
  Remove_ModWindow(none);
}

// The window created last is in front until BringToFront, and after a suspend no window counts as
// in front. Null arguments read as 0 or false, and an empty title leaves the old title in place.
TEST_F(ModWindow, FrontQueriesAndNilArguments) {
  WindowParameters p = Params(100, 100, 300, 400);
  GraphicsWindow a = Create_ModWindow(0, p, 8, "A", true, true, true);
  GraphicsWindow b = Create_ModWindow(0, p, 4, "B", false, true, true);
  EXPECT_TRUE(IsInFront_ModWindow(a));
  EXPECT_FALSE(IsInFront_ModWindow(b));
  BringToFront_ModWindow(b);
  EXPECT_TRUE(IsInFront_ModWindow(b));
  Script("suspend\n");
  Settle();
  EXPECT_FALSE(IsInFront_ModWindow(b)) << "the program is in the background";
  EXPECT_EQ(GetColors_ModWindow(a), 32);
  EXPECT_EQ(GetColors_ModWindow(nullptr), 0);
  EXPECT_EQ(GetMacWindow_ModWindow(nullptr), 0);
  EXPECT_FALSE(IsInFront_ModWindow(nullptr));
  Hide_ModWindow(a);
  EXPECT_FALSE(IsVisible_Desktop(GetMacWindow_ModWindow(a)));
  Show_ModWindow(a);
  EXPECT_TRUE(IsVisible_Desktop(GetMacWindow_ModWindow(a)));
  SetTitle_ModWindow(a, "");
  std::string title;
  GetTitle_Desktop(GetMacWindow_ModWindow(a), title);
  EXPECT_EQ(title, "A");
  EXPECT_EQ(MenuBarHeight_ModWindow(), 20);
}

}  // namespace
