/*
 * Shared buffers and helpers that the automatic compensations build on. They save the user's
 * settings and restore them through the panel setters, take averaged single readings of the
 * monitors, and do the sample-interval and cycle arithmetic. A run builds a DAC template in
 * DataArray_Y5Auto, and AutoSample_Y5Auto halves its amplitude until the response stops clipping.
 * AverageHalves_Y5Auto reduces the samples to a half-period difference in SumArray_Y5Auto, which
 * DoDelta_Y5Auto and IntFromTo_Y5Auto integrate over point ranges. All state lives in
 * State_Y5Types and BoardState_Y5Base.
 */
#include "y5/Y5Auto.h"

#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Types.h"

#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int16_t DataArray_Y5Auto[kArrayHigh_Y5Auto + 1];
int16_t StimArray_Y5Auto[kArrayHigh_Y5Auto + 1];
int32_t SumArray_Y5Auto[kSumHigh_Y5Auto + 1];
int16_t AvgArray_Y5Auto[kSumHigh_Y5Auto + 1];

namespace {

Y5State& S() { return State_Y5Types; }
Y5BoardState& B() { return BoardState_Y5Base; }

}  // namespace

// SavedCSlow, SavedGSeries and SavedCSlowRange are not put back by DoResetTempState_Y5Auto;
// CSlow_Y5Auto restores them itself when a run fails.
void CopyTempState_Y5Auto() {
  const Y5State& s = S();
  Y5BoardState& b = B();
  b.SavedMux = s.Mux;
  b.SavedFilter1 = s.Filter1;
  b.SavedF2Frequency = s.F2Frequency;
  b.SavedGain = s.Gain;
  b.SavedRsOn = s.RsOn;
  b.SavedRsFraction = s.RsFraction;
  b.SavedStimScale = s.StimScale;
  b.SavedStimFilter = s.StimFilter;
  b.SavedCSlowRange = s.CSlowRange;
  b.SavedCSlow = s.CSlow;
  b.SavedGSeries = s.GSeries;
}

void InitModule_Y5Auto() {
  InitTempState_Y5Auto();
  std::fill(std::begin(CFastTable_Y5Auto), std::end(CFastTable_Y5Auto), 0.0f);
}

void InitTempState_Y5Auto() {
  Y5BoardState& b = B();
  b.TempStateSaved = 0;
  b.CSlowHold = 0;
  // The half period of 50 points matches the C-slow square wave. With TempStateSaved at 0, the
  // first tracking run always builds a fresh template.
  b.CSlowHalfPeriod = 50;
  b.OffsetStep = 0.001;
  b.LastSearchTime = 0;
  // Taking the snapshot at init means a reset before any run restores the settings current at that
  // time.
  CopyTempState_Y5Auto();
}

void DoResetTempState_Y5Auto() {
  Y5BoardState& b = B();
  SetMux_Y5Panel(b.SavedMux);
  SetFilter1_Y5Panel(b.SavedFilter1);
  SetF2Frequency_Y5Panel(b.SavedF2Frequency);
  SetGain_Y5Panel(b.SavedGain);
  SetRsOn_Y5Panel(b.SavedRsOn != 0);
  SetRsFraction_Y5Panel(b.SavedRsFraction);
  SetStimFilter_Y5Panel(b.SavedStimFilter != 0);
  // Reads RsOn and RsFraction from the state after the setters above have run, and applies the
  // compensation only when Rs is on.
  if (S().RsOn) SetRsComp_Y5Panel(S().RsFraction);
  // Clearing the flag makes ResetTempState_Y5Auto do nothing until a run saves the state again.
  b.TempStateSaved = 0;
}

void ResetTempState_Y5Auto() {
  if (B().TempStateSaved != 0) DoResetTempState_Y5Auto();
}

// ---- Shared sampling ----------------------------------------------------------------

double Sample_Y5Auto(int32_t adc, int32_t points, bool muxPath) {
  // Examples: 100 points gives 112 samples, of which indices 10..109 (100 samples) are averaged. 0
  // points gives 16 samples with 4 averaged. 1000 points is capped at 400 samples.
  const int32_t n = std::clamp(points + 12, 16, 400);
  double interval = 1e-4;
  Sample_Y5AD(adc, interval, DataArray_Y5Auto, n, muxPath);
  double sum = 0;
  for (int32_t i = 10; i < n - 2; ++i) sum += DataArray_Y5Auto[i];
  double mean = sum / (n - 12);
  // The mux path's offset is added in ADC units, before the conversion to volts.
  if (muxPath) mean += GetMuxAdcOffset_Y5Panel();
  return AdcRealUnitsToVolts_JVT(adc, mean);
}

double ReadVmon_Y5Auto(int32_t points) {
  const Y5State& s = S();
  // Otherwise the reading goes through mux input 10. The mux is switched only if it was elsewhere,
  // and switched back afterwards.
  if (IsYmp5N_Y5Base || s.HasInternalVmon) return Sample_Y5Auto(s.VmonAdc, points, false) * s.VmonFactor - s.VmonOffset;
  const int32_t oldMux = s.Mux;
  if (oldMux != 10) SetMux_Y5Panel(10);
  // A zero stimulus scale gives 0 instead of a division by zero.
  const double v = s.StimDacScale != 0 ? Sample_Y5Auto(s.MuxAdc, points, true) / -s.StimDacScale : 0.0;
  if (oldMux != 10) SetMux_Y5Panel(oldMux);
  return v;
}

double ReadImon_Y5Auto(int32_t points) {
  const Y5State& s = S();
  return s.RealCurrentGain != 0 ? Sample_Y5Auto(s.ImonAdc, points, false) / s.RealCurrentGain : 0.0;
}

double CSlowFilterDelay_Y5Auto() { return S().Filter1 == 1 ? 32e-6 : 59e-6; }

int32_t MaxCycles_Y5Auto(int32_t halfPeriod, int32_t cycles) {
  if (halfPeriod < 1) return cycles;
  // Keeps 2h(n+2) within the 4800 template points. For h = 16: 4800/32 − 2 = 148, so 40 cycles
  // stay 40. For h = 50: 4800/100 − 2 = 46, and 46 cycles give 100 × 48 = 4800 points. For h ≥
  // 1200 the result is 0 or less.
  const int64_t most = static_cast<int64_t>(4800u / static_cast<uint32_t>(2 * halfPeriod)) - 2;
  return static_cast<int32_t>(std::min<int64_t>(cycles, most));
}

// Two extra cycles are sent beyond those averaged; for example h = 50 and 10 cycles give 1200
// points.
int32_t PointsFromCycles_Y5Auto(int32_t halfPeriod, int32_t cycles) { return 2 * halfPeriod * (cycles + 2); }

double GoodSampInt_Y5Auto(double tau, double& filterDelay, double& minInterval) {
  minInterval = 5e-6;
  // A quarter of tau, at least 5 us. Filter 1 is used below 11 us, else filter 2. For tau = 160
  // us: 40 us, filter 2. For tau = 20 us: 5 us, filter 1.
  const double x = std::max(tau / 4, 5e-6);
  const int32_t filter = x < 11e-6 ? 1 : 2;
  if (S().Filter1 != filter) SetFilter1_Y5Panel(filter);
  const double interval = CheckSampleInterval_JVT(x);
  // Read after the filter is set, so the delay matches the filter now in use.
  filterDelay = CSlowFilterDelay_Y5Auto();
  return interval;
}

void SampParams_Y5Auto(double interval, double tauPoints, double filterDelay, int32_t& tauInt, int32_t& latency) {
  // Example: interval 40 us and filter delay 59 us give latency int(1 + 1.475) = 2; tauPoints 3.6
  // rounds to 4.
  tauInt = std::max(1, static_cast<int32_t>(std::lround(tauPoints)));
  latency = std::max(1, static_cast<int32_t>(1 + filterDelay / interval));
}

double FindMax_Y5Auto(int32_t adc, const int16_t* buffer, int32_t count) {
  int32_t largest = 0;
  for (int32_t i = 0; i < count; ++i) largest = std::max(largest, std::abs(static_cast<int32_t>(buffer[i])));
  return AdcUnitsToVolts_JVT(adc, largest);
}

bool AutoSample_Y5Auto(double& amplitude, int16_t* samples, int32_t h, int32_t n, double interval, double deadline,
                       bool testDacAllowed) {
  const Y5State& s = S();
  const CursorShape shape = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  const int32_t points = PointsFromCycles_Y5Auto(h, n);
  double holdVolts = s.VHold * s.StimDacScale;
  double dacVolts = amplitude * s.StimDacScale;
  // Moves the deadline back by one acquisition's length, so an acquisition started before it ends
  // by the caller's deadline. For example, 5 us × 1152 points is 5.76 ms.
  deadline -= interval * points;
  // The test DAC needs the caller's permission and the state's stimulus path. It gets no holding
  // offset: hold is 0 and the offset loop below is skipped.
  const bool testDac = testDacAllowed && s.StimViaTestDac && s.ExtStimPath == 1;
  const int32_t dac = testDac ? s.TestDac : s.StimDac;
  const int32_t hold = testDac ? 0 : VoltsToDacUnits_JVT(dac, holdVolts);
  bool ok = false;
  double used = dacVolts;
  while (true) {
    if (Error_Y5Error != 0) {
      SetCursorShape_Mouse(shape);
      return false;
    }
    if (GetTime_VexaBoards() > deadline) {
      Error_Y5Error = kTimeout_Y5Error;
      SetCursorShape_Mouse(shape);
      return false;
    }
    used = dacVolts;
    const int32_t units = VoltsToDacUnits_JVT(dac, used);
    MakeSquareWave_ADMeasure(units, h, n, DataArray_Y5Auto, kArrayHigh_Y5Auto + 1);
    if (!testDac) {
      for (int32_t i = 0; i < points; ++i) {
        // Clamped so that adding the holding level cannot wrap a 16-bit DAC value.
        DataArray_Y5Auto[i] = static_cast<int16_t>(std::clamp(DataArray_Y5Auto[i] + hold, -32768, 32767));
      }
    }
    double actual = interval;
    if (!StimAndSample_Y5AD(dac, s.MuxAdc, actual, DataArray_Y5Auto, samples, points, testDac, true)) {
      Error_Y5Error = kAcquisition_Y5Error;
      SetCursorShape_Mouse(shape);
      return false;
    }
    // Only the first 3h samples are checked against 8 V.
    ok = FindMax_Y5Auto(s.MuxAdc, samples, 3 * h) < 8.0;
    // The next try uses half the amplitude. The loop stops when the response fits, or when the
    // halved value would be under 4 DAC units. Either way `used`, the amplitude last sampled, is
    // reported.
    dacVolts = used / 2;
    double next = dacVolts;
    if (ok || std::abs(VoltsToDacUnits_JVT(dac, next)) < 4) break;
  }
  amplitude = s.StimDacScale != 0 ? used / s.StimDacScale : 0.0;
  SetCursorShape_Mouse(shape);
  return ok;
}

void AverageHalves_Y5Auto(int32_t h, int32_t n) {
  AverageCycles_ADMeasure(h, n, StimArray_Y5Auto, kArrayHigh_Y5Auto, SumArray_Y5Auto, kSumHigh_Y5Auto,
                          AvgArray_Y5Auto, kSumHigh_Y5Auto);
  // Subtracts each point of the second half-period from the matching point of the first.
  for (int32_t i = 0; i < h; ++i) SumArray_Y5Auto[i] -= SumArray_Y5Auto[i + h];
}

double DoDelta_Y5Auto(int32_t adc, double amplitude, const int32_t* sums, double interval, int32_t first,
                      int32_t count) {
  double sum = 0;
  // Window minus the next window. For example, first 1 and count 7 gives sums 1..7 minus sums
  // 8..14.
  for (int32_t i = first; i < first + count; ++i) sum += static_cast<double>(sums[i]) - sums[i + count];
  // Volts times the interval gives volt-seconds, divided by four times the stimulus amplitude.
  return AdcRealUnitsToVolts_JVT(adc, sum) * interval / (4 * amplitude);
}

double IntFromTo_Y5Auto(int32_t adc, double amplitude, const int32_t* sums, double interval, int32_t first,
                        int32_t count) {
  double sum = 0;
  for (int32_t i = first; i < first + count; ++i) sum += sums[i];
  return AdcRealUnitsToVolts_JVT(adc, sum) * interval / (4 * amplitude);
}
