/*
 * Tests the scroll bars of a text window against a fake editor. The global ed records the editor's
 * position and every call the bars make back to it, and the free functions below are installed as
 * the editor hooks that read and change it. The fixture builds a window and its bars. Each test
 * sets ed.position and calls Update_ScrollBars so the bars read it. Click and Drag then script
 * desktop mouse events, store the mouse-down as theEvent_MacEnv and call Track_ScrollBars, which
 * reports whether a bar took the click.
 */
#include "shell/ScrollBars.h"

#include <vector>

#include "ShellFixture.h"
#include "shell/MacEnv.h"

namespace {

// A recording editor: its position and the calls the bars made.
struct FakeEditor {
  // Returned by the Position hook whenever the bars ask where the editor is.
  EditorPosition_ScrollBars position;
  // Scroll codes in the order the bars sent them.
  std::vector<int32_t> scrolls;
  // Last line and column set through the hooks; -1 means the hook was never called.
  int32_t setLine = -1;
  int32_t setColumn = -1;
  // Counts Scrolled calls, which the tests expect once per handled click or drag.
  int32_t scrolled = 0;
};
// Global because the hooks are plain functions with no state of their own; SetUp resets it for
// each test.
FakeEditor ed;

void Position(ScrollTerminal, EditorPosition_ScrollBars& p) { p = ed.position; }
// Also moves the stored position, so the next Position read sees the new line as a real editor
// would.
void SetPosition(ScrollTerminal, int32_t line) {
  ed.setLine = line;
  ed.position.firstLine = line;
}
void SetColumn(ScrollTerminal, int32_t column) {
  ed.setColumn = column;
  ed.position.firstColumn = column;
}
void Scroll(ScrollTerminal, int32_t code) { ed.scrolls.push_back(code); }
void Scrolled(ScrollTerminal) { ++ed.scrolled; }

class ScrollBars : public ShellDesktop {
 protected:
  void SetUp() override {
    ShellDesktop::SetUp();
    ed = FakeEditor{};
    // The hooks are given positionally, so this order must match the hook struct's fields.
    InstallEditorHooks_ScrollBars({Position, SetPosition, SetColumn, Scroll, Scrolled});
    InitModule_ScrollBars();
    WindowParameters p = Params(100, 100, 500, 500);
    window = Create_ModWindow(0, p, 8, "Text", true, true, true);
    ASSERT_NE(window, nullptr);
    term.window = GetMacWindow_ModWindow(window);
    term.port = &RecordOf_ModWindow(window)->port;
    term.columns = 40;
    Create_ScrollBars(&term);
    ASSERT_NE(term.verticalScrollBar, nullptr);
    Settle();
  }
  void TearDown() override {
    // The bars are disposed before the hooks are cleared and the desktop is torn down.
    Dispose_ScrollBars(&term);
    InstallEditorHooks_ScrollBars({});
    ShellDesktop::TearDown();
  }

  // Global point of a local one of the window.
  EventPoint Global(int32_t h, int32_t v) const { return {100 + h, 100 + v}; }

  // Presses at a local point (the event the bars read), releasing after ms.
  bool Click(int32_t h, int32_t v, int64_t holdMillis = 0) {
    // A hold of 0 releases at once; a longer hold lets the repeat test keep an arrow pressed.
    const EventPoint g = Global(h, v);
    Script("down " + std::to_string(g.h) + " " + std::to_string(g.v) + "\nwait " + std::to_string(holdMillis) +
           "\nup " + std::to_string(g.h) + " " + std::to_string(g.v) + "\n");
    Event e;
    // Skips scripted events until the mouse-down, giving up after each one-second wait.
    while (WaitEvent_Desktop(e, 1000) && e.kind != EventKind::MouseDown) {
    }
    theEvent_MacEnv = e;
    return Track_ScrollBars(&term);
  }

  // Scripts a press at the first point, a move to the second and a release, then tracks it like
  // Click.
  bool Drag(int32_t h, int32_t v, int32_t toH, int32_t toV) {
    const EventPoint a = Global(h, v);
    const EventPoint b = Global(toH, toV);
    Script("drag " + std::to_string(a.h) + " " + std::to_string(a.v) + " " + std::to_string(b.h) + " " +
           std::to_string(b.v) + "\n");
    Event e;
    while (WaitEvent_Desktop(e, 1000) && e.kind != EventKind::MouseDown) {
    }
    theEvent_MacEnv = e;
    return Track_ScrollBars(&term);
  }

  GraphicsWindow window = nullptr;
  ScrollTerminal_ScrollBars term;
};

struct GeometryCase {
  int32_t width;
  int32_t barLength;
};

// The expected lengths fit a quarter of the width less 4, kept to at least 60 and at most the
// width less 14. Width 1000 gives 250 - 4 = 246, width 200 gives 46 raised to 60, and width 60
// gives 60 cut to 46. Both bars reach one pixel past the frame: the vertical bar goes from -1 to
// width + 1, and the horizontal bar's bottom is 301 for a height of 300.
TEST(ScrollBarGeometry, HorizontalBarTakesAQuarterOrSixty) {
  const GeometryCase cases[] = {{200, 60}, {1000, 246}, {60, 46}, {400, 96}};
  for (const GeometryCase& c : cases) {
    Rect v, h;
    Geometry_ScrollBars({0, 0, c.width, 300}, v, h);
    EXPECT_EQ(h.right - h.left, c.barLength) << c.width;
    EXPECT_EQ(h.right, c.width - 14);
    EXPECT_EQ(v.left, c.width - 15);
    EXPECT_EQ(v.right, c.width + 1);
    EXPECT_EQ(v.top, -1);
    EXPECT_EQ(v.bottom, 286);
    EXPECT_EQ(h.top, 285);
    EXPECT_EQ(h.bottom, 301);
  }
}

TEST_F(ScrollBars, BufferThatFitsGivesAnInactiveBar) {
  ed.position = {20, 1, 0, 30};
  Update_ScrollBars(&term);
  EXPECT_FALSE(term.verticalScrollBar->active);
  // Track_ScrollBars returns false here, so the caller may hand the click elsewhere.
  EXPECT_FALSE(Click(392, 200)) << "an inactive bar takes no click";
}

TEST_F(ScrollBars, LongBufferIsScaledTo255Steps) {
  // The expected scale is 256 over the 1000 lines given by the first field less the last; with
  // line = (value + 1) / scale, value 127 gives 128 / 0.256 = 500.
  ed.position = {1030, 1, 0, 30};
  Update_ScrollBars(&term);
  EXPECT_EQ(term.verticalScrollBar->maximum, 255);
  EXPECT_DOUBLE_EQ(term.scrollScale, 0.256);
  EXPECT_TRUE(term.verticalScrollBar->active);
  // Dragging the thumb to value 127 shows line 500 at the top. The thumb
  // travels the bar's length less two arrows and itself.
  const ScrollBarControl& bar = *term.verticalScrollBar;
  // The arrows and the thumb are 16 pixels each, so 48 pixels of the bar are not thumb travel.
  const int32_t span = bar.rect.bottom - bar.rect.top - 48;
  const int32_t thumbTop = bar.rect.top + 16;
  // Rounding up the pixel share keeps the thumb from landing on value 126 when integer division
  // rounds down.
  const int32_t dy = (127 * span + 254) / 255;
  EXPECT_TRUE(Drag(392, thumbTop + 4, 392, thumbTop + 4 + dy));
  EXPECT_EQ(bar.value, 127);
  EXPECT_EQ(ed.setLine, 500);
  EXPECT_EQ(ed.scrolled, 1);
}

TEST_F(ScrollBars, ShortBufferUsesScaleOne) {
  ed.position = {30 + 200, 1, 0, 30};
  Update_ScrollBars(&term);
  EXPECT_EQ(term.verticalScrollBar->maximum, 200);
  EXPECT_DOUBLE_EQ(term.scrollScale, 1.0);
  const ScrollBarControl& bar = *term.verticalScrollBar;
  const int32_t span = bar.rect.bottom - bar.rect.top - 48;
  const int32_t thumbTop = bar.rect.top + 16;
  const int32_t dy = (9 * span + 199) / 200;
  EXPECT_TRUE(Drag(392, thumbTop + 4, 392, thumbTop + 4 + dy));
  EXPECT_EQ(bar.value, 9);
  EXPECT_EQ(ed.setLine, 10);
}

TEST_F(ScrollBars, ArrowsAndPagesScrollTheEditor) {
  ed.position = {500, 100, 0, 30};
  Update_ScrollBars(&term);
  const Rect r = term.verticalScrollBar->rect;
  // Top arrow, bottom arrow, the page area below the thumb, then the page area above it, giving
  // codes 3, 4, 43 and 42 in that order.
  EXPECT_TRUE(Click(392, r.top + 5));
  EXPECT_TRUE(Click(392, r.bottom - 5));
  EXPECT_TRUE(Click(392, r.bottom - 40));
  EXPECT_TRUE(Click(392, r.top + 20));
  EXPECT_EQ(ed.scrolls, (std::vector<int32_t>{3, 4, 43, 42}));
  EXPECT_EQ(ed.scrolled, 4);
}

TEST_F(ScrollBars, HoldingAnArrowRepeats) {
  ed.position = {500, 100, 0, 30};
  Update_ScrollBars(&term);
  const Rect r = term.verticalScrollBar->rect;
  EXPECT_TRUE(Click(392, r.bottom - 5, 1000));
  // One at the press, then from 300 ms on every 50 ms.
  EXPECT_GE(ed.scrolls.size(), 10u);
  EXPECT_LE(ed.scrolls.size(), 20u);
  for (int32_t code : ed.scrolls) EXPECT_EQ(code, 4);
}

TEST_F(ScrollBars, HorizontalBarMovesByColumnsAndHalfPages) {
  ed.position = {10, 1, 0, 30};
  Update_ScrollBars(&term);
  const ScrollBarControl& h = *term.horizontalScrollBar;
  EXPECT_TRUE(h.active);
  // The maximum follows term.columns, which SetUp sets to 40.
  EXPECT_EQ(h.maximum, 40);
  const int32_t y = (h.rect.top + h.rect.bottom) / 2;
  EXPECT_TRUE(Click(h.rect.left + 4, y));
  EXPECT_EQ(ed.setColumn, -1) << "the left arrow at column 0 does nothing";
  ed.position.firstColumn = 3;
  Update_ScrollBars(&term);
  // The point 17 pixels in is just past the 16-pixel left arrow, so it falls in the page area.
  EXPECT_TRUE(Click(h.rect.left + 17, y));
  EXPECT_EQ(ed.setColumn, 0) << "a page from column 3 of 40 columns stops at 0";
  EXPECT_TRUE(Click(h.rect.right - 4, y));
  EXPECT_EQ(ed.setColumn, 1);
  // h is a reference, so it shows the bar's state after this update.
  term.columns = 254;
  Update_ScrollBars(&term);
  EXPECT_FALSE(h.active);
}

TEST_F(ScrollBars, ClickOutsideBothBarsChangesNothing) {
  ed.position = {500, 100, 0, 30};
  Update_ScrollBars(&term);
  EXPECT_FALSE(Click(50, 50));
  EXPECT_TRUE(ed.scrolls.empty());
  EXPECT_EQ(ed.scrolled, 0);
}

TEST_F(ScrollBars, BarsAreDrawnIntoTheWindow) {
  ed.position = {500, 100, 0, 30};
  Update_ScrollBars(&term);
  const Surface& s = *ContentSurface_Desktop(term.window);
  const Rect r = term.verticalScrollBar->rect;
  EXPECT_EQ(GetPixel_Surface(s, r.left, 100), kBlackPixel) << "frame";
  int dark = 0;
  // The rows between the two arrows are sampled, so the black pixels counted come from the track
  // and not the arrows.
  for (int32_t y = r.top + 16; y < r.bottom - 16; ++y) dark += GetPixel_Surface(s, r.left + 5, y) == kBlackPixel;
  EXPECT_GT(dark, 50) << "the gray track";
  Show_ScrollBars(&term, false);
  EXPECT_FALSE(term.verticalScrollBar->visible);
  // A hidden bar leaves white where the track was drawn.
  EXPECT_EQ(GetPixel_Surface(s, r.left + 5, 200), kWhitePixel);
}

}  // namespace
