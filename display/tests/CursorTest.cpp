// The Oscilloscope's drawing area under the mouse, on the headless desktop
// with scripted events and its virtual clock: the lasso zoom with its
// refusals and the zoom-out held outside the area, the cursor drag of the
// selected analysis function's bounds, the measure cross-hair and the scan
// marker with their read-outs, and the arithmetic behind them.
#include "display/tests/DisplayFixture.h"

#include "dialog/ModDialogTools.h"
#include "display/CursorLasso.h"
#include "display/CursorUt.h"
#include "platform/Responder.h"
#include "platform/tests/PictureFolder.h"

#include <algorithm>
#include <utility>

namespace {

// --- what the analysis and the stimulus would answer ------------------------------

CursorFunction_CursorUt selected;
bool functionSelected = true;
struct Stored {
  int32_t calls = 0;
  double left = 0, right = 0;
} stored;
bool acquiringNow = false;

bool Selected(CursorFunction_CursorUt& f) {
  f = selected;
  return functionSelected;
}
void Store(double left, double right, int32_t, bool) {
  ++stored.calls;
  stored.left = left;
  stored.right = right;
  selected.LeftBound = left;
  selected.RightBound = right;
}
// Segment k (from 1) spans samples 50 (k - 1) .. 50 k.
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
bool Amplitude(TreeNode, TreeNode, TreeNode, int32_t index, double& value, StrVar unit) {
  value = -0.08 + 0.001 * index;
  Assign_Strings(unit, "V");
  return true;
}

// Calls of the user event filter while the button is down, on the desktop's clock.
std::vector<int64_t> heldCalls;
std::function<void()> whileHeld;
void CountingFilter(TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool mainLoop) {
  if (code != 0 || mainLoop || !Button_Desktop()) return;
  heldCalls.push_back(Now_Desktop());
  if (whileHeld) whileHeld();
}

std::pair<TreeNode, double> selectedPoint;

class Cursors : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    NeighbourHooks_OsciDialog neighbours{};
    neighbours.analysisFunctionSelected = [] { return functionSelected; };
    InstallNeighbourHooks_OsciDialog(neighbours);
    Hooks_CursorUt hooks{};
    hooks.selectedFunction = Selected;
    hooks.storeBounds = Store;
    hooks.traceChannels = Channels;
    hooks.segmentLength = Segment;
    hooks.amplitude = Amplitude;
    hooks.pointSelected = [](TreeNode t, double time) { selectedPoint = {t, time}; };
    InstallHooks_CursorUt(hooks);
    selectedPoint = {nullptr, -1.0};
    selected = CursorFunction_CursorUt{};
    selected.TraceCount = 1;
    selected.RelativeToTrace = true;
    selected.LeftBound = 0.2;
    selected.RightBound = 0.6;
    functionSelected = true;
    stored = Stored{};
    acquiringNow = false;
    heldCalls.clear();
    whileHeld = nullptr;
    UserEventFilter_ModDialogTools = CountingFilter;
    FixedCursorScreen_DisplayFixture();
    Settings_Setup.FreezeZeroLine = false;
    Settings_Setup.NotebookDigits = 8;
    Settings_Setup.ScientUnits = false;
    std::memcpy(Settings_Setup.ASCIISeparator, ", ", 3);
    OpenOscilloscope(640, 400);
    series = NewSeries(0.02);
    sweep = NewSweep(series);
    // 200 samples of 0.1 ms over the 20 ms page: a ramp from -8 to 8 V.
    trace = NewTrace(sweep, Samples(200, [](int32_t i) { return -8.0 + 16.0 * i / 199; }), 1);
    ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, true));
    RunLoop();
  }
  void TearDown() override {
    UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
    whileHeld = nullptr;
    InstallHooks_CursorUt(Hooks_CursorUt{});
    State_StimBase.acquiring = false;
    DisplayFixture::TearDown();
  }

  // The global point of a fraction of the drawing area (0, 0 bottom left).
  static EventPoint At(double fx, double fy) { return PointOf("O", "OsciWindow", fx, 1.0 - fy); }
  static std::string Text(EventPoint p) { return std::to_string(p.h) + " " + std::to_string(p.v); }

  // Presses at a, moves to b, holds still for holdMillis and releases.
  void Drag(EventPoint a, EventPoint b, int64_t holdMillis, const std::string& mods = "") {
    Script("wait 600\ndown " + Text(a) + " " + mods + "\nwait 20\nmove " + Text(b) + " " + mods + "\nwait " +
           std::to_string(holdMillis) + "\nup " + Text(b) + " " + mods + "\n");
    RunLoop();
  }

  // The world window of slot 1 as the display shows it now.
  static void Window(double& x0, double& y0, double& x1, double& y1) {
    PageBounds_Display(State_Display.LastDrawnSeries, x0, x1);
    y0 = State_Display.DisplayBuffers[1].YMin;
    y1 = State_Display.DisplayBuffers[1].YMax;
  }

  // Ink of a colour in a screen rectangle.
  static int32_t Ink(Rect r, const RGBColor& c) {
    Flush_Desktop();
    return PixelsOf_Test(Screen_Desktop(), r, ToPixel(c));
  }
  // The screen column of world X in slot 1's window.
  static int32_t Column(double x) {
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
    SetScaling_Graphics(Screen(), slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(Screen(), x, 0.0, h, v);
    return h;
  }
  static Rect Area() {
    const EventPoint a = At(0, 1), b = At(1, 0);
    return Rect{a.h, a.v, b.h, b.v};
  }

  TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
};

// --- the lasso ----------------------------------------------------------------------

TEST_F(Cursors, ALassoFillsTheAreaWithItsRectangleUnlessItIsASlipOrCancelled) {
  struct Case {
    const char* what;
    double fx0, fy0, fx1, fy1;
    int64_t hold;
    const char* mods;
    bool zoomX, zoomY, otherSlots;
  };
  const Case cases[] = {
      {"plain", 0.25, 0.25, 0.75, 0.5, 700, "", true, true, false},
      {"drawn from the top right", 0.75, 0.5, 0.25, 0.25, 700, "", true, true, false},
      {"shorter than half a second", 0.25, 0.25, 0.75, 0.5, 200, "", false, false, false},
      {"option held", 0.25, 0.25, 0.75, 0.5, 700, "option", false, false, false},
      {"command held", 0.25, 0.25, 0.75, 0.5, 700, "cmd", false, false, false},
      {"three pixels wide", 0.5, 0.25, 0.5 + 2.5 / 520, 0.5, 700, "", false, false, false},
      {"shift: every slot", 0.25, 0.25, 0.75, 0.5, 700, "shift", true, true, true},
      {"caps lock: Y only", 0.25, 0.25, 0.75, 0.5, 700, "caps", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings_Setup.StartTime = 0;
    Settings_Setup.EndTime = 1;
    State_Display.PageNumber = 1;
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      Settings_Setup.FixedYmin[i] = -10;
      Settings_Setup.FixedYmax[i] = 10;
    }
    LastSweep_Display();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Window(x0, y0, x1, y1);
    Drag(At(c.fx0, c.fy0), At(c.fx1, c.fy1), c.hold, c.mods);
    double nx0 = 0, ny0 = 0, nx1 = 0, ny1 = 0;
    Window(nx0, ny0, nx1, ny1);
    const double px = (x1 - x0) / 500, py = (y1 - y0) / 300;  // about 2 pixels
    const double lo = std::min(c.fx0, c.fx1), hi = std::max(c.fx0, c.fx1);
    if (c.zoomX) {
      EXPECT_NEAR(nx0, x0 + lo * (x1 - x0), px);
      EXPECT_NEAR(nx1, x0 + hi * (x1 - x0), px);
    } else {
      EXPECT_DOUBLE_EQ(nx0, x0);
      EXPECT_DOUBLE_EQ(nx1, x1);
      EXPECT_DOUBLE_EQ(State_Display.PageNumber, 1.0);
    }
    const double blo = std::min(c.fy0, c.fy1), bhi = std::max(c.fy0, c.fy1);
    if (c.zoomY) {
      EXPECT_NEAR(ny0, y0 + blo * (y1 - y0), py);
      EXPECT_NEAR(ny1, y0 + bhi * (y1 - y0), py);
    } else {
      EXPECT_DOUBLE_EQ(ny0, y0);
      EXPECT_DOUBLE_EQ(ny1, y1);
    }
    EXPECT_EQ(Settings_Setup.FixedYmax[2] != 10.0, c.otherSlots);
  }
}

// The lasso keeps the program running while the mouse is held still, and
// the red dashed rectangle stands on the screen meanwhile.
TEST_F(Cursors, AHeldLassoCallsTheUserFilterAndShowsItsRectangle) {
  const EventPoint a = At(0.2, 0.2), b = At(0.6, 0.7);
  int32_t redOnEdges = 0, redInside = 0;
  whileHeld = [&] {
    const RGBColor red = Red_Graphics;
    redOnEdges = Ink(Rect{a.h - 1, b.v - 1, b.h + 2, a.v + 2}, red);
    redInside = Ink(Rect{a.h + 5, b.v + 5, b.h - 5, a.v - 5}, red);
  };
  Script("wait 600\ndown " + Text(a) + "\nwait 20\nmove " + Text(b) + "\nwait 1500\nup " + Text(b) + "\n");
  const int64_t release = Now_Desktop() + 600 + 20 + 1500;
  RunLoop();
  int32_t lastSecond = 0;
  for (const int64_t t : heldCalls) lastSecond += t >= release - 1000 && t < release ? 1 : 0;
  EXPECT_GE(lastSecond, 15);
  // A dashed outline: about half of its perimeter in red, none inside.
  const int32_t perimeter = 2 * ((b.h - a.h) + (a.v - b.v));
  EXPECT_GT(redOnEdges, perimeter / 4);
  EXPECT_EQ(redInside, 0);
}

TEST_F(Cursors, HeldOutsideTheAreaZoomsOutStepByStepUntilTheFirstPage) {
  // To the right: the X window widens a tenth every 0.2 s after the first third of a second.
  Settings_Setup.StartTime = 0.25;
  Settings_Setup.EndTime = 0.5;
  Drag(At(0.5, 0.5), At(1.2, 0.5), 1000);
  // Steps at 0.333, 0.533, 0.733 and 0.933 s.
  EXPECT_GT(Settings_Setup.EndTime, 0.5 + 0.025 * 3.5);
  EXPECT_GE(heldCalls.size(), 15u);
  // To the left on the first page: the start stays at 0 and the page at 1.
  Settings_Setup.StartTime = 0;
  Settings_Setup.EndTime = 0.5;
  State_Display.PageNumber = 1;
  Drag(At(0.5, 0.5), At(-0.2, 0.5), 1500);
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
  EXPECT_DOUBLE_EQ(State_Display.PageNumber, 1.0);
  // Below the area Y widens; a quick release puts it all back.
  Drag(At(0.5, 0.5), At(0.5, -0.3), 400);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -10.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 10.0);
}

TEST_F(Cursors, AutomaticYScalingRefusesTheLassoAtItsFirstMovement) {
  Settings_Setup.AutoYScaling = true;
  const size_t asked = Asked_Responder().size();
  const EventPoint a = At(0.3, 0.3);
  Script("wait 600\ndown " + Text(a) + "\nwait 700\nup " + Text(a) + "\n");
  RunLoop();
  EXPECT_EQ(Asked_Responder().size(), asked) << "no movement, no alert";
  ModalAnswer no;
  no.item = 3;
  PushAnswer_Responder(no);
  Drag(a, At(0.6, 0.6), 700);
  ASSERT_GT(Asked_Responder().size(), asked);
  const std::vector<std::string>& texts = Asked_Responder().back().texts;
  const std::string alert =
      "You cannot change the Y-scale while \"Auto Y-scale\" is active. Would you like to switch to \"Fixed Y-scale\" "
      "and try again?";
  EXPECT_NE(std::find(texts.begin(), texts.end(), alert), texts.end());
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 1.0);
}

TEST_F(Cursors, ClicksThatStartNoLasso) {
  // While acquiring.
  State_StimBase.acquiring = true;
  Drag(At(0.25, 0.25), At(0.75, 0.75), 700);
  State_StimBase.acquiring = false;
  EXPECT_TRUE(NotebookHas("Dragging not allowed while acquiring. "));
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 1.0);
  // On a trace buffer with its own scale.
  SelectedTrace_OsciDialog = 34;
  Settings_Setup.TBufScale[1] = 1;
  Drag(At(0.25, 0.25), At(0.75, 0.75), 700);
  Settings_Setup.TBufScale[1] = 0;
  SelectedTrace_OsciDialog = 1;
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 1.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 10.0);
}

TEST(CursorLasso, DisplayGainAndOffsetOfABand) {
  struct Case {
    const char* what;
    bool fixed, freeze;
    int16_t bands;
    double a, b;
    double min, max, gain, offset;  // expected for slot 1
  };
  const Case cases[] = {
      // The new top is measured from the old bottom before the bottom moves.
      {"fixed", true, false, 1, 0.75, 0.25, -5.0, 5.0, 2.0, 0.1},
      {"gain", false, false, 1, 0.75, 0.5, -10, 10, 2.0 / 0.25, 0.1 - 0.125 / 2.0},
      {"gain, frozen zero line", false, true, 1, 0.75, 0.5, -10, 10, 2.0 / 0.25, (0.1 - 0.125) / 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings_Setup.FixedYScale = c.fixed;
    Settings_Setup.AutoYScaling = false;
    Settings_Setup.FreezeZeroLine = c.freeze;
    Settings_Setup.MultiChannels = c.bands;
    Settings_Setup.FixedYmin[1] = -10;
    Settings_Setup.FixedYmax[1] = 10;
    Settings_Setup.DispGain[1] = 2.0;
    Settings_Setup.DispOffset[1] = 0.1;
    ComputeDispGainAndOffset_CursorLasso(1, c.a, c.b);
    EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], c.min);
    EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], c.max);
    EXPECT_NEAR(Settings_Setup.DispGain[1], c.gain, 1e-12);
    EXPECT_NEAR(Settings_Setup.DispOffset[1], c.offset, 1e-12);
  }
  Settings_Setup.MultiChannels = 1;
}

// The X window a lasso leaves shows exactly the stretch of the sweep that
// its rectangle covered, also when the lasso started on a later or a
// fractional page, in fractions of the sweep or in seconds.
TEST(CursorLasso, TheNewXWindowIsTheStretchTheRectangleCovered) {
  struct Case {
    double low, high, page, x0, x;
  };
  const Case cases[] = {
      {0.0, 1.0, 1.0, 0.25, 0.75}, {0.2, 0.6, 1.0, 0.5, 1.0},   {0.0, 0.25, 3.0, 0.5, 1.0},
      {0.0, 0.5, 1.5, 0.25, 0.75}, {0.0, 0.5, 1.2, 0.0, 0.9},   {0.1, 0.3, 2.0, 0.1, 0.2},
  };
  const bool fixedWidth = Settings_Setup.FixedXWidth;
  for (const bool seconds : {false, true}) {
    Settings_Setup.FixedXWidth = seconds;
    double& low = seconds ? Settings_Setup.FixedXmin : Settings_Setup.StartTime;
    double& high = seconds ? Settings_Setup.FixedXmax : Settings_Setup.EndTime;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(seconds ? "seconds" : "fractions") + ", page " + std::to_string(c.page));
      low = c.low;
      high = c.high;
      State_Display.PageNumber = c.page;
      const double w = c.high - c.low;
      const double shownStart = c.low + (c.page - 1.0) * w;
      ZoomX_CursorLasso(c.x0, c.x);
      const double nw = high - low;
      EXPECT_NEAR(nw, w * (c.x - c.x0), 1e-12);
      EXPECT_NEAR(low + (State_Display.PageNumber - 1.0) * nw, shownStart + w * c.x0, 1e-12);
      EXPECT_GE(low, 0.0);
      EXPECT_GE(State_Display.PageNumber, 1.0);
    }
  }
  Settings_Setup.FixedXWidth = fixedWidth;
  Settings_Setup.StartTime = 0.0;
  Settings_Setup.EndTime = 1.0;
  State_Display.PageNumber = 1.0;
}

// Held outside the area, every step widens the stretch shown by a tenth on
// that side, on any page, and never before the sweep's start.
TEST(CursorLasso, AZoomOutStepWidensTheStretchShownOnItsSide) {
  struct Case {
    double low, high, page, x;
    double begin, end;  // of the stretch shown afterwards
  };
  const Case cases[] = {
      {0.2, 0.6, 1.0, -0.1, 0.16, 0.6}, {0.2, 0.6, 1.0, 1.2, 0.2, 0.64}, {0.0, 0.5, 1.0, -0.1, 0.0, 0.5},
      {0.0, 0.5, 2.0, -0.1, 0.45, 1.0}, {0.0, 0.5, 2.0, 1.2, 0.5, 1.05}, {0.0, 0.5, 1.04, -0.1, 0.0, 0.52},
  };
  const bool fixedWidth = Settings_Setup.FixedXWidth;
  for (const bool seconds : {false, true}) {
    Settings_Setup.FixedXWidth = seconds;
    double& low = seconds ? Settings_Setup.FixedXmin : Settings_Setup.StartTime;
    double& high = seconds ? Settings_Setup.FixedXmax : Settings_Setup.EndTime;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(seconds ? "seconds" : "fractions") + ", page " + std::to_string(c.page) +
                   ", x " + std::to_string(c.x));
      low = c.low;
      high = c.high;
      State_Display.PageNumber = c.page;
      double x0 = 0.5;
      const double before = c.low + (c.page - 1.0) * (c.high - c.low);
      const bool moves = std::fabs(before - c.begin) > 1e-9 || std::fabs(before + c.high - c.low - c.end) > 1e-9;
      EXPECT_EQ(ZoomOut_CursorLasso(c.x, 0.5, x0, 1, false, false), moves);
      const double begin = low + (State_Display.PageNumber - 1.0) * (high - low);
      EXPECT_NEAR(begin, c.begin, 1e-12);
      EXPECT_NEAR(begin + high - low, c.end, 1e-12);
    }
  }
  Settings_Setup.FixedXWidth = fixedWidth;
  Settings_Setup.StartTime = 0.0;
  Settings_Setup.EndTime = 1.0;
  State_Display.PageNumber = 1.0;
}

// --- cursor, measure and scan modes ------------------------------------------------------

TEST(CursorUt, Conversions) {
  CursorSpan_CursorUt s;
  s.XStart = 0.001;
  s.Interval = 1e-4;
  s.SegStart = 50;
  s.SegLength = 100;
  s.Offset = 0.002;
  EXPECT_DOUBLE_EQ(IndexToX_CursorUt(s, 10), 0.002);
  EXPECT_EQ(XToIndex_CursorUt(s, 0.00204), 10);
  EXPECT_EQ(XToIndex_CursorUt(s, 0.00206), 11);
  // Bound 0.5 is sample 100 of the span, shifted by the anchor's 2 ms.
  EXPECT_NEAR(BoundToX_CursorUt(s, 0.5), 0.012, 1e-12);
  EXPECT_NEAR(XToBound_CursorUt(s, 0.012), 0.5, 1e-12);
  EXPECT_NEAR(StepBound_CursorUt(s, 0.5, 2, 1e-4), 0.5 + 2.0002 / 100, 1e-12);
  struct Clip {
    int32_t index, first, points, expected;
  };
  // A visible window of 0.01 .. 0.02 s is samples 100 .. 200.
  const Clip clips[] = {
      {150, 0, 1000, 150}, {50, 0, 1000, 100},  {250, 0, 1000, 200},
      {150, 0, 120, 119},  // the loaded samples end first
      {150, 100, 200, 150},  // a later page of a long trace keeps its own samples
      {90, 100, 200, 100},
  };
  for (const Clip& c : clips)
    EXPECT_EQ(ClipScanIndex_CursorUt(c.index, 1e-4, 0.01, 0.02, 0.0, c.first, c.points), c.expected)
        << c.index << " " << c.first;
  // A dragged bound moves the nearer one; exactly half-way the left one.
  struct Drag {
    double b, left, right;
  };
  const Drag drags[] = {{0.3, 0.3, 0.6}, {0.5, 0.2, 0.5}, {0.4, 0.4, 0.6}, {0.55, 0.2, 0.55}};
  for (const Drag& d : drags) {
    double left = 0.2, right = 0.6;
    DragBound_CursorUt(d.b, left, right);
    EXPECT_DOUBLE_EQ(left, d.left) << d.b;
    EXPECT_DOUBLE_EQ(right, d.right) << d.b;
  }
  // Three bands over -15 .. 15: 1 on top.
  EXPECT_EQ(BandOf_CursorUt(12, -15, 15, 3), 1);
  EXPECT_EQ(BandOf_CursorUt(0, -15, 15, 3), 2);
  EXPECT_EQ(BandOf_CursorUt(-14, -15, 15, 3), 3);
  EXPECT_EQ(BandOf_CursorUt(16, -15, 15, 3), 0);
  // Read-outs stay inside the window.
  double tx = 0, ty = 0;
  PlaceText_CursorUt(5, 5, 0.1, 0.3, 2, 1, 0, 10, 0, 10, tx, ty);
  EXPECT_DOUBLE_EQ(tx, 5.1);
  EXPECT_DOUBLE_EQ(ty, 5.3);
  PlaceText_CursorUt(9.5, 9.5, 0.1, 0.3, 2, 1, 0, 10, 0, 10, tx, ty);
  EXPECT_DOUBLE_EQ(tx, 9.5 - 0.1 - 2);
  EXPECT_DOUBLE_EQ(ty, 9.5 - 0.3 - 1);  // below the point: no room above it
  PlaceText_CursorUt(-1, -1, 0.1, 0.3, 2, 1, 0, 10, 0, 10, tx, ty);
  EXPECT_DOUBLE_EQ(tx, 0.1);
  EXPECT_DOUBLE_EQ(ty, 0.3);
}

TEST_F(Cursors, CursorLinesStandWhereTheFunctionsBoundsAre) {
  State_Display.CursorMode = true;
  ResetMeasure_CursorUt();
  ShowCursors_CursorUt(true);
  // Bounds 0.2 and 0.6 of 200 samples: 4 ms and 12 ms.
  const RGBColor green = Colour_Display(Settings_Setup.TraceRGB[1]);
  const Rect area = Area();
  for (const double x : {0.004, 0.012}) {
    const int32_t h = Column(x);
    EXPECT_GT(Ink(Rect{h - 1, area.top + 10, h + 2, area.bottom - 10}, green), (area.bottom - area.top) / 2) << x;
  }
  EXPECT_EQ(stored.calls, 1);
  EXPECT_DOUBLE_EQ(stored.left, 0.2);
  EXPECT_DOUBLE_EQ(stored.right, 0.6);
  // One step of the left bound moves it one pixel to the right.
  MoveLeftBoundRight_CursorUt();
  const double pixel = 0.02 / (area.right - area.left);
  EXPECT_NEAR(stored.left, 0.2 + 1.0001 * pixel / 0.02, 0.0005);
  EXPECT_DOUBLE_EQ(stored.right, 0.6);
  // The right bound stepped past the left one: they swap when drawn.
  selected.LeftBound = 0.3;
  selected.RightBound = 0.3 + 2.5 * pixel / 0.02;
  for (int32_t k = 0; k < 3; ++k) MoveRightBoundLeft_CursorUt();
  EXPECT_LT(stored.left, 0.3);
  EXPECT_NEAR(stored.right, 0.3, 1e-9);
}

TEST_F(Cursors, DraggingMovesTheNearerBound) {
  State_Display.CursorMode = true;
  ResetMeasure_CursorUt();
  ShowCursors_CursorUt(false);
  struct Case {
    double fx;  // of the page, which is the trace
    double left, right;
  };
  const Case cases[] = {
      {0.3, 0.3, 0.6},  // nearer the left bound
      {0.9, 0.3, 0.9},
      {0.1, 0.1, 0.9},
  };
  for (const Case& c : cases) {
    const EventPoint p = At(c.fx, 0.5);
    Drag(At(c.fx, 0.4), p, 300);
    EXPECT_NEAR(stored.left, c.left, 0.005) << c.fx;
    EXPECT_NEAR(stored.right, c.right, 0.005) << c.fx;
  }
  EXPECT_GE(heldCalls.size(), 20u) << "the drag calls the user filter while the mouse stands";
}

TEST_F(Cursors, LockedBoundsRefuseTheDrag) {
  State_Display.CursorMode = true;
  State_Display.BoundsLocked = true;
  Drag(At(0.3, 0.4), At(0.3, 0.5), 300);
  EXPECT_TRUE(NotebookHas("Bounds of this analysis function cannot be changed."));
  EXPECT_DOUBLE_EQ(selected.LeftBound, 0.2);
}

TEST_F(Cursors, BoundsRelativeToTheSegmentFollowTheStimulus) {
  State_Display.CursorMode = true;
  selected.RelativeToTrace = false;
  selected.YSegOffset = 0;  // the relevant Y segment 2: samples 50 .. 100
  ShowCursors_CursorUt(false);
  const RGBColor green = Colour_Display(Settings_Setup.TraceRGB[1]);
  const Rect area = Area();
  // 0.2 and 0.6 of samples 50 .. 100: samples 60 and 80.
  for (const double x : {0.006, 0.008}) {
    const int32_t h = Column(x);
    EXPECT_GT(Ink(Rect{h - 1, area.top + 10, h + 2, area.bottom - 10}, green), (area.bottom - area.top) / 2) << x;
  }
  selected.YSegOffset = 5;
  ShowCursors_CursorUt(false);
  EXPECT_TRUE(NotebookHas("  ## Relevant segment out of bounds. ## "));
  functionSelected = false;
  ShowCursors_CursorUt(false);
  EXPECT_TRUE(NotebookHas("  ## Cannot select: no analysis function selected. ## "));
}

TEST_F(Cursors, ScanStepsStayOnTheVisibleLoadedSamples) {
  ASSERT_TRUE(Macro("O Scan TRUE"));
  RunLoop();
  ASSERT_TRUE(State_Display.ScanMode);
  EXPECT_EQ(ScanIndex_CursorUt(), 0);
  struct Step {
    void (*press)();
    int32_t expected;
  };
  const Step steps[] = {
      {MoveLeftBoundRight_CursorUt, 1},  {MoveRightBoundRight_CursorUt, 11}, {MoveLeftBoundLeft_CursorUt, 10},
      {MoveRightBoundLeft_CursorUt, 0},  {MoveRightBoundLeft_CursorUt, 0},  {MoveLeftBoundLeft_CursorUt, 0},
  };
  for (const Step& s : steps) {
    s.press();
    EXPECT_EQ(ScanIndex_CursorUt(), s.expected);
  }
  for (int32_t i = 0; i < 25; ++i) MoveRightBoundRight_CursorUt();
  EXPECT_EQ(ScanIndex_CursorUt(), 199);
  // The notebook line names the sample, its time and its value.
  ToNotebook_CursorUt();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("[199]:"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("19.90ms,   8.000 V"), std::string::npos) << lines.back();
}

// A later page of a long trace holds only its own samples; the scan marker
// finds the sample there instead of reporting it missing.
TEST_F(Cursors, TheScanMarkerFindsTheSampleOfAPagedTrace) {
  TreeNode longSeries = NewSeries(0.01);
  TreeNode longSweep = NewSweep(longSeries);
  NewTrace(longSweep, Samples(1000, [](int32_t i) { return i % 100 == 50 ? 9.0 : -1.0; }), 1);
  TreeNode longTrace = Get_Tree(longSweep, 1);
  State_StimBase.maxSamplePoints = 200;  // too few for the whole trace: pages are loaded alone
  State_Display.PageNumber = 3;          // samples 200 .. 299
  ASSERT_TRUE(Sweep_Display(group, longSeries, longSweep, true, false, false));
  RunLoop();
  ASSERT_EQ(static_cast<PulsedTrace*>(longTrace)->firstLoadedPoint, 200);
  State_Display.ScanMode = true;
  ShowCursors_CursorUt(false);
  const int32_t i = ScanIndex_CursorUt();
  EXPECT_GE(i, 200);
  EXPECT_LE(i, 299);
  for (int32_t k = 0; k < 5; ++k) MoveRightBoundRight_CursorUt();
  EXPECT_EQ(ScanIndex_CursorUt(), 250);
  EXPECT_FALSE(NotebookHas("data point not loaded"));
  // The marker's cross stands on sample 250 (9 V), in slot 2's colour.
  const RGBColor mark = Colour_Display(Settings_Setup.TraceRGB[2]);
  Flush_Desktop();
  const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
  SetScaling_Graphics(Screen(), slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
  int32_t h = 0, v = 0;
  WindowToGlobal_Graphics(Screen(), 250 * 1e-4, 9.0, h, v);
  EXPECT_GT(Ink(Rect{h - 5, v - 5, h + 6, v + 6}, mark), 6);
}

TEST_F(Cursors, MeasureCrossHairStepsAndItsDragReadOut) {
  ASSERT_TRUE(Macro("O Measure TRUE"));
  RunLoop();
  ASSERT_TRUE(State_Display.MeasureMode);
  // First shown in the centre of the slot.
  EXPECT_DOUBLE_EQ(MeasureXpos_CursorUt, 0.01);
  EXPECT_DOUBLE_EQ(MeasureYpos_CursorUt, 0.0);
  const std::string centred = MeasureText_CursorUt();
  EXPECT_NE(centred.find("10.00ms,   0.000 V"), std::string::npos) << centred;
  // "<<-" one pixel down, "->>" one up, "->" one to the right.
  double dx = 0, dy = 0;
  GetResolution_Graphics(GetOnScreenWindow_Display(), dx, dy);
  ASSERT_TRUE(Macro("O MoveRLeft"));
  EXPECT_NEAR(MeasureYpos_CursorUt, -std::fabs(dy), 1e-12);
  ASSERT_TRUE(Macro("O MoveRRight"));
  ASSERT_TRUE(Macro("O MoveLRight"));
  EXPECT_NEAR(MeasureXpos_CursorUt, 0.01 + std::fabs(dx), 1e-12);
  const std::string stepped = MeasureText_CursorUt();
  // A redraw reuses the read-out.
  UpdateCursors_CursorUt();
  EXPECT_EQ(std::string(MeasureText_CursorUt()), stepped);

  // A drag reads out the point and its difference to the click point; a tab
  // separator is repeated after " diff: ", another one is not.
  struct Case {
    const char* separator;
    const char* diff;
  };
  const Case cases[] = {{"\t", " diff: \t"}, {", ", " diff: "}};
  for (const Case& c : cases) {
    std::memset(Settings_Setup.ASCIISeparator, 0, sizeof Settings_Setup.ASCIISeparator);
    std::memcpy(Settings_Setup.ASCIISeparator, c.separator, std::strlen(c.separator));
    Drag(At(0.25, 0.5), At(0.75, 0.75), 300);
    const std::string text = MeasureText_CursorUt();
    const size_t diff = text.find(" diff: ");
    ASSERT_NE(diff, std::string::npos) << text;
    EXPECT_EQ(text.substr(diff, std::strlen(c.diff)), c.diff);
    if (c.separator[0] != '\t') {
      EXPECT_NE(text[diff + 7], '\t');
    }
    EXPECT_NEAR(MeasuredX_CursorUt, 0.01, 0.0002);
    EXPECT_NEAR(MeasuredY_CursorUt, 5.0, 0.2);
    // The point where the drag ended is handed on: the trace, 15 ms in.
    EXPECT_EQ(selectedPoint.first, trace);
    EXPECT_NEAR(selectedPoint.second, 0.015, 0.0002);
  }
  ASSERT_TRUE(Macro("O ToNotebook"));
  EXPECT_TRUE(NotebookHas(" diff: "));
}

// With two amplifier bands the read-out of a measure drag keeps to the band
// where the click happened, wherever the mouse goes.
TEST_F(Cursors, TheMeasuredValueStaysInTheBandOfTheClick) {
  Settings_Setup.MultiChannels = 2;
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    Settings_Setup.FixedYmin[i] = -10;
    Settings_Setup.FixedYmax[i] = 10;
  }
  HandleMultiChannels_OsciDialog();
  NewTrace(sweep, Samples(200, [](int32_t) { return 1.0; }), 2);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, false));
  RunLoop();
  State_Display.MeasureMode = true;
  ResetMeasure_CursorUt();
  // A click in the upper band dragged to the bottom of the area: band 1
  // spans -10 .. 10 in its slot's coordinates.
  Drag(At(0.3, 0.75), At(0.6, 0.02), 300);
  EXPECT_EQ(ScaleIndex_CursorUt(), 1);
  const std::string text = MeasureText_CursorUt();
  EXPECT_NE(text.find("-10.000 V"), std::string::npos) << text;
  EXPECT_LT(MeasuredY_CursorUt, -25.0) << "the cross-hair itself went further down";
  Settings_Setup.MultiChannels = 1;
}

}  // namespace
