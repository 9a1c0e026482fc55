// The "Murovelde: AutoFocus" window: the focus-lock unit's three-step
// calibration (log amplifier, dither, gain), its state, sum and error while
// the window is visible, and its five settings, each sent as it changes.
// Built only when the hardware has an autofocus unit; closing it only
// hides it.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

void InitModuleWindow_SECMAutoFocus();
bool InitDialog_SECMAutoFocus();
// The menu's way in: builds the window if need be and shows it in front.
void Show_SECMAutoFocus();
// The window's record, for the configuration's window places.
DialogPtr Dialog_SECMAutoFocus();
void Shutdown_SECMAutoFocus();

// The status poll of the periodic task: nothing unless the window is shown
// and not collapsed and a calibration started the poll. An empty state or
// one beginning with "I" ends it and releases the lock; "GL" brings SNR and
// AGC, "RL" the gain (and the Motors window's Autofocus switch).
void UpdateStatus_SECMAutoFocus();

// The calibration's steps.
void LogAmpCal_SECMAutoFocus();
void Dither_SECMAutoFocus();
void SetGain_SECMAutoFocus();

// What the window shows; FALSE polling once the poll ended.
struct AutoFocusShown_SECMAutoFocus {
  char state[9];
  int32_t sum, error;
  double agc, snr, gain;
  bool polling, snrPending, gainPending;
};
AutoFocusShown_SECMAutoFocus Shown_SECMAutoFocus();
