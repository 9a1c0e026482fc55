// How a long YMP5/16 test asks the user, between its steps, whether to go
// on, and the "Test Plot" window it draws its curves in: up to three panes
// above a row of switches bound to the test-run flags. Without the window
// (the state a test runs in unless the window was opened) every plot returns
// at once and the question reads single keys typed into the notebook: "Q"
// (or the character of code 2) aborts, "S" stops, any other key continues.
#pragma once

#include <cstdint>
#include <vector>

#include "dialog/DialogTypes.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"

// The panes of the last layout; nullptr while a pane is absent. Bode plots
// take the top pane for the gain and the bottom pane for the phase.
extern GraphicsWindow DataWindow_Y5TestGraphics, TopWindow_Y5TestGraphics, BottomWindow_Y5TestGraphics;
extern DialogRecord GraphDialog_Y5TestGraphics;

// No window and no panes; resets the aborted, stopped and continue flags.
void InitModule_Y5TestGraphics();
// Opens the window, or lays the open one out again, with the panes asked
// for and the Abort and Write State switches when `controls`. Asking for
// nothing only resets the aborted, stopped and continue flags.
void Initialize_Y5TestGraphics(bool dataWindow, bool topWindow, bool bottomWindow, bool controls);
void Shutdown_Y5TestGraphics();
// Hides the window and drops the panes; the window answers the question again.
void Hide_Y5TestGraphics();
// Another dialog's switches answer the question; the test window closes.
void SetAbortDialog_Y5TestGraphics(DialogPtr dialog, int32_t abortItem, int32_t stopItem, int32_t continueItem,
                                   int32_t repeatItem, int32_t generatorItem);
bool DialogOpen_Y5TestGraphics();
// Shows or hides the Repeat, Stop, Continue and Generator switches; Repeat,
// Stop and Continue come back FALSE, Generator takes `generatorValue`.
void Activate_Y5TestGraphics(bool repeat, bool stop, bool cont, bool generator, bool generatorValue);
void MarkForUpdate_Y5TestGraphics();
// Waits until the user presses a shown switch (or toggles Generator).
void WaitForInput_Y5TestGraphics();

bool DoAbort_Y5TestGraphics();
bool DoStop_Y5TestGraphics();
bool DoContinue_Y5TestGraphics();
bool GeneratorOn_Y5TestGraphics();
// TRUE once when the user asked to repeat; the request is taken.
bool DoRepeat_Y5TestGraphics();
// Waits for the user while pausing and a window is there to answer in;
// without one it returns at once.
void Wait_Y5TestGraphics();
// TRUE when the user aborted; without a window it never waits, whatever ask.
bool Abort_Y5TestGraphics(bool ask);

// Plots; each returns at once while its pane (or one of the two Bode panes)
// is absent. Sample plots run over x 0..1, y from yMin (bottom) to yMax.
void PlotData_Y5TestGraphics(double yMin, double yMax, int32_t n, const int16_t* samples, bool clear);
void PlotRealData_Y5TestGraphics(double yMin, double yMax, int32_t n, const float* values);
// The stimulus (from element 2 offset, upside down) in yellow behind the
// response (the first n values) in black.
void PlotChirpData_Y5TestGraphics(double stimRange, double respRange, int32_t offset, int32_t n,
                                  const float* values, bool clear);
// Grids over log10 of the frequency, half a decade beyond the first bin and
// the Nyquist frequency; gain in decades, phase over 360 degrees.
void AxesForGainAndPhase_Y5TestGraphics(int32_t n, double dt, double gainTop, double gainBottom,
                                        double phaseBottom, GraphicsWindow gainPane, GraphicsWindow phasePane);
void PlotGainAndPhase_Y5TestGraphics(int32_t n, const float* values, double dt, GraphicsWindow gainPane,
                                     GraphicsWindow phasePane);
// A second-order low-pass of corner fo and quality q, in red.
void PlotReferenceGainAndPhase_Y5TestGraphics(double gain, double fo, double q, GraphicsWindow gainPane,
                                              GraphicsWindow phasePane);
// ADC samples over their time with axes labelled in volts and seconds; a
// later call with !newPlot keeps the axes and redraws the previous curve in
// `colour`.
void PlotRawData_Y5TestGraphics(double yMin, double yMax, double dt, int32_t adcChannel, int32_t n,
                                const int16_t* samples, bool newPlot, const RGBColor& colour);
void PlotRawDataAxis_Y5TestGraphics(double yMin, double yMax, double dt, int32_t adcChannel, int32_t n);

// A pane's place: its height and its bottom edge in window pixels; height 0
// for a pane that is absent.
struct PaneLayout_Y5TestGraphics {
  int32_t dataHeight, dataBottom;
  int32_t topHeight, topBottom;
  int32_t bottomHeight, bottomBottom;
};
PaneLayout_Y5TestGraphics Layout_Y5TestGraphics(bool data, bool top, bool bottom, bool controls);

// The spacing of the raw-data plot's horizontal lines for a span of volts.
double RawAxisStep_Y5TestGraphics(double span);

// One point of the measured Bode curve: log10 of the frequency, log10 of the
// gain, the phase wrapped into phaseMin .. phaseMin + 360, and whether the
// phase line from the previous point is drawn (not across a jump of 180
// degrees or more).
struct BodePoint_Y5TestGraphics {
  double x, gain, phase;
  bool phaseLine;
};
// values: n gains (element i at frequency i / (n dt)), then n phases. Points
// with a gain of 0 or less are left out; the curve starts at the first point
// with a positive gain, which has a logarithm.
std::vector<BodePoint_Y5TestGraphics> BodeCurve_Y5TestGraphics(int32_t n, const float* values, double dt,
                                                               double phaseMin);
