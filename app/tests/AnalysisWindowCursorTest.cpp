// The Analysis window's "Cursor Bounds" button puts the Oscilloscope's
// cursors on the current function's bounds over the displayed sweep.
#include "display/tests/DisplayFixture.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "anedit/OnlineLayout.h"
#include "anedit/OnlineWindow.h"
#include "app/DisplayLinks.h"
#include "dialog/ModDialog.h"
#include "display/CursorUt.h"
#include "platform/tests/PictureFolder.h"

namespace {

// The fixture's sweeps carry no stimulation: one segment over the trace.
bool OneSegmentChannels(TreeNode, TreeNode, int32_t& relX, int32_t& relY, int32_t& segments) {
  relX = relY = segments = 1;
  return true;
}
bool WholeTraceSegment(TreeNode, TreeNode, TreeNode, int32_t, double interval, int32_t& start, double& seconds) {
  start = 0;
  seconds = 200 * interval;
  return true;
}

class AnalysisWindowCursor : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    FixedCursorScreen_DisplayFixture();
    Settings_Setup.OnlineControl = 0;
    InitModule_OnlineProcs();
    InitAnalyses_94();
    ASSERT_NE(OnlineFunction_OnlineBase, nullptr);
    Install_DisplayLinks();
    Hooks_CursorUt hooks = Hooks_CursorUtNow();
    hooks.traceChannels = OneSegmentChannels;
    hooks.segmentLength = WholeTraceSegment;
    InstallHooks_CursorUt(hooks);
    OpenOscilloscope(640, 400);
    InitModules_OnlineWindow();
    ASSERT_TRUE(Initialize_OnlineWindow());
    ASSERT_TRUE(ToAnalysis_OnlineWindow());
    RunLoop();
    AnalysisFunctionRecord& f = *OnlineFunction_OnlineBase;
    f.cursorMode = 1;
    f.yTrace = 1;
    f.leftBound = 0.25;
    f.rightBound = 0.75;
  }
  void TearDown() override {
    State_Display.CursorMode = State_Display.BoundsLocked = false;
    Shutdown_OnlineWindow();
    InitModules_OnlineWindow();
    InstallHooks_CursorUt(Hooks_CursorUt{});
    Shutdown_OnlineProcs();
    State_StimBase.onlineModified = false;
    DisplayFixture::TearDown();
  }
  void ShowSweep() {
    series = NewSeries(0.02);
    sweep = NewSweep(series);
    NewTrace(sweep, Samples(200, [](int32_t i) { return -8.0 + 16.0 * i / 199; }), 1);
    ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, true));
    RunLoop();
  }
  static bool OscilloscopeInFront() {
    DialogPtr front = nullptr;
    return FrontDialog_ModDialog(front) && front == &Dialog_OsciDialog;
  }

  static EventPoint At(double fx, double fy) { return PointOf("O", "OsciWindow", fx, 1.0 - fy); }
  static int32_t AreaHeight() { return At(0, 0).v - At(0, 1).v; }
  // Ink of the trace's colour in a column three pixels wide at time x.
  static int32_t LineInk(double x) {
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
    SetScaling_Graphics(Screen(), slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(Screen(), x, 0.0, h, v);
    const EventPoint top = At(0, 1), bottom = At(1, 0);
    Flush_Desktop();
    return PixelsOf_Test(Screen_Desktop(), Rect{h - 1, top.v + 10, h + 2, bottom.v - 10},
                         ToPixel(Colour_Display(Settings_Setup.TraceRGB[1])));
  }

  TreeNode series = nullptr, sweep = nullptr;
};

TEST_F(AnalysisWindowCursor, TheButtonSwitchesTheOscilloscopesCursorsOn) {
  // Nothing to put them on before a sweep is shown.
  ASSERT_TRUE(Macro("A Cursor 0"));
  RunLoop();
  EXPECT_FALSE(State_Display.CursorMode);
  EXPECT_FALSE(OscilloscopeInFront());

  ASSERT_NO_FATAL_FAILURE(ShowSweep());
  ToAnalysis_OnlineWindow();
  RunLoop();
  ASSERT_FALSE(OscilloscopeInFront());
  ASSERT_TRUE(Macro("A Cursor 0"));
  RunLoop();
  EXPECT_TRUE(State_Display.CursorMode);
  EXPECT_FALSE(State_Display.BoundsLocked);
  EXPECT_TRUE(OscilloscopeInFront());
  // Bounds 0.25 and 0.75 of 200 samples of 0.1 ms: lines at 5 and 15 ms.
  for (const double x : {0.005, 0.015}) EXPECT_GT(LineInk(x), AreaHeight() / 2) << x;
  EXPECT_LT(LineInk(0.010), AreaHeight() / 4) << "no line between the bounds";
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->leftBound, 0.25) << "the bounds stay where they are";
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->rightBound, 0.75);
}

// A function whose Y trace the sweep lacks gets no cursors.
TEST_F(AnalysisWindowCursor, ATraceTheSweepLacksGetsNoCursors) {
  ASSERT_NO_FATAL_FAILURE(ShowSweep());
  OnlineFunction_OnlineBase->yTrace = 5;
  ASSERT_TRUE(Macro("A Cursor 0"));
  RunLoop();
  EXPECT_FALSE(State_Display.CursorMode);
}

// With the bound fields not editable the bounds are locked, and a function
// that copies no cursors measures over its whole trace.
TEST_F(AnalysisWindowCursor, LockedBoundsCoverTheWholeTrace) {
  ASSERT_NO_FATAL_FAILURE(ShowSweep());
  Dialog_OnlineWindow.Items[kLBound]->Enabled = false;
  ASSERT_TRUE(Macro("A Cursor 0"));
  RunLoop();
  EXPECT_TRUE(State_Display.CursorMode);
  EXPECT_TRUE(State_Display.BoundsLocked);
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->leftBound, 0.0);
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->rightBound, 1.0);
}

}  // namespace
