/*
 * Exercises the desktop layer through the headless backend: argument checks, hit testing by
 * z-order, visible and update regions, composition of the screen surface, activate and update
 * events, scripted mouse and key input on the virtual clock, idle hooks, cursors and a PNG
 * screenshot read by an outside program. The Desktop fixture adds two overlapping windows, A
 * behind B. Most tests compose with Flush_Desktop and read pixels of Screen_Desktop, or take
 * events through Next and Settle.
 */
#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Cursors.h"
#include "platform/Font.h"
#include "platform/HeadlessBackend.h"
#include "platform/Png.h"
#include "platform/tests/DesktopFixture.h"
#include "platform/tests/RunCommand.h"
#include "platform/tests/PictureFolder.h"

namespace {

constexpr Pixel kRed = MakePixel(0xE0, 0x20, 0x20);
constexpr Pixel kBlue = MakePixel(0x20, 0x40, 0xE0);

// Window A (back, grow and zoom boxes) and window B (front, titled) overlap.
const Rect kContentA = {40, 60, 240, 200};
const Rect kContentB = {150, 120, 350, 300};

// Counts overlapping rectangles twice, so the area checks rely on the desktop returning disjoint
// rectangles.
int64_t Area(const std::vector<Rect>& rects) {
  int64_t a = 0;
  for (const Rect& r : rects) a += int64_t(r.right - r.left) * (r.bottom - r.top);
  return a;
}

bool Covers(const std::vector<Rect>& rects, int32_t h, int32_t v) {
  for (const Rect& r : rects) {
    if (PointInRect(h, v, r)) return true;
  }
  return false;
}

class Desktop : public HeadlessDesktop {
 protected:
  // A is made behind (inFront false) and B in front; Settle swallows their activate and update
  // events.
  void TwoWindows() {
    a = Window(kContentA, WindowFrame::TitledGrowZoom, "Alpha", false);
    b = Window(kContentB, WindowFrame::Titled, "Beta");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    Settle();
  }
  int32_t a = 0;
  int32_t b = 0;
};

// Zero-width content and an out-of-range frame are refused; ids 0, -1 and one never handed out
// give kBadWindow, and a disposed window's id turns bad.
TEST_F(Desktop, RefusesBadWindowsAndArguments) {
  EXPECT_EQ(Window({0, 0, 0, 50}, WindowFrame::Titled, "x"), kBadArgument);
  WindowRequest request;
  request.content = {10, 30, 50, 60};
  request.frame = WindowFrame(5);
  EXPECT_EQ(NewWindow_Desktop(request), kBadArgument);
  for (const int32_t id : {0, -1, 77}) {
    EXPECT_EQ(MoveWindow_Desktop(id, 1, 1), kBadWindow) << id;
    EXPECT_EQ(SizeWindow_Desktop(id, 10, 10), kBadWindow) << id;
    EXPECT_EQ(SelectWindow_Desktop(id), kBadWindow) << id;
    EXPECT_EQ(DisposeWindow_Desktop(id), kBadWindow) << id;
    EXPECT_EQ(InvalidateRect_Desktop(id, {0, 0, 5, 5}), kBadWindow) << id;
    EXPECT_EQ(ContentSurface_Desktop(id), nullptr) << id;
  }
  Event e;
  e.kind = EventKind::Update;
  e.window = 77;
  EXPECT_EQ(PostEvent_Desktop(e), kBadWindow);
  const int32_t w = Window({10, 30, 50, 60}, WindowFrame::Plain, "p");
  ASSERT_GT(w, 0);
  EXPECT_EQ(SizeWindow_Desktop(w, 0, 10), kBadArgument);
  EXPECT_EQ(DisposeWindow_Desktop(w), kDesktopOk);
  EXPECT_EQ(DisposeWindow_Desktop(w), kBadWindow);
}

// With DISPLAY unset, "auto" and null pick headless while an explicit "x11" is still chosen but
// fails to open; an unknown name is refused before anything opens. DISPLAY is put back at the end.
TEST(DesktopBackend, ChosenAtRunTime) {
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(ChooseBackend("auto"), &HeadlessBackend());
  EXPECT_EQ(ChooseBackend(nullptr), &HeadlessBackend());
  EXPECT_EQ(ChooseBackend("x11"), &X11Backend());
  EXPECT_EQ(ChooseBackend("wayland"), nullptr);
  DesktopOptions options;
  options.backend = "x11";
  EXPECT_EQ(Open_Desktop(options), kBackendFailed);
  EXPECT_FALSE(IsOpen_Desktop());
  options.backend = "wayland";
  EXPECT_EQ(Open_Desktop(options), kBadArgument);
  options.backend = "auto";
  ASSERT_EQ(Open_Desktop(options), kDesktopOk);
  EXPECT_STREQ(Backend_Desktop()->name, "headless");
  EXPECT_EQ(Backend_Desktop()->capabilities() & kCapDisplay, 0u);
  Close_Desktop();
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(Desktop, SwappedSidesAreNormalised) {
  // Content given right-to-left and bottom-to-top is swapped into kContentA, so the surface is 240
  // - 40 = 200 wide.
  const int32_t w = Window({240, 200, 40, 60}, WindowFrame::Titled, "swapped");
  Rect r;
  ASSERT_EQ(ContentRect_Desktop(w, r), kDesktopOk);
  EXPECT_EQ(r, kContentA);
  ASSERT_EQ(ContentSurface_Desktop(w)->width, 200);
}

TEST_F(Desktop, HitTestingFollowsZOrderAndActivity) {
  TwoWindows();
  struct Case {
    int32_t h, v;
    WindowPart part;
    int32_t* window;
  };
  int32_t none = 0;
  // A's frame lies one pixel outside its content, so x 240 is still A and x 241 the desk. While A
  // is inactive, (52,50) reads as Drag; once A is in front the same point is its close box.
  const Case cases[] = {
      {10, 5, WindowPart::MenuBar, &none},   {600, 400, WindowPart::Desk, &none},
      {100, 100, WindowPart::Content, &a},   {100, 50, WindowPart::Drag, &a},
      {52, 50, WindowPart::Drag, &a},  // close box of the inactive window is not there
      {200, 150, WindowPart::Content, &b},   {200, 110, WindowPart::Drag, &b},
      {160, 110, WindowPart::GoAway, &b},    {340, 110, WindowPart::Drag, &b},  // no zoom box on a titled window
      {149, 200, WindowPart::Drag, &b},      {230, 195, WindowPart::Content, &b},
      {240, 80, WindowPart::Drag, &a},       {241, 80, WindowPart::Desk, &none},
  };
  for (const Case& c : cases) {
    int32_t window = -1;
    EXPECT_EQ(FindWindow_Desktop({c.h, c.v}, window), c.part) << c.h << "," << c.v;
    EXPECT_EQ(window, *c.window) << c.h << "," << c.v;
  }
  EXPECT_EQ(FrontWindow_Desktop(), b);
  // Selecting A brings it in front; NextWindow walks from the front, 0 starting the walk and 0
  // marking its end.
  ASSERT_EQ(SelectWindow_Desktop(a), kDesktopOk);
  EXPECT_EQ(FrontWindow_Desktop(), a);
  EXPECT_EQ(NextWindow_Desktop(0), a);
  EXPECT_EQ(NextWindow_Desktop(a), b);
  EXPECT_EQ(NextWindow_Desktop(b), 0);
  const Case front[] = {
      {230, 195, WindowPart::Grow, &a},   {52, 50, WindowPart::GoAway, &a}, {228, 50, WindowPart::ZoomOut, &a},
      {200, 150, WindowPart::Content, &a}, {300, 150, WindowPart::Content, &b},
  };
  for (const Case& c : front) {
    int32_t window = -1;
    EXPECT_EQ(FindWindow_Desktop({c.h, c.v}, window), c.part) << c.h << "," << c.v;
    EXPECT_EQ(window, *c.window) << c.h << "," << c.v;
  }
  // A zoomed-out window shows ZoomIn where ZoomOut was; hiding A leaves desk at its place and
  // makes B the front window.
  SetZoomedOut_Desktop(a, true);
  int32_t window = 0;
  EXPECT_EQ(FindWindow_Desktop({228, 50}, window), WindowPart::ZoomIn);
  HideWindow_Desktop(a);
  EXPECT_EQ(FindWindow_Desktop({100, 100}, window), WindowPart::Desk);
  EXPECT_EQ(FrontWindow_Desktop(), b);
}

TEST_F(Desktop, VisibleRegionIsClippedByWindowsInFrontAndTheScreen) {
  TwoWindows();
  std::vector<Rect> region;
  ASSERT_EQ(VisibleRegion_Desktop(a, region), kDesktopOk);
  // B's frame covers x >= 149, y >= 100 of A's content.
  EXPECT_EQ(Area(region), 200 * 140 - (240 - 149) * (200 - 100));
  EXPECT_TRUE(Covers(region, 10, 10));
  EXPECT_FALSE(Covers(region, 150 - 40, 150 - 60));
  EXPECT_FALSE(Covers(region, 149 - 40, 100 - 60));
  EXPECT_TRUE(Covers(region, 148 - 40, 100 - 60));
  ASSERT_EQ(VisibleRegion_Desktop(b, region), kDesktopOk);
  EXPECT_EQ(Area(region), 200 * 180);

  // Partly off the screen and under the menu bar.
  const int32_t c = Window({600, 10, 700, 100}, WindowFrame::Plain, "edge");
  ASSERT_EQ(VisibleRegion_Desktop(c, region), kDesktopOk);
  EXPECT_EQ(Area(region), (640 - 600) * (100 - kMenuBarHeight));
  EXPECT_TRUE(Covers(region, 0, kMenuBarHeight - 10));
  EXPECT_FALSE(Covers(region, 0, kMenuBarHeight - 11));

  // A hidden B no longer clips A, and a hidden window's region is empty.
  HideWindow_Desktop(b);
  ASSERT_EQ(VisibleRegion_Desktop(a, region), kDesktopOk);
  EXPECT_EQ(Area(region), 200 * 140);
  ASSERT_EQ(VisibleRegion_Desktop(b, region), kDesktopOk);
  EXPECT_TRUE(region.empty());
}

TEST_F(Desktop, ScreenShowsWindowsInZOrder) {
  TwoWindows();
  Paint(a, kRed);
  Paint(b, kBlue);
  Flush_Desktop();
  const Surface& s = Screen_Desktop();
  EXPECT_EQ(GetPixel_Surface(s, 5, 5), kWhitePixel);              // menu bar
  EXPECT_EQ(GetPixel_Surface(s, 5, kMenuBarHeight - 1), kBlackPixel);  // its bottom line
  EXPECT_EQ(GetPixel_Surface(s, 100, 100), kRed);
  EXPECT_EQ(GetPixel_Surface(s, 200, 150), kBlue);                // B hides A
  EXPECT_EQ(GetPixel_Surface(s, 149, 150), kBlackPixel);          // B's frame
  EXPECT_EQ(GetPixel_Surface(s, 40, 59), kBlackPixel);            // A's title separator
  // The desk pattern is neither white nor black, which lets the later checks tell uncovered desk
  // apart.
  const Pixel desk = GetPixel_Surface(s, 600, 400);
  EXPECT_NE(desk, kWhitePixel);
  EXPECT_NE(desk, kBlackPixel);

  // Selecting A puts it over B at (200,150); moving A away shows desk where it stood.
  ASSERT_EQ(SelectWindow_Desktop(a), kDesktopOk);
  Flush_Desktop();
  EXPECT_EQ(GetPixel_Surface(s, 200, 150), kRed);
  EXPECT_EQ(GetPixel_Surface(s, 300, 150), kBlue);
  ASSERT_EQ(MoveWindow_Desktop(a, 400, 300), kDesktopOk);
  Flush_Desktop();
  EXPECT_EQ(GetPixel_Surface(s, 100, 100), desk);
  EXPECT_EQ(GetPixel_Surface(s, 410, 310), kRed);
}

// A headless screen is composed only once it is read: the first read must show
// what every flush before it gave, more changed rectangles than a flush keeps
// apart among them.
TEST_F(Desktop, AScreenFirstReadAfterManyFlushesShowsWhatTheyGave) {
  TwoWindows();
  Paint(a, kRed);
  Paint(b, kBlue);
  Flush_Desktop();
  ASSERT_EQ(MoveWindow_Desktop(a, 400, 300), kDesktopOk);
  Flush_Desktop();
  ASSERT_EQ(HideWindow_Desktop(b), kDesktopOk);
  Flush_Desktop();
  // Forty 8x8 windows 14 pixels apart, each flushed; even ones are disposed. Window 3 spans x
  // 62..69 and is read at 66, blue, while window 2 at 48..55 reads as desk.
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t left = 20 + 14 * i;
    const int32_t w = Window({left, 450, left + 8, 458}, WindowFrame::Plain, "dot");
    ASSERT_GT(w, 0);
    Paint(w, kBlue);
    Flush_Desktop();
    if (i % 2 == 0) ASSERT_EQ(DisposeWindow_Desktop(w), kDesktopOk);
    Flush_Desktop();
  }
  const Surface& s = Screen_Desktop();
  const Pixel desk = GetPixel_Surface(s, 600, 100);
  EXPECT_NE(desk, kWhitePixel);
  EXPECT_NE(desk, kBlackPixel);
  EXPECT_EQ(GetPixel_Surface(s, 5, kMenuBarHeight - 1), kBlackPixel);
  EXPECT_EQ(GetPixel_Surface(s, 100, 100), desk);  // A moved away
  EXPECT_EQ(GetPixel_Surface(s, 200, 150), desk);  // B hidden
  EXPECT_EQ(GetPixel_Surface(s, 410, 310), kRed);
  for (int32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(GetPixel_Surface(s, 24 + 14 * i, 454), i % 2 == 0 ? desk : kBlue) << i;
  }
  ASSERT_EQ(ShowWindow_Desktop(b), kDesktopOk);
  Flush_Desktop();
  EXPECT_EQ(GetPixel_Surface(s, 200, 150), kBlue);  // read on: composed at each flush
}

// What is drawn into a window before it first comes into view is dropped (no
// pixels held); coming into view asks for all of it, and from then on a hidden
// window keeps what is drawn into it.
TEST_F(Desktop, AWindowKeepsItsDrawingOnlyFromItsFirstShowingOn) {
  WindowRequest request;
  request.content = kContentA;
  request.title = "later";
  request.visible = false;
  const int32_t w = NewWindow_Desktop(request);
  ASSERT_GT(w, 0);
  Settle();
  Paint(w, kRed);
  FillRect_Surface(*ContentSurface_Desktop(w), {0, 0, 10, 10}, kBlue);
  // A paint over the whole hidden surface only changes its fill colour, so the blue corner written
  // afterwards is dropped and still reads red.
  EXPECT_TRUE(ContentSurface_Desktop(w)->pixels.empty());
  EXPECT_EQ(GetPixel_Surface(*ContentSurface_Desktop(w), 5, 5), kRed);

  ASSERT_EQ(ShowWindow_Desktop(w), kDesktopOk);
  std::vector<Rect> area;
  // Coming into view asks for the whole 200x140 content.
  ASSERT_EQ(UpdateRegion_Desktop(w, area), kDesktopOk);
  EXPECT_EQ(Area(area), int64_t(kContentA.right - kContentA.left) * (kContentA.bottom - kContentA.top));
  FillRect_Surface(*ContentSurface_Desktop(w), {0, 0, 10, 10}, kBlue);
  ContentDrawn_Desktop(w, {0, 0, 10, 10});
  Flush_Desktop();
  EXPECT_EQ(GetPixel_Surface(Screen_Desktop(), kContentA.left + 5, kContentA.top + 5), kBlue);
  // Red at (50,50) comes from the fill colour kept while hidden; only the 10x10 block drawn after
  // showing is blue.
  EXPECT_EQ(GetPixel_Surface(Screen_Desktop(), kContentA.left + 50, kContentA.top + 50), kRed);

  ASSERT_EQ(HideWindow_Desktop(w), kDesktopOk);
  FillRect_Surface(*ContentSurface_Desktop(w), {20, 20, 30, 30}, kBlue);
  // Once shown, a window keeps writes even while hidden.
  EXPECT_EQ(GetPixel_Surface(*ContentSurface_Desktop(w), 25, 25), kBlue);
}

TEST_F(Desktop, NewAndSelectedWindowsBringActivateAndUpdateEvents) {
  a = Window(kContentA, WindowFrame::Titled, "Alpha");
  // The activate event carries kActiveFlag; the update repeats until AcceptUpdate hands over the
  // whole 200x140 area.
  Event e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Activate);
  EXPECT_EQ(e.window, a);
  EXPECT_TRUE(e.active);
  EXPECT_TRUE(e.modifiers & kActiveFlag);
  e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Update);
  EXPECT_EQ(e.window, a);
  // Until the update is accepted it comes again.
  ASSERT_TRUE(WaitEvent_Desktop(e, 0));
  EXPECT_EQ(e.kind, EventKind::Update);
  std::vector<Rect> area;
  ASSERT_EQ(AcceptUpdate_Desktop(a, area), kDesktopOk);
  EXPECT_EQ(Area(area), 200 * 140);
  EXPECT_FALSE(WaitEvent_Desktop(e, 100));

  // A new front window first deactivates A, then activates and updates itself.
  b = Window(kContentB, WindowFrame::Titled, "Beta");
  e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Activate);
  EXPECT_EQ(e.window, a);
  EXPECT_FALSE(e.active);
  e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Activate);
  EXPECT_EQ(e.window, b);
  EXPECT_TRUE(e.active);
  e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Update);
  EXPECT_EQ(e.window, b);
  AcceptUpdate_Desktop(b, area);

  // Validating the top half of a 50x50 invalid square leaves 50x25; validating more than the
  // window clears the rest, and no update follows.
  InvalidateRect_Desktop(a, {0, 0, 50, 50});
  ValidateRect_Desktop(a, {0, 0, 50, 25});
  ASSERT_EQ(UpdateRegion_Desktop(a, area), kDesktopOk);
  EXPECT_EQ(Area(area), 50 * 25);
  e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Update);
  EXPECT_EQ(e.window, a);
  ValidateRect_Desktop(a, {0, 0, 640, 480});
  EXPECT_FALSE(WaitEvent_Desktop(e, 100));
}

TEST_F(Desktop, OrderChangesMoveTheActivation) {
  TwoWindows();
  // Sending B behind deactivates B before activating A; disposing A activates B again.
  ASSERT_EQ(SendBehind_Desktop(b), kDesktopOk);
  EXPECT_EQ(FrontWindow_Desktop(), a);
  Event e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Activate);
  EXPECT_EQ(e.window, b);
  EXPECT_FALSE(e.active);
  e = Next(true);
  EXPECT_EQ(e.window, a);
  EXPECT_TRUE(e.active);
  ASSERT_EQ(DisposeWindow_Desktop(a), kDesktopOk);
  e = Next(true);
  EXPECT_EQ(e.kind, EventKind::Activate);
  EXPECT_EQ(e.window, b);
  EXPECT_TRUE(e.active);
  // Injected events keep their order; a bad window id is refused at the door.
  Event key;
  key.kind = EventKind::KeyDown;
  key.character = 'k';
  ASSERT_EQ(PostEvent_Desktop(key), kDesktopOk);
  key.window = a;
  EXPECT_EQ(PostEvent_Desktop(key), kBadWindow);
  EXPECT_TRUE(PeekEvent_Desktop(e));
  EXPECT_EQ(e.character, 'k');
  EXPECT_EQ(Next().character, 'k');
}

TEST_F(Desktop, ScreenFollowsAResize) {
  // The resize script changes the screen and the menu bar surface to 800x600; a 10x10 screen is
  // refused.
  Script("resize 800 600\n");
  const Event e = Next();
  EXPECT_EQ(e.kind, EventKind::ScreenResized);
  EXPECT_EQ(Screen_Desktop().width, 800);
  EXPECT_EQ(Screen_Desktop().height, 600);
  EXPECT_EQ(MenuBarSurface_Desktop().width, 800);
  EXPECT_EQ(ResizeScreen_Desktop(10, 10), kBadArgument);
}

TEST_F(Desktop, ManySmallInvalidationsStayBounded) {
  a = Window(kContentA, WindowFrame::Titled, "Alpha");
  Settle();
  // One hundred one-pixel invalidations are merged into at most 65 rectangles that still cover
  // every pixel.
  for (int32_t i = 0; i < 100; ++i) InvalidateRect_Desktop(a, {2 * i % 200, i, 2 * i % 200 + 1, i + 1});
  std::vector<Rect> area;
  ASSERT_EQ(UpdateRegion_Desktop(a, area), kDesktopOk);
  EXPECT_LE(area.size(), 65u);
  for (int32_t i = 0; i < 100; ++i) EXPECT_TRUE(Covers(area, 2 * i % 200, i)) << i;
}

TEST_F(Desktop, SuspendDeactivatesAndResumeActivates) {
  a = Window(kContentA, WindowFrame::Titled, "Alpha");
  Settle();
  // Suspend posts SuspendResume then Activate for the front window, both inactive; resume posts
  // the same pair active.
  Script("suspend\nwait 10\nresume\n");
  const EventKind expected[] = {EventKind::SuspendResume, EventKind::Activate, EventKind::SuspendResume,
                                EventKind::Activate};
  const bool active[] = {false, false, true, true};
  for (int i = 0; i < 4; ++i) {
    const Event e = Next(true);
    EXPECT_EQ(e.kind, expected[i]) << i;
    EXPECT_EQ(e.active, active[i]) << i;
    if (i == 0) {
      EXPECT_FALSE(InForeground_Desktop());
    }
  }
  EXPECT_TRUE(InForeground_Desktop());
}

TEST_F(Desktop, TitleDragMovesTheWindow) {
  TwoWindows();
  // Dragging the title from (200,110) to (250,150) moves B by (50,40), so WindowMoved carries its
  // new content corner (200,160); the button is up afterwards.
  Script("down 200 110\nmove 230 130\nwait 20\nmove 250 150\nwait 20\nup 250 150\n");
  const Event down = Next();
  ASSERT_EQ(down.kind, EventKind::MouseDown);
  int32_t window = 0;
  ASSERT_EQ(FindWindow_Desktop(down.where, window), WindowPart::Drag);
  ASSERT_EQ(window, b);
  EXPECT_TRUE(DragWindow_Desktop(b, down.where));
  Rect r;
  ContentRect_Desktop(b, r);
  EXPECT_EQ(r, OffsetRect(kContentB, 50, 40));
  const Event moved = Next();
  EXPECT_EQ(moved.kind, EventKind::WindowMoved);
  EXPECT_EQ(moved.window, b);
  EXPECT_EQ(moved.where, (EventPoint{200, 160}));
  EXPECT_FALSE(Button_Desktop());
}

TEST_F(Desktop, GrowBoxKeepsTheMinimumSize) {
  TwoWindows();
  SelectWindow_Desktop(a);
  Settle();
  // The pointer goes from (232,192) to (132,62), a change of (-100,-130): width 200 - 100 = 100
  // stays above the minimum 84, while height 140 - 130 = 10 is raised to the minimum 32.
  Script("down 232 192\nmove 132 62\nwait 20\nup 132 62\n");
  const Event down = Next();
  int32_t window = 0;
  ASSERT_EQ(FindWindow_Desktop(down.where, window), WindowPart::Grow);
  EXPECT_TRUE(GrowWindow_Desktop(a, down.where, 84, 32, 32767, 32767));
  Rect r;
  ContentRect_Desktop(a, r);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 32);
  EXPECT_EQ(ContentSurface_Desktop(a)->height, 32);
  const Event resized = Next();
  EXPECT_EQ(resized.kind, EventKind::WindowResized);
  EXPECT_EQ(resized.width, 100);
  EXPECT_EQ(resized.height, 32);
}

TEST_F(Desktop, CloseBoxCountsOnlyWhenReleasedInside) {
  TwoWindows();
  SelectWindow_Desktop(a);
  Settle();
  struct Case {
    const char* script;
    bool closed;
  };
  // A close counts when the button comes up inside the box, even after leaving it and coming back;
  // in each case no event is left afterwards.
  const Case cases[] = {
      {"down 52 50\nwait 10\nup 53 51\n", true},
      {"down 52 50\nmove 100 100\nwait 10\nup 100 100\n", false},
      {"down 52 50\nmove 100 100\nwait 10\nmove 52 52\nwait 10\nup 52 52\n", true},
  };
  for (const Case& c : cases) {
    Script(c.script);
    const Event down = Next();
    int32_t window = 0;
    ASSERT_EQ(FindWindow_Desktop(down.where, window), WindowPart::GoAway) << c.script;
    EXPECT_EQ(TrackBox_Desktop(a, down.where, WindowPart::GoAway), c.closed) << c.script;
    if (c.closed) {
      const Event closed = Next();
      EXPECT_EQ(closed.kind, EventKind::WindowClosed);
      EXPECT_EQ(closed.window, a);
    }
    Event e;
    EXPECT_FALSE(WaitEvent_Desktop(e, 1000)) << KindName_Events(e.kind);
  }
}

TEST_F(Desktop, ClickCountsFollowTimeAndDistance) {
  struct Case {
    const char* script;
    int32_t counts[4];
  };
  // A click counts on when close enough in time and place: 8 pixels apart is too far, 5 is near
  // enough, 600 ms too late. The 5000 ms advance keeps one case's clicks from chaining into the
  // next.
  const Case cases[] = {
      {"click 100 100\nwait 100\nclick 100 100\nwait 100\nclick 100 100\n", {1, 2, 3, 0}},
      {"click 100 100\nwait 100\nclick 104 104\n", {1, 1, 0, 0}},  // 8 pixels apart
      {"click 100 100\nwait 100\nclick 102 103\n", {1, 2, 0, 0}},  // 5 pixels apart
      {"click 100 100\nwait 600\nclick 100 100\n", {1, 1, 0, 0}},  // too late
  };
  for (const Case& c : cases) {
    Script(c.script);
    for (int i = 0; i < 4 && c.counts[i] != 0; ++i) {
      Event e = Next();
      ASSERT_EQ(e.kind, EventKind::MouseDown) << c.script;
      EXPECT_EQ(e.clickCount, c.counts[i]) << c.script << " click " << i;
      EXPECT_FALSE(e.modifiers & kButtonUpFlag);
      e = Next();
      ASSERT_EQ(e.kind, EventKind::MouseUp);
      EXPECT_TRUE(e.modifiers & kButtonUpFlag);
    }
    AdvanceClock_Headless(5000);
  }
}

// Whoever keeps time with the program hears every jump of the virtual
// clock: an idle wait's and an explicit advance's, each by its length.
std::vector<int64_t> heardJumps;

TEST_F(Desktop, TheClockListenerHearsEveryJump) {
  // The listener hears the idle wait's 2500 and the explicit 40; an advance of 0 is not heard, and
  // nothing is heard after it is removed.
  heardJumps.clear();
  SetClockListener_Headless([](int64_t millis) { heardJumps.push_back(millis); });
  Event e;
  EXPECT_FALSE(WaitEvent_Desktop(e, 2500));
  AdvanceClock_Headless(40);
  AdvanceClock_Headless(0);
  SetClockListener_Headless(nullptr);
  AdvanceClock_Headless(10);
  EXPECT_EQ(heardJumps, (std::vector<int64_t>{2500, 40}));
}

TEST_F(Desktop, IdleWaitRunsOnTheVirtualClock) {
  // An idle wait with nothing pending moves the virtual clock by its full length; the key due 700
  // ms later is stamped 2500 + 700 = 3200 after before.
  const int64_t before = Now_Desktop();
  Event e;
  EXPECT_FALSE(WaitEvent_Desktop(e, 2500));
  EXPECT_EQ(Now_Desktop() - before, 2500);
  Script("wait 700\nkey x\n");
  ASSERT_TRUE(WaitEvent_Desktop(e, 5000));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  EXPECT_EQ(e.when - before, 3200);
  EXPECT_EQ(DoubleClickTicks_Events(), 30);
}

// The wait sleeps (here: moves the virtual clock) until something is pending
// and leaves it for the next taker, so nothing has to be put back.
TEST_F(Desktop, WaitForInputLeavesTheEventQueued) {
  // The key is due at 1500 + 400 = 1900 ms; the 100 ms wait for motion alone already spent part of
  // that.
  Settle();
  const int64_t before = Now_Desktop();
  EXPECT_FALSE(WaitForInput_Desktop(1500));
  EXPECT_EQ(Now_Desktop() - before, 1500);

  Script("move 30 40\nwait 400\nkey x\n");
  EXPECT_FALSE(WaitForInput_Desktop(100)) << "motion alone is no input";
  EXPECT_EQ(Pointer_Desktop(), (EventPoint{30, 40}));
  ASSERT_TRUE(WaitForInput_Desktop(5000));
  EXPECT_EQ(Now_Desktop() - before, 1900);
  EXPECT_TRUE(WaitForInput_Desktop(5000));
  EXPECT_EQ(Now_Desktop() - before, 1900) << "a pending event ends the wait at once";
  Event e;
  ASSERT_TRUE(WaitEvent_Desktop(e, 0));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  EXPECT_EQ(e.character, 'x');

  // A window that waits for its update is input as well.
  Settle();
  // A new window's pending update counts as input and ends the wait without moving the clock.
  const int32_t w = Window({100, 100, 300, 200}, WindowFrame::Titled, "W");
  ASSERT_GT(w, 0);
  const int64_t shown = Now_Desktop();
  EXPECT_TRUE(WaitForInput_Desktop(1000));
  EXPECT_EQ(Now_Desktop(), shown);
  Settle();
  EXPECT_FALSE(WaitForInput_Desktop(0));
}

TEST_F(Desktop, WarpMovesThePointerWithinTheScreenWithoutAnEvent) {
  Settle();
  // Warping posts no event and clamps to the screen, so (-40,5000) lands on (0,479); with the
  // desktop closed it reports kDesktopNotOpen, then the desktop is reopened at the fixture's size.
  ASSERT_EQ(WarpPointer_Desktop({200, 150}), kDesktopOk);
  EXPECT_EQ(Pointer_Desktop(), (EventPoint{200, 150}));
  Event e;
  EXPECT_FALSE(WaitEvent_Desktop(e, 0));
  ASSERT_EQ(WarpPointer_Desktop({-40, 5000}), kDesktopOk);
  EXPECT_EQ(Pointer_Desktop(), (EventPoint{0, 479}));
  Close_Desktop();
  EXPECT_EQ(WarpPointer_Desktop({1, 1}), kDesktopNotOpen);
  DesktopOptions options;
  options.width = 640;
  options.height = 480;
  ASSERT_EQ(Open_Desktop(options), kDesktopOk);
}

int outerIdles = 0;
int innerIdles = 0;

// A nested tracking loop reads the installed idle procedure, puts in its own
// and gives the outer one back, which then runs again.
TEST_F(Desktop, TrackingIdleCanBeReadAndPutBack) {
  // An idle procedure is read, replaced and restored; only the restored outer one runs during the
  // StillDown loop.
  outerIdles = innerIdles = 0;
  EXPECT_EQ(TrackingIdle_Desktop(), nullptr);
  InstallTrackingIdle_Desktop([] { ++outerIdles; });
  const IdleProc_Desktop outer = TrackingIdle_Desktop();
  ASSERT_NE(outer, nullptr);
  InstallTrackingIdle_Desktop([] { ++innerIdles; });
  EXPECT_NE(TrackingIdle_Desktop(), outer);
  InstallTrackingIdle_Desktop(outer);
  EXPECT_EQ(TrackingIdle_Desktop(), outer);

  Script("down 50 50\nwait 200\nup 50 50\n");
  ASSERT_EQ(Next().kind, EventKind::MouseDown);
  EventPoint where;
  while (StillDown_Desktop(where)) {
  }
  EXPECT_GT(outerIdles, 0);
  EXPECT_EQ(innerIdles, 0);
}

// A loop with work of its own gets a pass when the pointer stands still for
// the time given, and still ends when the button comes up.
TEST_F(Desktop, StillDownWithinReturnsWhileTheMouseIsHeldStill) {
  // Passes come at 50 and 100 ms while the pointer is still, at once at 120 when it moves, and 50
  // ms later at 170; the release at 220 ends the loop.
  Script("down 50 50\nwait 120\nmove 60 50\nwait 100\nup 60 50\n");
  ASSERT_EQ(Next().kind, EventKind::MouseDown);
  const int64_t pressed = Now_Desktop();
  EventPoint where;
  std::vector<int64_t> passes;
  while (StillDownWithin_Desktop(where, 50)) passes.push_back(Now_Desktop() - pressed);
  EXPECT_EQ(where, (EventPoint{60, 50}));
  // Held still: a pass every 50 ms; the move makes one at once.
  EXPECT_EQ(passes, (std::vector<int64_t>{50, 100, 120, 170}));
  EXPECT_FALSE(StillDownWithin_Desktop(where, 50));
}

TEST_F(Desktop, CursorsByNumber) {
  InitCursor_Cursors();
  // An accepted id is set; a refused one leaves the current cursor. Hides nest, so two hides need
  // two shows, while extra shows are not stored up. Each beep adds one to the count.
  EXPECT_EQ(SetCursor_Cursors(3003), kDesktopOk);
  EXPECT_EQ(CursorId_Headless(), 3003);
  EXPECT_EQ(SetCursor_Cursors(5020), kBadArgument);
  EXPECT_EQ(CurrentCursor_Cursors(), 3003);
  EXPECT_EQ(CursorId_Headless(), 3003);
  HideCursor_Cursors();
  HideCursor_Cursors();
  ShowCursor_Cursors();
  EXPECT_FALSE(CursorVisible_Headless());
  ShowCursor_Cursors();
  EXPECT_TRUE(CursorVisible_Headless());
  ShowCursor_Cursors();
  HideCursor_Cursors();
  EXPECT_FALSE(CursorShown_Cursors());  // extra shows do not bank up
  ShowCursor_Cursors();
  EXPECT_EQ(CursorKind_Cursors(5005), CursorKind::Cross);
  EXPECT_EQ(CursorKind_Cursors(4007), CursorKind::Watch);
  EXPECT_EQ(CursorKind_Cursors(5002), CursorKind::IBeam);
  const int64_t beeps = BeepCount_Desktop();
  Beep_Desktop();
  EXPECT_EQ(BeepCount_Desktop(), beeps + 1);
}

TEST_F(Desktop, ScreenshotDecodesWithAnIndependentReader) {
  TwoWindows();
  Paint(a, kRed);
  Paint(b, kBlue);
  NewMenu_Menus(2, "File");
  InsertMenu_Menus(2, 0);
  PictureFolder_Test folder;
  const std::string path = folder.Path("desktop_shot.png");
  // The outside reader reports the image size and five pixels: menu bar, its bottom line, A, B and
  // the desk, compared with the desk colour read from the screen.
  ASSERT_EQ(SaveScreenshot_Desktop(path.c_str()), 0) << Error_Desktop;
  const std::string got = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/png_probe.py " +
                                     path + " 300,5 5,19 100,100 200,150 600,400");
  char desk[8];
  std::snprintf(desk, sizeof desk, "%06X", unsigned(GetPixel_Surface(Screen_Desktop(), 600, 400)));
  EXPECT_EQ(got, std::string("640x480 FFFFFF 000000 E02020 2040E0 ") + desk);
  // The title "File" put dark pixels into the menu bar strip.
  Surface shot;
  // The file is read back and the red channel counted in the strip where the menu title sits.
  ASSERT_EQ(ReadPng_Surface(path.c_str(), shot), 0);
  int32_t dark = 0;
  for (int32_t y = 2; y < 17; ++y) {
    for (int32_t x = 10; x < 60; ++x) dark += RedOf(GetPixel_Surface(shot, x, y)) < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
}

}  // namespace
