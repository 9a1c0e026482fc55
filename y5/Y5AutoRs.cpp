// The Rs-compensation limit: the fraction is raised in steps until the
// current's answer to a square wave rings, lowered while it rings, with the
// step halved at each change down to 0.01; the change after that is the
// limit, and the fraction ends a back-off below it. Without a limit the
// compensation stays as the user had it.
#include "y5/Y5Auto.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

#include "interface/ADMeasure.h"
#include "interface/VexaBoards.h"

#include <algorithm>
#include <cmath>

namespace {

Y5State& S() { return State_Y5Types; }

constexpr int32_t kHalfPeriod = 200;
constexpr double kInterval = 5e-6;
constexpr int32_t kLastPass = 25;

// What the search switches, to be given back.
struct Saved {
  uint8_t cslowRange, mux, filter1;
  bool stimFilter, predOn;
  double fraction, prediction, f2;
  int32_t mode;
};

}  // namespace

bool MeasureRsComp_Y5Auto(double ratio, double deadline, bool& ringing) {
  const Y5State& s = S();
  const int32_t cycles = MaxCycles_Y5Auto(kHalfPeriod, s.CSlowCycles);
  double amplitude = s.CSlowStimVolts;
  if (!AutoSample_Y5Auto(amplitude, StimArray_Y5Auto, kHalfPeriod, cycles, kInterval, deadline, false)) return false;
  if (Error_Y5Error != 0) return false;
  AverageCycles_ADMeasure(kHalfPeriod, cycles, StimArray_Y5Auto, kArrayHigh_Y5Auto, SumArray_Y5Auto, kSumHigh_Y5Auto,
                          AvgArray_Y5Auto, kSumHigh_Y5Auto);
  int16_t* v = AvgArray_Y5Auto;
  double sum = 0;
  for (int32_t i = 159; i <= 198; ++i) sum += v[i];
  const int32_t baseline = static_cast<int32_t>(sum / 40);
  for (int32_t i = 0; i < kHalfPeriod; ++i) v[i] = static_cast<int16_t>(std::clamp(v[i] - baseline, -32768, 32767));
  double noise = 0;
  for (int32_t i = 159; i <= 198; ++i) noise += static_cast<double>(v[i]) * v[i];
  noise /= 40;
  int32_t p = 0;
  for (int32_t i = 1; i < kHalfPeriod; ++i) {
    if (v[i] > v[p]) p = i;
  }
  if (p == 0) return false;
  int32_t crossing = p;
  while (crossing < kHalfPeriod - 1 && v[crossing] > 0) ++crossing;
  if (crossing >= kHalfPeriod - 1) return false;
  const int32_t least = *std::min_element(v + crossing, v + kHalfPeriod);
  ringing = -least - 4 * std::sqrt(noise) > ratio * v[p];
  return true;
}

bool RsComp_Y5Auto(double ratio, double backOff) {
  Y5State& s = S();
  if (s.Mode == static_cast<uint8_t>(Y5ClampMode::CurrentClamp)) return false;
  ResetTempState_Y5Auto();
  const Saved saved{s.CSlowRange, s.Mux,           s.Filter1,         s.StimFilter, s.RsPredOn,
                    s.RsFraction, s.RsPredFraction, s.F2Frequency, GetRsMode_Y5Panel(s.RsTau)};
  SetCSlowRange_Y5Panel(0);
  SetStimFilter_Y5Panel(false);
  SetMux_Y5Panel(14);
  if (saved.mode == 0) SetRsMode_Y5Panel(2);
  SetRsCorrection_Y5Panel(0.4, 0.4, false);

  bool done = false, failed = false, first = true, wasRinging = false;
  double step = 0.04;
  const double deadline = GetTime_VexaBoards() + TimeoutRsComp_Y5Base;
  Error_Y5Error = 0;
  for (int32_t pass = 0; !done && !failed && pass <= kLastPass; ++pass) {
    bool ringing = false;
    failed = !MeasureRsComp_Y5Auto(ratio, deadline, ringing) || Error_Y5Error != 0;
    if (failed) break;
    step = ringing ? -std::abs(step) : std::abs(step);
    if (!first && ringing != wasRinging) {
      if (std::abs(step) > 0.011) step /= 2; else done = true;
    }
    first = false;
    wasRinging = ringing;
    SetRsComp_Y5Panel(done ? s.RsFraction - backOff : s.RsFraction + step);
  }

  if (!done) {
    // The user's compensation as it was: mode (with the filter it chose),
    // fraction and prediction. Also after the last pass without a limit: the
    // fraction reached then was never seen to ring, so it is no limit.
    SetRsMode_Y5Panel(saved.mode);
    SetFilter1_Y5Panel(saved.filter1);
    SetF2Frequency_Y5Panel(saved.f2);
    SetRsCorrection_Y5Panel(saved.fraction, saved.prediction, saved.predOn);
  } else {
    if (saved.mode != 0 && GetRsMode_Y5Panel(s.RsTau) != saved.mode) SetRsMode_Y5Panel(saved.mode);
    if (saved.predOn) SetRsCorrection_Y5Panel(s.RsFraction, s.RsFraction, true);
  }
  SetMux_Y5Panel(saved.mux);
  SetStimFilter_Y5Panel(saved.stimFilter);
  SetCSlowRange_Y5Panel(saved.cslowRange);
  Flush_Y5Panel();
  return done;
}
