// The noise spectrum's plot in the test window's data pane, checked pixel
// by pixel: a black marker where each band's centre frequency and density
// say, none where a band is not positive, and a grid of its own colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "amptest/TestBase.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Surface.h"
#include "shell/Graphics.h"
#include "y5test/NoiseSpectrum.h"
#include "y5test/Y5TestGraphics.h"

namespace {

class SpectrumPlot : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_JVTBase();
    InitModule_JVT();
    InitModule_TestBase();
    InitModule_Y5TestGraphics();
    Initialize_Y5TestGraphics(true, false, false, true);
    RunLoop();
  }
  void TearDown() override {
    Shutdown_Y5TestGraphics();
    DialogFixture::TearDown();
  }
};

const Pixel kMarkerInk = MakePixel(0, 0, 0);

TEST_F(SpectrumPlot, AMarkerSitsWhereEachBandSaysAndTheGridIsBlue) {
  // 1024 points at 10 us: 47 bands, a density of 2e-3 but band 20 at
  // 2e-5 and band 30 at 0. The grid then runs from 1e-7 to the decade above
  // the largest band, 1e-1.
  CompressedSpectrum spectrum{};
  spectrum.frequencyStep = 1 / (1024 * 10e-6);
  spectrum.points = 1024;
  spectrum.spectra = 50;
  spectrum.binConstant = 10;
  spectrum.bandCount = 47;
  for (int32_t i = 0; i < spectrum.bandCount; ++i) spectrum.bands[i] = 2e-3f;
  spectrum.bands[20] = 2e-5f;
  spectrum.bands[30] = 0;
  MakePlotCoords_SpectrumReal(DataWindow_Y5TestGraphics, spectrum);
  PlotSpectrum_SpectrumReal(DataWindow_Y5TestGraphics, spectrum);
  RunLoop();
  const Rect pane = ToRect_ModDialogTools(Item("TestPlot", "DataWindow").Rect);
  const Surface& s = *ContentSurface_Desktop(GraphDialog_Y5TestGraphics.MacWindow);
  double frequencies[kBands_SpectrumReal] = {};
  GetFrequencies_SpectrumReal(spectrum.frequencyStep, 1024, 10, 47, frequencies);
  const double left = std::log10(spectrum.frequencyStep) - 0.5;
  const double right = left + 1 + std::log10(512.0);
  const double bottom = -7, top = -1;
  const int32_t width = pane.right - pane.left, height = pane.bottom - pane.top;
  auto at = [&](double f, double density, int32_t half) {
    const int32_t h = pane.left + static_cast<int32_t>(std::lround((std::log10(f) - left) / (right - left) * width));
    const int32_t v =
        pane.bottom - static_cast<int32_t>(std::lround((std::log10(density) - bottom) / (top - bottom) * height));
    return Rect{h - half, v - half, h + half + 1, v + half + 1};
  };
  struct Case {
    int32_t band;
    double drawnAt, notAt;
  };
  const Case cases[] = {{5, 2e-3, 2e-5}, {12, 2e-3, 2e-6}, {20, 2e-5, 2e-3}, {40, 2e-3, 2e-5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    EXPECT_GT(PixelsOf_DialogTest(s, at(frequencies[c.band], c.drawnAt, 3), kMarkerInk), 0);
    EXPECT_EQ(PixelsOf_DialogTest(s, at(frequencies[c.band], c.notAt, 2), kMarkerInk), 0);
  }
  // Band 30 has no logarithm: nothing of it in the pane.
  for (const double density : {2e-3, 2e-5, 2e-7}) {
    EXPECT_EQ(PixelsOf_DialogTest(s, at(frequencies[30], density, 1), kMarkerInk), 0) << density;
  }
  // The grid: a line at every decade of density, in blue.
  const Pixel blue = ToPixel(Blue_Graphics);
  for (double y = bottom + 1; y < top; y += 1) {
    const Rect line = at(std::pow(10.0, 0.5 * (left + right)), std::pow(10.0, y), 1);
    EXPECT_GT(PixelsOf_DialogTest(s, {pane.left + 20, line.top, pane.right - 20, line.bottom}, blue), width / 4) << y;
  }
  KeepSurface_Test(s, "test-plot-spectrum.png");
}

}  // namespace
