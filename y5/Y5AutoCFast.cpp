// Automatic C-fast, the computed method: the charge of the fast transient is
// moved into the second amplitude, then the time constant is chosen among
// the calibrated ones by the smallest remaining transient.
#include "y5/Y5Auto.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"

#include "interface/VexaBoards.h"
#include "shell/Mouse.h"

#include <cmath>

namespace {

Y5State& S() { return State_Y5Types; }

struct Counts {
  int32_t amplitude = 0;
  int32_t scan = 0;
};

// The charge per volt of the fast transient over `count` points from
// `first`, less the next `count` points; 0 after an error.
double DeltaIntegral(double amplitude, double interval, double deadline, int32_t cycles, int32_t first,
                     int32_t count) {
  const int32_t h = first + 2 * count;
  AutoSample_Y5Auto(amplitude, StimArray_Y5Auto, h, cycles, interval, deadline, false);
  if (Error_Y5Error != 0) return 0;
  AverageHalves_Y5Auto(h, cycles);
  return DoDelta_Y5Auto(S().MuxAdc, amplitude, SumArray_Y5Auto, interval, first, count) / cycles;
}

bool DoCFastOnce(double tolerance, double interval, double deadline, Counts counts) {
  Y5State& s = S();
  for (int32_t round = 0; round < 6; ++round) {
    const double delta = DeltaIntegral(0.01, interval, deadline, 10, 1, counts.amplitude) / s.RealCurrentGain;
    if (Error_Y5Error != 0) return false;
    const double second = s.CFastAmp2 + delta;
    if (second < 0) {
      SetCFast1_Y5Panel(s.CFastAmp1 + second);
      SetCFast2_Y5Panel(0);
    } else {
      SetCFast2_Y5Panel(second);
    }
    if (std::abs(delta) < tolerance) break;
  }
  double best = 1e20;
  double chosen = s.CFastTau;
  bool found = false;
  for (int32_t j = 0; j < 16; ++j) {
    SetCFastTau_Y5Panel(Scale_Y5Scale.CFastTaus[j]);
    const double r = std::abs(DeltaIntegral(0.01, interval, deadline, 10, 1, counts.scan));
    if (Error_Y5Error != 0) return false;
    if (r < best) {
      best = r;
      chosen = s.CFastTau;
      found = true;
    }
  }
  SetCFastTau_Y5Panel(chosen);
  return found;
}

}  // namespace

bool CFastComputed_Y5Auto() {
  Y5State& s = S();
  struct Choice {
    int32_t gain;
    double tolerance;
  };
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
  const Counts counts = s.CFastHigh ? Counts{9, 3} : Counts{7, 2};
  SetGain_Y5Panel(c.gain);
  SetFilter1_Y5Panel(1);
  SetMux_Y5Panel(14);
  SetStimFilter_Y5Panel(false);
  SetRsOn_Y5Panel(false);
  bool result = DoCFastOnce(c.tolerance, 5e-6, deadline, counts);
  if (Error_Y5Error == 0) result = DoCFastOnce(c.tolerance, 5e-6, deadline, counts);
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

bool CFast_Y5Auto() {
  const bool result = CFastComputed_Y5Auto();
  Flush_Y5Panel();
  return result;
}
