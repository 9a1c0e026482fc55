// What the YMP5/16 item procedures share inside this folder: the values the
// window keeps itself and the procedures bound in FillY5Procs_VavudUdi5.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

namespace y5win {

struct OwnValues {
  double cFastTau = 0, cFastTot = 0, rSeries = 0, extScale = 0, filter2 = 0, delay = 0;
  uint8_t rsMode = 0, lfvcTau = 0;
  bool cFastError = false, cSlowError = false, capTrack = false, trackGLeak = false;
  bool boardSwitch[8] = {};
  bool clipping[8] = {};
  uint8_t stimPath[8] = {};
  uint16_t stimToggles[8] = {};
};
extern OwnValues Own;

bool Exists(int32_t item);
void Redraw(int32_t item);
// The choice is made: not while the mouse still tracks or drags.
bool Final();
void SetCFastError(bool on);
void SetCSlowError(bool on);
// The series resistance from the board's conductance, shown with the C-slow
// range, the C-slow and the leak.
void UpdateRSeries();
void UpdateCSlowRange();

}  // namespace y5win

// Copies the board's values into the items that keep their own.
void Refresh_VavudUdi5();

void DoAutoCFast_VavudUdi5();
void DoAutoCSlow_VavudUdi5();
void ExecAutoGLeak_VavudUdi5();
void DoAutoRsComp_VavudUdi5();
void DoGetCSlow2_VavudUdi5();
void SetCapTrack_VavudUdi5();
void SetGLeakTrack_VavudUdi5();
