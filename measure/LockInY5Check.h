// The YMP5/16's part of the lock-in checks: whether the amplifier settings
// of a series allow a lock-in measurement (leak compensation, C-slow,
// series-resistance compensation, on-cell mode), whether the calculated and
// the measured calibration still belong to them, the check before
// acquisition over the boards, the lock-in mode an amplifier allows, and the
// snapshot a measured calibration records.
#pragma once

#include "stimulus/Stim.h"
#include "y5/Y5Types.h"

#include <cstdint>

// The warnings given once are armed again; with `reset` the settings'
// snapshot also gets its reset values.
void Initialize_LockInY5(bool reset);
// Stores the lock-in mode. Piecewise Linear needs a YMP5/16: for another
// amplifier the user is told and the mode stays what it was.
void SetMode_LockInY5(uint8_t mode);

// The state's amplifier (board) index from 1.
int32_t GetAmplIndex_LockInY5(const Y5State& state);
// TRUE when `index` is not the state's amplifier: a warning given for
// another amplifier is given again for this one.
bool ValidAmplIndex_LockInY5(const Y5State& state, int32_t index);

// The amplifier check of a series whose lock-in input is the AD channel
// `readChannel`. Before acquisition a setting that forbids the lock-in, or a
// measured calibration made for other settings, refuses the series with the
// explanation; while a sweep is computed (`amplIndex` the amplifier of the
// series' state from 1) a forbidding setting switches the lock-in off after
// the alert and a stale measured calibration gives way to the calculated one.
bool ValidY5Params_LockInY5(const Y5State& state, int32_t readChannel, bool beforeAcquisition, int32_t amplIndex);

// The check before acquisition of the input `input` with the lock-in wave
// of `da`: the calibration in force against the wave, and against every
// board whose current monitor the input records.
bool CheckSeries_LockInY5(const StimulationRecord& sequence, StimChannelRecord& da, const StimChannelRecord& input);

// The active board's settings become the snapshot of the measured
// calibration about to be made (all but the gain range); a YMP5/16 only.
void GetY5LStateParams_LockInY5();
