// Whether a series may be computed with the calibration in force, and the
// end-of-series step of a measured calibration or a PL phase measurement.
#pragma once

#include "stimulus/Stim.h"
#include "tree/Tree.h"
#include "y5/Y5Types.h"

#include <cstdint>

// 0 none, 1 a measured calibration runs, 2 a PL phase measurement runs; from
// its start until the end of its series.
extern int32_t ExecutionMode_LockInCalc;
// TRUE while the sweep of a measured calibration is acquired.
extern bool CalibrationFlag_LockInCalc;

// The amplifier a series is recorded with, for the check below.
struct LockInAmplCheck {
  const Y5State* state = nullptr;  // a YMP5/16 board's settings; none: no amplifier check
  int32_t readChannel = -1;        // the AD channel of the lock-in's input
  int32_t amplIndex = 0;           // the amplifier of a stored state from 1; 0 before acquisition
};

// TRUE when the series of `sequence` with the lock-in wave of `da` may be
// computed with the calibration in force. A stimulus trace is refused unless
// the calibration is manual (and then cleared) and unless a cycle holds a
// multiple of 4 points; a cycle away from the measured calibration's by 1 µs
// or more invalidates it, and with a measured calibration switches to the
// calculated one (keepMode, the check before acquisition, keeps the mode and
// refuses). With a YMP5/16 state its settings are checked as well.
bool ValidSeries_LockInCalc(const StimulationRecord& sequence, StimChannelRecord& da, bool keepMode,
                            const LockInAmplCheck& amplifier = {});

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

// The piecewise-linear mode's phase (degrees, in [0, 360]) and its values d
// and s for a cell whose C-slow has the admittance omegaC at the lock-in
// cycle, with membrane conductance g0 behind series conductance gSeries.
struct PiecewiseLinearValues {
  double phase, d, s;
};
PiecewiseLinearValues PiecewiseLinear_LockInCalc(double omegaC, double g0, double gSeries);
