// The Kelo40's clamp states: off, tune (the panel's save mode, safe clamp
// settings while the state keeps the user's) and clamp, with the voltage-
// and current-clamp recording modes each keeping its own filters and clamp-
// controller settings, the gain ramp into clamp, the save mode around a
// measurement and the open-input mode that protects the cell. Every change
// goes through the front panel (KePanel); the window's redraws come through
// the hooks. Main thread only.
#pragma once

#include <cstdint>

// The settings that belong to one recording mode.
struct TuneRecord_KeClamp {
  uint8_t stimFilter = 0;
  uint8_t icelFilter = 0;
  double clampCtrlGain = 0;
  double clampCtrlTau = 0;
  double pClampCtrlOffset = 0;
  double piClampCtrlOffset = 0;
  uint8_t clampCtrlMode = 0;
};

// The controllers as they were before open-input mode lowered them.
struct OpenInput_KeClamp {
  double firstSeen = 0;  // seconds of the first open observation, 0 none
  double clampCtrlGain = 0;
  uint8_t clampCtrlMode = 0;
  double compCtrlGain = 0;
  uint8_t compCtrlMode = 0;
  bool active = false;
};

struct Run_KeClamp {
  bool clamp = false;  // never together with tune
  bool tune = false;
  bool voltageClamp = false;
  TuneRecord_KeClamp vc;
  TuneRecord_KeClamp cc;
  OpenInput_KeClamp openInput;
};
extern Run_KeClamp State_KeClamp;

// Mean cell currents beyond these turn a voltage-clamp "Clamp" into off.
extern double UpperShutoffCurrent_KeClamp;
extern double LowerShutoffCurrent_KeClamp;

// What the window and the program do around a state change. Defaults:
// nothing shown, and the gain ramp's waits on the command port's clock.
struct Hooks_KeClamp {
  // The clamp-state buttons and the whole window redrawn.
  void (*showClampState)() = nullptr;
  // The three resistance tracking boxes cleared.
  void (*trackingOff)() = nullptr;
  // The recording mode changed: the window's mode-dependent items follow.
  void (*modeChanged)() = nullptr;
  // The audio monitor stops.
  void (*soundOff)() = nullptr;
  // The clamp-control alert goes away with open-input mode.
  void (*hideAlert)() = nullptr;
  void (*wait)(double seconds) = nullptr;
};
void InstallHooks_KeClamp(const Hooks_KeClamp& hooks);

// Off, no mode, default shutoff currents.
void InitModule_KeClamp();

void SetTuneMode_KeClamp();
void SetClampMode_KeClamp();
void SetClampOff_KeClamp();
// Clears the clamp state and enters tune.
void SetDefaultMode_KeClamp();
bool InClamp_KeClamp();
bool InTune_KeClamp();

// The recording modes: current clamp from clamp goes through tune.
void SetRecMode_KeClamp(bool currentClamp);
void ActivateMode_KeClamp(bool voltageClamp, bool rampGain);
void StoreToTuneRecord_KeClamp(TuneRecord_KeClamp& record);
void ActivateTuneRecord_KeClamp(const TuneRecord_KeClamp& record, bool rampGain);
// Doubles the gain in force (from at least the calibrated minimum) while
// below the target, 1 ms apart, then sends the target; NaN counts as 0.
void SetClampCtrlGainGradually_KeClamp(double target);

// A measurement's save mode: FALSE (with an alert line) outside clamp and
// tune or when the amplifier is not active; `previous` is what to go back to.
bool SwitchToSaveMode_KeClamp(bool& previous);
void RevertFromSaveMode_KeClamp(bool previous);
// The resistance buttons: measured in save mode (10 kOhm marked valid
// without an interface).
void MeasureRpel_KeClamp();
void MeasureRcel_KeClamp();
void MeasureRcomp_KeClamp();

// Open-input mode: the controllers to P at their minimum gains (the saved
// ones come back when it is left).
void SetOpenInputMode_KeClamp();
void ResetOpenInputMode_KeClamp();
