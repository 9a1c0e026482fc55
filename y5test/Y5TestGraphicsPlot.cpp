// The curves a test draws into the panes of its window: sample records,
// chirp records, Bode plots with a reference low-pass, and raw ADC data with
// axes in volts and seconds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/Decode.h"
#include "interface/ChirpReal.h"
#include "interface/JVT.h"
#include "shell/GraphPoly.h"
#include "shell/GraphicsOutput.h"
#include "y5test/Y5TestGraphics.h"

namespace {

StrRef Text(const char* s) { return StrRef::FromC(s); }

// Gives the pane's real and integer scalings the same rectangle.
void Scale(GraphicsWindow pane, double x0, double y0, double x1, double y1) {
  SetScaling_Graphics(pane, x0, y0, x1, y1);
  SetScalingInt_Graphics(pane, x0, y0, x1, y1);
}

// Blue lines at y 0 and y 1 across x 0..1. Afterwards the solid line type and black are restored
// for the curve.
void ZeroAxes(GraphicsWindow pane) {
  SetRGBForeColor_Graphics(pane, Blue_Graphics);
  Line_Graphics(pane, 0, 0, 1, 0);
  Line_Graphics(pane, 0, 1, 1, 1);
  SetLineType_Graphics(pane, 0);
  SetRGBForeColor_Graphics(pane, Black_Graphics);
}

// Horizontal lines from `first` in `step` up to the top, then one vertical
// line per decade from `firstX`, each with its integer label.
void Grid(GraphicsWindow pane, double first, double step, double firstX) {
  // Clears the pane first, so the grid must be drawn before any curve. Labels are the integer part
  // of each line's value, and the line at 0 gets line type 3.
  double x0, y0, x1, y1;
  GetScaling_Graphics(pane, x0, y0, x1, y1);
  ClearWindow_Graphics(pane);
  char label[16];
  for (double y = first; y <= y1; y += step) {
    const int32_t whole = static_cast<int32_t>(std::trunc(y));
    SetLineType_Graphics(pane, whole == 0 ? 3 : 2);
    Line_Graphics(pane, x0, y, x1, y);
    std::snprintf(label, sizeof label, "%d", whole);
    Text_Graphics(pane, x0, y, Text(label));
  }
  SetLineType_Graphics(pane, 2);
  for (double x = firstX; x <= x1; x += 1) {
    Line_Graphics(pane, x, y0, x, y1);
    std::snprintf(label, sizeof label, "%d", static_cast<int32_t>(std::trunc(x)));
    const double width = TextWidth_Graphics(pane, Text(label));
    // A label that would run past the right edge is drawn to the left of its line instead.
    Text_Graphics(pane, x + width > x1 ? x - width : x, y0, Text(label));
  }
  SetLineType_Graphics(pane, 0);
}

// Example: p −300 with phaseMin −270 becomes 60, which already lies at or below 90.
double Wrap(double p, double phaseMin) {
  while (p < phaseMin) p += 360;
  while (p > phaseMin + 360) p -= 360;
  return p;
}

// Gain times fo² / (fo² − f² + j f |fo| / q), split into real and imaginary parts over the squared
// magnitude d of the denominator. At f = fo the real part is 0 and the imaginary part is −gain·q,
// so the magnitude is gain·q.
void LowPass(double gain, double fo, double q, double f, double& magnitude, double& phase) {
  const double fo2 = fo * fo;
  const double d = (fo2 - f * f) * (fo2 - f * f) + fo2 * (f / q) * (f / q);
  const double re = gain * fo2 * (fo2 - f * f) / d;
  const double im = -gain * fo2 * std::fabs(fo) * f / q / d;
  ConvertToPolar_ChirpReal(re, im, magnitude, phase);
}

// Forces the pane to update, then marks the window for its own update.
void Mark(GraphicsWindow pane) {
  ForceUpdate_Graphics(pane);
  MarkForUpdate_Y5TestGraphics();
}

}  // namespace

// With clear false, polyline 0 is redrawn in yellow under the new black curve. With clear true,
// the pane is wiped and given its 0 and 1 lines.
void PlotData_Y5TestGraphics(double yMin, double yMax, int32_t n, const int16_t* samples, bool clear) {
  GraphicsWindow pane = DataWindow_Y5TestGraphics;
  if (pane == nullptr) return;
  Scale(pane, 0, yMin, 1, yMax);
  if (clear) {
    ClearWindow_Graphics(pane);
    ZeroAxes(pane);
  } else {
    SetRGBForeColor_Graphics(pane, Yellow_Graphics);
    Draw_GraphPoly(pane, 0);
  }
  SetRGBForeColor_Graphics(pane, Black_Graphics);
  PolylineInt16_GraphPoly(pane, 0, 0, 1, samples, n, true, false, true);
  Mark(pane);
}

// Clears on every call and sets only the real scaling.
void PlotRealData_Y5TestGraphics(double yMin, double yMax, int32_t n, const float* values) {
  GraphicsWindow pane = DataWindow_Y5TestGraphics;
  if (pane == nullptr) return;
  SetScaling_Graphics(pane, 0, yMin, 1, yMax);
  ClearWindow_Graphics(pane);
  ZeroAxes(pane);
  PolylineReal_GraphPoly(pane, 0, 0, 1, values, n, true, false, true);
  Mark(pane);
}

// The stimulus scaling runs from +stimRange at the bottom to −stimRange at the top, which draws it
// upside down. It goes into polyline 1 from values + 2·offset, and the response goes into polyline
// 0.
void PlotChirpData_Y5TestGraphics(double stimRange, double respRange, int32_t offset, int32_t n,
                                  const float* values, bool clear) {
  GraphicsWindow pane = DataWindow_Y5TestGraphics;
  if (pane == nullptr) return;
  if (clear) ClearWindow_Graphics(pane);
  SetRGBForeColor_Graphics(pane, Yellow_Graphics);
  SetScaling_Graphics(pane, 0, stimRange, 1, -stimRange);
  PolylineReal_GraphPoly(pane, 1, 0, 1, values + 2 * offset, n, true, false, true);
  SetRGBForeColor_Graphics(pane, Black_Graphics);
  SetScaling_Graphics(pane, 0, -respRange, 1, respRange);
  PolylineReal_GraphPoly(pane, 0, 0, 1, values, n, true, false, true);
  Mark(pane);
}

// Example: n 1024 and dt 1e-4 give xMin ≈ 0.49 and xMax ≈ 4.2, so decade lines start at 1. Adding
// 0.999 before truncating moves to the next whole decade unless xMin is already within 0.001 of
// it.
void AxesForGainAndPhase_Y5TestGraphics(int32_t n, double dt, double gainTop, double gainBottom,
                                        double phaseBottom, GraphicsWindow gainPane, GraphicsWindow phasePane) {
  if (gainPane == nullptr || phasePane == nullptr || n <= 0 || dt <= 0) return;
  const double xMin = -0.5 - std::log10(n * dt);
  const double xMax = 0.5 - std::log10(2 * dt);
  SetScaling_Graphics(gainPane, xMin, gainBottom, xMax, gainTop);
  SetScaling_Graphics(phasePane, xMin, phaseBottom, xMax, phaseBottom + 360);
  const double firstX = std::trunc(xMin + 0.999);
  Grid(gainPane, std::trunc(gainBottom), 1, firstX);
  Grid(phasePane, std::trunc(phaseBottom), 90, firstX);
}

// The phase pane's bottom becomes phaseMin, so the axes must be set before this call.
void PlotGainAndPhase_Y5TestGraphics(int32_t n, const float* values, double dt, GraphicsWindow gainPane,
                                     GraphicsWindow phasePane) {
  if (gainPane == nullptr || phasePane == nullptr) return;
  double x0, y0, x1, y1;
  GetScaling_Graphics(phasePane, x0, y0, x1, y1);
  const std::vector<BodePoint_Y5TestGraphics> curve = BodeCurve_Y5TestGraphics(n, values, dt, y0);
  for (size_t i = 1; i < curve.size(); ++i) {
    const BodePoint_Y5TestGraphics& a = curve[i - 1];
    const BodePoint_Y5TestGraphics& b = curve[i];
    Line_Graphics(gainPane, a.x, a.gain, b.x, b.gain);
    if (b.phaseLine) Line_Graphics(phasePane, a.x, a.phase, b.x, b.phase);
  }
  Mark(gainPane);
  Mark(phasePane);
}

// f0 is 10^(xMin + 0.5), the first bin frequency 1 / (n dt), and span comes to log10(n/2).
// Example: n 1024 gives span ≈ 2.71, so 27 segments of 0.1 decade. Unlike the measured curve, no
// phase segment is left out at a wrap.
void PlotReferenceGainAndPhase_Y5TestGraphics(double gain, double fo, double q, GraphicsWindow gainPane,
                                              GraphicsWindow phasePane) {
  if (gainPane == nullptr || phasePane == nullptr) return;
  double xMin, phaseMin, xMax, phaseMax;
  GetScaling_Graphics(phasePane, xMin, phaseMin, xMax, phaseMax);
  const double span = (xMax - 0.5) - (xMin + 0.5);
  const double f0 = std::pow(10.0, xMin + 0.5);
  double magnitude, phase;
  LowPass(gain, fo, q, f0, magnitude, phase);
  double prevX = std::log10(f0), prevGain = std::log10(magnitude), prevPhase = Wrap(phase, phaseMin);
  SetRGBForeColor_Graphics(gainPane, Red_Graphics);
  SetRGBForeColor_Graphics(phasePane, Red_Graphics);
  const int32_t steps = static_cast<int32_t>(std::trunc(10 * span));
  for (int32_t i = 1; i <= steps; ++i) {
    const double x = std::log10(f0) + 0.1 * i;
    LowPass(gain, fo, q, std::pow(10.0, x), magnitude, phase);
    const double g = std::log10(magnitude);
    const double p = Wrap(phase, phaseMin);
    Line_Graphics(gainPane, prevX, prevGain, x, g);
    Line_Graphics(phasePane, prevX, prevPhase, x, p);
    prevX = x;
    prevGain = g;
    prevPhase = p;
  }
  SetRGBForeColor_Graphics(gainPane, Black_Graphics);
  SetRGBForeColor_Graphics(phasePane, Black_Graphics);
  Mark(gainPane);
  Mark(phasePane);
}

// The integer scaling covers sample units with a 0.14 margin on the left for labels. The real
// scaling covers seconds and volts over the same frame; for example, n 1000 and dt 1e-5 give t =
// 9.99e-3.
void PlotRawDataAxis_Y5TestGraphics(double yMin, double yMax, double dt, int32_t adcChannel, int32_t n) {
  GraphicsWindow pane = DataWindow_Y5TestGraphics;
  if (pane == nullptr) return;
  SetScalingInt_Graphics(pane, -0.14, yMin, 1, yMax);
  const double t = dt * (n - 1);
  SetScaling_Graphics(pane, -0.14 * t, AdcRealUnitsToVolts_JVT(adcChannel, yMin), t,
                      AdcRealUnitsToVolts_JVT(adcChannel, yMax));
  ClearWindow_Graphics(pane);
  double x0, lo, x1, hi;
  GetScaling_Graphics(pane, x0, lo, x1, hi);
  // An interface without its input scaling gives no finite volts to label.
  if (lo == hi || !std::isfinite(lo) || !std::isfinite(hi)) return;
  // The volt conversion can reverse the order of the limits, so they are sorted before the grid
  // loops.
  if (lo > hi) std::swap(lo, hi);
  SetRGBForeColor_Graphics(pane, Green_Graphics);
  SetLineType_Graphics(pane, 2);
  const double refWidth = TextWidth_Graphics(pane, Text("50.0ms"));
  const double refHeight = TextHeight_Graphics(pane);
  const double step = RawAxisStep_Y5TestGraphics(hi - lo);
  char number[32];
  char label[40];
  auto horizontal = [&](double y) {
    Line_Graphics(pane, 0, y, x1, y);
    number[0] = 0;
    Engineering_Decode(y * 1.00006, number, 7);
    std::snprintf(label, sizeof label, "%sV", number);
    Text_Graphics(pane, x0, y - 0.4 * refHeight, Text(label));
  };
  // Lines step outwards from 0 in both directions, so 0 falls on the grid whatever lo and hi are.
  for (double y = -step; y >= lo; y -= step) horizontal(y);
  for (double y = step; y <= hi; y += step) horizontal(y);
  int32_t k = 0;
  // A line every tenth of x1, labelled on every second one. The 1e-9 tolerance keeps the last line
  // at x1 despite rounding in the repeated additions.
  for (double x = 0; x1 > 0 && x <= x1 * (1 + 1e-9); x += 0.1 * x1, ++k) {
    Line_Graphics(pane, x, lo, x, hi);
    if (k % 2 != 0) continue;
    number[0] = 0;
    Engineering_Decode(x * 1.0006, number, 6);
    std::snprintf(label, sizeof label, "%ss", number);
    Text_Graphics(pane, x - 0.4 * refWidth, lo + 0.4 * refHeight, Text(label));
  }
  SetLineType_Graphics(pane, 0);
  // The zero line is drawn last with the solid line type.
  horizontal(0);
  SetRGBForeColor_Graphics(pane, Black_Graphics);
}

// With newPlot false the axes stay, only the integer scaling is set again, and polyline 0 is
// redrawn in colour under the new black curve.
void PlotRawData_Y5TestGraphics(double yMin, double yMax, double dt, int32_t adcChannel, int32_t n,
                                const int16_t* samples, bool newPlot, const RGBColor& colour) {
  GraphicsWindow pane = DataWindow_Y5TestGraphics;
  if (pane == nullptr) return;
  if (newPlot) {
    PlotRawDataAxis_Y5TestGraphics(yMin, yMax, dt, adcChannel, n);
  } else {
    SetScalingInt_Graphics(pane, -0.14, yMin, 1, yMax);
    SetRGBForeColor_Graphics(pane, colour);
    Draw_GraphPoly(pane, 0);
    SetRGBForeColor_Graphics(pane, Black_Graphics);
  }
  PolylineInt16_GraphPoly(pane, 0, 0, 1, samples, n, true, false, true);
  Mark(pane);
}
