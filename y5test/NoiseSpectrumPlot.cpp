// The noise spectrum on logarithmic axes: its decade grid and one marker
// per band.
#include <cmath>
#include <cstdio>

#include "shell/GraphicsOutput.h"
#include "y5test/NoiseSpectrum.h"
#include "y5test/Y5TestGraphics.h"

namespace {

void Label(GraphicsWindow pane, double x, double y, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  Text_Graphics(pane, x, y, StrRef::FromC(text));
}

constexpr int32_t kMarkerSymbol = 5;
// Far below any grid: a band with no positive density has no logarithm.
constexpr double kOffGrid = -100;

}  // namespace

void MakePlotCoords_SpectrumReal(GraphicsWindow pane, const CompressedSpectrum& spectrum) {
  if (pane == nullptr) return;
  double max = 0;
  for (int32_t i = 1; i < spectrum.bandCount && i < kBands_SpectrumReal; ++i) {
    if (spectrum.bands[i] > max) max = spectrum.bands[i];
  }
  // Band 0 (DC) is excluded. The top is the integer part of log10 of the largest band plus one: a
  // largest band of 250 gives top 3 and bottom −3, and no positive band gives 0 and −6.
  const double top = max > 0 ? std::trunc(std::log10(max)) + 1 : 0;
  const double bottom = top - 6;
  const double step = spectrum.frequencyStep > 0 ? spectrum.frequencyStep : 1.0;
  // The x range starts half a decade below the first bin and spans 1 + log10(points/2) decades;
  // step 10 Hz with 1024 points gives 0.5 to about 4.21.
  const double left = std::log10(step) - 0.5;
  const double right = left + 1 + std::log10(spectrum.points / 2 > 0 ? spectrum.points / 2 : 1);
  ClearWindow_Graphics(pane);
  SetScaling_Graphics(pane, left, bottom, right, top);
  SetRGBForeColor_Graphics(pane, Blue_Graphics);
  SetLineType_Graphics(pane, 2);
  // Seven dashed horizontal lines, one per decade of density, each labelled at the left edge.
  for (double y = bottom; y <= top; y += 1) {
    Line_Graphics(pane, left, y, right, y);
    Label(pane, left, y, static_cast<int32_t>(y));
  }
  SetLineType_Graphics(pane, 0);
  // Solid vertical lines go at each integer from trunc(left) to trunc(right), labelled at the
  // bottom edge.
  for (double x = std::trunc(left); x <= std::trunc(right); x += 1) {
    Line_Graphics(pane, x, bottom, x, top);
    Label(pane, x, bottom, static_cast<int32_t>(x));
  }
  SetRGBForeColor_Graphics(pane, Black_Graphics);
}

void PlotSpectrum_SpectrumReal(GraphicsWindow pane, const CompressedSpectrum& spectrum) {
  if (pane == nullptr) return;
  double frequencies[kBands_SpectrumReal] = {};
  // The count is capped at 63, which keeps the frequencies array and the band loop within
  // kBands_SpectrumReal.
  const int32_t count = spectrum.bandCount < kBands_SpectrumReal ? spectrum.bandCount : kBands_SpectrumReal - 1;
  GetFrequencies_SpectrumReal(spectrum.frequencyStep, spectrum.points, spectrum.binConstant, count, frequencies);
  SetRGBForeColor_Graphics(pane, Black_Graphics);
  SetMarker_Graphics(pane, kMarkerSymbol);
  // Band 0 is skipped: its frequency is 0, which has no logarithm.
  for (int32_t i = 1; i < count; ++i) {
    const double value = spectrum.bands[i];
    Marker_Graphics(pane, std::log10(frequencies[i]), value > 0 ? std::log10(value) : kOffGrid);
  }
  // The pane is redrawn now, and the test graphics are flagged for their next update.
  ForceUpdate_Graphics(pane);
  MarkForUpdate_Y5TestGraphics();
}
