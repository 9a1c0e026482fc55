// The lock-in block stored with every series (in the series record and in
// each of its amplifier states): filled from the calibration in force when a
// series is acquired, and read back, checked, when stored data are
// recomputed.
#pragma once

#include "measure/LockInSettings.h"
#include "tree/Pulsed.h"

#include <cstdint>

// Positions in LockInSeriesParams::values, flags and bytes.
enum class LockInBlockValue : int32_t { CalPhase, CalAttenuation, PLPhase, PLD, PLS, TotPhase, TotAttenuation };

// A new series: everything 0, total attenuation 1, flags off, modes 0.
void InitSeriesParams_LockIn(LockInSeriesParams& block);
// The calibration in force, the PL values and the modes of the settings.
void StoreParams_LockIn(LockInSeriesParams& block);
// Writes the block into every amplifier state of that series of the open
// file's amplifier-state tree; FALSE when the series or a state is missing.
bool StoreValues_LockIn(int32_t seriesNumber);

// A stored block as recomputation uses it.
struct LockInStoredCalibration {
  bool calibrationValid;
  double phase, attenuation;
  bool plValid;
  double plPhase, plD, plS;
  uint8_t mode, calibration;
};
// FALSE for a block that cannot have been written by an acquisition: an
// unknown mode or calibration mode, or a valid part whose values are not
// finite or whose attenuation is not above 0.
bool ReadStoredBlock_LockIn(const LockInSeriesParams& block, LockInStoredCalibration& out);

// What recomputing stored data takes from the block, for the calibration
// mode and lock-in mode of now: its measured calibration (mode "Measured"
// and one stored) and its PL values (the piecewise-linear mode and values
// stored). FALSE for a block ReadStoredBlock_LockIn refuses.
struct LockInOfflineValues {
  bool calibration = false;
  double phase = 0.0, attenuation = 1.0;
  bool pl = false;
  double plPhase = 0.0, plD = 0.0, plS = 0.0;
};
bool OfflineValues_LockIn(const LockInSeriesParams& block, LockInCalibrationMode calibration, LockInMode mode,
                          LockInOfflineValues& out);

// The reference's phase offset (degrees) and scale: the manual values
// alone with the manual calibration, else added to and multiplied by the
// calibration's (and the PL phase added in the piecewise-linear mode).
struct LockInCorrection {
  double phase, attenuation;
};
LockInCorrection ReferenceCorrection_LockIn(LockInCalibrationMode calibration, LockInMode mode, double calPhase,
                                            double calAttenuation, double plPhase, double manualPhase,
                                            double manualAttenuation);
