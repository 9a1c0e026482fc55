/*
 * Runs the C-fast and C-slow self-test of the active slot. CFastAndSlow_Y5Tester sets up the
 * hardware, checks the mux and selects test DAC path 3, then runs four stages in order:
 * amplitudes, delays, C-slow with series conductance, and injection capacitances. It stops at the
 * first stage that returns false. Each stage sets switches and DACs, measures between the stim DAC
 * and mux ADC held in State_Y5Types, and fills the Y5MainResults records in the order the protocol
 * writer and reader use. After each measurement, Pause shows a test signal, and its false result
 * ends the stage at once, leaving switch and DAC settings where they are.
 */
#include "y5test/Y5TestCFast.h"

#include <span>


#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Tester.h"

namespace {

void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

int32_t StimDac() { return State_Y5Types.StimDac; }
int32_t MuxAdc() { return State_Y5Types.MuxAdc; }

bool Pause(double interval, double displayGain) {
  return TestSignal_Y5Tester(StimDac(), MuxAdc(), 5.0, interval, displayGain);
}

void Transfer(TestTransfer& record) { GetAndWrite_Y5Tester(StimDac(), MuxAdc(), record, false, true); }

double UnitsPerVolt(int32_t dac) {
  // Channels outside the table fall back to 3200 units per volt.
  return dac >= 0 && dac < kDacChannels_JVTBase ? DacUnitsPerVolt_JVTBase[dac] : 3200.0;
}

// The square wave's half period in samples; 1200 sampled points hold 15 full periods of 80
// samples.
constexpr int32_t kDelayHalf = 40;
constexpr int32_t kDelayPoints = 1200;

// A series-conductance or Rs-factor time constant; a failed fit stores 0.
void TimeConstant(double volts, double interval, TestExponential& record) {
  if (!TimeConstant_Y5Measure(StimDac(), MuxAdc(), volts, interval, 1, record.tau.value, record.amp.value,
                              record.base.value, false, true)) {
    record.tau.value = 0;
  }
  WriteExponential_Protocol(record);
}

bool Delays(Y5MainResults& m) {
  Title("CFastTaus");
  SetStimFilter_Y5Panel(true);
  SetMux_Y5Panel(0);
  TestExponential* taus = m.cfastTaus;
  // taus[0] is the absolute delay at mux 0 with 10 V. Later records are differences from it or
  // from the reference measured at mux 4.
  MeasureDelay_20(0, 10.0, taus[0]);
  WriteExponential_Protocol(taus[0]);
  if (!Pause(5e-6, 0.1)) return false;
  SetMux_Y5Panel(4);
  CFastAmp2Switches_Y5Set(2);
  CFastTau2Switches_Y5Set(0);
  TestExponential reference{};
  MeasureDelay_20(0, 5.0, reference);
  // taus[1] keeps the reference's amplitude and base but only the difference in delay.
  taus[1].tau.value = reference.tau.value - taus[0].tau.value;
  taus[1].amp.value = reference.amp.value;
  taus[1].base.value = reference.base.value;
  WriteExponential_Protocol(taus[1]);
  if (!Pause(5e-6, 0.2)) return false;
  for (int32_t i = 2; i <= 5; ++i) {
    CFastTau2Switches_Y5Set(static_cast<uint16_t>(1 << (i - 2)));
    MeasureDelay_20(0, 5.0, taus[i]);
    // Each of the four tau-2 switch bits is measured alone and stored as its extra delay over the
    // reference: 5e-6 measured against a 3e-6 reference stores 2e-6.
    taus[i].tau.value -= reference.tau.value;
    WriteExponential_Protocol(taus[i]);
    if (!Pause(5e-6, 0.2)) return false;
  }
  CFastAmp2Switches_Y5Set(0);
  return true;
}

bool CSlowAndSeries(Y5MainResults& m) {
  Title("CSlow");
  SetStimFilter_Y5Panel(false);
  SetMux_Y5Panel(3);
  GSeriesDac_Y5Set(4095);
  GSeriesSwitches_Y5Set(5);
  CSlowDac_Y5Set(4095);
  CSlowSwitches_Y5Set(0);
  // cslow[0] is taken with all switches off and the DAC at 4095. Records 1..5 each use one switch
  // bit (1, 2, 4, 8, 16) with the DAC at 0.
  for (int32_t i = 0; i < 6; ++i) {
    if (i > 0) {
      CSlowSwitches_Y5Set(static_cast<uint16_t>(1 << (i - 1)));
      CSlowDac_Y5Set(0);
    }
    Transfer(m.cslow[i]);
    if (!Pause(1e-5, 1.0)) return false;
  }
  Title("GSeries");
  GSeriesDac_Y5Set(410);
  CSlowSwitches_Y5Set(1);
  struct Range {
    double interval;
    uint16_t switches;
  };
  // Each series-conductance range pairs a switch code with a sampling interval.
  constexpr Range ranges[4] = {{5e-6, 0}, {1.5e-5, 4}, {5e-5, 1}, {5e-4, 2}};
  for (int32_t i = 0; i < 4; ++i) {
    GSeriesSwitches_Y5Set(ranges[i].switches);
    TimeConstant(8.0, ranges[i].interval, m.gSeries[i]);
    if (!Pause(2e-5, 0.5)) return false;
  }
  Title("Rs factor");
  CSlowFractionDac_Y5Set(85);
  TimeConstant(3.0, 1e-4, m.rsFactor);
  // The fraction DAC is cleared whether or not the pause succeeds.
  const bool goOn = Pause(5e-6, 1.0);
  CSlowFractionDac_Y5Set(0);
  return goOn;
}

bool InjectionCaps(Y5MainResults& m) {
  Title("CSlow to 1 pF");
  SetMux_Y5Panel(4);
  GSeriesSwitches_Y5Set(0);
  for (int32_t i = 0; i < 3; ++i) {
    CSlowInjCaps_Y5Set(static_cast<uint16_t>(1 << i));
    Transfer(m.cslowTo1pF[i]);
    if (!Pause(5e-6, 0.5)) return false;
  }
  Title("CSlow to 10 pF");
  SetMux_Y5Panel(2);
  // The 10 pF records use cap codes 0, 5 and 2. On success the injection caps are left at code 1.
  constexpr uint16_t caps[3] = {0, 5, 2};
  for (int32_t i = 0; i < 3; ++i) {
    CSlowInjCaps_Y5Set(caps[i]);
    Transfer(m.cslowTo10pF[i]);
    if (!Pause(5e-6, 0.5)) return false;
  }
  CSlowInjCaps_Y5Set(1);
  return true;
}

// Records 0..10 at 10 pF; records 11..21 at 100 pF on boards with the
// extended range, which keep what they had elsewhere.
bool Amplitudes(Y5MainResults& m) {
  const std::span<TestTransfer, 22> amp(m.cfastAmp);
  const std::span<TestTransfer, 5> amp1At10 = amp.subspan<0, 5>();
  const std::span<TestTransfer, 6> amp2At10 = amp.subspan<5, 6>();
  const std::span<TestTransfer, 5> amp1At100 = amp.subspan<11, 5>();
  const std::span<TestTransfer, 6> amp2At100 = amp.subspan<16, 6>();
  Title("CFastAmp1_10pF");
  SetMux_Y5Panel(4);
  if (!CFastAmp1Test_22(amp1At10)) return false;
  Title("CFastAmp2_10pF");
  if (!CFastAmp2Test_23(amp2At10)) return false;
  // Without the extended range, records 11..21 are not touched.
  if (!State_Y5Types.HasExtendedCFast) return true;
  CFastHigh_Y5Set(true);
  SetMux_Y5Panel(2);
  Title("CFastAmp1_100pF");
  bool ok = CFastAmp1Test_22(amp1At100);
  if (ok) {
    Title("CFastAmp2_100pF");
    ok = CFastAmp2Test_23(amp2At100);
  }
  // A failure leaves CFastHigh set.
  if (!ok) return false;
  CFastHigh_Y5Set(false);
  return true;
}

}  // namespace

// Five records: everything off, amp-1 DAC at full 255, then amp-1 switches 1, 2 and 4 alone with
// the DAC back at 0.
bool CFastAmp1Test_22(std::span<TestTransfer, 5> r) {
  CFastAmp1Switches_Y5Set(0);
  CFastAmp2Switches_Y5Set(0);
  CFastAmp1Dac_Y5Set(0);
  CFastAmp2Dac_Y5Set(0);
  Transfer(r[0]);
  if (!Pause(5e-6, 1.0)) return false;
  CFastAmp1Dac_Y5Set(255);
  Transfer(r[1]);
  if (!Pause(5e-6, 1.0)) return false;
  CFastAmp1Dac_Y5Set(0);
  CFastAmp1Switches_Y5Set(1);
  Transfer(r[2]);
  if (!Pause(5e-6, 1.0)) return false;
  CFastAmp1Switches_Y5Set(2);
  Transfer(r[3]);
  if (!Pause(5e-6, 1.0)) return false;
  CFastAmp1Switches_Y5Set(4);
  Transfer(r[4]);
  CFastAmp1Switches_Y5Set(0);
  return Pause(5e-6, 1.0);
}

// Six records: the current state, the amp-2 DAC at 255, then each of the four amp-2 switch bits
// alone. Amp 1 is left as the caller set it.
bool CFastAmp2Test_23(std::span<TestTransfer, 6> r) {
  Transfer(r[0]);
  if (!Pause(5e-6, 1.0)) return false;
  CFastAmp2Dac_Y5Set(255);
  Transfer(r[1]);
  if (!Pause(5e-6, 1.0)) return false;
  CFastAmp2Dac_Y5Set(0);
  for (int32_t i = 0; i < 4; ++i) {
    CFastAmp2Switches_Y5Set(static_cast<uint16_t>(1 << i));
    Transfer(r[2 + i]);
    if (!Pause(5e-6, 1.0)) return false;
  }
  CFastAmp2Switches_Y5Set(0);
  return true;
}

// Drives a square wave of amplitude volts and averages the sampled cycles. The delay comes from
// the summed array starting at start. Amplitude and base use the sums at 0 and 10, scaled by units
// per volt times amplitude: with a scale of 16000, s[10] = 160000 and s[0] = 0 give an amplitude
// of 1.0 and a base of 0.5. A zero scale stores 0.
void MeasureDelay_20(int32_t start, double amplitude, TestExponential& record) {
  double interval = 5e-6;
  const int32_t dac = StimDac();
  const int32_t units = VoltsToDacUnits_JVT(dac, amplitude);
  MakeSquareWave_ADMeasure(units, kDelayHalf, 14, StimArray_ADMeasure, kArrayHigh_ADMeasure);
  StimAndSample_Y5AD(dac, MuxAdc(), interval, StimArray_ADMeasure, DataArray_ADMeasure, kDelayPoints, false, true);
  AverageCycles_ADMeasure(kDelayHalf, 10, DataArray_ADMeasure, kArrayHigh_ADMeasure, SumArray_ADMeasure,
                          kArrayHigh_ADMeasure, AvgArray_ADMeasure, kArrayHigh_ADMeasure);
  const int32_t* s = SumArray_ADMeasure;
  record.tau.value = DelayTime_ADMeasure(s, kArrayHigh_ADMeasure, start, kDelayHalf, dac, MuxAdc(), interval);
  const double scale = UnitsPerVolt(dac) * amplitude;
  record.amp.value = scale != 0 ? (s[10] - s[0]) / (scale * 10) : 0;
  record.base.value = scale != 0 ? (s[10] + s[0]) / (scale * 20) : 0;
}

bool CFastAndSlow_Y5Tester(Y5MainResults& main) {
  // The guard lives until the function returns, so its destructor runs on every exit, the early
  // false ones included.
  const SectionEnd_Y5Tester end;
  InitHardware_Y5Set();
  if (!CheckMux_Y5Tester()) return false;
  SetTestDacPath_Y5Panel(3);
  return Amplitudes(main) && Delays(main) && CSlowAndSeries(main) && InjectionCaps(main);
}
