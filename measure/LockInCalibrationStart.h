// The start of a measured calibration on a known resistor and of a PL phase
// measurement: the checks and the instructions before, then the sequence
// is acquired. The end of their series is CheckCalibration_LockInCalc.
#pragma once

#include "tree/Tree.h"

// How a calibration's pool sequence is started; FALSE when it does not
// start. nullptr restores the default, the protocol interpreter's start.
void InstallStart_LockInCalibrationStart(bool (*start)(TreeNode sequence));

// The measured calibration's precondition on a YMP5/16: C-slow off (turned
// off when the user agrees) and the current input on Imon1 or Imon2. TRUE
// at once with another amplifier.
bool CheckExternalCalibParams_LockInY5();

// Starts a measured calibration with `sequence`, whose first channel plays
// the lock-in sine and records the resistor's current. Every refusal and
// a start that fails leave the calibration settings as they were.
bool ExternalCalibration_LockInCalc(TreeNode sequence);

// Starts a PL phase measurement with `sequence`.
bool SetPLPhase_LockInCalc(TreeNode sequence);
