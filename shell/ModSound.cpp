/*
 * Forwards tone start, stop and state queries to three replaceable procedure pointers, which start
 * out as silent built-ins. Redirect_ModSound installs new ones, and a null argument puts that
 * slot's built-in back.
 */
#include "shell/ModSound.h"

namespace {

bool BuiltInStart(double, double) { return false; }
void BuiltInStop() {}
bool BuiltInIsOn() { return false; }

StartProc_ModSound startProc = BuiltInStart;
StopProc_ModSound stopProc = BuiltInStop;
IsOnProc_ModSound isOnProc = BuiltInIsOn;

}  // namespace

bool Start_ModSound(double frequency, double volume) {
  // The negated comparison is also false for NaN, so a NaN frequency reports success without
  // reaching the device, just as zero or a negative one does.
  if (!(frequency > 0.0)) return true;
  return startProc(frequency, volume);
}

void Off_ModSound() { stopProc(); }

bool IsOn_ModSound() { return isOnProc(); }

void Redirect_ModSound(StartProc_ModSound start, StopProc_ModSound stop, IsOnProc_ModSound isOn) {
  startProc = start ? start : BuiltInStart;
  stopProc = stop ? stop : BuiltInStop;
  isOnProc = isOn ? isOn : BuiltInIsOn;
}

void Reset_ModSound() {
  stopProc();
  Redirect_ModSound(nullptr, nullptr, nullptr);
}

void InitModule_ModSound() { Redirect_ModSound(nullptr, nullptr, nullptr); }
