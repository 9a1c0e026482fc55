// Automatic C-fast. The lookup method turns the averaged response into a
// 16-point response function and the calibration's matrices of the time
// constant's row into corrections of the two amplitudes and the time
// constant, until the corrections are small. The computed method moves the
// charge of the fast transient into the second amplitude, then chooses the
// time constant among the calibrated ones by the smallest remaining
// transient.
#include "y5/Y5Auto.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"

#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>

namespace {

Y5State& S() { return State_Y5Types; }

// Window lengths, in points, of the amplitude step and the time-constant scan.
struct Counts {
  int32_t amplitude = 0;
  int32_t scan = 0;
};

// The charge per volt of the fast transient over `count` points from
// `first`, less the next `count` points; 0 after an error.
double DeltaIntegral(double amplitude, double interval, double deadline, int32_t cycles, int32_t first,
                     int32_t count) {
  // The half period holds the first point plus two windows. For example, count 7 gives h = 15 with
  // windows 1..7 and 8..14.
  const int32_t h = first + 2 * count;
  // `amplitude` is a local copy, so any halving carries into DoDelta_Y5Auto below. A clipped
  // result without an error is still used.
  AutoSample_Y5Auto(amplitude, StimArray_Y5Auto, h, cycles, interval, deadline, false);
  if (Error_Y5Error != 0) return 0;
  AverageHalves_Y5Auto(h, cycles);
  // The sums accumulate over all cycles, hence the division by `cycles`.
  return DoDelta_Y5Auto(S().MuxAdc, amplitude, SumArray_Y5Auto, interval, first, count) / cycles;
}

bool DoCFastOnce(double tolerance, double interval, double deadline, Counts counts) {
  Y5State& s = S();
  for (int32_t round = 0; round < 6; ++round) {
    // Dividing by the current gain turns the integral into the charge change added to amplitude 2.
    const double delta = DeltaIntegral(0.01, interval, deadline, 10, 1, counts.amplitude) / s.RealCurrentGain;
    if (Error_Y5Error != 0) return false;
    const double second = s.CFastAmp2 + delta;
    // A negative amplitude 2 moves its deficit into amplitude 1. For example, amp2 1e-13 with
    // delta −3e-13 gives second −2e-13: amp1 drops by 2e-13 and amp2 becomes 0.
    if (second < 0) {
      SetCFast1_Y5Panel(s.CFastAmp1 + second);
      SetCFast2_Y5Panel(0);
    } else {
      SetCFast2_Y5Panel(second);
    }
    // The step is applied even on the round that meets the tolerance; at most 6 rounds are run.
    if (std::abs(delta) < tolerance) break;
  }
  double best = 1e20;
  double chosen = s.CFastTau;
  bool found = false;
  // Tries all 16 calibrated time constants and keeps the smallest remaining integral. The strict <
  // keeps the first of equal readings.
  for (int32_t j = 0; j < 16; ++j) {
    SetCFastTau_Y5Panel(Scale_Y5Scale.CFastTaus[j]);
    const double r = std::abs(DeltaIntegral(0.01, interval, deadline, 10, 1, counts.scan));
    if (Error_Y5Error != 0) return false;
    if (r < best) {
      best = r;
      // Reads back the time constant as the setter left it in the state.
      chosen = s.CFastTau;
      found = true;
    }
  }
  SetCFastTau_Y5Panel(chosen);
  return found;
}

// One calibration block: 1 leading value, then three 16×16 matrices at offsets 1, 257 and 513 (1 +
// 3 × 256 = 769).
constexpr int32_t kBlock = 769;
constexpr int32_t kPoints = 16;

// The response function of the last square wave (A/V per point); FALSE when
// it clipped at every amplitude or on an error.
bool GetFunction(double interval, double& amplitude, int32_t cycles, double deadline, float (&f)[kPoints]) {
  const Y5State& s = S();
  // Half period of 16 points, so one period is 32 samples.
  const bool ok = AutoSample_Y5Auto(amplitude, StimArray_Y5Auto, kPoints, cycles, interval, deadline, false);
  if (Error_Y5Error != 0) return false;
  AverageCycles_ADMeasure(kPoints, cycles, StimArray_Y5Auto, kArrayHigh_Y5Auto, SumArray_Y5Auto, kSumHigh_Y5Auto,
                          AvgArray_Y5Auto, kSumHigh_Y5Auto);
  const double unitsPerVolt = 1.0 / AdcRealUnitsToVolts_JVT(s.MuxAdc, 1.0);
  // Counts per volt × amplitude × gain × 2 × cycles, so each f[k] is the second half's sum minus
  // the first's, per volt of stimulus.
  const double scale = unitsPerVolt * amplitude * s.RealCurrentGain * 2 * cycles;
  for (int32_t k = 0; k < kPoints; ++k) {
    f[k] = static_cast<float>((static_cast<double>(SumArray_Y5Auto[k + kPoints]) - SumArray_Y5Auto[k]) / scale);
  }
  return ok;
}

// Working values of one lookup run. `filter` is the filter to return to after a fallback. `small`
// tells whether the last correction stayed below the convergence limits.
struct Lookup {
  double deadline = 0;
  int32_t cycles = 40;
  int32_t block = 1;
  int32_t filter = 1;
  bool measuredOk = false;
  bool small = false;
};

// Filter 2 uses block 0. Otherwise gain range 2 uses block 2, and any other range block 1.
int32_t BlockFor(int32_t filter1) {
  if (filter1 == 2) return 0;
  return S().GainRange == 2 ? 2 : 1;
}

}  // namespace

int32_t CFastRow_Y5Auto(double tau) {
  // Examples: 3 us → 6 − 1 = 5; 0.2 us → −1, clamped to 0; 10 us → 19, clamped to 15.
  const int32_t r = static_cast<int32_t>(std::lround(2e6 * tau)) - 1;
  return std::clamp(r, 0, 15);
}

double DotProduct_Y5Auto(const float* a, const float* b, int32_t n) {
  double sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += static_cast<double>(a[k]) * b[k];
  return sum;
}

void CFastCorrection_Y5Auto(const float* f, int32_t block, bool adjustTau, bool measuredOk) {
  Y5State& s = S();
  const int32_t r = CFastRow_Y5Auto(s.CFastTau);
  const float* base = CFastTable_Y5Auto + block * kBlock;
  // Row r of the first and second matrices, each a 16-point dot product with f.
  const double d1 = DotProduct_Y5Auto(base + 1 + r * kPoints, f, kPoints);
  const double d2 = DotProduct_Y5Auto(base + 257 + r * kPoints, f, kPoints);
  if (adjustTau && measuredOk) {
    const double d3 = DotProduct_Y5Auto(base + 513 + r * kPoints, f, kPoints);
    // The 2e-13 term keeps the divisor above zero. A clamp of ±2.5 limits one change to 0.75 us.
    // The row r was chosen from the time constant before this change.
    const double q = std::clamp(d3 / (std::abs(s.CFastAmp2) + 2e-13), -2.5, 2.5);
    s.CFastTau = std::max(s.CFastTau - 3e-7 * q, 1.5e-6);
    SetCFastTau_Y5Panel(s.CFastTau);
  }
  s.CFastAmp1 -= d1;
  s.CFastAmp2 -= d2;
  // Example: amp1 −1e-13 and amp2 5e-13 give amp2 4e-13 and amp1 0. When both are negative, this
  // branch sets both to 0.
  if (s.CFastAmp1 < 0) {
    s.CFastAmp2 = std::max(s.CFastAmp1 + s.CFastAmp2, 0.0);
    s.CFastAmp1 = 0;
  } else if (s.CFastAmp2 < 0) {
    s.CFastAmp1 = std::max(s.CFastAmp1 + s.CFastAmp2, 0.0);
    s.CFastAmp2 = 0;
  }
  SetCFast1_Y5Panel(s.CFastAmp1);
  SetCFast2_Y5Panel(s.CFastAmp2);
}

namespace {

// `block` is saved and restored, so a fallback to block 0 lasts one correction only; the filter is
// likewise returned to `l.filter`.
void SetAmpsAndTau(Lookup& l, bool adjustTau) {
  Y5State& s = S();
  double amplitude = 0.01;
  const int32_t block = l.block;
  float f[kPoints] = {};
  // The leading float of each block is passed as the sample interval.
  l.measuredOk = GetFunction(CFastTable_Y5Auto[l.block * kBlock], amplitude, l.cycles, l.deadline, f);
  if (Error_Y5Error != 0) return;
  const double oldTau = s.CFastTau, old1 = s.CFastAmp1, old2 = s.CFastAmp2;
  // Falls back when clipping persisted, or when the amplitude was halved below 0.01 V. Only filter
  // 1 switches to filter 2 and block 0. The amplitudes are corrected even if that retry failed;
  // the time constant changes only when measuredOk.
  if (!l.measuredOk || amplitude < 0.009) {
    l.small = false;
    if (s.Filter1 == 1) {
      SetFilter1_Y5Panel(2);
      l.block = 0;
      amplitude = 0.01;
      l.measuredOk = GetFunction(CFastTable_Y5Auto[0], amplitude, l.cycles, l.deadline, f);
      if (Error_Y5Error != 0) return;
    }
  } else {
    l.small = true;
    l.measuredOk = true;
  }
  CFastCorrection_Y5Auto(f, l.block, adjustTau, l.measuredOk);
  if (l.small) {
    // Uses the net sum of both amplitude changes, so charge moved between them counts as small.
    // The time constant must also have moved by less than 1 us.
    l.small = std::abs((old1 - s.CFastAmp1) + (old2 - s.CFastAmp2)) < 1e-13 && std::abs(oldTau - s.CFastTau) < 1e-6;
  }
  l.block = block;
  if (s.Filter1 != l.filter) SetFilter1_Y5Panel(l.filter);
}

}  // namespace

bool CFastLookup_Y5Auto() {
  Y5State& s = S();
  // Restoring any kept C-slow configuration first means the snapshot below holds the user's
  // settings.
  ResetTempState_Y5Auto();
  Lookup l;
  l.deadline = GetTime_VexaBoards() + TimeoutCFast_Y5Base;
  Error_Y5Error = 0;
  const uint8_t filter1 = s.Filter1, mux = s.Mux, gain = s.Gain;
  const double f2 = s.F2Frequency, rsFraction = s.RsFraction, amp1 = s.CFastAmp1, amp2 = s.CFastAmp2;
  const bool rsOn = s.RsOn, stimFilter = s.StimFilter;
  SetRsOn_Y5Panel(false);
  SetRsFraction_Y5Panel(0);
  SetMux_Y5Panel(14);
  SetStimFilter_Y5Panel(false);
  SetGain_Y5Panel(0);
  // A filter other than 1 or 2 is forced to 1. `l.filter` takes the forced value, while the
  // original filter1 is restored at the end.
  if (s.Filter1 != 1 && s.Filter1 != 2) SetFilter1_Y5Panel(1);
  l.filter = s.Filter1;
  l.block = BlockFor(s.Filter1);
  // 4800/32 − 2 = 148, so all 40 cycles are kept.
  l.cycles = MaxCycles_Y5Auto(kPoints, 40);
  int32_t smallSteps = 0;
  int32_t limit = 20;
  // Three small steps (not necessarily consecutive) are needed. A first run gets up to 21 passes.
  // After that, runs start with one step credited and get 11 passes; the pass test follows the
  // increment.
  if (BoardState_Y5Base.CFastDone != 0) {
    smallSteps = 1;
    limit = 10;
  } else {
    BoardState_Y5Base.CFastDone = 1;
  }
  int32_t pass = 0;
  do {
    SetAmpsAndTau(l, true);
    if (Error_Y5Error != 0) break;
    ++pass;
    if (l.small) ++smallSteps;
  } while (smallSteps <= 2 && pass <= limit);
  // One last correction with the time constant held.
  if (Error_Y5Error == 0) SetAmpsAndTau(l, false);
  // After an error only the amplitudes are put back, and the run counts as unmeasured.
  if (Error_Y5Error != 0) {
    l.measuredOk = false;
    SetCFast1_Y5Panel(amp1);
    SetCFast2_Y5Panel(amp2);
  }
  SetFilter1_Y5Panel(filter1);
  SetF2Frequency_Y5Panel(f2);
  SetRsOn_Y5Panel(rsOn);
  SetRsFraction_Y5Panel(rsFraction);
  SetMux_Y5Panel(mux);
  SetGain_Y5Panel(gain);
  SetStimFilter_Y5Panel(stimFilter);
  if (l.measuredOk && smallSteps > 2) {
    s.AutoCFastStatus = 1;
    return true;
  }
  if (Error_Y5Error == 0) Error_Y5Error = kNoConvergence_Y5Error;
  s.AutoCFastStatus = 2;
  return false;
}

bool CFastComputed_Y5Auto() {
  Y5State& s = S();
  struct Choice {
    int32_t gain;
    double tolerance;
  };
  // Gain setting and tolerance per gain range. A gain range above 2 returns FALSE before any
  // setting changes, without an error code or status.
  static const Choice kHigh[3] = {{4, 1e-12}, {1, 2e-13}, {0, 1e-13}};
  static const Choice kNormal[3] = {{5, 1e-13}, {3, 2e-14}, {0, 1e-14}};
  if (s.GainRange > 2) return false;
  const CursorShape shape = GetCursorShape_Mouse();
  ResetTempState_Y5Auto();
  const double deadline = GetTime_VexaBoards() + TimeoutCFast_Y5Base;
  Error_Y5Error = 0;
  const uint8_t filter1 = s.Filter1, gain = s.Gain, mux = s.Mux;
  const double f2 = s.F2Frequency, amp1 = s.CFastAmp1, amp2 = s.CFastAmp2;
  const bool stimFilter = s.StimFilter, rsOn = s.RsOn;
  const Choice c = (s.CFastHigh ? kHigh : kNormal)[s.GainRange];
  // Example: high mode gives windows of 9 and 3 points, so half periods of 19 and 7.
  const Counts counts = s.CFastHigh ? Counts{9, 3} : Counts{7, 2};
  SetGain_Y5Panel(c.gain);
  SetFilter1_Y5Panel(1);
  SetMux_Y5Panel(14);
  SetStimFilter_Y5Panel(false);
  SetRsOn_Y5Panel(false);
  bool result = DoCFastOnce(c.tolerance, 5e-6, deadline, counts);
  // The second step-and-scan pass runs only after an error-free first; its result decides.
  if (Error_Y5Error == 0) result = DoCFastOnce(c.tolerance, 5e-6, deadline, counts);
  // Only the amplitudes are restored; the scanned time constant stays.
  if (Error_Y5Error != 0) {
    SetCFast1_Y5Panel(amp1);
    SetCFast2_Y5Panel(amp2);
  }
  SetFilter1_Y5Panel(filter1);
  SetF2Frequency_Y5Panel(f2);
  SetGain_Y5Panel(gain);
  SetMux_Y5Panel(mux);
  SetStimFilter_Y5Panel(stimFilter);
  SetRsOn_Y5Panel(rsOn);
  if (result) {
    s.AutoCFastStatus = 1;
  } else {
    s.AutoCFastStatus = 2;
    if (Error_Y5Error == 0) Error_Y5Error = kNoConvergence_Y5Error;
  }
  SetCursorShape_Mouse(shape);
  return result;
}

// A table whose blocks name no sample interval (a file of zeros) holds no
// calibration: the lookup method would take its zero corrections for a
// converged compensation.
bool TableUsable() {
  for (int32_t block = 0; block < 3; ++block) {
    // !(x > 0) also rejects negative and NaN leading values.
    if (!(CFastTable_Y5Auto[block * kBlock] > 0)) return false;
  }
  return true;
}

bool CFast_Y5Auto() {
  const bool computed =
      State_Y5Types.CFastHigh || ComputedCFast_Y5Base || !CFastFileLoaded_Y5Init || !TableUsable();
  const bool result = computed ? CFastComputed_Y5Auto() : CFastLookup_Y5Auto();
  Flush_Y5Panel();
  return result;
}
