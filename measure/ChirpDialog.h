// The "Spectroscopy Configuration" window ("Spectroscopy"): the user's view
// of the spectroscopy settings (correction, input source, reference
// element, log compression, the traces to create offline, the parent trace
// and the default Y ranges) and the button that recomputes the spectra of
// the marked targets. Its values are the settings themselves: there is no
// OK or Cancel. Main thread only.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

extern DialogRecord Dialog_ChirpDialog;

// The program's window-switch list; without it the window's popup stays
// empty and a choice does nothing.
struct WindowHooks_ChirpDialog {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item) = nullptr;
  void (*listSwitch)(int32_t index) = nullptr;
};
void InstallWindowHooks_ChirpDialog(const WindowHooks_ChirpDialog& hooks);

void InitModule_ChirpDialog();
// Builds the window once, with the "Chirpwave" window beside the Zided
// Generator; TRUE when both exist.
bool Initialize_ChirpDialog();
// Brings the window to the front, refusing while the option is off or a
// series is acquired.
void Configure_ChirpDialog();
bool Hide_ChirpDialog();
void Shutdown_ChirpDialog();

// "Compute Spectroscopy of Marked Targets": the spectra of every marked
// trace under the Replay window's target, stored at once.
void ComputeMarked_ChirpDialog();
