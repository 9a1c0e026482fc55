/*
 * Tests for the cursor and pointer module on a virtual clock. Animated wait and watch cursors step
 * one frame per second of clock time, while the cross-hair, edit and help cursors take fixed
 * numbers. The pointer is read in a graphics area's real coordinates. Because
 * AdvanceClock_Headless moves virtual time, the frame sequences come out exact.
 */
#include "shell/Mouse.h"

#include "ShellFixture.h"
#include "platform/Cursors.h"
#include "shell/MacEnv.h"

namespace {

class Mouse : public ShellDesktop {
 protected:
  void SetUp() override {
    ShellDesktop::SetUp();
    Initialize_Mouse();
  }
  void TearDown() override {
    // Help mode is global, so it is turned off here to keep it out of the next test.
    SetHelpCursor_Mouse(false);
    ShellDesktop::TearDown();
  }
};

// Each fourth quarter-second call moves one frame on. Six more seconds take 3002 to 3008, which
// wraps to 3000. After an arrow, the wait cursor starts again at 3000 however much time has
// passed.
TEST_F(Mouse, WaitCursorStepsOncePerSecondOfTheClock) {
  // Every 250 ms of virtual time one call; the frame changes every fourth.
  const int32_t expected[] = {3000, 3000, 3000, 3000, 3001, 3001, 3001, 3001, 3002};
  for (int32_t frame : expected) {
    SetWaitCursor_Mouse();
    EXPECT_EQ(CursorNumber_Mouse(), frame) << "at " << Now_Desktop() << " ms";
    EXPECT_EQ(CurrentCursor_Cursors(), frame);
    AdvanceClock_Headless(250);
  }
  for (int i = 0; i < 6; ++i) {
    AdvanceClock_Headless(1000);
    SetWaitCursor_Mouse();
  }
  EXPECT_EQ(CursorNumber_Mouse(), 3000) << "3008 wraps to 3000";
  SetArrowCursor_Mouse();
  AdvanceClock_Headless(5000);
  SetWaitCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 3000) << "after another shape the wait cursor starts again";
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Wait);
}

// Watch starts at 4001 and, unlike wait, keeps its frame across other shapes: after 1.5 s away it
// moves one frame on, and on an immediate return it stays put.
TEST_F(Mouse, WatchGoesOnFromItsLastFrame) {
  SetWatchCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 4001);
  AdvanceClock_Headless(1000);
  SetWatchCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 4002);
  SetArrowCursor_Mouse();
  AdvanceClock_Headless(1500);
  SetWatchCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 4003);
  SetArrowCursor_Mouse();
  SetWatchCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 4003) << "within the second the present frame shows again";
  SetWaitOrWatchCursor_Mouse();
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Watch);
}

// Setting the same shape through SetCursorShape neither restarts nor steps the animation; only
// SetWaitCursor steps it.
TEST_F(Mouse, SameShapeDoesNotRestartTheAnimation) {
  SetWaitCursor_Mouse();
  AdvanceClock_Headless(1000);
  SetWaitCursor_Mouse();
  ASSERT_EQ(CursorNumber_Mouse(), 3001);
  AdvanceClock_Headless(1000);
  SetCursorShape_Mouse(CursorShape::Wait);
  EXPECT_EQ(CursorNumber_Mouse(), 3001);
}

// Cross-hair 2 gives 5005, and the unknown cross-hair 40 falls back to 5003. Help mode keeps the
// wait shape until the arrow is asked for, which then shows 5010. Shape 9 reads as an arrow.
TEST_F(Mouse, CrossHairsAndEditAndHelp) {
  SelectCrossCursor_Mouse(2, false);
  EXPECT_EQ(CursorNumber_Mouse(), 5005);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::CrossHair);
  SelectCrossCursor_Mouse(40, false);
  EXPECT_EQ(CursorNumber_Mouse(), 5003) << "no such cross-hair";
  SetEditCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 5002);
  SetWaitCursor_Mouse();
  SetHelpCursor_Mouse(true);
  EXPECT_EQ(CursorNumber_Mouse(), 3000) << "help mode waits for the arrow";
  SetArrowCursor_Mouse();
  EXPECT_EQ(CursorNumber_Mouse(), 5010);
  SetCursorShape_Mouse(CursorShape(9));
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Arrow);
}

// The area is 102 x 52 at the content's corner, with real coordinates 0..100 by 0..50. A pointer
// at (150, 125) reads as (49, 26). On the left edge, the border counts as outside, but the
// position is still written. Shift with the button down reads as 2. ReadEvent takes the buttons
// from theEvent_MacEnv, and an empty event gives false and 0.
TEST_F(Mouse, ReadingThePointerInRealCoordinates) {
  WindowParameters p = Params(100, 100, 200, 300);
  GraphicsWindow w = Create_ModWindow(0, p, 8, "W", true, true, true);
  ASSERT_NE(w, nullptr);
  GraphicsWindow area = CreateWindowInt_Graphics(w, 0, 0, 102, 52);
  SetScaling_Graphics(area, 0, 0, 100, 50);
  double x = -1, y = -1;
  MouseButtons buttons = 99;
  EXPECT_FALSE(Read_Mouse(nullptr, area, x, y, buttons));
  Script("move 150 125\n");
  Settle();
  EXPECT_TRUE(Read_Mouse(w, area, x, y, buttons));
  EXPECT_EQ(buttons, 0);
  EXPECT_DOUBLE_EQ(x, 49.0);
  EXPECT_DOUBLE_EQ(y, 26.0);
  Script("move 100 125\n");
  Settle();
  x = 123;
  EXPECT_FALSE(Read_Mouse(w, area, x, y, buttons)) << "the border is outside";
  EXPECT_DOUBLE_EQ(x, -1.0) << "but the position is still computed";
  Script("down 150 125 shift\n");
  Event e;
  ASSERT_TRUE(WaitEvent_Desktop(e, 1000));
  while (e.kind != EventKind::MouseDown) ASSERT_TRUE(WaitEvent_Desktop(e, 1000));
  EXPECT_TRUE(Read_Mouse(w, area, x, y, buttons));
  EXPECT_EQ(buttons, 2);
  theEvent_MacEnv = e;
  EXPECT_TRUE(ReadEvent_Mouse(w, area, x, y, buttons));
  EXPECT_EQ(buttons, 2);
  theEvent_MacEnv = Event{};
  EXPECT_FALSE(ReadEvent_Mouse(w, area, x, y, buttons));
  EXPECT_EQ(buttons, 0);
}

}  // namespace
