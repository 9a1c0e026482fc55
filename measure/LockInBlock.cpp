/*
 * Fills a series' lock-in block from Settings_LockInCalc and Critical_LockInCalc, copies it into
 * every amplifier state of a series, and reads a stored block back with checks.
 * OfflineValues_LockIn builds on ReadStoredBlock_LockIn, so a block refused there is refused for
 * recomputation too. ReferenceCorrection_LockIn then combines a calibration with the manual
 * values. Within the block, flags[0] marks the measured calibration, flags[1] the PL values, and
 * bytes[0] and bytes[1] hold the lock-in and calibration modes.
 */
#include "measure/LockInBlock.h"

#include "measure/LockInSettings.h"
#include "tree/AmplTree.h"
#include "tree/Tree.h"

#include <cmath>

namespace {

// The reference overload lets the writers assign through the enum position.
double& Value(LockInSeriesParams& block, LockInBlockValue v) { return block.values[static_cast<int32_t>(v)]; }
double Value(const LockInSeriesParams& block, LockInBlockValue v) { return block.values[static_cast<int32_t>(v)]; }

}  // namespace

void InitSeriesParams_LockIn(LockInSeriesParams& block) {
  // The whole block is reset first, so nothing from an earlier series survives.
  block = LockInSeriesParams{};
  Value(block, LockInBlockValue::TotAttenuation) = 1.0;
}

void StoreParams_LockIn(LockInSeriesParams& block) {
  const LockInSettings& s = Settings_LockInCalc;
  const CriticalParams_LockInCalc& c = Critical_LockInCalc;
  using V = LockInBlockValue;
  // The calibration values are written only while the measured calibration is valid, else 0, so a
  // reader must consult flags[0] before trusting them.
  block.flags[0] = c.measuredValid;
  Value(block, V::CalPhase) = c.measuredValid ? s.intPhase : 0.0;
  Value(block, V::CalAttenuation) = c.measuredValid ? s.intAttenuation : 0.0;
  // With flags[1] off, PLPhase, PLD and PLS are stored as 0, which is why the reader checks them
  // only when the flag is set.
  block.flags[1] = c.plPhaseValid && s.mode == static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  Value(block, V::PLPhase) = block.flags[1] ? ExtPhase_LockInCalc : 0.0;
  Value(block, V::PLD) = block.flags[1] ? c.plD : 0.0;
  Value(block, V::PLS) = block.flags[1] ? c.plS : 0.0;
  // The totals are stored whatever the flags say.
  Value(block, V::TotPhase) = s.totPhaseShift;
  Value(block, V::TotAttenuation) = s.totAttenuation;
  block.bytes[0] = s.mode;
  block.bytes[1] = s.calibration;
}

bool StoreValues_LockIn(int32_t seriesNumber) {
  TreeNode series = GetSeries_AmplTree(seriesNumber);
  if (series == nullptr) return false;
  const int32_t states = Entries_Tree(series);
  // States are numbered from 1. The loop stops at the first missing state, so the states before it
  // already hold the new block when FALSE returns.
  for (int32_t n = 1; n <= states; ++n) {
    auto* state = static_cast<AmplTreeState*>(Get_Tree(series, n));
    if (state == nullptr) return false;
    StoreParams_LockIn(state->lockIn);
  }
  return true;
}

bool ReadStoredBlock_LockIn(const LockInSeriesParams& block, LockInStoredCalibration& out) {
  using V = LockInBlockValue;
  // Any byte beyond BasicSpectroscopy or Manual is refused.
  if (block.bytes[0] > static_cast<uint8_t>(LockInMode::BasicSpectroscopy)) return false;
  if (block.bytes[1] > static_cast<uint8_t>(LockInCalibrationMode::Manual)) return false;
  // On a FALSE return further down, out may already be partly filled.
  out = LockInStoredCalibration{};
  out.mode = block.bytes[0];
  out.calibration = block.bytes[1];
  out.calibrationValid = block.flags[0];
  if (out.calibrationValid) {
    out.phase = Value(block, V::CalPhase);
    out.attenuation = Value(block, V::CalAttenuation);
    // This also refuses a zero or negative attenuation.
    if (!std::isfinite(out.phase) || !std::isfinite(out.attenuation) || !(out.attenuation > 0.0)) return false;
  }
  out.plValid = block.flags[1];
  if (out.plValid) {
    out.plPhase = Value(block, V::PLPhase);
    out.plD = Value(block, V::PLD);
    out.plS = Value(block, V::PLS);
    if (!std::isfinite(out.plPhase) || !std::isfinite(out.plD) || !std::isfinite(out.plS) || out.plD == 0.0)
      return false;
  }
  return true;
}

bool OfflineValues_LockIn(const LockInSeriesParams& block, LockInCalibrationMode calibration, LockInMode mode,
                          LockInOfflineValues& out) {
  LockInStoredCalibration stored{};
  if (!ReadStoredBlock_LockIn(block, stored)) return false;
  out = LockInOfflineValues{};
  // The stored calibration counts only when the current mode is Measured. Otherwise out keeps its
  // defaults, no calibration and attenuation 1.
  if (calibration == LockInCalibrationMode::Measured && stored.calibrationValid) {
    out.calibration = true;
    out.phase = stored.phase;
    out.attenuation = stored.attenuation;
  }
  if (mode == LockInMode::PiecewiseLinear && stored.plValid) {
    out.pl = true;
    out.plPhase = stored.plPhase;
    out.plD = stored.plD;
    out.plS = stored.plS;
  }
  return true;
}

LockInCorrection ReferenceCorrection_LockIn(LockInCalibrationMode calibration, LockInMode mode, double calPhase,
                                            double calAttenuation, double plPhase, double manualPhase,
                                            double manualAttenuation) {
  // Example: Measured, piecewise-linear, calPhase 10, calAttenuation 0.5, plPhase 30, manual 5 and
  // 2 give phase 45 and attenuation 1.0. With Manual, the same inputs give 5 and 2.
  if (calibration == LockInCalibrationMode::Manual) return {manualPhase, manualAttenuation};
  LockInCorrection c{calPhase + manualPhase, calAttenuation * manualAttenuation};
  if (mode == LockInMode::PiecewiseLinear) c.phase += plPhase;
  return c;
}
