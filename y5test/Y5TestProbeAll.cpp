// The probe tests of the active board in their order: the input through the
// model circuit's 10 MOhm resistor, common-mode rejection, the ranges'
// offsets, the probe output, the 1 pF and 10 pF test inputs, the noise of
// every range and, on 'Y' boards, the reference-gain trim.
#include <algorithm>
#include <cmath>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "numerics/LinSearch.h"
#include "shell/Alert.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/Y5Tester.h"

namespace {

// Each Measure averages 512 samples at 50 us, a 25.6 ms window, from the mux ADC.
constexpr double kMeanInterval = 5e-5;
constexpr int32_t kMeanPoints = 512;

int32_t StimDac() { return State_Y5Types.StimDac; }
int32_t TestDac() { return State_Y5Types.TestDac; }
int32_t MuxAdc() { return State_Y5Types.MuxAdc; }

void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

void Measure(double& mean, double& rms) { MeanAndRms_Y5Measure(MuxAdc(), kMeanInterval, kMeanPoints, mean, rms, true); }

double Mean() {
  double mean = 0, rms = 0;
  Measure(mean, rms);
  return mean;
}

// Marks the run aborted and returns FALSE, so callers end with return Abort().
bool Abort() {
  Aborted_TestBase = true;
  return false;
}

// The gain through the 10 MOhm resistor relative to the reference input.
double InputGain(double amplitude, double reference) {
  // With reference 2 and measured gain -0.75: -(-0.75) / (2 * 0.75) = 0.5, the value InputCheck
  // accepts best.
  const double gain = Gain_Y5Measure(StimDac(), MuxAdc(), amplitude, false, true);
  return -gain / (reference * 0.75);
}

// FALSE when the user aborted; passed tells whether the input gain was right.
bool InputCheck(Y5MainResults& m, bool ask10MOhm, bool offerCancel, bool& passed) {
  // Declining the 10 MOhm request aborts before any hardware is set.
  if (ask10MOhm && !DoRequest10MOhmResistor_24(offerCancel)) return Abort();
  InitHardware_Y5Set();
  SetRange_Y5Panel(0);
  Title("Input10M");
  for (;;) {
    m.ymp3 = false;
    SetMux_Y5Panel(0);
    // The reference gain is taken on mux 0 at 2 V before switching to mux 6 for the probe output.
    const double reference = Gain_Y5Measure(StimDac(), MuxAdc(), 2.0, false, true);
    SetMux_Y5Panel(6);
    Wait_VexaBoards(0.2);
    double mean = 0;
    Measure(mean, m.input10M.noise.value);
    SetDacReal_Y5AD(StimDac(), 0.0, false);
    double gain = InputGain(2.0, reference);
    // A mean beyond 2 V marks a YMP3-type probe, whose offset the pipette-offset DAC then pulls
    // back; otherwise an input gain beyond 10 marks one.
    if (std::abs(mean) > 2.0) {
      m.ymp3 = true;
      DoAutoVpOffset_18();
    } else {
      m.ymp3 = std::abs(gain) > 10;
    }
    // YMP3: raw offset, gain measured again at the smaller 0.3 V, and the input always fails.
    if (m.ymp3) {
      m.input10M.offset.value = -mean;
      gain = InputGain(0.3, reference);
      passed = false;
    } else {
      m.input10M.offset.value = -mean / ((gain + 1) * 0.75);
      // Passes only for 0.3 < gain < 0.7.
      passed = std::abs(gain - 0.5) < 0.2;
    }
    m.input10M.gain.value = gain;
    WriteTransfer_Protocol(m.input10M);
    if (passed) break;
    // Continue (2) accepts the failed input, so passed stays FALSE and All_Y5TestProbe returns
    // FALSE; Try again (3) repeats the measurement; any other answer aborts.
    const int32_t answer = Choice_Alert("YMP-Probe gain wrong:", "Abort", "Continue", "Try again", 2);
    if (answer == 2) break;
    if (answer != 3) return Abort();
  }
  // The model circuit must be off the probe before the remaining tests.
  if (!RequestRemoveAndShield_Y5TestProbe(false, false)) return Abort();
  return true;
}

void CommonModeRejection(Y5MainResults& m) {
  InitHardware_Y5Set();
  SetRange_Y5Panel(0);
  SetMux_Y5Panel(14);
  ProbeResistor_Y5Set(2);
  LowGainCClamp_Y5Set(false);
  ProbeSpeed_Y5Set(false);
  SetGain_Y5Panel(3);
  Title("CMR");
  Wait_VexaBoards(0.1);
  Measure(m.cmr.offset.value, m.cmr.noise.value);
  SetDacReal_Y5AD(StimDac(), 2.0, false);
  Wait_VexaBoards(0.1);
  const double high = Mean();
  // With an offset of 0 and a high level of 0.015 V: 133.3 * 0.015 / 2 = 1.0.
  m.cmr.gain.value = 133.3 * (high - m.cmr.offset.value) / 2.0;
  SetDacReal_Y5AD(StimDac(), 0.0, false);
  WriteTransfer_Protocol(m.cmr);
}

void Offsets(Y5MainResults& m, int32_t first) {
  Title("Offsets [mV]");
  SetMux_Y5Panel(6);
  // With first 1 (YMP3), range 0 is skipped.
  for (int32_t r = first; r <= 2; ++r) {
    SetRange_Y5Panel(r);
    SetDefaultHFComp_19();
    Wait_VexaBoards(0.1);
    // The mean in volts becomes mV, divided by 0.75 and negated; ranges above 0 are stored
    // relative to the value held for range 0.
    m.offsets[r].value = -(Mean() * 1000 / 0.75);
    if (r > 0) m.offsets[r].value -= m.offsets[0].value;
    WriteLn_Protocol();
    WriteRealValue_Protocol(m.offsets[r]);
  }
}

// How one range's test input is measured: the low range's small 1 pF
// signal is averaged over 16 gains, the high range's taken from a square
// wave.
struct TestInput {
  double amplitude;
  double expected;
  double scale;
  int32_t averages;
};

// Range 2: a 0.5 V square wave, expected gain 1000 times expectedLow, no scaling. Ranges 0 and 1:
// 10 V, readings scaled by 0.1, averaged lowRangeAverages times on range 0 and once on range 1.
TestInput TestInputOf(int32_t range, double expectedLow, int32_t lowRangeAverages) {
  if (range == 2) return {0.5, expectedLow * 1000, 1.0, 0};
  return {10.0, expectedLow, 0.1, range == 0 ? lowRangeAverages : 1};
}

void MeasureTestInput(TestTransfer& t, int32_t range, const TestInput& in) {
  // Gain setting 0 on the high range, 3 on the others.
  SetGain_Y5Panel(range == 2 ? 0 : 3);
  SetDefaultHFComp_19();
  Wait_VexaBoards(0.1);
  Measure(t.offset.value, t.noise.value);
  t.offset.value *= in.scale;
  t.noise.value *= in.scale;
  double gain = 0;
  if (in.averages == 0) {
    gain = MeasureGain_20(TestDac(), MuxAdc(), 1e-3, in.amplitude, true, true);
  } else {
    for (int32_t i = 0; i < in.averages; ++i) gain += Gain_Y5Measure(TestDac(), MuxAdc(), in.amplitude, true, true);
    gain /= in.averages;
  }
  // Normalised by the expected gain, so 1 means the expected response.
  t.gain.value = gain / in.expected;
}

bool Test1pF(Y5MainResults& m, int32_t first) {
  Title("Test1pF");
  SetMux_Y5Panel(6);
  SetTestRange_Y5Panel(2);
  SetTestDacPath_Y5Panel(4);
  SetMode_Y5Panel(0);
  for (int32_t r = first; r <= 2; ++r) {
    SetRange_Y5Panel(r);
    MeasureTestInput(m.test1pF[r], r, TestInputOf(r, 7.5e-5, 16));
  }
  // Every range is measured before any is shown; then each range is written and its test signal
  // displayed, and a failed display aborts.
  for (int32_t r = first; r <= 2; ++r) {
    SetRange_Y5Panel(r);
    SetDefaultHFComp_19();
    WriteTransfer_Protocol(m.test1pF[r]);
    if (!TestSignal_Y5Tester(TestDac(), MuxAdc(), 0.5, 1e-4, r == 2 ? 5.0 : 0.05)) return Abort();
  }
  return true;
}

void Test10pF(Y5MainResults& m) {
  Title("Test10pF");
  // Every range, range 0 even for YMP3 probes.
  for (int32_t r = 0; r <= 2; ++r) {
    SetRange_Y5Panel(r);
    SetTestRange_Y5Panel(3);
    MeasureTestInput(m.test10pF[r], r, TestInputOf(r, 7.5e-4, 1));
    WriteTransfer_Protocol(m.test10pF[r]);
  }
}

// The factor of the reference gain the noise densities are computed with:
// 1 when the measured one is too far off to be believed.
double ReferenceGainFactor(const Y5MainResults& m) {
  // A 1 pF gain of 5.05 on range 0 gives 1.0; YMP3 probes divide range 1's gain by 10 times their
  // input gain.
  double f = m.ymp3 ? m.test1pF[1].gain.value / (10 * m.input10M.gain.value) : m.test1pF[0].gain.value / 5.05;
  // Below 0.6, above 1.5 or not finite (an input gain of 0, for example) falls back to 1.
  if (f > 1.5 || f < 0.6 || !std::isfinite(f)) {
    WriteString_TestIO(" Reference gain is off by a factor of ");
    WriteRealFixed_TestIO(f, 12, 2);
    WriteLn_TestIO();
    WriteString_TestIO(" Assuming a factor of 1.0 for computing spectra.");
    WriteLn_TestIO();
    f = 1.0;
  }
  return f;
}

// From the high range down to the first; FALSE when the user ended it.
bool NoiseLoop(Y5MainResults& m, int32_t first, double factor) {
  Title("Noise");
  WriteLn_TestIO();
  // The fast-capacitance DACs are zeroed and only amplifier 1's switches set before measuring
  // noise.
  CFastAmp1Dac_Y5Set(0);
  CFastAmp2Dac_Y5Set(0);
  CFastAmp1Switches_Y5Set(1);
  CFastAmp2Switches_Y5Set(0);
  // r moves down only after a finished range: at once without pausing; with pausing only on
  // Continue, while any other input repeats the range.
  for (int32_t r = 2; r >= first;) {
    if (DoAbort_Y5TestGraphics()) return false;
    // The noise scale is 1e-10 times the reference factor; only the high range pauses inside the
    // measurement.
    MeasureNoise_Y5TestProbe(r, 1e-10 * factor, r == 2 && Pausing_TestBase, m);
    if (!Pausing_TestBase) {
      --r;
      continue;
    }
    Activate_Y5TestGraphics(true, false, true, false, false);
    WaitForInput_Y5TestGraphics();
    if (DoAbort_Y5TestGraphics()) return false;
    if (DoContinue_Y5TestGraphics()) --r;
  }
  return true;
}

}  // namespace

void SetDefaultHFComp_19() {
  HFCompDac_Y5Set(1024);
  GainTrimDac_Y5Set(1024);
  ProbeOffsetDac_Y5Set(2048);
  TFastDacs_Y5Set(128, 255);
  TSlowDacs_Y5Set(128, 255);
  HFCompSwitches_Y5Set(0);
  TRangeSwitches_Y5Set(0);
}

bool DoAutoVpOffset_18() {
  LinSearchRecord search;
  Init_LinSearch(0, 4095.000000000001, 10240.0 * 256, 1, 256, search);
  // The search starts at mid-scale.
  double setting = 2048;
  VpOffsetDac_Y5Set(2048);
  int32_t pass = 0;
  while (!search.done && pass < 16) {
    ++pass;
    double interval = 2e-5;
    Sample_Y5AD(MuxAdc(), interval, IntArray_Y5TestProbe, 1024, true);
    // The later half, when the DAC's last step has settled.
    double sum = 0;
    for (int32_t i = 512; i < 1024; ++i) sum += IntArray_Y5TestProbe[i];
    // The negated sum is the error, zero when the output sits at zero.
    Next_LinSearch(setting, -sum, search);
    // The clamp keeps the cast within 0..4095.
    VpOffsetDac_Y5Set(static_cast<uint16_t>(std::clamp(setting, 0.0, 4095.0)));
  }
  if (!search.done) WriteLine_TermIO("Error in VpOffset adjustment");
  return search.done;
}

void ProbeOut_Y5TestProbe(Y5MainResults& m) {
  Title("ProbeOut");
  InitHardware_Y5Set();
  SetRange_Y5Panel(0);
  SetMux_Y5Panel(6);
  const char* labels[2] = {"-   0V:", "-   5V:"};
  for (int32_t i = 0; i < 2; ++i) {
    // The probe output at 0 V, then at 5 V, on the stimulus DAC.
    SetDacReal_JVT(StimDac(), i == 0 ? 0.0 : 5.0);
    Wait_VexaBoards(0.1);
    double mean = Mean();
    CorrectMuxOffset_Y5Tester(mean);
    m.probeOut[i].value = mean;
    WriteLn_Protocol();
    // Values are shown multiplied by 1000.
    WriteRealScaled_Protocol(StrRef::FromC(labels[i]), m.probeOut[i], 1000, 9, 2);
  }
  m.probeOut[2].value = m.probeOut[1].value - m.probeOut[0].value;
  WriteLn_Protocol();
  WriteRealScaled_Protocol("- diff:", m.probeOut[2], 1000, 9, 2);
  // The stimulus goes back to 0 V.
  SetDacReal_JVT(StimDac(), 0.0);
}

bool All_Y5TestProbe(Y5MainResults& m, bool ask10MOhm, bool offerCancel) {
  // end lives for the whole sequence and also goes out of scope on every early return.
  SectionEnd_Y5Tester end;
  bool passed = false;
  if (!InputCheck(m, ask10MOhm, offerCancel, passed)) return false;
  // YMP3 probes skip range 0 in the offset, 1 pF and noise tests.
  const int32_t first = m.ymp3 ? 1 : 0;
  CommonModeRejection(m);
  Offsets(m, first);
  ProbeOut_Y5TestProbe(m);
  // An abort during the 1 pF test ends the run without the 10 pF, noise or trim tests.
  if (!Test1pF(m, first)) return false;
  Test10pF(m);
  // Noise is measured even when the input check failed.
  const bool complete = NoiseLoop(m, first, ReferenceGainFactor(m));
  // The trim runs only on boards that have it and only after Continue; its result does not change
  // the return value.
  if (HasRefGainTrim_Y5Panel() && RequestRefGainTrimDac_Y5TestProbe()) {
    AdjustActiveRefGainTrim_Y5TestProbe(m);
    OK_Alert("Please remove anything from the probe and shield the probe input.");
  }
  Activate_Y5TestGraphics(false, false, false, false, false);
  return complete && !Aborted_TestBase && passed;
}
