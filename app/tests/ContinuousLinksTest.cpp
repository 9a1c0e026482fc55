// The Oscilloscope while a sweep is recorded chunk by chunk: the program's
// drawing of the page being filled puts the trace's ink where the chunk's
// samples say, and the part of the page not yet recorded stays empty.
#include "display/tests/DisplayFixture.h"

#include "acquisition/Continuous.h"
#include "app/ContinuousLinks.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "platform/tests/PictureFolder.h"

namespace {

class ContinuousLinks : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    FixedCursorScreen_DisplayFixture();
    OpenOscilloscope(640, 400);
    series = NewSeries(0.02);
    sweep = NewSweep(series);
    // A page of 200 points of 0.1 ms; nothing recorded yet.
    trace = NewTrace(sweep, Samples(200, [](int32_t) { return 0.0; }), 1);
    Install_ContinuousLinks();
  }
  void TearDown() override {
    InstallDisplayHooks_Continuous({});
    DisplayFixture::TearDown();
  }

  // The screen point of world (x, y) in slot 1's window.
  static void ToScreen(double x, double y, int32_t& h, int32_t& v) {
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
    SetScaling_Graphics(Screen(), slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
    WindowToGlobal_Graphics(Screen(), x, y, h, v);
  }
  // The trace's ink between times x0 and x1 and values y0 and y1.
  static int32_t Ink(double x0, double x1, double y0, double y1) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ToScreen(x0, y1, left, top);
    ToScreen(x1, y0, right, bottom);
    Flush_Desktop();
    const RGBColor green = Colour_Display(Settings_Setup.TraceRGB[1]);
    return PixelsOf_Test(Screen_Desktop(), Rect{left, top, right + 1, bottom + 1}, ToPixel(green));
  }

  TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
};

TEST_F(ContinuousLinks, TheChunksOfThePageAreInkedWhereTheirSamplesAre) {
  const DisplayHooks_Continuous& hooks = DisplayHooksNow_Continuous();
  hooks.erase();
  // The first chunk: 100 points at +5 V.
  const std::vector<float> first(100, 5.0f);
  hooks.drawTrace(series, sweep, trace, first.data(), 100, 0, 0.0, 0.02);
  hooks.update();
  RunLoop();
  EXPECT_GT(Ink(0.0005, 0.0095, 4.0, 6.0), 50) << "the first chunk at +5 V";
  EXPECT_EQ(Ink(0.0, 0.0099, -10.0, 3.5), 0) << "nothing else under it";
  EXPECT_EQ(Ink(0.0105, 0.02, -10.0, 10.0), 0) << "the rest of the page is not recorded yet";
  // The page grows: the next 100 points at -5 V, drawn with the first.
  std::vector<float> page(first);
  page.resize(200, -5.0f);
  hooks.drawTrace(series, sweep, trace, page.data(), 200, 0, 0.0, 0.02);
  hooks.update();
  RunLoop();
  EXPECT_GT(Ink(0.0005, 0.0095, 4.0, 6.0), 50);
  EXPECT_GT(Ink(0.0105, 0.0195, -6.0, -4.0), 50) << "the second chunk at -5 V";
  EXPECT_EQ(Ink(0.0105, 0.0195, -3.5, 10.0), 0);
  // The next page's first chunk, on an erased display: the same place in the
  // window, the next page's times.
  hooks.erase();
  const std::vector<float> next(50, 2.0f);
  hooks.drawTrace(series, sweep, trace, next.data(), 50, 200, 0.02, 0.04);
  hooks.update();
  RunLoop();
  EXPECT_EQ(State_Display.DisplayBuffers[1].XStart, 0.02);
  EXPECT_GT(Ink(0.0205, 0.0245, 1.0, 3.0), 20) << "the new page's chunk at +2 V";
  EXPECT_EQ(Ink(0.02, 0.04, 3.5, 10.0) + Ink(0.02, 0.04, -10.0, 1.0), 0) << "the old page is gone";
  EXPECT_EQ(Ink(0.0255, 0.04, -10.0, 10.0), 0);
}

// Centring moves the trace's Y window so that its value sits in the middle
// of the drawing area.
TEST_F(ContinuousLinks, ACentredTraceIsDrawnAroundItsValue) {
  const DisplayHooks_Continuous& hooks = DisplayHooksNow_Continuous();
  hooks.center(trace, 5.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -5.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 15.0);
  hooks.erase();
  const std::vector<float> chunk(100, 5.0f);
  hooks.drawTrace(series, sweep, trace, chunk.data(), 100, 0, 0.0, 0.02);
  hooks.update();
  RunLoop();
  int32_t h = 0, middle = 0, top = 0, bottom = 0;
  ToScreen(0.0, 5.0, h, middle);
  ToScreen(0.0, 15.0, h, top);
  ToScreen(0.0, -5.0, h, bottom);
  EXPECT_NEAR(middle, (top + bottom) / 2.0, 1.0);
  EXPECT_GT(Ink(0.0005, 0.0095, 4.5, 5.5), 50);
  EXPECT_EQ(Ink(0.0, 0.0099, -5.0, 4.0) + Ink(0.0, 0.0099, 6.0, 15.0), 0);
}

// A long recording keeps its grid: every page starts on an erased display
// with the grid and its labels drawn again, and the chunks after the first
// leave them as they are.
TEST_F(ContinuousLinks, EachPageIsDrawnWithItsGrid) {
  Settings_Setup.GridMode = 1;
  const RGBColor grid = Colour_Display(Settings_Setup.GridRGB);
  auto gridInk = [&] {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ToScreen(0.0, 10.0, left, top);
    ToScreen(State_Display.DisplayBuffers[1].XEnd - State_Display.DisplayBuffers[1].XStart, -10.0, right, bottom);
    Flush_Desktop();
    return PixelsOf_Test(Screen_Desktop(), Rect{left, top, right + 1, bottom + 1}, ToPixel(grid));
  };
  const DisplayHooks_Continuous& hooks = DisplayHooksNow_Continuous();
  hooks.erase();
  const std::vector<float> chunk(100, 5.0f);
  hooks.drawTrace(series, sweep, trace, chunk.data(), 100, 0, 0.0, 0.02);
  hooks.update();
  RunLoop();
  const int32_t first = gridInk();
  EXPECT_GT(first, 100) << "the first page has its grid";
  hooks.drawTrace(series, sweep, trace, chunk.data(), 100, 100, 0.0, 0.02);
  hooks.update();
  RunLoop();
  EXPECT_NEAR(gridInk(), first, first / 10) << "the next chunk leaves the grid as it was";
  hooks.erase();
  hooks.drawTrace(series, sweep, trace, chunk.data(), 50, 200, 0.02, 0.04);
  hooks.update();
  RunLoop();
  EXPECT_GT(gridInk(), 100) << "the next page is drawn with its grid";
}

// Automatic Y scaling: values beyond the trace's Y window widen it, and the
// page drawn again shows them inside the drawing area.
TEST_F(ContinuousLinks, ValuesBeyondTheWindowWidenIt) {
  Settings_Setup.AutoYScaling = true;
  const DisplayHooks_Continuous& hooks = DisplayHooksNow_Continuous();
  hooks.erase();
  const std::vector<float> quiet(100, 1.0f);
  hooks.drawTrace(series, sweep, trace, quiet.data(), 100, 0, 0.0, 0.02);
  EXPECT_TRUE(hooks.growYRange(series, trace, -1.0, 1.0)) << "an empty range starts from the values";
  const double top = State_Display.DisplayBuffers[1].YMax;
  EXPECT_FALSE(hooks.growYRange(series, trace, -0.5, 0.5)) << "values inside leave the window";
  ASSERT_TRUE(hooks.growYRange(series, trace, -1.0, 40.0));
  EXPECT_GE(State_Display.DisplayBuffers[1].YMax, 40.0);
  EXPECT_GT(State_Display.DisplayBuffers[1].YMax, top);
  std::vector<float> page(quiet);
  page.resize(200, 40.0f);
  hooks.erase();
  hooks.drawTrace(series, sweep, trace, page.data(), 200, 0, 0.0, 0.02);
  hooks.update();
  RunLoop();
  Settings_Setup.AutoYScaling = false;
  EXPECT_GT(Ink(0.0105, 0.0195, 38.0, 41.0), 50) << "the large values are drawn inside the window";
  EXPECT_GT(Ink(0.0005, 0.0095, 0.0, 2.0), 50) << "and the small ones below them";
}

}  // namespace

namespace {

// The Oscilloscope's own centring and Y-scaling commands during a recording
// take the points of the page being recorded, not the last sweep drawn: the
// page drawn again sits in the middle of the window, or fills it.
class RecordingCommands : public ContinuousLinks {
 protected:
  void SetUp() override {
    ContinuousLinks::SetUp();
    // 100 points recorded of a page of 200: a ramp from 10 to 30 V.
    for (int32_t k = 0; k < 200; ++k) recorded[k] = k < 100 ? static_cast<float>(10.0 + 20.0 * k / 99.0) : 0.0f;
    PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
    savedSamples = t.samples;
    t.samples = recorded.data();
    ContinuousRun& r = Run_Continuous;
    r = ContinuousRun{};
    r.OrderedTraces[0] = r.ReferenceTrace = trace;
    r.TracePagePoints[0] = 200;
    r.PointsDone[0] = 100;
    r.TraceBufferSize = 200;
    r.Page = 1;
    Running_Continuous = true;
    SelectedTrace_OsciDialog = 1;
  }
  void TearDown() override {
    Running_Continuous = false;
    Run_Continuous = ContinuousRun{};
    static_cast<PulsedTrace*>(trace)->samples = savedSamples;
    ContinuousLinks::TearDown();
  }
  void DrawRecorded() {
    const DisplayHooks_Continuous& hooks = DisplayHooksNow_Continuous();
    hooks.drawTrace(series, sweep, trace, recorded.data(), 100, 0, 0.0, 0.02);
    hooks.update();
    RunLoop();
  }

  std::vector<float> recorded = std::vector<float>(200);
  float* savedSamples = nullptr;
};

TEST_F(RecordingCommands, CentringCentresThePageBeingRecorded) {
  Settings_Setup.FixedYScale = true;
  Settings_Setup.FixedYmin[1] = -10.0;
  Settings_Setup.FixedYmax[1] = 10.0;
  AutoCenter_OsciProcs();
  // The mean of the ramp is 20 V; the window keeps its 20 V span around it.
  EXPECT_NEAR(Settings_Setup.FixedYmin[1], 10.0, 1e-4);
  EXPECT_NEAR(Settings_Setup.FixedYmax[1], 30.0, 1e-4);
  EXPECT_EQ(Dialog_OsciDialog.EditItem, kYOffset_OsciDialog);
  DrawRecorded();
  EXPECT_GT(Ink(0.0005, 0.0099, 10.0, 30.0), 50) << "the ramp is inside the window";
  EXPECT_GT(Ink(0.0045, 0.0055, 19.0, 21.0), 0) << "its middle at the window's middle";
}

TEST_F(RecordingCommands, ScalingFitsThePageBeingRecorded) {
  Settings_Setup.FixedYScale = true;
  Settings_Setup.FixedYmin[1] = -10.0;
  Settings_Setup.FixedYmax[1] = 10.0;
  AutoYScaleSweep_OsciProcs();
  // 10 to 30 V with a margin of 5 % of the span on each side.
  EXPECT_NEAR(Settings_Setup.FixedYmin[1], 9.0, 1e-4);
  EXPECT_NEAR(Settings_Setup.FixedYmax[1], 31.0, 1e-4);
  DrawRecorded();
  EXPECT_GT(Ink(0.0, 0.0012, 9.0, 12.0), 0) << "the ramp's start at the window's bottom";
  EXPECT_GT(Ink(0.0087, 0.0099, 28.0, 31.0), 0) << "its end at the top";
}

}  // namespace

namespace {

// A full page goes behind the next one in its dimmed colour: the new page's
// line is drawn over it in the trace colour.
// A grey that neither the grid nor the trace uses.
constexpr RGBColor_Setup kGrey{0x7000, 0x7100, 0x7200};

class DimmedPages : public ContinuousLinks {
 protected:
  static int32_t InkOf(RGBColor colour, double x0, double x1, double y0, double y1) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ToScreen(x0, y1, left, top);
    ToScreen(x1, y0, right, bottom);
    Flush_Desktop();
    return PixelsOf_Test(Screen_Desktop(), Rect{left, top, right + 1, bottom + 1}, ToPixel(colour));
  }
  // Page 1 at +5 V, handed behind, then the first chunk of page 2 at -5 V.
  void TwoPages() {
    const DisplayHooks_Continuous& hooks = DisplayHooksNow_Continuous();
    hooks.erase();
    const std::vector<float> page(200, 5.0f);
    hooks.drawTrace(series, sweep, trace, page.data(), 100, 0, 0.0, 0.02);
    hooks.drawTrace(series, sweep, trace, page.data() + 99, 101, 99, 0.0, 0.02);
    hooks.dimPage(series, sweep, trace, page.data(), 200, 0, 0.0, 0.02);
    const std::vector<float> next(50, -5.0f);
    hooks.drawTrace(series, sweep, trace, next.data(), 50, 200, 0.02, 0.04);
    hooks.update();
    RunLoop();
  }
};

TEST_F(DimmedPages, TheFullPageIsDrawnDimmedBehindTheNext) {
  Settings_Setup.GrayBackTrace = true;
  Settings_Setup.DimmedTraceRGB[1] = kGrey;
  const RGBColor trace = Colour_Display(Settings_Setup.TraceRGB[1]);
  const RGBColor dimmed = Colour_Display(Settings_Setup.DimmedTraceRGB[1]);
  TwoPages();
  // In the new page's window: the old page spans it, at +5 V.
  EXPECT_GT(InkOf(dimmed, 0.0205, 0.0395, 4.0, 6.0), 100) << "the old page, whole and dimmed";
  EXPECT_EQ(InkOf(trace, 0.0205, 0.0395, 4.0, 6.0), 0) << "none of it in the trace colour";
  EXPECT_GT(InkOf(trace, 0.0205, 0.0245, -6.0, -4.0), 20) << "the new page's chunk in the trace colour";
  EXPECT_EQ(InkOf(trace, 0.0255, 0.0395, -10.0, 10.0), 0) << "the new page goes no further";
}

TEST_F(DimmedPages, WithoutGreyBackTracesTheOldPageKeepsItsColour) {
  Settings_Setup.GrayBackTrace = false;
  Settings_Setup.DimmedTraceRGB[1] = kGrey;
  const RGBColor trace = Colour_Display(Settings_Setup.TraceRGB[1]);
  TwoPages();
  EXPECT_GT(InkOf(trace, 0.0205, 0.0395, 4.0, 6.0), 100);
  EXPECT_EQ(InkOf(Colour_Display(kGrey), 0.0205, 0.0395, 4.0, 6.0), 0);
  EXPECT_GT(InkOf(trace, 0.0205, 0.0245, -6.0, -4.0), 20);
}

}  // namespace
