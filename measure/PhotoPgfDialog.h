// The "Photometry Parameters" ("PhotometryWave") and "Imaging Parameters"
// ("ImagingWave") window beside the Zided Generator's "Photometry" and
// "Imaging" buttons. In photometry mode it edits the cycle settings of the
// selected wavelength channel and expands it; in imaging and Pagemir mode it
// shows the imaging cycle of the camera-trigger and wavelength channels and
// "Prime" writes it back and expands it. The mode is fixed when the window is
// made. Main thread only.
#pragma once

#include <cstdint>

extern bool InPgfExtension_PhotometryPgf;

void InitModuleDialog_PhotometryPgf();
// Makes the window once (hidden); TRUE when it exists.
bool InitDialog_PhotometryPgf();
// Opens the window on the Zided Generator's sequence: in imaging mode its
// camera-trigger channel when it has one, else the selected channel.
void Show_PhotometryPgf();
// Opens it on channel `channel` (1-based) of the Zided Generator's sequence:
// a photometry channel's DA source that has just got its cycle.
void ShowOn_PhotometryPgf(int32_t channel);
// Puts back the channel's cycles, segments per cycle, ROI count and adapt
// flag; also when the Zided Generator closes.
void DoCancel_PhotometryPgf();
void Shutdown_PhotometryPgf();
// The binning list anew from the labels and count the imaging partner gave.
void RefreshBinning_PhotometryPgf();

// The operations behind the buttons, on the window's sequence.
void DoPrime_PhotometryPgf();
void DoExpand_PhotometryPgf();
void DoTruncate_PhotometryPgf();
void HandleDone_PhotometryPgf();

// The "Checking" switch after an update: its text, its value and the Zided
// Generator's checking flag. A sequence that cannot be edited reads "Read
// only" with the switch on (so it does not blink) but the flag off: checking
// stays off for a template nobody may change.
struct CheckSwitch_PhotometryPgf {
  const char* text = "";
  bool value = false;
  bool checkingEnabled = false;
};
CheckSwitch_PhotometryPgf UpdateCheckSwitch_PhotometryPgf(bool editable, bool sequencePassed, bool checkingEnabled);
