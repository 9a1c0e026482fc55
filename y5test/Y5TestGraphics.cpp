/*
 * Holds the go-on question of a test run and the window arithmetic that needs no drawing. Each Do*
 * query first pumps the abort dialog's events so switch presses reach the TestBase flags, then
 * reads one flag. Abort_Y5TestGraphics either answers through the open window or reads one key
 * from ListConsole_EditState. Layout, RawAxisStep and BodeCurve only compute pane places, grid
 * spacing and Bode points for the window and plot code.
 */
#include "y5test/Y5TestGraphics.h"

#include <cmath>

#include "amptest/TestBase.h"
#include "editor/ANSIBase.h"
#include "editor/ANSITerm.h"
#include "editor/EditState.h"
#include "shell/Mouse.h"
#include "y5test/Y5TestGraphicsState.h"

void InitModule_Y5TestGraphics() {
  ResetWindow_Y5TestGraphics();
  Aborted_TestBase = false;
  Stopped_TestBase = false;
  Continue_TestBase = false;
}

bool DoAbort_Y5TestGraphics() {
  PollAbortDialog_Y5TestGraphics();
  return Aborted_TestBase;
}
bool DoStop_Y5TestGraphics() {
  PollAbortDialog_Y5TestGraphics();
  return Stopped_TestBase;
}
bool DoContinue_Y5TestGraphics() {
  PollAbortDialog_Y5TestGraphics();
  return Continue_TestBase;
}
bool GeneratorOn_Y5TestGraphics() {
  PollAbortDialog_Y5TestGraphics();
  return GeneratorOn_TestBase;
}

// The repeat request is consumed, and the switch is redrawn so it shows cleared.
bool DoRepeat_Y5TestGraphics() {
  PollAbortDialog_Y5TestGraphics();
  if (!Repeat_TestBase) return false;
  Repeat_TestBase = false;
  RedrawRepeat_Y5TestGraphics();
  return true;
}

// Shows only Continue, waits for an answer, then hides every question switch again.
void Wait_Y5TestGraphics() {
  if (!Pausing_TestBase) return;
  Activate_Y5TestGraphics(false, false, true, false, false);
  WaitForInput_Y5TestGraphics();
  Activate_Y5TestGraphics(false, false, false, false, false);
}

bool Abort_Y5TestGraphics(bool ask) {
  if (AbortDialogInFront_Y5TestGraphics()) {
    if (ask) {
      Activate_Y5TestGraphics(false, false, true, false, false);
      WaitForInput_Y5TestGraphics();
      Activate_Y5TestGraphics(false, false, false, false, false);
    } else {
      const CursorShape cursor = GetCursorShape_Mouse();
      // The current shape is applied again only when it is the wait or the watch cursor.
      if (cursor == CursorShape::Wait || cursor == CursorShape::Watch) SetCursorShape_Mouse(cursor);
      PollAbortDialog_Y5TestGraphics();
    }
    return DoAbort_Y5TestGraphics();
  }
  // Without a window in front, an earlier abort still stands.
  if (Aborted_TestBase) return true;
  // Stop, continue and repeat are cleared on each call, so a key answers only this call.
  Stopped_TestBase = false;
  Continue_TestBase = false;
  Repeat_TestBase = false;
  if (ListConsole_EditState == nullptr) return false;
  EventCode code = kEvNone;
  uint8_t character = 0;
  ModifierSet modifiers{};
  // Only a pending character event counts. With none waiting the call returns FALSE at once
  // instead of blocking.
  if (!NextEvent_ANSITerm(ListConsole_EditState, code, character, modifiers) || code != kEvCharacter) return false;
  if (character == 2 || character == 'Q' || character == 'q') {
    Aborted_TestBase = true;
    return true;
  }
  if (character == 'S' || character == 's') {
    Stopped_TestBase = true;
  } else {
    Continue_TestBase = true;
  }
  return false;
}

// h is 232 with the switch row and 256 without. Example with three panes and h 256: the shares are
// 0–128, 128–192 and 192–256, so the heights are 124, 60 and 60 and the bottoms 126, 190 and 254.
// Each pane loses 2 pixels at each end of its share, and absent panes keep height 0.
PaneLayout_Y5TestGraphics Layout_Y5TestGraphics(bool data, bool top, bool bottom, bool controls) {
  const int32_t h = controls ? 232 : 256;
  // Each pane's share of 0..h as its start and end.
  int32_t shares[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  const int32_t count = (data ? 1 : 0) + (top ? 1 : 0) + (bottom ? 1 : 0);
  if (count == 3) {
    shares[0][1] = h / 2;
    shares[1][0] = h / 2;
    shares[1][1] = h - h / 4;
    shares[2][0] = h - h / 4;
    shares[2][1] = h;
  } else if (count == 2 && data) {
    // With h 232: data gets 0–154 and the other pane 155–232.
    shares[0][1] = 2 * h / 3;
    int32_t(&other)[2] = top ? shares[1] : shares[2];
    other[0] = h - h / 3;
    other[1] = h;
  } else if (count == 2) {
    shares[1][1] = h - h / 2;
    shares[2][0] = h - h / 2;
    shares[2][1] = h;
  } else if (count == 1) {
    int32_t(&only)[2] = data ? shares[0] : top ? shares[1] : shares[2];
    only[1] = h;
  }
  PaneLayout_Y5TestGraphics layout{};
  const bool wanted[3] = {data, top, bottom};
  int32_t* fields[3][2] = {{&layout.dataHeight, &layout.dataBottom},
                           {&layout.topHeight, &layout.topBottom},
                           {&layout.bottomHeight, &layout.bottomBottom}};
  for (int32_t p = 0; p < 3; ++p) {
    if (!wanted[p]) continue;
    *fields[p][0] = shares[p][1] - shares[p][0] - 4;
    *fields[p][1] = shares[p][1] - 2;
  }
  return layout;
}

// Starts at a power of ten and keeps shrinking the step until about ten lines fit. Example: span
// 3.7 gives base 1; 3.7 rounds to 4, then 7.4 to 7, then 14.8 to 15, so the step is 0.25. For a
// span below 1, base drops one more decade: 0.37 gives 0.025.
double RawAxisStep_Y5TestGraphics(double span) {
  const int32_t k = span < 1 ? 1 : 0;
  const double base = std::pow(10.0, std::trunc(std::log10(span)) - k);
  double step = base;
  for (const double factor : {0.5, 0.25, 0.2, 0.1}) {
    if (std::lround(span / step) >= 10) break;
    step = factor * base;
  }
  return step;
}

// Bins 1 to n/2 − 1 only, leaving out DC and the top bin. Example: n 1024 and dt 1e-4 give df ≈
// 9.77 Hz. The wrap moves a phase into phaseMin..phaseMin + 360: with phaseMin −270, a phase of
// 120 becomes −240.
std::vector<BodePoint_Y5TestGraphics> BodeCurve_Y5TestGraphics(int32_t n, const float* values, double dt,
                                                               double phaseMin) {
  std::vector<BodePoint_Y5TestGraphics> curve;
  if (n < 4 || dt <= 0) return curve;
  const double df = 1 / (n * dt);
  auto wrap = [phaseMin](double p) {
    while (p < phaseMin) p += 360;
    while (p > phaseMin + 360) p -= 360;
    return p;
  };
  for (int32_t i = 1; i <= n / 2 - 1; ++i) {
    if (!(values[i] > 0)) continue;
    BodePoint_Y5TestGraphics point{std::log10(i * df), std::log10(static_cast<double>(values[i])),
                                   wrap(values[n + i]), false};
    // The first point never gets a phase line, and a skipped bin does not break the comparison
    // with the last kept point.
    if (!curve.empty()) point.phaseLine = std::fabs(point.phase - curve.back().phase) < 180;
    curve.push_back(point);
  }
  return curve;
}
