// What the lock-in reads of a YMP5/16 amplifier state stored with a series:
// the values of the series-resistance and membrane corrections, the input
// of the calculated calibration, and that calibration made the one in force.
#pragma once

#include "measure/LockInFilters.h"
#include "tree/AmplTree.h"
#include "tree/Tree.h"
#include "y5/Y5Types.h"

struct LockInAmplValues {
  bool ymp5 = false;
  bool cSlowOn = false;
  bool rsOn = false;
  double rsFraction = 1.0;
  double gMembrane = 0.0;
};

// The settings of a YMP5/16 board stored in `state`; FALSE for a state of
// another amplifier.
bool BoardState_LockInY5(const AmplTreeState& state, Y5State& out);
// FALSE (values left as they are) for a state of another amplifier.
bool AmplValues_LockInY5(const AmplTreeState& state, LockInAmplValues& values);
// The calculated calibration's input for the parent trace recorded on the
// channel ad with the lock-in wave of da; FALSE for another amplifier's
// state or an input that is no analog AD channel.
bool CalibrationInput_LockInY5(const AmplTreeState& state, TreeNode sequence, TreeNode da, TreeNode ad,
                               CalculatedCalibrationInput& in);
// The calculated calibration of the parent trace recorded on ad with the
// lock-in wave of da, made the calibration in force with the settings it
// belongs to, and its two notebook lines when the report is on. Refused
// with its alert (the calibration in force left as it was): a state of
// another amplifier converted from the older format (the calibration mode
// then becomes "Measured"), an input that is no analog AD channel, a state
// or timing it cannot be computed from.
bool CalculatedCalibration_LockInY5(const AmplTreeState& state, TreeNode sequence, TreeNode da, TreeNode ad);
