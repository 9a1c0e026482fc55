// The test zuzev in the Oscilloscope: the program's drawing of a forced test
// zuzev (as a protocol's TestZuzev event gives it) puts the current trace's
// ink where its samples are, on the current axis the sweep was scaled to,
// and the voltage trace beside it when both are shown.
#include "display/tests/DisplayFixture.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/StimSeal.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Ymp5n.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "app/Amplifier2Links.h"
#include "interface/JVT.h"
#include "platform/tests/PictureFolder.h"

#include <algorithm>
#include <numeric>

namespace {

class TestZuzevScope : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    FixedCursorScreen_DisplayFixture();
    OpenOscilloscope(640, 400);
    Install_Amplifier2Links();
    // An amplifier without a driver: 3200 units per volt on both sides, the
    // current monitor read at 1 nA per volt.
    SettingsRecord& s = Settings_Setup;
    for (DigitizerChannel& c : IO_Digitizer.da) c.scale = 1.0;
    for (DigitizerChannel& c : IO_Digitizer.ad) c.scale = 1.0;
    for (int32_t c = 0; c < 2; ++c) DacUnitsPerVolt_JVTBase[c] = AdcUnitsPerVolt_JVTBase[c] = 3200.0;
    State_StimBase.daRange = State_StimBase.adRange = 10.24;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    s.VCStimScale = 1.0;
    s.VmonInScale = 1.0;
    s.CurrentIn = 0;
    s.VoltageIn = 1;
    s.HoldOut = 0;
    for (ParamChannelRecord& r : s.AdcTheo) r.factor = 1.0;
    s.AdcTheo[0].factor = 1e-9;
    ReadChannel_Ymp5n = 0;
    UpdateAdcAndDacValues_AmplGain();
    s.VCDuration = 0.005;
    s.TestAmplitude = 0.01;
    s.TestZuzevKind = 1;
    s.OldTestZuzevMode = 1;
    s.TestVScale = 10.0;
    s.TestVOffset = 0.0;
    s.TestOverlay = false;
    State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
    State_Amplifier.clampActive = true;
    State_Amplifier.lastVHoldOutput = 0.0;
    AmplSettings a = GetAmplSettings_AmplInit();
    a.testZuzevInt = 0.0;
    SetAmplSettings_AmplInit(a);
    Reset_StimSeal();
  }
  void TearDown() override {
    InstallHooks_StimSeal({});
    InstallHooks_TestSequence({});
    InstallDriverHooks_Amplifier({});
    DisplayFixture::TearDown();
  }

  // The mean of the current samples drawn over [from, to).
  static double Mean(int32_t from, int32_t to) {
    const float* d = State_StimSeal.dataReal1;
    return std::accumulate(d + from, d + to, 0.0) / (to - from);
  }

  // The ink of `colour` over times x0..x1 and values y0..y1 on the axis
  // that spans `span` above -`offset`.
  static int32_t Ink(RGBColor colour, double span, double offset, double x0, double x1, double y0, double y1) {
    const double length = State_StimSeal.totLength;
    SetScaling_Graphics(Screen(), 0.0, -offset, length, span - offset);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    WindowToGlobal_Graphics(Screen(), x0, std::max(y0, y1), left, top);
    WindowToGlobal_Graphics(Screen(), x1, std::min(y0, y1), right, bottom);
    Flush_Desktop();
    return PixelsOf_Test(Screen_Desktop(), Rect{left, top, right + 1, bottom + 1}, ToPixel(colour));
  }
};

// A single zuzev: baseline, zuzev, baseline. The current scale is chosen so
// that the step fills a third of the axis; the ink lies on the baseline in
// the first and last segment and on the zuzev level in the middle one.
TEST_F(TestZuzevScope, TheCurrentTraceIsInkedWhereItsSamplesAre) {
  Settings_Setup.TestTrace = 0;
  ASSERT_EQ(Status_JVT(), InterfaceState::Closed);
  TestZuzev_StimSeal();
  ASSERT_EQ(State_StimSeal.length, 250);
  const double step = std::fabs(Mean(300, 450) - Mean(0, 200));
  ASSERT_GT(step, 0.0);
  State_StimSeal.currentScale = State_StimSeal.lastYRange1 * State_StimSeal.currentScale / (3.0 * step);
  TestZuzev_StimSeal();
  RunLoop();
  EXPECT_TRUE(State_Display.TestZuzevPicture);

  const double span = State_StimSeal.lastYRange1;
  const double offset = 0.5 * span;
  const double base = Mean(0, 250);
  const double top = Mean(260, 490);
  ASSERT_NEAR(std::fabs(top - base), span / 3.0, span / 30.0);
  const double band = span / 20.0;
  const double dt = State_StimSeal.interval;
  const RGBColor current = Colour_Display(Settings_Setup.TraceRGB[1]);
  EXPECT_GT(Ink(current, span, offset, 10 * dt, 240 * dt, base - band, base + band), 100) << "the first baseline";
  EXPECT_GT(Ink(current, span, offset, 260 * dt, 490 * dt, top - band, top + band), 100) << "the zuzev";
  EXPECT_GT(Ink(current, span, offset, 510 * dt, 740 * dt, base - band, base + band), 100) << "the last baseline";
  EXPECT_EQ(Ink(current, span, offset, 260 * dt, 490 * dt, base - band, base + band), 0)
      << "no baseline under the zuzev";
  EXPECT_EQ(Ink(current, span, offset, 10 * dt, 240 * dt, top - band, top + band), 0) << "no zuzev before it";
}

// Both traces: the voltage trace in its own colour on the voltage axis,
// whose zero the voltage offset moves above the current's.
TEST_F(TestZuzevScope, BothTracesAreDrawnEachOnItsAxis) {
  Settings_Setup.TestTrace = 2;
  Settings_Setup.TestVOffset = 0.5;
  TestZuzev_StimSeal();
  RunLoop();
  const double span = State_StimSeal.lastYRange2;
  const double offset = (0.5 * Settings_Setup.TestVOffset + 0.5) * span;
  const float* v = State_StimSeal.dataReal2;
  const double base = std::accumulate(v, v + 250, 0.0) / 250.0;
  const double band = span / 20.0;
  const double dt = State_StimSeal.interval;
  const RGBColor voltage = Colour_Display(Settings_Setup.TraceRGB[2]);
  EXPECT_GT(Ink(voltage, span, offset, 10 * dt, 240 * dt, base - band, base + band), 100);
  EXPECT_EQ(Ink(voltage, span, offset, 10 * dt, 240 * dt, base + 3 * band, span - offset), 0);
  const RGBColor current = Colour_Display(Settings_Setup.TraceRGB[1]);
  EXPECT_GT(Ink(current, 1.0, 0.5, 0.0, State_StimSeal.totLength, -0.5, 0.5), 100) << "the current trace too";
  KeepSurface_Test(Screen_Desktop(), "test-zuzev.png");
}

// The frame of a new picture: the grid of the configured style and the zero
// line in the grid colour; with the grid and zero line off, no grid ink.
TEST_F(TestZuzevScope, EachPictureIsFramedWithItsGrid) {
  Settings_Setup.TestTrace = 0;
  const RGBColor grid = Colour_Display(Settings_Setup.GridRGB);
  const RGBColor current = Colour_Display(Settings_Setup.TraceRGB[1]);
  ASSERT_FALSE(grid.red == current.red && grid.green == current.green && grid.blue == current.blue);
  auto gridInk = [&grid] { return Ink(grid, 1.0, 0.5, 0.0, State_StimSeal.totLength, -0.5, 0.5); };
  Settings_Setup.GridMode = 1;
  Settings_Setup.ZeroLine = true;
  TestZuzev_StimSeal();
  RunLoop();
  EXPECT_GT(gridInk(), 200);
  KeepSurface_Test(Screen_Desktop(), "test-zuzev-grid.png");
  // The zero line of the current axis lies across its middle, beside the
  // trace's baseline.
  const double span = State_StimSeal.lastYRange1;
  EXPECT_GT(Ink(grid, span, 0.5 * span, 0.0, State_StimSeal.totLength, -span / 50, span / 50), 20);
  Settings_Setup.GridMode = 3;
  Settings_Setup.ZeroLine = false;
  TestZuzev_StimSeal();
  RunLoop();
  EXPECT_EQ(gridInk(), 0);
}

// Overlaid zuzevs with "GrayBackTrace": the window is not cleared, the
// previous zuzev stays in the dimmed colour and the new one is drawn in the
// trace colour at its own level.
TEST_F(TestZuzevScope, AnOverlaidZuzevDimsThePreviousOne) {
  Settings_Setup.TestTrace = 0;
  Settings_Setup.GridMode = 3;
  Settings_Setup.ZeroLine = false;
  TestZuzev_StimSeal();
  const double step = std::fabs(Mean(300, 450) - Mean(0, 200));
  ASSERT_GT(step, 0.0);
  State_StimSeal.currentScale = State_StimSeal.lastYRange1 * State_StimSeal.currentScale / (4.0 * step);
  TestZuzev_StimSeal();
  const double firstTop = Mean(260, 490);
  Settings_Setup.TestOverlay = true;
  Settings_Setup.GrayBackTrace = true;
  Settings_Setup.TestAmplitude = 0.02;  // the next zuzev twice as high
  TestZuzev_StimSeal();
  RunLoop();
  const double secondTop = Mean(260, 490);
  const double span = State_StimSeal.lastYRange1;
  ASSERT_GT(std::fabs(secondTop - firstTop), span / 10.0);
  const double band = span / 40.0;
  const double dt = State_StimSeal.interval;
  const RGBColor current = Colour_Display(Settings_Setup.TraceRGB[1]);
  const RGBColor dimmed = Colour_Display(Settings_Setup.DimmedTraceRGB[1]);
  ASSERT_FALSE(current.red == dimmed.red && current.green == dimmed.green && current.blue == dimmed.blue);
  const double x0 = 260 * dt, x1 = 490 * dt;
  EXPECT_GT(Ink(dimmed, span, 0.5 * span, x0, x1, firstTop - band, firstTop + band), 100) << "the previous zuzev";
  EXPECT_EQ(Ink(current, span, 0.5 * span, x0, x1, firstTop - band, firstTop + band), 0);
  EXPECT_GT(Ink(current, span, 0.5 * span, x0, x1, secondTop - band, secondTop + band), 100) << "the new zuzev";
}

}  // namespace
