/*
 * Decides whether a lock-in series may be computed with the calibration in force, by comparing the
 * wave's cycle with the cycles the calibrations were made for. It also handles the end of a
 * measured calibration or PL phase run. ValidSeries_LockInCalc changes shared state: it
 * invalidates calibrations in Critical_LockInCalc, turns a PL phase request into a recalculation
 * and can switch the calibration mode. ExecutionMode_LockInCalc and CalibrationFlag_LockInCalc are
 * set by the starting code and cleared by CheckCalibration_LockInCalc at every series end.
 */
#include "measure/LockInCalibration.h"

#include "base/Strings.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5Check.h"
#include "shell/Alert.h"
#include "stimulus/StimDecode.h"

#include <cmath>
#include <string>

int32_t ExecutionMode_LockInCalc = 0;
bool CalibrationFlag_LockInCalc = false;

namespace {

// Cycles 1 µs or more apart are different frequencies; the difference is
// taken in whole nanoseconds so that a cycle entered 1 µs away is not judged
// the same through rounding.
bool OtherCycle(double a, double b) { return std::llround(std::fabs(a - b) * 1e9) >= 1000; }
constexpr int32_t kBreakStatus = 4;

bool Is(LockInCalibrationMode mode) { return Settings_LockInCalc.calibration == static_cast<uint8_t>(mode); }

void Refuse(const char* text) {
  Beep_Alert();
  Alert_LockInWave(StrRef::FromC(text));
}

// The PL phase no longer belongs to the cycle: a request for none becomes a
// request to recalculate it.
void InvalidatePLPhase() {
  Critical_LockInCalc.plPhaseValid = false;
  if (PLPhaseComp_LockInCalc == 0) PLPhaseComp_LockInCalc = 2;
}

// Example: a cycle of 0.001 gives "1000 Hz". A zero or negative cycle shows "0 Hz".
std::string Hertz(double cycle) {
  return std::to_string(cycle > 0.0 ? std::lround(1.0 / cycle) : 0L) + " Hz";
}

}  // namespace

bool ValidSeries_LockInCalc(const StimulationRecord& sequence, StimChannelRecord& da, bool keepMode,
                            const LockInAmplCheck& amplifier) {
  LockInSettings& s = Settings_LockInCalc;
  CriticalParams_LockInCalc& c = Critical_LockInCalc;
  // Nothing is checked while the lock-in is off, the channel plays no lock-in wave, or a measured
  // calibration's sweep is acquired.
  if (s.mode == static_cast<uint8_t>(LockInMode::Off) || !(da.sineLockIn || da.squareLockIn) ||
      CalibrationFlag_LockInCalc)
    return true;
  // measuredValid starts TRUE here and is cleared only by a cycle mismatch below, so a FALSE from
  // an earlier series does not linger.
  c.measuredValid = true;
  const double cycle = GetLockInCycle_LockIn(da);
  // Example: a 1 ms cycle at 10 µs sampling gives 100 points. Without a positive interval it gives
  // 0.
  const int64_t points = sequence.sampleInterval > 0.0 ? std::llround(cycle / sequence.sampleInterval) : 0;

  if (da.lockInCount3 > 0) {
    if (!Is(LockInCalibrationMode::Manual)) {
      // The request is cleared in the caller's channel record before refusing.
      da.lockInCount3 = 0;
      Refuse("\"Stimulus trace\" allowed only with manual calibration.");
      return false;
    }
    // 100 points passes, 50 does not, and 0 passes as well.
    if (points % 4 != 0) {
      Refuse("\"Stimulus trace\" requires that points-per-cycle is a multiple of 4.");
      return false;
    }
  }

  if (Is(LockInCalibrationMode::Calculated)) {
    // This is -1 when the calculated calibration has no interval, so no series matches it then.
    const int64_t calibrated = c.interval > 0.0 ? std::llround(c.cycle / c.interval) : -1;
    if (points != calibrated) c.calculatedValid = false;
    // A points mismatch alone keeps the PL phase; only a different cycle drops it.
    if (OtherCycle(c.cycle, cycle)) {
      c.calculatedValid = false;
      InvalidatePLPhase();
    }
  }

  // This also runs in Calculated or Manual mode, but there it only clears the flag.
  if (OtherCycle(s.cycle, cycle)) {
    c.measuredValid = false;
    if (Is(LockInCalibrationMode::Measured)) {
      InvalidatePLPhase();
      std::string last;
      // With keepMode the mode stays Measured, so the measured test below refuses the series.
      if (!keepMode) {
        s.calibration = static_cast<uint8_t>(LockInCalibrationMode::Calculated);
        InternalCalibration_LockInCalc();
        last = "Calculated Calibration is used!";
      }
      const std::string text = "LockIn ERROR in Sine Frequency. \rSelected Sine Frequency:    " + Hertz(cycle) +
                               "\rCalibrated Sine Frequency: " + Hertz(s.cycle) + "\r" + last;
      Refuse(text.c_str());
    }
  }

  if (Is(LockInCalibrationMode::Measured) && !c.measuredValid) return false;
  if (amplifier.state == nullptr) return true;
  // The measured calibration is tested again afterwards, so a change to measuredValid made during
  // the YMP5/16 check still refuses the series.
  if (!ValidY5Params_LockInY5(*amplifier.state, amplifier.readChannel, keepMode, amplifier.amplIndex)) return false;
  return !Is(LockInCalibrationMode::Measured) || c.measuredValid;
}

bool ValidCalibrationSequence_LockInCalc(TreeNode sequence, bool alert) {
  bool valid = false;
  // Only the first channel is examined. A missing sequence or channel leaves valid FALSE.
  TreeNode channel = sequence != nullptr ? Child_Stim(sequence, 1) : nullptr;
  const StimChannelRecord* c = channel != nullptr ? AsChannel_Stim(channel) : nullptr;
  if (c != nullptr && AsStimulation_Stim(sequence)->usesLockIn && IsLockInStimulus_LockIn(*c)) {
    TreeNode timing = GetChannelTimeSource_StimDecode(channel);
    // Segments without points in sweep 1, or not stored, are skipped, and the first remaining
    // segment decides. A stored square before the sine is therefore valid only with a square
    // lock-in.
    for (int32_t k = 1; k <= Count_Stim(timing); ++k) {
      int64_t first = 0, count = 0;
      SegmentSamples_StimDecode(1, sequence, channel, k, first, count);
      const StimSegmentRecord& segment = *AsSegment_Stim(Child_Stim(timing, k));
      if (count <= 0 || segment.storeKind == static_cast<uint8_t>(SegmentStoreKind::NotStored)) continue;
      const auto kind = static_cast<SegmentClass>(segment.segClass);
      valid = (kind == SegmentClass::Sine && c->sineLockIn) || (kind == SegmentClass::Square && c->squareLockIn);
      break;
    }
  }
  if (!valid && alert) Refuse("There has to be at least one stored Sine Segment in the 1. Channel for a calibration!");
  return valid;
}

void InternalCalibration_LockInCalc() {
  if (Is(LockInCalibrationMode::Calculated))
    Critical_LockInCalc.calculatedValid = false;
  else if (Is(LockInCalibrationMode::Measured))
    GetLockInParams_LockInCalc();
}

void CheckCalibration_LockInCalc(int32_t runStatus) {
  // Only a measured calibration run ending below the break status reloads its parameters. The
  // three flags are cleared whatever the status.
  if (runStatus < kBreakStatus && ExecutionMode_LockInCalc == 1) {
    Critical_LockInCalc.measuredValid = true;
    GetLockInParams_LockInCalc();
  }
  ExecutionMode_LockInCalc = 0;
  PLPhaseComp_LockInCalc = 0;
  CalibrationFlag_LockInCalc = false;
}

PiecewiseLinearValues PiecewiseLinear_LockInCalc(double omegaC, double g0, double gSeries) {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  // Example: omegaC 1, g0 0, gSeries 1 gives phase -90, wrapped to 270, with d = 1 and s = 2.
  double phase = g0 != 0.0 ? 2.0 * (std::atan(omegaC / g0) - std::atan(omegaC / (g0 + gSeries))) * kDegrees - 180.0
                           : -2.0 * std::atan(omegaC / gSeries) * kDegrees;
  while (phase > 360.0) phase -= 360.0;
  while (phase < 0.0) phase += 360.0;
  const double d = (g0 * g0 + omegaC * omegaC) / (gSeries * gSeries);
  return {phase, d, d + 1.0 + 2.0 * g0 / gSeries};
}
