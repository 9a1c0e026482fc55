// The series circuits of the calibration: the series conductance's scale
// and range factors from the C-slow time constant, the Rs compensation's
// scale from the current monitor, and the Rs fraction DAC from the time
// constant it shortens.
#include <algorithm>
#include <cmath>

#include "amptest/TestIO.h"
#include "numerics/LinSearch.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"

namespace {

// Every calibration factor this file reads or writes lives in the one Scale_Y5Scale record this
// returns.
Y5Scale& Cal() { return Scale_Y5Scale; }

// The C-slow output's time constant for a step of `volts`; FALSE when no
// exponential could be fitted.
bool Tau(double volts, double interval, double& tau, double& amplitude) {
  const Y5State& s = State_Y5Types;
  double base = 0;
  // The fitted base is dropped, and the data array is labelled Time whether or not the fit
  // succeeded.
  const bool ok = TimeConstant_Y5Measure(s.StimDac, s.MuxAdc, volts, interval, 1, tau, amplitude, base, false, true);
  DataArrayInfo_Y5Measure(StrRef("Time"));
  return ok;
}

double Gain(int32_t dac, double volts) {
  const Y5State& s = State_Y5Types;
  const double g = Gain_Y5Measure(dac, s.MuxAdc, volts, true, true);
  DataArrayInfo_Y5Measure(StrRef("Gain"));
  return g;
}

}  // namespace

// For each index k the DAC is set from the stored Factor[k], and the time constant is measured at
// switch settings k-1 and k. Their ratio is the step between adjacent settings, and the chained
// ratios become the new factors.
void GSeries_Y5AutoCal() {
  const double scaler = StimScaler_Y5AutoCal();
  MulLinType& table = Cal().GSeriesLin;
  InitHardware_Y5Set();
  GSeriesSwitches_Y5Set(3);
  double c = Cal().kCSlow / 10;
  ClampDac12_Y5AutoCal(c);
  CSlowDac_Y5Set(static_cast<uint16_t>(c));
  CSlowSwitches_Y5Set(0);
  SetMux_Y5Panel(3);
  double ratio[16] = {};
  // ratio has 16 slots, so indexes past 15 are never measured whatever Last says.
  const int32_t last = std::min<int32_t>(table.Last, 15);
  for (int32_t k = 1; k <= last; ++k) {
    // Reads the factor before this call rewrites it: Factor[k] = 10 gives DAC 1200 before
    // clamping.
    double d = 12000 / table.Factor[k];
    ClampDac12_Y5AutoCal(d);
    GSeriesDac_Y5Set(static_cast<uint16_t>(d));
    double t1 = 0, t2 = 0, a1 = 0, a2 = 0;
    GSeriesSwitches_Y5Set(table.Switches[k - 1]);
    // The check below expects t1 above t2, hence the longer sampling interval for the lower
    // setting.
    const bool ok1 = Tau(6 * scaler, 2e-4, t1, a1);
    GSeriesSwitches_Y5Set(table.Switches[k]);
    const bool ok2 = Tau(6 * scaler, 2e-5, t2, a2);
    if (k == 1) {
      if (ok2) {
        // Only the first index sets kGSeries: the DAC value times tau at setting 1, scaled by
        // c/kCSlow, which is a tenth unless clamping moved c.
        Cal().kGSeries = d * t2 * c / Cal().kCSlow;
      } else {
        Fail_Y5AutoCal(StrRef("Error measuring tau in LoadGSeriesLin."));
        WriteString_TestIO(StrRef("kGSeries could not be estimated:"));
        WriteLn_TestIO();
        WriteLabelled_Y5AutoCal("Error measuring tau in LoadGSeriesLin. Tau, amp =", t2, 10, 2);
        WriteLabelled_Y5AutoCal("  ", a2, 10, 2);
        WriteLn_TestIO();
      }
    }
    // A failed fit stores 1e-4, which the check below reports as not monotonic.
    ratio[k] = ok1 && ok2 && t2 != 0 ? t1 / t2 : 1e-4;
  }
  WriteLabelled_Y5AutoCal("kGSeries = ", Cal().kGSeries, 10, 3);
  WriteLn_TestIO();
  // Makes Factor[1] come out as 1: ratio[1] = 4 gives Factor[0] = 0.25, and then ratio[2] = 3
  // gives Factor[2] = 3.
  table.Factor[0] = 1 / ratio[1];
  WriteLabelled_Y5AutoCal("GSeriesLin.Factor[]:", table.Factor[0], 10, 3);
  for (int32_t k = 1; k <= last; ++k) {
    if (ratio[k] < 1.01) {
      WriteLn_TestIO();
      WriteString_TestIO(StrRef("GSeriesLin not monotonic at index "));
      WriteInt_TestIO(k, 2);
    }
    table.Factor[k] = table.Factor[k - 1] * ratio[k];
    WriteLn_TestIO();
    WriteRealFixed_TestIO(table.Factor[k], 10, 3);
  }
  WriteLn_TestIO();
}

// c is the gain through mux 15, taken before Rs is turned on. f is the gain with the Rs DAC at
// 4095 and the switch off, and l is the gain with the switch on, at a fifth of f's amplitude. Rs
// is turned off again before any result is judged.
void RsComp_Y5AutoCal() {
  const Y5State& s = State_Y5Types;
  const double scaler = StimScaler_Y5AutoCal();
  MulLinType& table = Cal().RsCompLin;
  WriteString_TestIO(StrRef("RsComp"));
  WriteLn_TestIO();
  InitHardware_Y5Set();
  SetTestDacPath_Y5Panel(1);
  SetMux_Y5Panel(15);
  const double c = Gain(s.TestDac, 5 * scaler);
  WriteRealFixed_TestIO(c, 10, 3);
  SetStimScale_Y5Panel(0);
  SetMux_Y5Panel(0);
  RsCompSwitch_Y5Set(false);
  RsCompSlow_Y5Set(false);
  RsCompDac_Y5Set(4095);
  SetRsOn_Y5Panel(true);
  const double f = Gain(s.TestDac, 4 * scaler);
  WriteRealFixed_TestIO(f, 10, 3);
  RsCompSwitch_Y5Set(true);
  const double l = Gain(s.TestDac, 0.8 * scaler);
  WriteRealFixed_TestIO(l, 10, 3);
  RsCompSwitch_Y5Set(false);
  RsCompDac_Y5Set(0);
  SetRsOn_Y5Panel(false);
  WriteLn_TestIO();
  if (c > 0.2 && f != 0) {
    // kRs is the negated DAC count per unit of f/c: c = 1 and f = -2 give 2047.5.
    Cal().kRs = -4095 / (f / c);
    WriteLabelled_Y5AutoCal("kRs = ", Cal().kRs, 10, 3);
  } else {
    WriteLabelled_Y5AutoCal("kRs could not be assigned; IMonGain= ", c, 10, 3);
  }
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("RsCompLin.Factor[]:"));
  table.Factor[0] = 1;
  WriteRealFixed_TestIO(1.0, 10, 3);
  // With |f| at most 0.06 the ratio is not trusted, so 0.001 is stored, which the range check then
  // reports.
  table.Factor[1] = std::abs(f) > 0.06 ? l / f : 0.001;
  WriteRealFixed_TestIO(table.Factor[1], 10, 3);
  WriteLn_TestIO();
  if (table.Factor[1] < 3 || table.Factor[1] > 8) {
    WriteLabelled_Y5AutoCal("RsLin.Factor[1] is out of range: ", table.Factor[1], 10, 3);
    WriteLn_TestIO();
    WriteRealFixed_TestIO(f, 10, 3);
    WriteString_TestIO(StrRef("  "));
    WriteRealFixed_TestIO(l, 10, 3);
    WriteLn_TestIO();
  }
}

// Searches the fraction DAC for the value that cuts the C-slow time constant to a tenth of the one
// measured with that DAC at 0.
void RsFraction_Y5AutoCal() {
  const double scaler = StimScaler_Y5AutoCal();
  CSlowDac_Y5Set(1024);
  CSlowSwitches_Y5Set(0);
  GSeriesDac_Y5Set(1500);
  GSeriesSwitches_Y5Set(Cal().GSeriesLin.Switches[1]);
  SetMux_Y5Panel(3);
  CSlowFractionDac_Y5Set(0);
  double start = 0, amplitude = 0;
  if (!Tau(0.5 * scaler, 2e-4, start, amplitude)) start = 0;
  WriteLabelled_Y5AutoCal(" Starting tau (ms)", 1000 * start, 10, 3);
  WriteLn_TestIO();
  if (start > 6e-3 || start < 1.5e-3) {
    WriteLn_TestIO();
    WriteLabelled_Y5AutoCal("C-Slow time constant out of range.  Should be 3 ms; is", start, 10, 3);
    WriteLn_TestIO();
    SetCSlowRange_Y5Panel(0);
    return;
  }
  LinSearchRecord search;
  Init_LinSearch(0, 255, 16, 8, 16, search);
  double x = 64, t = 0;
  for (int32_t i = 0; i < 26 && !search.done; ++i) {
    ClampDac8_Y5AutoCal(x);
    CSlowFractionDac_Y5Set(static_cast<uint16_t>(x));
    if (!Tau(0.5 * scaler, 1e-4, t, amplitude)) t = 0;
    // The 26th pass only measures, so x and t leave the loop as a matched pair.
    if (i == 25) break;
    Next_LinSearch(x, 0.1 * start - t, search);
  }
  ClampDac8_Y5AutoCal(x);
  WriteLabelled_Y5AutoCal(" tau1 = ", 1000 * t, 10, 3);
  // The DAC value found gives 90% shortening; dividing by 0.9 scales it to the whole, so 90 gives
  // 100.
  Cal().kRsFraction = x / 0.9;
  // The error is taken relative to start, not to the target: start 3 ms and t 0.33 ms give 1%,
  // under the 5% bound.
  if (std::abs(0.1 * start - t) / start > 0.05) WriteLabelled_Y5AutoCal(" Poor convergence; Final Dac value", x, 10, 3);
  WriteLabelled_Y5AutoCal(" kRsFraction = ", Cal().kRsFraction, 8, 1);
  WriteLn_TestIO();
  SetCSlowRange_Y5Panel(0);
}
