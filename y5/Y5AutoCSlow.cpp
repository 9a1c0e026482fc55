// Automatic C-slow: a small square wave around the holding potential, the
// charge and time course of the averaged slow transient from three
// integrals, corrections of C-slow and the series conductance until they
// are small; the first estimate comes from a measurement with the C-slow
// compensation off. On request one uncompensated pass fits the second,
// slower component, which later runs take off every averaged response.
#include "y5/Y5Auto.h"

#include "y5/Y5CSlowFit.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>

// Reset at the start of each tracking loop and set only when it ends normally, so early returns
// leave it 0.
int32_t CSlowPasses_Y5Auto = 0;

namespace {

Y5State& S() { return State_Y5Types; }
Y5BoardState& B() { return BoardState_Y5Base; }

// The working values of one run.
struct Run {
  double deadline = 0;
  int32_t cycles = 10;
  double scale = 0;          // 1 / (cycles x current gain)
  double fitScale = 0;       // a sum to amperes
  double amplitude = 0;      // V
  double tau = 0;            // s
  double interval = 0;
  double tauPoints = 0;
  int32_t n = 1;             // tau in whole points
  int32_t latency = 1;
  // D, I1 and I2 of the last evaluated pass are used again by CSlow_Y5Auto for the membrane
  // conductance.
  double D = 0, I1 = 0, I2 = 0;
  bool sampleOk = false;
  // Calls to InitCSlow since the loop began; more than 3 end the run.
  int32_t reinits = 0;
};

void Assign(Run& r, double dC, double dG, bool reset) {
  Y5State& s = S();
  if (s.CSlowRangeOffPending) {
    // A pending range-off zeroes both, and the floors below then set them to 1e-10 and 5e-14.
    s.CSlow = s.GSeries = 0;
  } else {
    if (reset) s.CSlow = s.GSeries = 0;
    s.GSeries += dG;
    s.CSlow += dC;
  }
  s.GSeries = std::max(s.GSeries, 1e-10);
  s.CSlow = std::max(s.CSlow, 5e-14);
  SetGSeries_Y5Panel(s.GSeries);
  SetCSlow_Y5Panel(s.CSlow);
  // Example: C-slow 20 pF and G-series 100 nS give tau 200 us.
  r.tau = s.GSeries > 0 ? s.CSlow / s.GSeries : r.tau;
}

void RecordWave(int32_t h) {
  // The half period and holding potential of the last template sent. A kept configuration can
  // re-send DataArray_Y5Auto only when both still match.
  B().CSlowHalfPeriod = h;
  B().CSlowHold = S().VHold;
}

bool InitCSlow(Run& r) {
  Y5State& s = S();
  r.tau = 160e-6;
  ++r.reinits;
  const uint8_t range = s.CSlowRange;
  // The estimate is measured with C-slow compensation off; the range is restored below.
  SetCSlowRange_Y5Panel(0);
  double delay = 0, minInterval = 0;
  for (int32_t pass = 0; pass <= 5; ++pass) {
    r.interval = std::min(GoodSampInt_Y5Auto(r.tau, delay, minInterval), 4e-3);
    // Example: delay 59 us and interval 40 us give int(2.95) + 1 = 3.
    r.latency = static_cast<int32_t>(2 * delay / r.interval) + 1;
    r.sampleOk = AutoSample_Y5Auto(r.amplitude, StimArray_Y5Auto, 50, r.cycles, r.interval, r.deadline, true);
    if (Error_Y5Error != 0) return false;
    RecordWave(50);
    AverageCycles_ADMeasure(50, r.cycles, StimArray_Y5Auto, kArrayHigh_Y5Auto, SumArray_Y5Auto, kSumHigh_Y5Auto,
                            AvgArray_Y5Auto, kSumHigh_Y5Auto);
    // These are per-half sums from AverageCycles_ADMeasure, scaled by 2 × amplitude. DoCSlow uses
    // 4 × amplitude on AverageHalves_Y5Auto's differences.
    if (s.HasCSlow2 && !s.CSlowRangeOffPending &&
        !DoSubtract_Y5CSlowFit(SumArray_Y5Auto, 2 * r.amplitude, r.interval, r.fitScale, 50, r.latency)) {
      s.HasCSlow2 = false;
    }
    double amplitude = 0, base = 0;
    r.sampleOk = GetTauFromSquareWave_ADMeasure(r.latency, 50, r.cycles, r.interval, true, SumArray_Y5Auto,
                                                kSumHigh_Y5Auto, r.tauPoints, amplitude, base) &&
                 r.sampleOk;
    // Aims for 3..10 points per tau. Too slow doubles tau; too fast multiplies it by 0.4 unless
    // the interval is already the shortest. Up to 6 passes.
    if (r.tauPoints > 10) {
      r.sampleOk = false;
      r.tau *= 2;
    } else if (r.tauPoints < 3 && r.interval > minInterval) {
      r.sampleOk = false;
      r.tau *= 0.4;
    } else {
      r.tau = r.tauPoints * r.interval;
    }
    if (r.sampleOk) break;
  }
  if (r.sampleOk) {
    SampParams_Y5Auto(r.interval, r.tauPoints, delay, r.n, r.latency);
    // The integrals need latency + 4n points inside the 50-point half period. c0 comes from 2n
    // points scaled by 1/0.75, and the conductance is c0 over tau.
    if (r.latency + 4 * r.n < 50) {
      for (int32_t i = 0; i < 50; ++i) SumArray_Y5Auto[i] -= SumArray_Y5Auto[i + 50];
      const double c0 =
          DoDelta_Y5Auto(s.MuxAdc, r.amplitude, SumArray_Y5Auto, r.interval, r.latency, 2 * r.n) * r.scale / 0.75;
      Assign(r, c0, c0 / (r.tauPoints * r.interval), true);
    } else {
      r.sampleOk = false;
    }
  }
  // Later passes start from the configured stimulus, whatever halving happened here.
  r.amplitude = s.CSlowStimVolts;
  SetCSlowRange_Y5Panel(range);
  return true;
}

bool DoCSlow(Run& r) {
  Y5State& s = S();
  r.amplitude = s.CSlowStimVolts;
  bool converged = false;
  // Only the first run on a board measures from scratch; later runs start from the present C-slow
  // and G-series.
  if (B().CSlowInitialised == 0) {
    B().CSlowInitialised = 1;
    if (!InitCSlow(r)) return false;
  } else {
    r.tau = s.GSeries > 0 ? s.CSlow / s.GSeries : 160e-6;
    r.sampleOk = true;
  }
  r.reinits = 0;
  int32_t pass = 0;
  CSlowPasses_Y5Auto = 0;
  bool going = true;
  const bool testDac = s.StimViaTestDac && s.ExtStimPath == 1;
  while (going && !converged) {
    SetWaitCursor_Mouse();
    double delay = 0, minInterval = 0;
    r.interval = GoodSampInt_Y5Auto(r.tau, delay, minInterval);
    r.tauPoints = r.tau / r.interval;
    SampParams_Y5Auto(r.interval, r.tauPoints, delay, r.n, r.latency);
    int32_t h = r.latency + 4 * r.n;
    // A wave longer than 50 points is still acquired, but not evaluated, and the loop ends
    // unconverged.
    if (h > 50) {
      h = 50;
      going = false;
    } else if (s.CSlowRangeOffPending) {
      h = 50;
    }
    // With the configuration kept and the same half period and holding potential, the existing
    // template is re-sent without the clipping search. sampleOk keeps its previous value, so the
    // deadline is checked here.
    if (B().TempStateSaved != 0 && h == B().CSlowHalfPeriod && s.VHold == B().CSlowHold &&
        !s.CSlowRangeOffPending) {
      if (GetTime_VexaBoards() > r.deadline) {
        Error_Y5Error = kTimeout_Y5Error;
        return false;
      }
      double interval = r.interval;
      if (!StimAndSample_Y5AD(testDac ? s.TestDac : s.StimDac, s.MuxAdc, interval, DataArray_Y5Auto,
                              StimArray_Y5Auto, PointsFromCycles_Y5Auto(h, r.cycles), testDac, true)) {
        Error_Y5Error = kAcquisition_Y5Error;
        return false;
      }
    } else {
      r.sampleOk = AutoSample_Y5Auto(r.amplitude, StimArray_Y5Auto, h, r.cycles, r.interval, r.deadline, true);
      if (Error_Y5Error != 0) return false;
      RecordWave(h);
    }
    if (!(r.sampleOk && going)) {
      going = false;
      continue;
    }
    AverageHalves_Y5Auto(h, r.cycles);
    if (s.CSlowRangeOffPending &&
        !DoFit_Y5CSlowFit(SumArray_Y5Auto, 4 * r.amplitude, r.interval, r.fitScale, h, r.latency)) {
      s.HasCSlow2 = false;
    }
    if (s.HasCSlow2 &&
        !DoSubtract_Y5CSlowFit(SumArray_Y5Auto, 4 * r.amplitude, r.interval, r.fitScale, h, r.latency)) {
      s.HasCSlow2 = false;
    }
    const int32_t n = r.n, k = r.latency;
    // Example n = 5, k = 2: D is points 2..6 minus 7..11, I1 is points 2..21, and I2 is points
    // 12..21.
    r.D = DoDelta_Y5Auto(s.MuxAdc, r.amplitude, SumArray_Y5Auto, r.interval, k, n) * r.scale;
    r.I1 = IntFromTo_Y5Auto(s.MuxAdc, r.amplitude, SumArray_Y5Auto, r.interval, k, 4 * n) * r.scale;
    r.I2 = IntFromTo_Y5Auto(s.MuxAdc, r.amplitude, SumArray_Y5Auto, r.interval, k + 2 * n, 2 * n) * r.scale;
    const double dC = 1.235 * r.I1 - 0.392 * r.D - 0.469 * r.I2;
    // Dividing by n × interval turns the combination into a conductance.
    const double dG = (2.995 * r.D - 0.418 * r.I1 + 1.84 * r.I2) / (n * r.interval);
    // A zero value counts as relative change 1, which applies the correction rather than
    // re-initialising.
    const double relC = s.CSlow > 0 ? std::abs(dC / s.CSlow) : 1;
    const double relG = s.GSeries > 0 ? std::abs(dG / s.GSeries) : 1;
    // A correction larger than the value itself re-measures from scratch instead of being applied.
    if (relC > 1 || relG > 1) {
      if (!InitCSlow(r)) return false;
    } else {
      Assign(r, dC, dG, false);
      r.tauPoints = r.tau / r.interval;
    }
    if (s.CSlowRangeOffPending) {
      going = false;
      converged = false;
      continue;
    }
    if (r.reinits > 3) going = false;
    // 2% on the first three passes, then 10%. At most 11 evaluated passes.
    const double threshold = pass < 3 ? 0.02 : 0.1;
    converged = relC < threshold && relG < threshold;
    if (++pass > 10) going = false;
  }
  CSlowPasses_Y5Auto = pass;
  return converged;
}

}  // namespace

bool CSlow_Y5Auto(bool keep) {
  Y5State& s = S();
  Y5BoardState& b = B();
  const CursorShape shape = GetCursorShape_Mouse();
  Run r;
  r.deadline = GetTime_VexaBoards() + s.TimeoutCSlow;
  Error_Y5Error = 0;
  // With the 50-point half period this keeps at most 46 cycles.
  s.CSlowCycles = static_cast<int16_t>(MaxCycles_Y5Auto(50, s.CSlowCycles));
  r.cycles = s.CSlowCycles;
  // Reconfigures unless a kept configuration is being reused; the gain comes from the gain range
  // (5, 2, 0).
  if (!(keep && b.TempStateSaved != 0)) {
    CopyTempState_Y5Auto();
    SetRsOn_Y5Panel(false);
    SetRsFraction_Y5Panel(0);
    SetMux_Y5Panel(14);
    SetStimFilter_Y5Panel(true);
    static const int32_t kGain[3] = {5, 2, 0};
    if (s.GainRange <= 2) SetGain_Y5Panel(kGain[s.GainRange]);
  }
  if (s.CSlowRangeOffPending) {
    SetCSlowRange_Y5Panel(0);
  } else if (s.CSlowRange == 0) {
    // A range of 0 becomes 2 for gain range 2, or for normal C-fast with C-slow at or below 80 pF;
    // otherwise 3.
    SetCSlowRange_Y5Panel(s.GainRange == 2 || (!s.CFastHigh && s.CSlow <= 8e-11) ? 2 : 3);
  }
  // A zero gain or cycle count skips the run, which then counts as not converged.
  r.scale = s.RealCurrentGain != 0 && r.cycles > 0 ? 1.0 / r.cycles / s.RealCurrentGain : 0;
  r.fitScale = r.scale * AdcRealUnitsToVolts_JVT(s.MuxAdc, 1.0);
  const bool converged = r.scale != 0 && DoCSlow(r);
  // A range-off run always returns TRUE and leaves the status untouched. It puts back the user's
  // C-slow, G-series, range and settings; the fit is kept for later runs.
  if (s.CSlowRangeOffPending) {
    s.CSlowRangeOffPending = false;
    s.CSlow = b.SavedCSlow;
    s.GSeries = b.SavedGSeries;
    SetCSlowRange_Y5Panel(b.SavedCSlowRange);
    DoResetTempState_Y5Auto();
    Flush_Y5Panel();
    SetCursorShape_Mouse(shape);
    return true;
  }
  if (converged) {
    const double f = (1.25 * r.D - 0.826 * r.I1 + 2.65 * r.I2) / (r.n * r.interval);
    // Example: G-series 100 nS and f 1 nS give 100 × 1 / 99 ≈ 1.0101 nS. Equal values skip the
    // update.
    if (s.GSeries != f) s.GMembrane = f * s.GSeries / (s.GSeries - f);
  }
  // After an error, or without keep, settings are put back, and C-slow, G-series and range too if
  // the run failed. Otherwise the measuring configuration stays for the next tracking run.
  if (Error_Y5Error != 0 || !keep) {
    if (!converged) {
      s.CSlow = b.SavedCSlow;
      s.GSeries = b.SavedGSeries;
      SetCSlowRange_Y5Panel(b.SavedCSlowRange);
    }
    DoResetTempState_Y5Auto();
  } else {
    b.TempStateSaved = 1;
  }
  if (converged) {
    s.AutoCSlowStatus = 1;
  } else {
    s.AutoCSlowStatus = 2;
    if (Error_Y5Error == 0) Error_Y5Error = kNoConvergence_Y5Error;
  }
  Flush_Y5Panel();
  SetCursorShape_Mouse(shape);
  return converged;
}
