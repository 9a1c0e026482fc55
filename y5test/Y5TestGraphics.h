// How a long YMP5/16 test asks the user, between its steps, whether to go
// on, and the geometry of what its "Test Plot" window shows. Without the
// window (the state a test runs in unless the window was opened) the
// question reads single keys typed into the notebook: "Q" (or the character
// of code 2) aborts, "S" stops, any other key continues.
#pragma once

#include <cstdint>
#include <vector>

// Resets the aborted, stopped and continue flags.
void InitModule_Y5TestGraphics();
bool DialogOpen_Y5TestGraphics();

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
