// Whether a series may be computed with the calibration in force, and the
// end-of-series step of a measured calibration or a PL phase measurement.
#pragma once

#include "stimulus/Stim.h"
#include "tree/Tree.h"

#include <cstdint>

// 0 none, 1 a measured calibration runs, 2 a PL phase measurement runs; from
// its start until the end of its series.
extern int32_t ExecutionMode_LockInCalc;
// TRUE while the sweep of a measured calibration is acquired.
extern bool CalibrationFlag_LockInCalc;

// TRUE when the series of `sequence` with the lock-in wave of `da` may be
// computed with the calibration in force. A stimulus trace is refused unless
// the calibration is manual (and then cleared) and unless a cycle holds a
// multiple of 4 points; a cycle away from the measured calibration's by 1 µs
// or more invalidates it, and with a measured calibration switches to the
// calculated one (keepMode keeps the mode and only reports).
bool ValidSeries_LockInCalc(const StimulationRecord& sequence, StimChannelRecord& da, bool keepMode);

// TRUE when `sequence` can serve for a measured calibration: it uses the
// lock-in, its first channel is a lock-in stimulus, and that channel's first
// segment with stored points in sweep 1 is its lock-in sine or square.
// Otherwise, with `alert`, the user is told.
bool ValidCalibrationSequence_LockInCalc(TreeNode sequence, bool alert);

// Called when the user changes the calibration mode: a calculated
// calibration is evaluated afresh at its next use, a measured one is taken
// from the settings.
void InternalCalibration_LockInCalc();

// The end of every series; runStatus 4 and above (break, quit) do not mark
// a measured calibration valid.
void CheckCalibration_LockInCalc(int32_t runStatus);
