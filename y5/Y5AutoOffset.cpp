// Automatic pipette offset and leak, the noise readings and the gentle
// clamp-mode change. The offset is searched by the shared zero-crossing
// search (numerics/LinSearch) on the mean pipette current.
#include "y5/Y5Auto.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"

#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "numerics/LinSearch.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>

namespace {

// Shorthands for the shared amplifier record and this board's search state. The offset step kept
// in the board state carries over from one search to the next.
Y5State& S() { return State_Y5Types; }
Y5BoardState& B() { return BoardState_Y5Base; }

// Samples taken per offset reading. Only the second half, 2400 of them, enters the mean.
constexpr int32_t kOffsetPoints = 4800;

// Moves the pipette offset until the mean current crosses zero; FALSE when
// the search ends at the DAC's range, runs out of passes or out of time.
bool AdjustVpOffset(double deadline) {
  Y5State& s = S();
  const Y5Scale& cal = Scale_Y5Scale;
  // A zero scale would divide by zero in the step bounds and the range below, so the search is
  // refused before anything is changed.
  if (s.StimDacScale == 0 || cal.kVpOffset == 0) return false;
  // The step bounds scale inversely with the stimulus DAC scale. With a scale of 10 the smallest
  // step is 3.125e-5 and the largest 6.25e-3.
  const double smallest = 3.125e-4 / s.StimDacScale;
  const double largest = 200 * smallest;
  double& step = B().OffsetStep;
  // The clamp writes back into the board state through the reference. A stored step that grew, for
  // example by Search_Y5Auto's eightfold widening, is held to at most 20 smallest steps.
  step = std::clamp(step, smallest, 20 * smallest);
  // The bounds are the offsets at which the calibrated DAC code, kVpOffset·offset + bVpOffset,
  // reaches 0 and just over 4095.
  const double low = -cal.bVpOffset / cal.kVpOffset;
  const double high = (4095.000000000001 - cal.bVpOffset) / cal.kVpOffset;
  // The pass budget is the range measured in starting steps: a range of 1.0 at step 0.01 allows
  // 100. The check at the end of the loop permits one reading more than that.
  const int32_t passes = static_cast<int32_t>((high - low) / step);
  LinSearchRecord search;
  Init_LinSearch(low, high, step, smallest, largest, search);
  for (int32_t pass = 0;; ++pass) {
    SetWaitCursor_Mouse();
    double interval = 20e-6;
    Sample_Y5AD(s.ImonAdc, interval, DataArray_Y5Auto, kOffsetPoints, false);
    double sum = 0;
    // Only points 2400 to 4799 are summed, so the samples taken right after the previous offset
    // change stay out of the mean.
    for (int32_t i = kOffsetPoints / 2; i < kOffsetPoints; ++i) sum += DataArray_Y5Auto[i];
    // The search receives the offset together with its mean current. Whatever it leaves in
    // s.VpOffset is then written to the board.
    Next_LinSearch(s.VpOffset, sum / (kOffsetPoints / 2), search);
    SetVpOffset_Y5Panel(s.VpOffset);
    // A search that finishes at the edge of the DAC range counts as a failure, even though it
    // converged.
    if (search.done) return !search.atLimit;
    if (GetTime_VexaBoards() > deadline) {
      // Only a timeout sets an error code. Running out of passes returns FALSE and leaves the code
      // untouched.
      Error_Y5Error = kTimeout_Y5Error;
      return false;
    }
    if (pass + 1 > passes) return false;
  }
}

// Measures with leak compensation off, filter and mux fixed, and the holding potential at minus
// the liquid junction. The first pass runs at gain 0 with a coarse step. If the user's gain was
// not 0, a second pass runs at that gain, with a step computed from the current gain read again
// after the change. Mux, filters and leak are put back afterwards; the offset is put back only on
// failure.
bool DoVpOffset(double deadline) {
  Y5State& s = S();
  ResetTempState_Y5Auto();
  const uint8_t filter1 = s.Filter1, gain = s.Gain, mux = s.Mux;
  const double f2 = s.F2Frequency, offset = s.VpOffset, leak = s.GLeak;
  SetGLeak_Y5Panel(0);
  SetGain_Y5Panel(0);
  SetFilter1_Y5Panel(2);
  SetMux_Y5Panel(14);
  SetVHold_Y5Panel(-s.VLiquidJunction);
  // The starting step is inversely proportional to the current gain: a gain of 1e9 gives 0.02,
  // which AdjustVpOffset then clamps.
  B().OffsetStep = 2e7 / s.RealCurrentGain;
  bool ok = AdjustVpOffset(deadline);
  if (gain != 0) {
    SetGain_Y5Panel(gain);
    if (ok) {
      B().OffsetStep = 2e7 / s.RealCurrentGain;
      ok = AdjustVpOffset(deadline);
    }
  }
  SetMux_Y5Panel(mux);
  SetFilter1_Y5Panel(filter1);
  // F2 frequency is written after Filter1, so the saved value is the last one written.
  SetF2Frequency_Y5Panel(f2);
  SetGLeak_Y5Panel(leak);
  // The search leaves the last value it tried, so on failure the offset from before the search is
  // restored.
  if (!ok) SetVpOffset_Y5Panel(offset);
  return ok;
}

}  // namespace

// Runs the full offset search under its own timeout. The finishing time is stored so that
// Search_Y5Auto waits SearchDelay before searching again.
bool VpOffset_Y5Auto() {
  const CursorShape shape = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  Error_Y5Error = 0;
  const bool ok = DoVpOffset(GetTime_VexaBoards() + TimeoutOffset_Y5Base);
  B().LastSearchTime = GetTime_VexaBoards();
  Flush_Y5Panel();
  SetCursorShape_Mouse(shape);
  return ok;
}

// A quicker repeat search at the present gain. While less than SearchDelay has passed since the
// last search, it returns FALSE at once with nothing changed. Otherwise the step is widened
// eightfold, within AdjustVpOffset's clamp. If the quick search fails, the old offset is restored
// and the full DoVpOffset runs within the same deadline. The value returned is still that of the
// quick search.
bool Search_Y5Auto() {
  Y5State& s = S();
  const double t = GetTime_VexaBoards();
  if (t < B().LastSearchTime + s.SearchDelay) return false;
  ResetTempState_Y5Auto();
  Error_Y5Error = 0;
  const CursorShape shape = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  const uint8_t filter1 = s.Filter1, mux = s.Mux;
  const double f2 = s.F2Frequency, offset = s.VpOffset, leak = s.GLeak;
  SetGLeak_Y5Panel(0);
  SetFilter1_Y5Panel(2);
  SetMux_Y5Panel(14);
  SetVHold_Y5Panel(-s.VLiquidJunction);
  B().OffsetStep *= 8;
  const double deadline = t + TimeoutOffset_Y5Base;
  const bool ok = AdjustVpOffset(deadline);
  SetMux_Y5Panel(mux);
  SetFilter1_Y5Panel(filter1);
  SetF2Frequency_Y5Panel(f2);
  SetGLeak_Y5Panel(leak);
  if (!ok) {
    SetVpOffset_Y5Panel(offset);
    DoVpOffset(deadline);
  }
  B().LastSearchTime = GetTime_VexaBoards();
  Flush_Y5Panel();
  SetCursorShape_Mouse(shape);
  return ok;
}

// Steps the holding potential 10 mV below and then above VHold, 2400 samples each. The current
// difference over the 20 mV is taken as leak conductance and added to GLeak. Two passes refine it,
// and only a residual below 1e-8 in the last pass counts as success. Any failure or error restores
// the original GLeak.
bool GLeak_Y5Auto() {
  Y5State& s = S();
  ResetTempState_Y5Auto();
  const CursorShape shape = GetCursorShape_Mouse();
  const double deadline = GetTime_VexaBoards() + TimeoutGLeak_Y5Base;
  Error_Y5Error = 0;
  const double leak = s.GLeak, f2 = s.F2Frequency;
  const uint8_t filter1 = s.Filter1, mux = s.Mux;
  SetMux_Y5Panel(14);
  SetFilter1_Y5Panel(2);
  constexpr int32_t kHalf = 2400;
  // The two levels are computed in stimulus-DAC volts and converted once to DAC units for the
  // whole stimulus array.
  double lowVolts = (s.VHold - 0.01) * s.StimDacScale;
  double highVolts = (s.VHold + 0.01) * s.StimDacScale;
  const int16_t lowUnits = static_cast<int16_t>(VoltsToDacUnits_JVT(s.StimDac, lowVolts));
  const int16_t highUnits = static_cast<int16_t>(VoltsToDacUnits_JVT(s.StimDac, highVolts));
  std::fill(StimArray_Y5Auto, StimArray_Y5Auto + kHalf, lowUnits);
  std::fill(StimArray_Y5Auto + kHalf, StimArray_Y5Auto + 2 * kHalf, highUnits);
  bool ok = false;
  for (int32_t pass = 0; pass < 2; ++pass) {
    SetWaitCursor_Mouse();
    // A timeout skips this pass but leaves the error set, which makes the whole call fail at the
    // end.
    if (GetTime_VexaBoards() > deadline) {
      Error_Y5Error = kTimeout_Y5Error;
      continue;
    }
    double interval = 60e-6;
    const bool sampled = StimAndSample_Y5AD(s.StimDac, s.ImonAdc, interval, StimArray_Y5Auto, DataArray_Y5Auto,
                                            2 * kHalf, false, false);
    // The holding potential is applied again after each stimulus.
    SetVHold_Y5Panel(s.VHold);
    if (!sampled) {
      Error_Y5Error = kAcquisition_Y5Error;
      ok = false;
      break;
    }
    double low = 0, high = 0;
    // Each mean uses only the last 1200 samples of its step.
    for (int32_t i = 1200; i < kHalf; ++i) low += DataArray_Y5Auto[i];
    for (int32_t i = 3600; i < 2 * kHalf; ++i) high += DataArray_Y5Auto[i];
    const double i1 = AdcRealUnitsToVolts_JVT(s.ImonAdc, low / 1200);
    const double i2 = AdcRealUnitsToVolts_JVT(s.ImonAdc, high / 1200);
    // Example: with the two means differing by 0.4 V and RealCurrentGain 1e9, g is 2e-8. That is
    // not below 1e-8, so this pass alone would not succeed.
    const double g = (i2 - i1) / (0.02 * s.RealCurrentGain);
    ok = g < 1e-8;
    SetGLeak_Y5Panel(s.GLeak + g);
  }
  SetMux_Y5Panel(mux);
  SetFilter1_Y5Panel(filter1);
  SetF2Frequency_Y5Panel(f2);
  if (!ok || Error_Y5Error != 0) {
    if (Error_Y5Error == 0) Error_Y5Error = kNoConvergence_Y5Error;
    ok = false;
    SetGLeak_Y5Panel(leak);
  }
  Flush_Y5Panel();
  SetCursorShape_Mouse(shape);
  return ok;
}

// Prepares the target mode before switching. For mode 2 the gain range is changed and the measured
// current is stored as CCIHold. For any other mode the measured voltage becomes VHold, rounded to
// 2 mV, with readings outside -0.2 to 0.1 replaced by 0. The function always returns TRUE.
bool SetModeGently_Y5Auto(int32_t mode) {
  Y5State& s = S();
  ResetTempState_Y5Auto();
  if (mode == 2) {
    const int32_t target = s.GainRange == 0 && s.HasCCHighGains ? 0 : 1;
    // When the range is raised, the gain is lowered to 0 first. When the range is lowered, gain 5
    // is set after the range change.
    if (s.GainRange < target) {
      SetGain_Y5Panel(0);
      SetRange_Y5Panel(target);
    } else if (s.GainRange > target) {
      SetRange_Y5Panel(target);
      SetGain_Y5Panel(5);
    }
    s.CCIHold = ReadImon_Y5Auto(500);
  } else {
    double v = ReadVmon_Y5Auto(500);
    if (v < -0.2 || v > 0.1) v = 0;
    // Example: -0.0673 is -33.65 steps, which rounds to -34, so VHold becomes -0.068.
    s.VHold = 0.002 * std::round(v / 0.002);
  }
  SetMode_Y5Panel(mode);
  return true;
}

// Sets the quick mux ADC mode before Variance_ADMeasure fills both outputs.
void MeasureVariance_Y5Auto(int32_t adc, double interval, double& segment, double& mean, bool quickMux) {
  ResetTempState_Y5Auto();
  SetQMuxAdc_Y5Panel(quickMux);
  Variance_ADMeasure(adc, interval, segment, mean);
}

// Takes the square root of the segment output, converts it to volts and divides by the current
// gain; the result is 0 when the gain is 0. Measure50HzNoise_Y5Auto differs only in using the mean
// output instead.
double MeasureNoise_Y5Auto() {
  const Y5State& s = S();
  double segment = 0, mean = 0;
  MeasureVariance_Y5Auto(s.ImonAdc, 1e-4, segment, mean, false);
  return s.RealCurrentGain != 0 ? AdcRealUnitsToVolts_JVT(s.ImonAdc, std::sqrt(segment)) / s.RealCurrentGain : 0.0;
}

double Measure50HzNoise_Y5Auto() {
  const Y5State& s = S();
  double segment = 0, mean = 0;
  MeasureVariance_Y5Auto(s.ImonAdc, 1e-4, segment, mean, false);
  return s.RealCurrentGain != 0 ? AdcRealUnitsToVolts_JVT(s.ImonAdc, std::sqrt(mean)) / s.RealCurrentGain : 0.0;
}
