/*
 * Measures filter 2 of the current monitor and the test integrator by setting panel switches and
 * DACs, acquiring chirps or steady levels on the mux or I-monitor ADC, and writing results into
 * the caller's Y5MainResults and the protocol. Filter2_Y5Tester first classifies the circuit from
 * one high-Q measurement and stores the kind in Scale_Y5Scale. It then reinitialises the hardware
 * and runs the source, response and offset groups. Integrator_Y5Tester sets up the integrator
 * path, pauses to let it settle, then measures both outputs and the auto-zero loop.
 * ChirpArray_Y5Tester and BigChirp_Y5Tester are shared: Reference must fill ChirpArray before
 * OutputOverReference divides by it, and a failing TestSignal check ends a section with FALSE.
 */
#include "y5test/Y5TestFilter2.h"

#include "amptest/TestIO.h"
#include "interface/ChirpReal.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Generator.h"
#include "y5test/Y5Tester.h"

namespace {

// The last index of an array of 4 * kChirp_Y5Tester elements; it travels with ChirpArray_Y5Tester
// as its bound, and kBigBound does the same for BigChirp_Y5Tester.
constexpr int32_t kBound = 4 * kChirp_Y5Tester - 1;
constexpr int32_t kBigBound = 4 * kBigChirp_Y5Tester - 1;

void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

int32_t TestDac() { return State_Y5Types.TestDac; }
int32_t MuxAdc() { return State_Y5Types.MuxAdc; }
int32_t ImonAdc() { return State_Y5Types.ImonAdc; }

// Builds the tester's own chirp and a kChirp_Y5Tester-long chirp in BigChirp_Y5Tester. It must run
// after InitHardware_Y5Set and before any Reference or OutputOverReference call.
void MakeChirps() {
  MakeChirp_Y5Tester();
  MakeChirp_ChirpReal(kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound);
}

// Both parts get the same code: Responses uses 5 for its 500 Hz rows and 50 for its 5000 Hz rows,
// and IsF2Orig uses 100.
void F2Dacs(uint16_t value) {
  F2Part1Dacs_Y5Set(value);
  F2Part2Dacs_Y5Set(value);
}

// The reference through the mux into ChirpArray_Y5Tester.
void Reference(double& interval) {
  // interval goes on by reference, so whatever ChirpStep leaves in it is the value the caller's
  // later CornerAndQ call gets.
  ChirpStep_Y5Tester(TestDac(), MuxAdc(), 3.0, interval, kChirp_Y5Tester, 15, ChirpArray_Y5Tester, kBound, true, true,
                     1.0, -270, "Saturation in Chirp.Acquire");
}

// The inverted I-monitor output into BigChirp_Y5Tester, divided by the last
// reference.
void OutputOverReference(double& interval) {
  ChirpStep_Y5Tester(TestDac(), ImonAdc(), 3.0, interval, kChirp_Y5Tester, 15, BigChirp_Y5Tester, kBigBound, true,
                     false, -1.0, -90, "Saturation in Chirp.Acquire");
  // The ratio needs the reference still sitting in ChirpArray_Y5Tester. In Responses that is the
  // one taken at step 0 or 3.
  TransferFunctionRatio_ChirpReal(kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound, ChirpArray_Y5Tester, kBound, -270);
}

// The mux-source test runs on every board. The V-monitor filter test runs only when bit 14 of the
// hardware version is set, and it drives the stimulus DAC instead of the test DAC.
bool MuxSourceAndVmonFilter(Y5MainResults& m) {
  SetMux_Y5Panel(13);
  SetTestDacPath_Y5Panel(0);
  SetF2Source_Y5Panel(1);
  Title("Mux Source");
  Wait_VexaBoards(1.0);
  GetAndWrite_Y5Tester(TestDac(), ImonAdc(), m.muxSource, true, false);
  if (!TestSignal_Y5Tester(TestDac(), ImonAdc(), 5.0, 1e-4, 1.0)) return false;
  // Boards without bit 14 pass here on the mux-source result alone.
  if ((HardwareVersion_Y5Base & (1 << 14)) == 0) return true;
  const int32_t stim = State_Y5Types.StimDac;
  Title("VmonFilter");
  SetMux_Y5Panel(10);
  SetTestDacPath_Y5Panel(0);
  SetF2Source_Y5Panel(2);
  GetAndWrite_Y5Tester(stim, MuxAdc(), m.vmonFilter, false, true);
  return TestSignal_Y5Tester(stim, MuxAdc(), 5.0, 1e-4, 1.0);
}

// Fills six records. Rows 0–2 use F2 DACs 5, a 2e-4 interval and a 500 nominal; rows 3–5 use DACs
// 50, 2e-5 and 5000. Rows 0 and 3 take the reference alone. Rows 1 and 4 take output over
// reference with high Q off, and rows 2 and 5 with high Q on. The corner search starts at 0.6 ×
// nominal, which is 300 or 3000.
bool Responses(Y5MainResults& m) {
  Title("F2 Response");
  SetGain_Y5Panel(0);
  F2Dacs(5);
  Filter2HighQ_Y5Set(false);
  SetF2Source_Y5Panel(0);
  SetTestDacPath_Y5Panel(2);
  SetFilter1_Y5Panel(0);
  SetMux_Y5Panel(8);
  Wait_VexaBoards(1.0);
  for (int32_t i = 0; i < 6; ++i) {
    const bool high = i >= 3;
    double interval = high ? 2e-5 : 2e-4;
    const double nominal = high ? 5000 : 500;
    if (high) F2Dacs(50);
    int32_t adc = MuxAdc();
    TestFQ& record = m.f2Response[i];
    // The reference rows also refresh ChirpArray_Y5Tester for the two ratio rows that follow them.
    if (i == 0 || i == 3) {
      Reference(interval);
      CornerAndQ_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, -90, 0.6 * nominal, record);
    } else {
      adc = ImonAdc();
      Filter2HighQ_Y5Set(i == 2 || i == 5);
      OutputOverReference(interval);
      CornerAndQ_Y5Tester(interval, kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound, -90, 0.6 * nominal, record);
    }
    WriteFQ_Protocol(record);
    // The check reads the ADC the row used: the mux for reference rows, the I-monitor otherwise.
    // Its interval is a quarter of the one left after the chirp.
    if (!TestSignal_Y5Tester(TestDac(), adc, 3.0, 0.25 * interval, 1.0)) return false;
  }
  // Rows 2 and 5 switch high Q on, so it is turned off here before the offset group.
  Filter2HighQ_Y5Set(false);
  return true;
}

// Sets the F2 offset DAC, waits, then takes 512 I-monitor samples 5e-5 apart.
void OffsetLevel(uint16_t dac, double& mean, double& rms) {
  F2OffsetDac_Y5Set(dac);
  Wait_VexaBoards(2.0);
  MeanAndRms_Y5Measure(ImonAdc(), 5e-5, 512, mean, rms, false);
}

// The offset is read at whatever code the offset DAC holds, then min at code 0 and max at code
// 255. Noise becomes the largest RMS of the three readings, and the DAC is left at 128.
void OffsetDac(Y5MainResults& m) {
  Title("Offset Dac");
  SetMux_Y5Panel(5);
  SetF2Source_Y5Panel(1);
  TestSpan& span = m.offsetDac;
  Wait_VexaBoards(2.0);
  MeanAndRms_Y5Measure(ImonAdc(), 5e-5, 512, span.offset.value, span.noise.value, false);
  double rms = 0;
  OffsetLevel(0, span.min.value, rms);
  if (rms > span.noise.value) span.noise.value = rms;
  OffsetLevel(255, span.max.value, rms);
  if (rms > span.noise.value) span.noise.value = rms;
  F2OffsetDac_Y5Set(128);
  WriteSpan_Protocol(span);
}

// The spin-cursor flag as the section found it, back on every return.
struct SpinCursorSave {
  bool saved = SpinCursor_JVTBase;
  SpinCursorSave() { SpinCursor_JVTBase = true; }
  SpinCursorSave(const SpinCursorSave&) = delete;
  SpinCursorSave& operator=(const SpinCursorSave&) = delete;
  ~SpinCursorSave() { SpinCursor_JVTBase = saved; }
};

// Both offsets and noises are taken first (1 pF with range 2 and mux 4, 10 pF with range 3 and mux
// 2), then the gains. The 1 pF signal check must pass before the 10 pF gain is measured.
bool IntegratorOutputs(Y5MainResults& m) {
  TestTransfer& one = m.out1pF;
  TestTransfer& ten = m.out10pF;
  Title("Out 1 pF");
  SetMux_Y5Panel(4);
  Wait_VexaBoards(0.02);
  MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, one.offset.value, one.noise.value, true);
  SetTestRange_Y5Panel(3);
  SetMux_Y5Panel(2);
  Wait_VexaBoards(0.02);
  MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, ten.offset.value, ten.noise.value, true);
  // Range and mux go back to the 1 pF setting for its gain measurement.
  SetTestRange_Y5Panel(2);
  SetMux_Y5Panel(4);
  one.gain.value = TriangleGain_Y5Generator(TestDac(), MuxAdc(), 10.0);
  CorrectAC_Y5Tester(one);
  WriteTransfer_Protocol(one);
  if (!TestSignal_Y5Tester(TestDac(), MuxAdc(), 10.0, 1e-5, 0.32)) return false;
  Title("Out 10 pF");
  SetTestRange_Y5Panel(3);
  SetMux_Y5Panel(2);
  ten.gain.value = TriangleGain_Y5Generator(TestDac(), MuxAdc(), 10.0);
  CorrectAC_Y5Tester(ten);
  WriteTransfer_Protocol(ten);
  return TestSignal_Y5Tester(TestDac(), MuxAdc(), 10.0, 1e-5, 0.32);
}

// Rebuilds BigChirp_Y5Tester with the big chirp length, replacing the chirp MakeChirps left there.
// It then runs one 0.05-interval chirp step on the mux ADC and searches the corner from 0.04 at
// phase 0.
void AutoZero(Y5MainResults& m) {
  WriteLn_TestIO();
  Title("Auto Zero:");
  WriteLine_TestIO(StrRef::FromC("  This will take 100 seconds..."));
  double interval = 0.05;
  MakeChirp_ChirpReal(kBigChirp_Y5Tester, BigChirp_Y5Tester, kBigBound);
  ChirpStep_Y5Tester(TestDac(), MuxAdc(), 0.05, interval, kBigChirp_Y5Tester, 1, BigChirp_Y5Tester, kBigBound, true,
                     true, 1.0, -180, "Saturation in Chirp.Acquire");
  TestFQ& record = m.autoZero;
  CornerAndQ_Y5Tester(interval, kBigChirp_Y5Tester, BigChirp_Y5Tester, kBigBound, 0, 0.04, record);
  // The stored Q is the gain at the found frequency.
  record.q.value *= BigChirp_Y5Tester[1];
  WriteString_TestIO(StrRef::FromC(" done.  "));
  WriteFQ_Protocol(record);
}

}  // namespace

// Example: q 0.7 gives 1; q 1.0 gives 2, since only values below 1 count as the older circuit.
uint8_t F2Type_Y5Tester(double q) { return q < 1 ? 1 : 2; }

// Uses the Responses set-up with F2 DACs 100, high Q on, a 1e-5 interval and a 6000 corner start.
// Both CornerAndQ calls fill found, and q is read after the ratio call, so it comes from output
// over reference. High Q is left on here; Filter2_Y5Tester reinitialises the hardware afterwards.
bool IsF2Orig_Y5Tester(double& q) {
  double interval = 1e-5;
  InitHardware_Y5Set();
  MakeChirps();
  SetGain_Y5Panel(0);
  F2Dacs(100);
  Filter2HighQ_Y5Set(true);
  SetF2Source_Y5Panel(0);
  SetTestDacPath_Y5Panel(2);
  SetFilter1_Y5Panel(0);
  SetMux_Y5Panel(8);
  Wait_VexaBoards(1.0);
  TestFQ found;
  Reference(interval);
  CornerAndQ_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, -90, 6000, found);
  OutputOverReference(interval);
  CornerAndQ_Y5Tester(interval, kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound, -90, 6000, found);
  q = found.q.value;
  return F2Type_Y5Tester(q) == 1;
}

// end lives until every return, so it spans the early FALSE exits too.
bool Filter2_Y5Tester(Y5MainResults& main) {
  const SectionEnd_Y5Tester end;
  WriteLn_TestIO();
  double q = 0;
  const bool orig = IsF2Orig_Y5Tester(q);
  // The kind stored here matches F2Type_Y5Tester: 1 for the older circuit, 2 for the newer.
  Scale_Y5Scale.F2CalibKind = orig ? 1 : 2;
  WriteString_TestIO(StrRef::FromC(orig ? "Is original F2 filter: " : "Is new F2 filter: "));
  WriteRealFixed_TestIO(q, 10, 2);
  // Reinitialising clears the DACs and high-Q setting the classification left behind.
  InitHardware_Y5Set();
  if (!CheckMux_Y5Tester()) return false;
  MakeChirps();
  // Short-circuit order: Responses runs only when the mux-source group passed, and OffsetDac only
  // when both passed. OffsetDac has no check of its own.
  if (!MuxSourceAndVmonFilter(main) || !Responses(main)) return false;
  OffsetDac(main);
  return true;
}

// The mux check comes before spin is created, so a failing check returns without touching the
// spin-cursor flag.
bool Integrator_Y5Tester(Y5MainResults& main) {
  const SectionEnd_Y5Tester end;
  InitHardware_Y5Set();
  if (!CheckMux_Y5Tester()) return false;
  const SpinCursorSave spin;
  SetTestRange_Y5Panel(2);
  SetMode_Y5Panel(0);
  SetTestDacPath_Y5Panel(4);
  SetCFast1_Y5Panel(0);
  SetCFast2_Y5Panel(0);
  SetCSlowRange_Y5Panel(0);
  WriteLn_TestIO();
  WriteLine_TestIO(StrRef::FromC("Waiting for the test integrator to settle..."));
  // Ten Wait_VexaBoards(1.0) pauses, setting the wait cursor before each one.
  for (int32_t i = 0; i < 10; ++i) {
    SetWaitCursor_Mouse();
    Wait_VexaBoards(1.0);
  }
  if (!IntegratorOutputs(main)) return false;
  AutoZero(main);
  Beep_Alert();
  return true;
}
