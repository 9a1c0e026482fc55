// The "Constant Distance Modes" window: the distance control's operation
// mode and regulation input, the oscillator, the approach and Z-tracking
// parameters, in two panes ("SF Spectra" and "Parameters") whose groups
// follow the mode. Without the shear-force unit it has no oscillator and
// lock-in block and stands 120 pixels shorter. Closing it only hides it.
#pragma once

#include "dialog/DialogTypes.h"
#include "echem/SECMHardware.h"

#include <cstdint>

// Width 320; the height from the settings, else 340 with the shear-force
// unit and 230 without.
int32_t Height_SECMShearForce(const SecmHardwareRecord& hw, int16_t storedHeight);

void InitModuleWindow_SECMShearForce();
// Builds the window and sets the distance control up (the first record,
// the mode the unit allows); FALSE after an alert when it cannot be made.
bool InitDialog_SECMShearForce();
// The menu's way in: builds the window if need be and shows it in front.
void Show_SECMShearForce();
// The window's record, for the configuration's window places.
DialogPtr Dialog_SECMShearForce();
void Shutdown_SECMShearForce();

// Around a run: the run-sensitive items off (with `withSwitches` the
// Record and Track switches too) and on again by mode; with
// `withScanWindow` the Scan window's controls go with them.
void DisableControls_SECMShearForce(bool withSwitches, bool withScanWindow);
void EnableControls_SECMShearForce(bool withScanWindow);

// Called each time the Record switch has started a spectrum (the program
// lets a spectrum that a macro line started end before the next line
// plays). Default: nothing, the switch returns at once.
void InstallRecorded_SECMShearForce(void (*recorded)());

// What the runs show: the Record and Track switches, the lock-in phase and
// amplitude, the AD input and the Z piezo (µm).
void ShowRecord_SECMShearForce(bool on);
void ShowTrack_SECMShearForce(bool on);
// The Track switch: the user's wish, on while tracking is paused.
bool TrackSwitch_SECMShearForce();
bool Visible_SECMShearForce();
void ShowLockIn_SECMShearForce(double phase, double amplitude, double adInput, double zPiezo);
// The readouts as shown: phase, amplitude, AD input, Z piezo.
void ShownLockIn_SECMShearForce(double values[4]);
