// The Photometry window: the light source's conversion factors, its resting
// wavelength and, for the grating monochromator, the calibration pane whose
// voltage scans find the voltages of two known wavelengths.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

#include <string>

extern DialogRecord Dialog_Photometry;

// The "Switch to" list is the program's window-switch list; without these
// the list stays empty.
// The emission inputs are read through `readAdc` (volts, NaN when the
// interface may not be read now); without it they show nothing new.
struct WindowHooks_Photometry {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t index);
  double (*readAdc)(int32_t channel);
};
void InstallWindowHooks_Photometry(const WindowHooks_Photometry& hooks);

// The emission inputs' present values, shown at most every 0.3 s of `now`
// while a photometry light source is configured, the window is shown and
// no series runs.
void ShowEmission_Photometry(double now);
// The values shown last ("Adc1Value", "Adc2Value").
double Emission_Photometry(int32_t input);

// "Imaging", "Photometry" or "Photometry/Imaging" by the configured light sources.
std::string Title_Photometry();
// Makes the window when a light source is configured; TRUE when there is
// nothing to make or it was made.
bool Initialize_Photometry();
// Opens the window for the configured light source (the Windows menu's entry,
// and the Configuration window after a change): a device other than the
// record's gets its defaults and a window made for it; without a light
// source the user is told (in the notebook while a series or protocol runs).
void Configure_Photometry();
// Hides the window for good, the light source at rest.
void Shutdown_Photometry();
// The rest the window owes for being left while a protocol or a series
// drove the light source, made once neither does and the window has not
// come to the front again. The program's periodic task asks.
void RestIfOwed_Photometry();
// A protocol's light event has set the light source: no rest is owed.
void ForgetOwedRest_Photometry();
// The calibration pane shown (the zoomed height) or hidden.
void ShowCalibration_Photometry(bool shown);
