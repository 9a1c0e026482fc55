// The first steps of the calibration: the gains and offset of the test
// paths that every later step divides by, then the compensation circuits'
// DAC scale factors and linearisation tables.
#include <cmath>

#include "amptest/TestIO.h"
#include "interface/JVT.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"

namespace {

Y5Scale& Cal() { return Scale_Y5Scale; }
const Y5State& State() { return State_Y5Types; }

// An additive table: each switch word's gain found from the one before
// (the automatic gain divided by the mux-amplifier gain), less the
// channel's own feedthrough, in DAC units of the full-scale gain. The table
// takes the values only when every gain was found: a failed step leaves it
// as it was.
bool FillAddTable(AddLinType& table, double fullScale, double feedthrough, double startGain, StrRef step,
                  void (*switches)(uint16_t)) {
  AddLinType filled = table;
  filled.Add[0] = 0;
  double g = startGain;
  for (int32_t i = 1; i <= filled.Last; ++i) {
    switches(filled.Switches[i]);
    if (!AutomaticGain_Y5AutoCal(g, step, g)) return false;
    filled.Add[i] = filled.Max * (g - feedthrough) / fullScale;
    WriteLn_TestIO();
    WriteRealFixed_TestIO(filled.Add[i], 10, 1);
  }
  table = filled;
  return true;
}

// What the stimulus reaches the selected channel with while the circuit is
// off, divided by the mux-amplifier gain: the test capacitors pass a little
// of it by themselves, and each gain of the circuit carries that too.
double Feedthrough() {
  const Y5State& s = State_Y5Types;
  return Gain_Y5Measure(s.StimDac, s.MuxAdc, 8.0, false, true) / Scale_Y5Scale.MuxAmpGain;
}

void Amp1Switches(uint16_t flags) { CFastAmp1Switches_Y5Set(flags); }
void Amp2Switches(uint16_t flags) { CFastAmp2Switches_Y5Set(flags); }

}  // namespace

bool InitialSetup_Y5AutoCal() {
  const Y5State& s = State();
  const double scaler = StimScaler_Y5AutoCal();
  Error_Y5AutoCal = false;
  InitHardware_Y5Set();
  SetMux_Y5Panel(13);
  Cal().MuxAmpGain = Gain_Y5Measure(s.TestDac, s.MuxAdc, 5.0, true, true);
  SetDac_Y5AD(s.TestDac, 0, true);
  SetMux_Y5Panel(5);
  double mean = 0, rms = 0;
  MeanAndRms_Y5Measure(s.MuxAdc, 5e-5, 512, mean, rms, true);
  Cal().MuxAmpOffset = mean;
  Cal().MuxAdcOffset = static_cast<int16_t>(std::lround(mean / AdcRealUnitsToVolts_JVT(s.MuxAdc, 1.0)));
  WriteLabelled_Y5AutoCal("MuxAmp gain =", Cal().MuxAmpGain, 6, 3);
  if (Cal().MuxAmpGain < 0.9 || Cal().MuxAmpGain > 1.1) {
    Fail_Y5AutoCal(StrRef("Error in InitialSetup: StimDac to Mux gain is wrong"));
    WriteString_TestIO(StrRef(" => Error in InitialSetup: StimDac to Mux gain should be 1.0"));
  }
  WriteLn_TestIO();
  SetMux_Y5Panel(0);
  Cal().StimDacGain = Gain_Y5Measure(s.StimDac, s.MuxAdc, 8 * scaler, false, true);
  WriteLabelled_Y5AutoCal("StimDac gain =", Cal().StimDacGain, 6, 3);
  if (std::abs(Cal().StimDacGain * scaler - 0.1) > 0.02) {
    Fail_Y5AutoCal(StrRef("Error in InitialSetup: StimDac to Vref gain is wrong"));
    WriteString_TestIO(StrRef(" => Error in InitialSetup: StimDac to Vref gain should be"));
    WriteRealFixed_TestIO(0.1 / scaler, 6, 3);
  }
  WriteLn_TestIO();
  return !Error_Y5AutoCal;
}

void CFast1_Y5AutoCal() {
  const Y5State& s = State();
  AddLinType& table = Cal().CFast1Lin;
  InitHardware_Y5Set();
  CFastAmp2Dac_Y5Set(0);
  CFastAmp2Switches_Y5Set(0);
  CFastAmp1Switches_Y5Set(0);
  CFastAmp1Dac_Y5Set(static_cast<uint16_t>(table.Max));
  SetMux_Y5Panel(4);
  const double b = Gain_Y5Measure(s.StimDac, s.MuxAdc, 8.0, false, true);
  if (b < 0.05) {
    Fail_Y5AutoCal(StrRef("CFast1 gain is too low."));
    WriteLabelled_Y5AutoCal("CFast1 gain is too low: ", b, 10, 3);
    WriteLn_TestIO();
    return;
  }
  CFastAmp1Dac_Y5Set(0);
  const double feedthrough = Feedthrough();
  const double fullScale = b / Cal().MuxAmpGain - feedthrough;
  const double kCFastAmp = table.Max / (fullScale * Cal().MuxAmpGain / Cal().StimDacGain);
  WriteLabelled_Y5AutoCal("kCFastAmp = ", kCFastAmp, 10, 3);
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("CFast1Lin.Add[]:"));
  if (FillAddTable(table, fullScale, feedthrough, b, StrRef("CFast1"), Amp1Switches)) Cal().kCFastAmp = kCFastAmp;
  CFastAmp1Switches_Y5Set(0);
  WriteLn_TestIO();
}

void CFast2_Y5AutoCal() {
  AddLinType& table = Cal().CFast2Lin;
  InitHardware_Y5Set();
  CFastAmp1Switches_Y5Set(0);
  CFastAmp1Dac_Y5Set(0);
  CFastAmp2Switches_Y5Set(table.Switches[0]);
  CFastAmp2Dac_Y5Set(static_cast<uint16_t>(table.Max));
  SetMux_Y5Panel(4);
  double g0 = 0;
  if (!AutomaticGain_Y5AutoCal(0.15, StrRef("CFast2"), g0)) return;
  if (g0 < 0.05) {
    Fail_Y5AutoCal(StrRef("CFast2 gain is too low."));
    WriteLabelled_Y5AutoCal("CFast2 gain is too low:", g0, 10, 3);
    WriteLn_TestIO();
    return;
  }
  CFastAmp2Dac_Y5Set(0);
  CFastAmp2Switches_Y5Set(0);
  const double feedthrough = Feedthrough();
  WriteString_TestIO(StrRef("CFast2Lin.Add[]:"));
  FillAddTable(table, g0 - feedthrough, feedthrough, g0, StrRef("CFast2"), Amp2Switches);
  CFastAmp2Switches_Y5Set(0);
  WriteLn_TestIO();
}

void CSlow_Y5AutoCal() {
  AddLinType& table = Cal().CSlowLin;
  InitHardware_Y5Set();
  GSeriesSwitches_Y5Set(1);
  GSeriesDac_Y5Set(1024);
  CSlowSwitches_Y5Set(0);
  CSlowDac_Y5Set(static_cast<uint16_t>(table.Max));
  SetMux_Y5Panel(3);
  double a = 0;
  if (!AutomaticGain_Y5AutoCal(0.25, StrRef("CSlow"), a)) return;
  a = -a;
  double p = 1;
  if (a < 0.1) {
    Fail_Y5AutoCal(StrRef("CSlow gain is too low."));
    WriteLabelled_Y5AutoCal("CSlow gain is too low.  Should be 0.25; is:", a, 10, 3);
  } else {
    CSlowDac_Y5Set(0);
    const double feedthrough = -Feedthrough();
    AddLinType filled = table;
    filled.Add[0] = 0;
    WriteString_TestIO(StrRef("CSlowLin.Add[]:"));
    p = filled.Max * (a - feedthrough);
    for (int32_t i = 1; i <= filled.Last; ++i) {
      CSlowSwitches_Y5Set(filled.Switches[i]);
      double found = 0;
      // A gain not found leaves the table and the constant as they were.
      if (!AutomaticGain_Y5AutoCal(a, StrRef("CSlow"), found)) return;
      a = -found;
      filled.Add[i] = a - feedthrough > 0.01 ? p / (a - feedthrough) : 0;
      WriteLn_TestIO();
      WriteRealFixed_TestIO(filled.Add[i], 10, 1);
    }
    table = filled;
  }
  Cal().kCSlow = p / Cal().StimDacGain;
  WriteLn_TestIO();
  WriteLabelled_Y5AutoCal("kCSlow = ", Cal().kCSlow, 10, 3);
  WriteLn_TestIO();
}

void GLeak_Y5AutoCal() {
  const Y5State& s = State();
  SetDac_Y5AD(s.TestDac, 0, true);
  SetTestDacPath_Y5Panel(1);
  SetGain_Y5Panel(0);
  SetMux_Y5Panel(14);
  GLeakDac_Y5Set(4095);
  GLeakSwitch_Y5Set(false);
  double a = 0, b = 0;
  bool found = AutomaticGain_Y5AutoCal(1, StrRef("GLeak"), a);
  WriteLabelled_Y5AutoCal("GLGain0 = ", a, 10, 3);
  WriteLn_TestIO();
  GLeakSwitch_Y5Set(true);
  found = AutomaticGain_Y5AutoCal(10, StrRef("GLeak"), b) && found;
  WriteLabelled_Y5AutoCal("GLGain1 = ", b, 10, 3);
  WriteLn_TestIO();
  GLeakDac_Y5Set(0);
  GLeakSwitch_Y5Set(false);
  // A gain not found has failed the step with its text already; the
  // constant and the table stay as they were.
  if (!found) return;
  if (std::abs(a) > 0.7) {
    MulLinType& table = Cal().GLeakLin;
    Cal().kGLeak = -4095 / (a / Cal().StimDacGain);
    WriteLabelled_Y5AutoCal("kGLeak = ", Cal().kGLeak, 10, 3);
    WriteLn_TestIO();
    table.Factor[0] = 1;
    table.Factor[1] = std::abs(b) > 7 ? b / a : 0.001;
    if (table.Factor[1] < 7 || table.Factor[1] > 15) {
      WriteLabelled_Y5AutoCal("GLeakLin.Factor[1] is out of range: ", table.Factor[1], 10, 3);
      WriteLn_TestIO();
    }
    return;
  }
  Fail_Y5AutoCal(StrRef("kGLeak could not be assigned."));
  WriteLabelled_Y5AutoCal("kGLeak could not be assigned; GLGain= ", a, 10, 3);
  WriteLn_TestIO();
}
