// The Positions window on a headless desk: the map's range from the travel
// window, +X drawn to the left, the trail that keeps its newest 999
// points, a probe at rest that draws nothing, Wipe, and the template's
// points shown only while a template scan waits to start.
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMScan.h"
#include "echem/tests/SecmFixture.h"
#include "platform/Surface.h"
#include "shell/GraphicsOutput.h"

#include <cstring>
#include <string>

namespace {

DialogPtr PositionsWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "SECMPositions") == 0) return d;
  return nullptr;
}

DialogItem* Named(const char* name) {
  DialogPtr d = PositionsWindow();
  if (d == nullptr) return nullptr;
  for (int32_t i = 1; i <= d->ItemCount; ++i)
    if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  return nullptr;
}

// Pixels of a colour family in a rectangle of the window's content.
enum class Hue { Blue, Green, Red };
int32_t Count(Hue hue, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const Surface* s = ContentSurface_Desktop(PositionsWindow()->MacWindow);
  if (s == nullptr) return -1;
  int32_t n = 0;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      const Pixel p = GetPixel_Surface(*s, x, y);
      const bool blue = BlueOf(p) > 180 && RedOf(p) < 90 && GreenOf(p) < 90;
      const bool green = GreenOf(p) > 120 && RedOf(p) < 90 && BlueOf(p) < 90;
      const bool red = RedOf(p) > 180 && GreenOf(p) < 90 && BlueOf(p) < 90;
      if (hue == Hue::Blue ? blue : hue == Hue::Green ? green : red) ++n;
    }
  return n;
}

// The map spans the content's x 0..280 and y 40..300.
int32_t LeftHalf(Hue hue = Hue::Blue) { return Count(hue, 1, 41, 139, 299); }
int32_t RightHalf(Hue hue = Hue::Blue) { return Count(hue, 141, 41, 279, 299); }

class SecmPositionWindow : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_SECMPosition();
    // The origin in the middle of both travels: the map is ±0.5 mm round it.
    xxpos_offset_SECMGlobal = HW_SECMGlobal.travel[0] / 2.0;
    yypos_offset_SECMGlobal = HW_SECMGlobal.travel[1] / 2.0;
    ScanParam_SECMScan.mode = ScanMode_SECMScan::Line2D;
  }
  void TearDown() override {
    Shutdown_SECMPosition();
    CloseDesk_DialogTest();
    SecmTest::TearDown();
  }
  BufferHandle list_ = nullptr;
};

TEST_F(SecmPositionWindow, RangeIsTheTravelWindowClippedToTheDisplayRange) {
  SecmHardwareRecord hw = HW_SECMGlobal;
  hw.travel[0] = 25000.0;
  hw.travel[1] = 20000.0;
  hw.direction[0] = 1;
  hw.direction[1] = -1;
  struct Case {
    double xOffset, yOffset, range;
    PositionRange_SECMPosition expected;
    double rangeAfter;
  };
  const Case cases[] = {
      {12500, 10000, 5e-4, {-5e-4, 5e-4, -5e-4, 5e-4}, 5e-4},
      {0, 0, 5e-4, {0, 5e-4, -5e-4, 0}, 5e-4},
      // A range wider than both X ends is cut to the farther end; this
      // drawing still uses the wider one.
      {10000, 10000, 0.05, {-0.01, 0.015, -0.01, 0.01}, 0.015},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.xOffset << " " << c.range);
    double range = c.range;
    const PositionRange_SECMPosition r = Range_SECMPosition(hw, c.xOffset, c.yOffset, range);
    EXPECT_NEAR(r.xmin, c.expected.xmin, 1e-12);
    EXPECT_NEAR(r.xmax, c.expected.xmax, 1e-12);
    EXPECT_NEAR(r.ymin, c.expected.ymin, 1e-12);
    EXPECT_NEAR(r.ymax, c.expected.ymax, 1e-12);
    EXPECT_NEAR(range, c.rangeAfter, 1e-12);
  }
}

TEST_F(SecmPositionWindow, PlusXIsDrawnLeftAndARestingProbeDrawsNothing) {
  SECMSettings_SECMGlobal.posOverlay = false;
  ASSERT_TRUE(InitDialog_SECMPosition());
  std::string title;
  GetTitle_Desktop(PositionsWindow()->MacWindow, title);
  EXPECT_EQ(title, "Murovelde: Positions");
  motor_xxpos_SECMGlobal = 200.0;
  DrawPosition_SECMPosition();
  EXPECT_GT(LeftHalf(), 0);
  EXPECT_EQ(RightHalf(), 0);
  // At rest the map is left as it is: wiped by hand, it stays blank.
  GraphicsWindow map = Named("PosWindow")->DrawWindow;
  ASSERT_NE(map, nullptr);
  ClearWindow_Graphics(map);
  ForceUpdate_Graphics(map);
  DrawPosition_SECMPosition();
  EXPECT_EQ(LeftHalf() + RightHalf(), 0);
  motor_xxpos_SECMGlobal = -200.0;
  DrawPosition_SECMPosition();
  EXPECT_EQ(LeftHalf(), 0);
  EXPECT_GT(RightHalf(), 0);
}

// Made hidden at start-up, the map follows the probe unseen; the menu then
// shows it, and the desk's update, which erases the window, leaves it
// whole: both axis lines and the probe's trail left of the vertical one.
TEST_F(SecmPositionWindow, AMapMadeHiddenIsWholeWhenTheMenuShowsIt) {
  SECMSettings_SECMGlobal.posOverlay = true;
  SECMSettings_SECMGlobal.positionShow = false;
  ASSERT_TRUE(InitDialog_SECMPosition());
  ASSERT_FALSE(PositionsWindow()->Visible);
  for (int32_t step = 0; step <= 4; ++step) {
    motor_xxpos_SECMGlobal = 100.0 * step;
    DrawPosition_SECMPosition();
  }
  Show_SECMPosition();
  // The desk's update of the window: erased, then every item drawn.
  DoUpdate_66(PositionsWindow(), true);
  ASSERT_TRUE(PositionsWindow()->Visible);
  EXPECT_GT(Count(Hue::Red, 138, 41, 142, 299), 200) << "the vertical axis line";
  EXPECT_GT(Count(Hue::Red, 1, 168, 279, 172), 100) << "the horizontal axis line";
  EXPECT_GT(LeftHalf(), 40) << "the trail";
  EXPECT_EQ(RightHalf(), 0);
}

TEST_F(SecmPositionWindow, TheTrailKeepsItsNewest999PointsAndWipeLeavesOne) {
  SECMSettings_SECMGlobal.posOverlay = true;
  ASSERT_TRUE(InitDialog_SECMPosition());
  for (int32_t i = 0; i < 1005; ++i)
    DrawMarker_SECMPosition(i * 1e-7, i * 2e-7, -5e-4, 5e-4, -5e-4, 5e-4, i == 0, i == 0, false);
  ASSERT_EQ(TrailCount_SECMPosition(), kTrailPoints_SECMPosition);
  double x = 0.0;
  double y = 0.0;
  TrailPoint_SECMPosition(0, x, y);
  EXPECT_NEAR(x, -6e-7, 1e-15);
  TrailPoint_SECMPosition(kTrailPoints_SECMPosition - 1, x, y);
  EXPECT_NEAR(x, -1004e-7, 1e-15);
  // The same point again adds nothing.
  DrawMarker_SECMPosition(1004e-7, 2008e-7, -5e-4, 5e-4, -5e-4, 5e-4, false, false, false);
  EXPECT_EQ(TrailCount_SECMPosition(), kTrailPoints_SECMPosition);
  // The trail lies left of the axis, drawn as connected lines.
  EXPECT_GT(LeftHalf(), 30);
  EXPECT_EQ(RightHalf(), 0);
  Named("Wipe")->ActionProc();
  EXPECT_EQ(TrailCount_SECMPosition(), 1);
  TrailPoint_SECMPosition(0, x, y);
  EXPECT_NEAR(x, -1004e-7, 1e-15);
}

TEST_F(SecmPositionWindow, TemplatePointsOnlyWhileATemplateScanWaits) {
  ASSERT_TRUE(InitDialog_SECMPosition());
  for (int32_t i = 0; i < 4; ++i) HPGLPosition_SECMGlobal[i] = {(i % 2) * 2e-4, (i / 2) * 2e-4, 0.0, 0};
  Inputs_SECMScan.totalSamples = 4;
  DrawStructure_SECMPosition();
  EXPECT_EQ(LeftHalf(Hue::Green) + RightHalf(Hue::Green), 0);
  ScanParam_SECMScan.mode = ScanMode_SECMScan::Template;
  ScanFlag_SECMScan = 6;
  DrawStructure_SECMPosition();
  EXPECT_EQ(LeftHalf(Hue::Green) + RightHalf(Hue::Green), 0) << "a running scan";
  ScanFlag_SECMScan = 0;
  DrawStructure_SECMPosition();
  EXPECT_GT(LeftHalf(Hue::Green), 0);
  Inputs_SECMScan.totalSamples = 0;
  ScanParam_SECMScan.mode = ScanMode_SECMScan::Line2D;
}

}  // namespace

namespace {

// Pixels of the map that are neither its white ground nor the axes' red.
int32_t GridInk() {
  const Surface* s = ContentSurface_Desktop(PositionsWindow()->MacWindow);
  if (s == nullptr) return -1;
  int32_t n = 0;
  for (int32_t y = 42; y < 298; ++y)
    for (int32_t x = 2; x < 278; ++x) {
      const Pixel p = GetPixel_Surface(*s, x, y);
      const bool white = RedOf(p) > 240 && GreenOf(p) > 240 && BlueOf(p) > 240;
      const bool red = RedOf(p) > 180 && GreenOf(p) < 90 && BlueOf(p) < 90;
      if (!white && !red) ++n;
    }
  return n;
}

TEST_F(SecmPositionWindow, TheLabellingChoosesGridAndValues) {
  SECMSettings_SECMGlobal.posOverlay = false;
  ASSERT_TRUE(InitDialog_SECMPosition());
  int32_t ink[4] = {};
  for (uint8_t labelling = 0; labelling < 4; ++labelling) {
    SECMSettings_SECMGlobal.posLabelling = labelling;
    Named("Labelling")->ActionProc();
    ink[labelling] = GridInk();
  }
  EXPECT_GT(ink[2], ink[0]) << "grid lines and values against values alone";
  EXPECT_GT(ink[2], ink[1]) << "grid lines and values against grid lines alone";
  EXPECT_GT(ink[1], 100);
  EXPECT_GT(ink[0], 30);
  EXPECT_LT(ink[3], 40) << "no labels: the probe's marker alone";
  // The window drawn whole by the toolkit draws the map again.
  SECMSettings_SECMGlobal.posLabelling = 2;
  Named("Labelling")->ActionProc();
  Update_ModDialog(PositionsWindow());
  EXPECT_EQ(GridInk(), ink[2]);
}

}  // namespace
