// The "LockIn Configuration" window: the user's view of the lock-in
// settings (mode, phase range, calibration mode and manual correction,
// parent trace, the piecewise-linear phase and the calibration sequence with
// the buttons that start their measurements, notebook output, averaging,
// the traces to create and their default Y ranges). It keeps no copy of
// the settings except the one Cancel puts back.
// Main thread only.
#pragma once

#include "dialog/DialogTypes.h"
#include "tree/Tree.h"

#include <cstdint>

extern DialogRecord Dialog_LockInDialog;

// The program's window-switch list (without it the window's popup stays
// empty and a choice does nothing), the Control window's pool selection of
// an accepted calibration sequence and the I/O Control window's refresh
// after the PL phase changed (without them nothing else shows the change).
struct WindowHooks_LockInDialog {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item) = nullptr;
  void (*listSwitch)(int32_t index) = nullptr;
  void (*selectSequence)(TreeNode sequence) = nullptr;
  void (*refreshIOControls)() = nullptr;
};
void InstallWindowHooks_LockInDialog(const WindowHooks_LockInDialog& hooks);

void InitModule_LockInDialog();
// Builds the window once (full layout in the run kinds with the amplifier
// fields, basic layout else); TRUE when it exists.
bool Initialize_LockInDialog();
// Brings the window to the front, refusing while the option is off or a
// series is acquired; remembers the settings for Cancel.
void Configure_LockInDialog();
bool HideDialog_LockInDialog();
// Escape: every setting back as it was when the window came to the front
// (the flags a mode change cleared too), the window hidden.
void Cancel_LockInDialog();
void Shutdown_LockInDialog();
// "Compute LockIn of Marked Targets" (cvOnly FALSE) and "Compute CV + GP
// from Real + Imag. Trace" (TRUE): the marked parent traces under the
// Replay window's target recomputed and their result traces stored at once;
// refused while lock-in is off, while acquiring, without a data file or
// marks, and for CV and GP with a trace as the target.
void ComputeMarked_LockInDialog(bool cvOnly);
// The manual correction from an impedance calibration table; redraws only
// what differs (a NaN always differs).
void UpdateManualCorrection_LockInDialog(double phaseShift, double attenuation);
