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
struct WindowHooks_Photometry {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t index);
};
void InstallWindowHooks_Photometry(const WindowHooks_Photometry& hooks);

// "Imaging", "Photometry" or "Photometry/Imaging" by the configured light sources.
std::string Title_Photometry();
// Makes the window when a light source is configured; TRUE when there is
// nothing to make or it was made.
bool Initialize_Photometry();
// Opens the window for the configured light source (the Windows menu's entry).
void Configure_Photometry();
// Hides the window for good, the light source at rest.
void Shutdown_Photometry();
// The calibration pane shown (the zoomed height) or hidden.
void ShowCalibration_Photometry(bool shown);
