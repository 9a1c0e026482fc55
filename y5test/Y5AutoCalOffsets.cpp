// The last calibration steps: the stimulus DAC's offset in voltage clamp,
// the probe-offset DAC of each gain range, the pipette-offset DAC's zero
// and scale, the injection capacitors through which C-slow is compensated,
// and the probe type by its feedback resistors. Only the injection
// capacitors' range check fails the calibration; searches that do not
// converge keep a value the driver can use and say so.
#include <algorithm>
#include <cmath>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "numerics/LinSearch.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CCTest.h"

namespace {

Y5Scale& Cal() { return Scale_Y5Scale; }
const Y5State& State() { return State_Y5Types; }

// Mean of the mux ADC over points samples taken interval apart; the rms is not used.
double MuxMean(int32_t points, double interval) {
  double mean = 0, rms = 0;
  MeanAndRms_Y5Measure(State().MuxAdc, interval, points, mean, rms, true);
  return mean;
}

double TestGain(double volts) {
  const double g = Gain_Y5Measure(State().TestDac, State().MuxAdc, volts, true, true);
  DataArrayInfo_Y5Measure(StrRef("Gain"));
  return g;
}

// The 1 pF and the 10 pF capacitor from the test integrator's current,
// the amplitude a fraction of the full one.
void MeasureCapacitors(double fraction, double& c1, double& c10) {
  const double s = StimScaler_Y5AutoCal();
  SetTestRange_Y5Panel(2);
  double sum = 0;
  // The five gains are summed, and 2.5e11 is 5 × 5e10, so c1 is the mean gain over 5e10, the same
  // divisor as c10. For example, a mean gain of −0.05 with s = 1 gives a sum of −0.25 and c1 =
  // 1e-12. fraction only scales the 1 pF reading; the 10 pF one always uses the full 8·s.
  for (int32_t i = 0; i < 5; ++i) sum += Gain_Y5Measure(State().TestDac, State().MuxAdc, fraction * 8 * s, true, true);
  DataArrayInfo_Y5Measure(StrRef("Gain"));
  c1 = -sum * s / 2.5e11;
  SetTestRange_Y5Panel(3);
  c10 = -TestGain(8 * s) * s / 5e10;
}

}  // namespace

void VCStimOffsets_Y5AutoCal() {
  const Y5State& s = State();
  InitHardware_Y5Set();
  WriteString_TestIO(StrRef("StimOffsets:"));
  SetMux_Y5Panel(10);
  LinSearchRecord search;
  // The search covers −3200..3200 DAC units from 0, for up to 26 rounds.
  Init_LinSearch(-3200, 3200, 64, 4, 64, search);
  double x = 0;
  int32_t iterations = 0;
  while (iterations < 26 && !search.done) {
    SetDac_Y5AD(s.StimDac, static_cast<int16_t>(std::trunc(x)), false);
    const double m = MuxMean(512, 5e-5);
    ++iterations;
    // The voltage monitor on multiplexer input 10 inverts the stimulus: the
    // mux offset less the mean rises with the DAC value, as the search wants.
    Next_LinSearch(x, Cal().MuxAmpOffset - m, search);
  }
  DataArrayInfo_Y5Measure(StrRef("Mean"));
  WriteLabelled_Y5AutoCal(" VC ", iterations, 3, 0);
  WriteString_TestIO(StrRef(" iterations"));
  // The truncated result is kept even when the search did not finish. The step never fails.
  Cal().VCStimDacOffset = static_cast<int16_t>(std::trunc(x));
  WriteString_TestIO(StrRef(" VCStimDacOffset ="));
  WriteInt_TestIO(Cal().VCStimDacOffset, 6);
  // Converts to mV through the DAC's units per volt, with 0 when the table has no entry. For
  // example, 32 units at 3200 units per volt print as 10.0 mV.
  const double unitsPerVolt = DacUnitsPerVolt_JVTBase[std::abs(s.StimDac) % kDacChannels_JVTBase];
  WriteLabelled_Y5AutoCal("   (", unitsPerVolt != 0 ? 1000 * Cal().VCStimDacOffset / unitsPerVolt : 0, 6, 1);
  WriteString_TestIO(StrRef(" mV)"));
  WriteLn_TestIO();
  SetDac_Y5AD(s.StimDac, 0, false);
}

bool CCStimOffsets_Y5AutoCal() { return CCStimOffsets_Y5CCTest(); }

int32_t SimpleProbeOffset_Y5AutoCal() {
  const Y5State& s = State();
  SetMux_Y5Panel(5);
  // The reference level is read on mux 5 before the gain is raised and the mux is switched. The
  // search nulls mux 14 against it.
  const double m0 = MuxMean(1000, 1e-4);
  SetGain_Y5Panel(s.GainRange == 2 ? 3 : 5);
  WriteString_TestIO(StrRef("  Probe Offset Dac: "));
  SetMux_Y5Panel(14);
  LinSearchRecord search;
  Init_LinSearch(0, 4095, 256, 16, 256, search);
  double x = 2048;
  int32_t iterations = 0;
  while (iterations < 26 && !search.done) {
    ProbeOffsetDac_Y5Set(static_cast<uint16_t>(std::clamp(std::trunc(x), 0.0, 4095.0)));
    Wait_VexaBoards(0.1);
    double sum = 0;
    // Each setting waits 0.1 and then averages eight means of 1000 samples.
    for (int32_t i = 0; i < 8; ++i) sum += MuxMean(1000, 1e-4);
    WriteString_TestIO(StrRef("   "));
    WriteInt_TestIO(static_cast<int32_t>(x), 6);
    ++iterations;
    Next_LinSearch(x, sum / 8 - m0, search);
  }
  const auto value = static_cast<int32_t>(std::clamp(std::trunc(x), 0.0, 4095.0));
  ProbeOffsetDac_Y5Set(static_cast<uint16_t>(value));
  DataArrayInfo_Y5Measure(StrRef("Mean"));
  WriteString_TestIO(StrRef(" iterations:"));
  WriteInt_TestIO(iterations, 3);
  WriteLn_TestIO();
  WriteInt_TestIO(value, 6);
  // Printed as 0.15 mV per unit away from mid-scale, so 2148 prints 15.0 mV. The probe-offset DAC
  // is left at the value found.
  WriteLabelled_Y5AutoCal("   ", (value - 2048) * 0.15, 10, 1);
  WriteString_TestIO(StrRef(" mV"));
  WriteLn_TestIO();
  SetGain_Y5Panel(0);
  return value;
}

void ProbeOffset_Y5AutoCal() {
  InitHardware_Y5Set();
  for (int32_t range = 0; range < 3; ++range) {
    // The range has to be set before each search, because the value found is stored under that
    // range.
    SetRange_Y5Panel(range);
    Cal().Range[range].ProbeOffsetDac = static_cast<uint16_t>(SimpleProbeOffset_Y5AutoCal());
  }
}

void VpOffset_Y5AutoCal() {
  const Y5State& s = State();
  WriteString_TestIO(StrRef("VpOffset: "));
  InitHardware_Y5Set();
  // Uses VCStimDacOffset, so VCStimOffsets_Y5AutoCal must run first for this to start from a
  // nulled stimulus.
  SetDac_Y5AD(s.StimDac, Cal().VCStimDacOffset, false);
  SetMux_Y5Panel(6);
  const double e = (Cal().MuxAmpOffset - MuxMean(512, 5e-5)) * 1.33;
  WriteLabelled_Y5AutoCal("Estimated probe offset [mV] = ", 1000 * e, 8, 1);
  WriteLn_TestIO();
  SetMux_Y5Panel(0);
  double b = std::trunc(Cal().bVpOffset);
  LinSearchRecord search;
  Init_LinSearch(0, 4095, 16, 16, 256, search);
  for (int32_t i = 0; i < 26 && !search.done; ++i) {
    VpOffsetDac_Y5Set(static_cast<uint16_t>(std::clamp(std::trunc(b), 0.0, 4095.0)));
    // The search drives the mux-0 mean to MuxAmpOffset − e, starting from the stored bVpOffset. A
    // failed search falls back to 2048.
    Next_LinSearch(b, MuxMean(512, 5e-5) + e - Cal().MuxAmpOffset, search);
  }
  DataArrayInfo_Y5Measure(StrRef("Mean"));
  Cal().bVpOffset = b;
  if (search.atLimit || !search.done) {
    WriteLn_TestIO();
    WriteString_TestIO(StrRef("No convergence of bVpOffset. Using default"));
    Cal().bVpOffset = 2048;
  }
  WriteLabelled_Y5AutoCal("  bVpOffset = ", Cal().bVpOffset, 10, 1);
  SetMux_Y5Panel(0);
  VpOffsetDac_Y5Set(0);
  Wait_VexaBoards(0.1);
  const double m0 = MuxMean(512, 5e-5);
  VpOffsetDac_Y5Set(4095);
  Wait_VexaBoards(0.1);
  const double m1 = MuxMean(512, 5e-5);
  WriteLabelled_Y5AutoCal("  span:", m0, 10, 3);
  WriteRealFixed_TestIO(m1, 10, 3);
  if (m1 - m0 > 0.1) {
    // For example, a span of 2.0 gives kVpOffset = 2047.5. A span of 0.1 or less keeps the old
    // value.
    Cal().kVpOffset = 4095 / (m1 - m0);
  } else {
    WriteLn_TestIO();
    WriteLabelled_Y5AutoCal("Vp offset span is too small:", m1 - m0, 10, 3);
  }
  WriteLabelled_Y5AutoCal("  kVpOffset = ", Cal().kVpOffset, 10, 2);
  WriteLn_TestIO();
  // The DAC is left at the bVpOffset just stored.
  VpOffsetDac_Y5Set(static_cast<uint16_t>(std::clamp(std::trunc(Cal().bVpOffset), 0.0, 4095.0)));
}

void InjectionCapacitors_Y5AutoCal() {
  InitHardware_Y5Set();
  WriteString_TestIO(StrRef("Injection capacitors:"));
  WriteLn_TestIO();
  // The returned value is not stored here, but the probe-offset DAC stays at it for the
  // measurement.
  SimpleProbeOffset_Y5AutoCal();
  // The low range's record is overwritten with fixed settings before the capacitors are measured.
  Y5ScaleRange& low = Cal().Range[0];
  low.RangeSwitches = 0;
  low.ProbeResistor = 0;
  low.HFCompSwitches = 0;
  low.RangeGain = 5.048e6;
  low.TFastDac1 = low.TSlowDac1 = 255;
  low.TFastDac2 = low.TSlowDac2 = 128;
  low.HFCompDac = 4095;
  low.GainTrimDac = 3055;
  SetMode_Y5Panel(0);
  SetRange_Y5Panel(0);
  SetGain_Y5Panel(5);
  SetTestDacPath_Y5Panel(4);
  SetMux_Y5Panel(14);
  GainTrimDac_Y5Set(1240);
  IntegratorWait_Y5AutoCal();
  const bool extended = ForceCFastHigh_Y5Base;
  if (extended) SetCFastHigh_Y5Panel(false);
  double c1 = 0, c10 = 0;
  MeasureCapacitors(1, c1, c10);
  WriteLabelled_Y5AutoCal("  1 pF: ", c1, 10, 3);
  // The accepted window is 0.3 to 3 pF. The negated test also rejects a NaN reading. A rejected
  // value fails the calibration and is replaced by 1 pF. c10 has no check.
  if (!(c1 >= 3e-13 && c1 <= 3e-12)) {
    Fail_Y5AutoCal(StrRef("Injection Capacitor: Measured value out of range."));
    WriteString_TestIO(StrRef(" -> Injection Capacitor: Measured value out of range."));
    c1 = 1e-12;
  }
  WriteLn_TestIO();
  WriteLabelled_Y5AutoCal(" 10 pF: ", c10, 10, 3);
  WriteLn_TestIO();
  Cal().InjectionCap[1] = 0.319 * c1;
  Cal().InjectionCap[2] = CGainCorrection1pF_Y5AutoCal * c1;
  Cal().InjectionCap[3] = CGainCorrection10pF_Y5AutoCal * c10;
  // With CFast high forced, a second pass at one fifth of the amplitude is only printed. The
  // stored capacitors keep the first pass's values.
  if (!extended) return;
  SetCFastHigh_Y5Panel(true);
  if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
  MeasureCapacitors(0.2, c1, c10);
  WriteLabelled_Y5AutoCal("7.7 pF: ", c1, 10, 3);
  WriteString_TestIO(StrRef("    Extended CFast"));
  WriteLn_TestIO();
  WriteLabelled_Y5AutoCal(" 10 pF: ", c10, 10, 3);
  WriteString_TestIO(StrRef("    Extended CFast"));
  WriteLn_TestIO();
}

int32_t YMPProbeType_Y5AutoCal() {
  WriteString_TestIO(StrRef("YMP Probe"));
  WriteLn_TestIO();
  InitHardware_Y5Set();
  SetMode_Y5Panel(0);
  HFCompDac_Y5Set(4000);
  GainTrimDac_Y5Set(3000);
  SetTestDacPath_Y5Panel(4);
  SetMux_Y5Panel(15);
  SetTestRange_Y5Panel(3);
  IntegratorWait_Y5AutoCal();
  const double r1 = TestGain(5);
  WriteLabelled_Y5AutoCal("med range R = ", r1, 10, 3);
  WriteString_TestIO(StrRef(" Gohm"));
  WriteLn_TestIO();
  // A medium-range reading outside 0.1..2.5 returns 0 without measuring the low range.
  if (r1 < 0.1 || r1 > 2.5) return 0;
  LowGainCClamp_Y5Set(false);
  ProbeSpeed_Y5Set(true);
  ProbeResistor_Y5Set(0);
  IntegratorWait_Y5AutoCal();
  const double r0 = TestGain(10);
  // Printed times 1000 under the label Mohm.
  WriteLabelled_Y5AutoCal("low range R = ", 1000 * r0, 10, 2);
  WriteString_TestIO(StrRef(" Mohm"));
  WriteLn_TestIO();
  return ProbeTypeCode_Y5AutoCal(r1, r0);
}
