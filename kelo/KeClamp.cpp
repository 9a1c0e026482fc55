/*
 * Moves the amplifier between off, tune and clamp, and between the voltage- and current-clamp
 * recording modes, with every change sent through front-panel setters. A mode switch first stores
 * the live filter and controller settings in the record of the mode being left, then applies the
 * other mode's record: in tune only to the state, otherwise to the panel, with an optional gain
 * ramp. Entering clamp checks that the panel became active and, in voltage clamp with the
 * interface open, that the mean cell current lies within the shutoff limits; if either check fails
 * it falls back to off. Each of the three state setters first leaves open-input mode. Resistance
 * measurements run inside save mode and then restore the previous mode, and the window reacts
 * through optional hooks.
 */
#include "kelo/KeClamp.h"

#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeFacade.h"
#include "kelo/KeMeasure.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <cmath>

Run_KeClamp State_KeClamp;
// Amperes, compared with the result of MeanCellCurrent; InitModule_KeClamp resets both limits to
// ±10 µA.
double UpperShutoffCurrent_KeClamp = 1e-5;
double LowerShutoffCurrent_KeClamp = -1e-5;

namespace {

// All hooks start out null: Call skips a null hook, and Wait falls back to Wait_VexaBoards.
Hooks_KeClamp hooks;

constexpr const char* kClampOffEngaged =
    "\"Clamp\" state cannot be set: \"CLAMP OFF\" button is engaged on Kelo40 amplifier.";
// A resistance without an interface to measure it with.
constexpr double kUnmeasuredResistance = 10000;

KeState& S() { return State_KeTypes; }

void Call(void (*proc)()) {
  if (proc != nullptr) proc();
}

void Wait(double seconds) {
  if (hooks.wait != nullptr) {
    hooks.wait(seconds);
  } else {
    Wait_VexaBoards(seconds);
  }
}

void AlertLine(const char* text) {
  Beep_Alert();
  WriteAlertLine_TermIO(StrRef::FromC(text));
}

bool InterfaceOpen() { return Status_JVT() == InterfaceState::Open; }

// ActivateMode_KeClamp stores into this record before it flips voltageClamp, so the settings land
// in the mode being left.
TuneRecord_KeClamp& PresentRecord() { return State_KeClamp.voltageClamp ? State_KeClamp.vc : State_KeClamp.cc; }

// Save mode on a panel whose "CLAMP OFF" button is engaged is refused: the
// window goes to off.
void SetSaveMode(bool on) {
  SetSaveMode_KePanel(on);
  if (on && !S().Active) {
    AlertLine(kClampOffEngaged);
    SetClampOff_KeClamp();
  }
}

void RescaleChannels() { UpdateAdcAndDacValues_Amplifier(); }

// The channels are rescaled after each bandwidth change, so the ADC and DAC values follow the new
// filter.
void SetIcelFilter(uint8_t index) {
  SetIcelBandwidth_KePanel(IcelFilterToBandwidth_KePanel(index));
  RescaleChannels();
}

// The cell current in amperes, as the configured current input's channel
// description turns volts into its unit.
bool MeanCellCurrent(double& amperes) {
  double mean = 0, rms = 0;
  if (!MeanAndRms_ADMeasure(S().IcelAdc, 0.001, 10, mean, rms)) return false;
  const int32_t adc = Settings_Setup.CurrentIn;
  // An out-of-range channel counts as no reading, just like a failed measurement, and the shutoff
  // check in SetClampMode_KeClamp is then skipped.
  if (adc < 0 || adc >= kAdChannels_Digitizer) return false;
  // Example: a mean of 0.02 V with offset 0 and scale 1e-4 gives 2e-6 A, which lies inside the
  // default ±1e-5 limits.
  amperes = (mean + IO_Digitizer.ad[adc].offset) * IO_Digitizer.ad[adc].scale;
  return true;
}

// If save mode cannot be entered, nothing is measured and `ready` keeps its value. Without an open
// interface, 10000 is stored and marked ready in place of a measurement.
void Measure(void (*measure)(), double& value, bool& ready) {
  bool previous = false;
  if (!SwitchToSaveMode_KeClamp(previous)) return;
  if (InterfaceOpen()) {
    measure();
  } else {
    value = kUnmeasuredResistance;
    ready = true;
  }
  RevertFromSaveMode_KeClamp(previous);
}

}  // namespace

void InstallHooks_KeClamp(const Hooks_KeClamp& h) { hooks = h; }

void InitModule_KeClamp() {
  State_KeClamp = Run_KeClamp{};
  UpperShutoffCurrent_KeClamp = 1e-5;
  LowerShutoffCurrent_KeClamp = -1e-5;
}

bool InClamp_KeClamp() { return State_KeClamp.clamp; }
bool InTune_KeClamp() { return State_KeClamp.tune; }

void StoreToTuneRecord_KeClamp(TuneRecord_KeClamp& r) {
  const KeState& s = S();
  r.stimFilter = s.StimFilter;
  r.icelFilter = s.IcelFilter;
  r.clampCtrlGain = s.ClampCtrlGain;
  r.clampCtrlTau = s.ClampCtrlTau;
  r.pClampCtrlOffset = s.PClampCtrlOffset;
  r.piClampCtrlOffset = s.PIClampCtrlOffset;
  r.clampCtrlMode = s.ClampCtrlMode;
}

// The offsets and both filters are applied in every mode. In tune, the controller's tau, mode and
// gain are only kept in the state, so the panel keeps its save settings. Otherwise they go to the
// panel, and the offset update comes last, after tau, mode and gain.
void ActivateTuneRecord_KeClamp(const TuneRecord_KeClamp& r, bool rampGain) {
  KeState& s = S();
  s.PClampCtrlOffset = r.pClampCtrlOffset;
  s.PIClampCtrlOffset = r.piClampCtrlOffset;
  SetStimFilter_KePanel(r.stimFilter);
  RescaleChannels();
  SetIcelFilter(r.icelFilter);
  if (s.TuneMode) {
    s.ClampCtrlTau = r.clampCtrlTau;
    s.ClampCtrlMode = r.clampCtrlMode;
    s.ClampCtrlGain = r.clampCtrlGain;
  } else {
    SetClampCtrlTau_KePanel(r.clampCtrlTau);
    SetClampCtrlMode_KePanel(r.clampCtrlMode);
    if (rampGain) {
      SetClampCtrlGainGradually_KeClamp(r.clampCtrlGain);
    } else {
      SetClampCtrlGain_KePanel(r.clampCtrlGain);
    }
    UpdateClampCtrlOffset_KePanel();
  }
}

// The live settings must be stored before voltageClamp changes, because PresentRecord picks the
// record by that flag.
void ActivateMode_KeClamp(bool voltageClamp, bool rampGain) {
  StoreToTuneRecord_KeClamp(PresentRecord());
  State_KeClamp.voltageClamp = voltageClamp;
  if (S().TuneMode) {
    S().VoltageClamp = voltageClamp ? 1 : 0;
  } else {
    SetClampMode_KePanel(voltageClamp ? 1 : 0);
  }
  ActivateTuneRecord_KeClamp(PresentRecord(), rampGain);
  Call(hooks.soundOff);
  Call(hooks.trackingOff);
  SyncRecordingMode_KeFacade();
  UpdateSettings_KeFacade();
  Call(hooks.modeChanged);
}

// To reach current clamp from clamp, the code goes to tune first, switches mode there, and then
// re-enters clamp, which ramps the gain back up.
void SetRecMode_KeClamp(bool currentClamp) {
  if (!currentClamp) {
    ActivateMode_KeClamp(true, true);
    return;
  }
  if (State_KeClamp.clamp && State_KeClamp.voltageClamp) {
    SetTuneMode_KeClamp();
    ActivateMode_KeClamp(false, false);
    SetClampMode_KeClamp();
  } else {
    ActivateMode_KeClamp(false, false);
  }
}

// Example: with a minimum of 0.5 and a target of 5, the gains 1, 2 and 4 are sent, 8 is not below
// 5, and then 5 is sent. A target at or below twice the start gain is sent at once.
void SetClampCtrlGainGradually_KeClamp(double target) {
  if (std::isnan(target)) target = 0;
  double gain = S().ClampCtrlGainInEffect;
  if (std::isnan(gain) || gain < ClampCtrlMinGain_KeScale) gain = ClampCtrlMinGain_KeScale;
  gain *= 2;
  while (gain < target) {
    SetClampCtrlGain_KePanel(gain);
    Flush_KePanel();
    Wait(0.001);
    gain *= 2;
  }
  SetClampCtrlGain_KePanel(target);
  Flush_KePanel();
}

void SetTuneMode_KeClamp() {
  ResetOpenInputMode_KeClamp();
  State_Amplifier.clampActive = false;
  State_KeClamp.clamp = false;
  State_KeClamp.tune = true;
  SetSaveMode(true);
  if (S().Active) {
    ActivateMode_KeClamp(State_KeClamp.voltageClamp, false);
    Call(hooks.showClampState);
  }
}

void SetClampMode_KeClamp() {
  Run_KeClamp& run = State_KeClamp;
  // Read before the flags change: only a start from off begins at the minimum gain.
  const bool wasOff = !run.clamp && !run.tune;
  ResetOpenInputMode_KeClamp();
  StoreToTuneRecord_KeClamp(PresentRecord());
  State_Amplifier.clampActive = true;
  run.clamp = true;
  run.tune = false;
  // The panel calls below may overwrite the state's gain. Restoring it matters because
  // ActivateMode_KeClamp stores the state into the present record again, which would otherwise
  // keep the minimum instead of the user's gain.
  const double kept = S().ClampCtrlGain;
  if (wasOff) SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
  SetSaveMode(false);
  SetActive_KePanel(true);
  S().ClampCtrlGain = kept;
  // Active is read after SetActive_KePanel; it stays false while the "CLAMP OFF" button is
  // engaged.
  if (!S().Active) {
    SetClampOff_KeClamp();
    AlertLine(kClampOffEngaged);
    return;
  }
  double current = 0;
  // The check applies only to voltage clamp with an open interface; if the measurement fails,
  // clamp is entered anyway.
  if (S().VoltageClamp == 1 && InterfaceOpen() && MeanCellCurrent(current) &&
      (current > UpperShutoffCurrent_KeClamp || current < LowerShutoffCurrent_KeClamp)) {
    AlertLine("Current exceeds auto shutoff limit.");
    SetClampOff_KeClamp();
    return;
  }
  ActivateMode_KeClamp(run.voltageClamp, true);
  UpdateClampCtrlOffset_KePanel();
  Call(hooks.showClampState);
}

void SetClampOff_KeClamp() {
  ResetOpenInputMode_KeClamp();
  State_Amplifier.clampActive = true;
  State_KeClamp.clamp = false;
  State_KeClamp.tune = false;
  SetSaveMode_KePanel(false);
  SetActive_KePanel(false);
  Call(hooks.trackingOff);
  Call(hooks.showClampState);
  Flush_KePanel();
}

// With the flags cleared and voltageClamp false, tune activates the current-clamp record if the
// panel is active.
void SetDefaultMode_KeClamp() {
  State_KeClamp.clamp = false;
  State_KeClamp.tune = false;
  State_KeClamp.voltageClamp = false;
  SetTuneMode_KeClamp();
  Call(hooks.showClampState);
}

bool SwitchToSaveMode_KeClamp(bool& previous) {
  previous = S().TuneMode;
  // This needs clamp or tune. If tune is already on, it returns true without checking Active, and
  // the later revert to tune changes nothing.
  if (!State_KeClamp.clamp && !State_KeClamp.tune) {
    AlertLine("Cannot measure: neither in \"Clamp\" nor \"Tune\" mode.");
    return false;
  }
  if (previous) return true;
  SetSaveMode(true);
  return S().Active;
}

void RevertFromSaveMode_KeClamp(bool previous) {
  SetSaveMode(previous);
  Flush_KePanel();
}

void MeasureRpel_KeClamp() { Measure(Rpel_KeMeasure, S().Rpel, S().RpelReady); }
void MeasureRcel_KeClamp() { Measure(Rcel_KeMeasure, S().Rcel, S().RcelReady); }
void MeasureRcomp_KeClamp() { Measure(Rcomp_KeMeasure, S().Rcomp, S().RcompReady); }

// A second call returns early, so the saved settings are never overwritten with the lowered ones.
// Comp mode becomes 1 only if it was nonzero.
void SetOpenInputMode_KeClamp() {
  OpenInput_KeClamp& o = State_KeClamp.openInput;
  if (o.active) return;
  KeState& s = S();
  o.active = true;
  o.clampCtrlGain = s.ClampCtrlGain;
  o.clampCtrlMode = s.ClampCtrlMode;
  o.compCtrlGain = s.CompCtrlGain;
  o.compCtrlMode = s.CompCtrlMode;
  SetClampCtrlMode_KePanel(0);
  SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
  SetCompCtrlGain_KePanel(CompCtrlMinGain_KeScale);
  if (s.CompCtrlMode != 0) SetCompCtrlMode_KePanel(1);
  Flush_KePanel();
}

void ResetOpenInputMode_KeClamp() {
  // firstSeen is cleared on every call, even when open-input mode was not active.
  OpenInput_KeClamp& o = State_KeClamp.openInput;
  o.firstSeen = 0;
  if (!o.active) return;
  o.active = false;
  SetClampCtrlMode_KePanel(o.clampCtrlMode);
  SetClampCtrlGain_KePanel(o.clampCtrlGain);
  SetCompCtrlGain_KePanel(o.compCtrlGain);
  SetCompCtrlMode_KePanel(o.compCtrlMode);
  Call(hooks.hideAlert);
}
