// The Oscilloscope's cursors on the program's online analysis: the function
// selected in the default analysis pool lets the modes on, its bounds are
// where the cursor lines stand, a drag writes the new bounds into the
// function record and marks the pool changed; the function's kind and anchor
// decide which segment the cursors measure in and where they are shifted to.
#include "display/tests/DisplayFixture.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "app/DisplayLinks.h"
#include "display/CursorUt.h"
#include "platform/tests/PictureFolder.h"

#include <limits>

namespace {

// The fixture's sweeps carry no stimulation: the trace's recording channel
// has the relevant X segment 1 and Y segment 2 of four, segment k spanning
// samples 50 (k - 1) .. 50 k.
bool Channels(TreeNode, TreeNode, int32_t& relX, int32_t& relY, int32_t& segments) {
  relX = 1;
  relY = 2;
  segments = 4;
  return true;
}
bool Segment(TreeNode, TreeNode, TreeNode, int32_t k, double interval, int32_t& start, double& seconds) {
  start = 50 * (k - 1);
  seconds = 50 * interval;
  return true;
}

class AnalysisCursors : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    FixedCursorScreen_DisplayFixture();
    Settings_Setup.OnlineControl = 0;
    State_StimBase.onlineModified = false;
    InitModule_OnlineProcs();
    InitAnalyses_94();
    ASSERT_NE(OnlineFunction_OnlineBase, nullptr);
    Install_DisplayLinks();
    Hooks_CursorUt hooks = Hooks_CursorUtNow();
    hooks.traceChannels = Channels;
    hooks.segmentLength = Segment;
    InstallHooks_CursorUt(hooks);
    OpenOscilloscope(640, 400);
    // 200 samples of 0.1 ms over the 20 ms page: a ramp from -8 to 8 V.
    series = NewSeries(0.02);
    sweep = NewSweep(series);
    NewTrace(sweep, Samples(200, [](int32_t i) { return -8.0 + 16.0 * i / 199; }), 1);
    ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, true));
    RunLoop();
  }
  void TearDown() override {
    InstallHooks_CursorUt(Hooks_CursorUt{});
    Shutdown_OnlineProcs();
    State_StimBase.onlineModified = false;
    DisplayFixture::TearDown();
  }

  static EventPoint At(double fx, double fy) { return PointOf("O", "OsciWindow", fx, 1.0 - fy); }
  static std::string Text(EventPoint p) { return std::to_string(p.h) + " " + std::to_string(p.v); }
  void Drag(EventPoint a, EventPoint b) {
    Script("wait 600\ndown " + Text(a) + "\nwait 20\nmove " + Text(b) + "\nwait 300\nup " + Text(b) + "\n");
    RunLoop();
  }
  static int32_t Column(double x) {
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
    SetScaling_Graphics(Screen(), slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(Screen(), x, 0.0, h, v);
    return h;
  }
  // Ink of the trace's colour in a column three pixels wide over the area.
  static int32_t LineInk(double x) {
    const EventPoint top = At(0, 1), bottom = At(1, 0);
    const int32_t h = Column(x);
    Flush_Desktop();
    return PixelsOf_Test(Screen_Desktop(), Rect{h - 1, top.v + 10, h + 2, bottom.v - 10},
                         ToPixel(Colour_Display(Settings_Setup.TraceRGB[1])));
  }
  int32_t Refusals() {
    int32_t n = 0;
    for (const std::string& line : NotebookLines())
      n += line.find("An analysis function must be selected beforehand!") != std::string::npos ? 1 : 0;
    return n;
  }
  static int32_t AreaHeight() { return At(0, 0).v - At(0, 1).v; }

  TreeNode series = nullptr, sweep = nullptr;
};

TEST_F(AnalysisCursors, TheSelectedFunctionsBoundsAreShownAndDraggedIntoIt) {
  AnalysisFunctionRecord& f = *OnlineFunction_OnlineBase;
  f.cursorMode = 1;  // relative to the trace
  f.yTrace = 1;
  f.leftBound = 0.25;
  f.rightBound = 0.75;
  // Without a selected function the Oscilloscope's mode switches are refused.
  OnlineFunction_OnlineBase = nullptr;
  ASSERT_TRUE(Macro("O Measure TRUE"));
  RunLoop();
  EXPECT_FALSE(State_Display.MeasureMode);
  EXPECT_EQ(Refusals(), 1);
  OnlineFunction_OnlineBase = &f;
  ASSERT_TRUE(Macro("O Measure TRUE"));
  RunLoop();
  EXPECT_TRUE(State_Display.MeasureMode);
  EXPECT_EQ(Refusals(), 1) << ::testing::PrintToString(NotebookLines());
  // Cursor mode, as the Analysis window's cursor button switches it on.
  State_Display.CursorMode = true;
  SetCursors_OsciDialog();
  RunLoop();
  EXPECT_TRUE(State_Display.CursorMode);
  EXPECT_FALSE(State_Display.MeasureMode);
  EXPECT_EQ(Refusals(), 1) << ::testing::PrintToString(NotebookLines());
  // Bounds 0.25 and 0.75 of 200 samples of 0.1 ms: lines at 5 and 15 ms.
  for (const double x : {0.005, 0.015}) EXPECT_GT(LineInk(x), AreaHeight() / 2) << x;
  EXPECT_LT(LineInk(0.010), AreaHeight() / 4) << "no line between the bounds";
  EXPECT_FALSE(State_StimBase.onlineModified) << "showing the bounds changes nothing";
  // The left bound dragged to 40 % of the trace.
  OnlineMethod_OnlineBase->expanded = true;
  Drag(At(0.27, 0.4), At(0.4, 0.5));
  EXPECT_NEAR(f.leftBound, 0.4, 0.005);
  EXPECT_DOUBLE_EQ(f.rightBound, 0.75);
  EXPECT_TRUE(State_StimBase.onlineModified);
  EXPECT_FALSE(OnlineMethod_OnlineBase->expanded) << "the amplifier copies take the new bounds";
  EXPECT_GT(LineInk(0.008), AreaHeight() / 2);
}

TEST_F(AnalysisCursors, BoundsRelativeToTheSegmentAreWrittenWithTheirOffset) {
  AnalysisFunctionRecord& f = *OnlineFunction_OnlineBase;
  f.cursorMode = 0;
  f.yTrace = 1;
  f.leftBound = 0.2;
  f.rightBound = 0.6;
  f.ySegOffset = 1;  // Y segment 2 + 1: samples 100 .. 150
  Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  State_Display.CursorMode = true;
  SetCursors_OsciDialog();
  RunLoop();
  ASSERT_TRUE(State_Display.CursorMode);
  // 0.2 and 0.6 of samples 100 .. 150: samples 110 and 130.
  for (const double x : {0.011, 0.013}) EXPECT_GT(LineInk(x), AreaHeight() / 2) << x;
  MoveRightBoundRight_CursorUt();
  EXPECT_GT(f.rightBound, 0.6);
  EXPECT_EQ(f.ySegOffset, 1);
  EXPECT_FALSE(State_StimBase.onlineModified) << "the data file's own pool is not the user's";
}

TEST_F(AnalysisCursors, TheFunctionsKindAndAnchorTellTheCursorsWhereToMeasure) {
  auto* anchor = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase));
  ASSERT_NE(anchor, nullptr);
  FillDefaultFunction_OnlineProcs(anchor, int32_t(AnalysisFunctionKind::PeakTime));
  AnalysisFunctionRecord& f = *OnlineFunction_OnlineBase;
  f.xSegOffset = 2;
  f.ySegOffset = -1;
  f.yTrace = 3;
  struct Case {
    AnalysisFunctionKind kind;
    bool xSegment, baseline, nextSegment;
  };
  const Case cases[] = {
      {AnalysisFunctionKind::Amplitude, true, false, false},  {AnalysisFunctionKind::Duration, true, false, false},
      {AnalysisFunctionKind::ScanRate, true, false, false},   {AnalysisFunctionKind::SegTimeAbs, true, false, false},
      {AnalysisFunctionKind::SegTimeRel, true, false, false}, {AnalysisFunctionKind::Extremum, false, false, false},
      {AnalysisFunctionKind::Stimulus, false, false, false},  {AnalysisFunctionKind::ApBaseline, false, true, false},
      {AnalysisFunctionKind::ApAmplitude, false, false, true}, {AnalysisFunctionKind::ApRiseTime, false, false, true},
      {AnalysisFunctionKind::ApDecayTau, false, false, true}, {AnalysisFunctionKind::MatrixX, false, false, false},
  };
  const Hooks_CursorUt& hooks = Hooks_CursorUtNow();
  for (const Case& c : cases) {
    f.kind = uint8_t(c.kind);
    f.cursorMode = uint8_t(int(c.kind) % 2);
    CursorFunction_CursorUt got;
    ASSERT_TRUE(hooks.selectedFunction(got));
    EXPECT_EQ(got.UsesXSegment, c.xSegment) << int(c.kind);
    EXPECT_EQ(got.Baseline, c.baseline) << int(c.kind);
    EXPECT_EQ(got.AddsNextSegment, c.nextSegment) << int(c.kind);
    EXPECT_EQ(got.RelativeToTrace, f.cursorMode == 1) << int(c.kind);
    EXPECT_EQ(got.TraceCount, 3);
    EXPECT_EQ(got.XSegOffset, 2);
    EXPECT_EQ(got.YSegOffset, -1);
  }
  // The anchor's position of the last sweep shifts the cursors; one it could
  // not find, or none named, does not.
  struct Anchor {
    int16_t function;
    double found, shift;
  };
  const Anchor anchors[] = {{2, 0.0035, 0.0035}, {2, std::numeric_limits<double>::quiet_NaN(), 0.0}, {0, 0.0035, 0.0},
                            {7, 0.0035, 0.0}};
  for (const Anchor& a : anchors) {
    f.anchorFunction = a.function;
    anchor->resultTime = a.found;
    CursorFunction_CursorUt got;
    ASSERT_TRUE(hooks.selectedFunction(got));
    EXPECT_DOUBLE_EQ(got.AnchorPosition, a.shift) << a.function << " " << a.found;
  }
  // The X segment's offset is written back for the kinds that measure there.
  hooks.storeBounds(0.1, 0.9, 4, true);
  EXPECT_EQ(f.xSegOffset, 4);
  EXPECT_EQ(f.ySegOffset, -1);
  EXPECT_DOUBLE_EQ(f.leftBound, 0.1);
  EXPECT_DOUBLE_EQ(f.rightBound, 0.9);
  EXPECT_TRUE(State_StimBase.onlineModified);
  OnlineFunction_OnlineBase = nullptr;
  CursorFunction_CursorUt none;
  EXPECT_FALSE(hooks.selectedFunction(none));
  EXPECT_FALSE(NeighbourHooks_OsciDialogNow().analysisFunctionSelected());
  hooks.storeBounds(0.3, 0.4, 0, false);  // nothing to write into
}

}  // namespace
