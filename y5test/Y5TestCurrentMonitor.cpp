/*
 * Runs the current-monitor section of the board test: CurrentMonitor_Y5Tester resets the hardware,
 * checks the mux, builds the chirp table and routes the test DAC, then calls the groups in a fixed
 * order: filter 1, probe offset, slow tau, HF compensation, output amplifier, filter 2 and
 * clipping. Each group fills its records in Y5MainResults and writes them to the protocol. Every
 * group reads the test DAC and mux ADC channels from State_Y5Types at each use. Several groups
 * leave switches set that the next group relies on. A false return from Pause ends the section at
 * once.
 */
#include "y5test/Y5TestCurrentMonitor.h"

#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Tester.h"

namespace {

// Highest index into ChirpArray_Y5Tester for a span four chirp lengths long. Every chirp step and
// chirp analysis in this file passes it as the bound.
constexpr int32_t kBound = 4 * kChirp_Y5Tester - 1;

void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

int32_t TestDac() { return State_Y5Types.TestDac; }
int32_t MuxAdc() { return State_Y5Types.MuxAdc; }

bool Pause(int32_t adc, double amplitude, double interval, double displayGain) {
  return TestSignal_Y5Tester(TestDac(), adc, amplitude, interval, displayGain);
}

// interval is in and out: ChirpStep_Y5Tester may change it, and the caller then hands the adjusted
// value to the analysis. That is why callers reset it to 5e-6 before each chirp.
bool Chirp(double volts, double& interval) {
  return ChirpStep_Y5Tester(TestDac(), MuxAdc(), volts, interval, kChirp_Y5Tester, 15, ChirpArray_Y5Tester, kBound,
                            true, true, 1.0, -270, "Error in Chirp Acquire");
}

// Runs with mux 7. The rise time is taken once, at filter setting 0. The transfer, corner, Q and
// -3 dB point are then taken for each filter setting up to LastF1Filter_Y5Tester.
bool Filter1(Y5MainResults& m) {
  SetMux_Y5Panel(7);
  Title("Filter1 Response");
  SetFilter1_Y5Panel(0);
  TestRiseTime& rise = m.f1RiseTime;
  RiseTime_Y5Measure(TestDac(), MuxAdc(), 5.0, 5e-6, rise.amp.value, rise.y1.value, rise.y2.value, rise.y3.value,
                     true, true);
  WriteRisetime_Protocol(rise);
  for (int32_t f = 0; f <= LastF1Filter_Y5Tester(); ++f) {
    SetFilter1_Y5Panel(f);
    GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.f1Transfer[f], true, true);
    double interval = 5e-6;
    Chirp(3.0, interval);
    TestFQ& corner = m.f1Response[f];
    // Filter setting 0 gets no corner and Q fit: its Q is written as 0.5, while fo still comes
    // from the -3 dB search.
    if (f > 0) {
      CornerAndQ_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, -270, 2000, corner);
    } else {
      corner.q.value = 0.5;
    }
    Minus3db_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, 5000, corner.fo);
    WriteFQ_Protocol(corner);
    if (!Pause(MuxAdc(), 3.0, 5e-6, 1.0)) return false;
  }
  return true;
}

// The 20 ms wait lets the probe offset DAC settle before 512 samples are taken at 50 µs.
void OffsetLevel(uint16_t dac, double& mean, double& rms) {
  ProbeOffsetDac_Y5Set(dac);
  Wait_VexaBoards(0.02);
  MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, mean, rms, true);
}

// Reads the DAC at full code 4095 (max), at 0 (min) and at mid code 2048 (offset). The noise kept
// is the largest RMS of the three readings. The limits are adjusted before the span is written.
void ProbeOffset(Y5MainResults& m) {
  SetFilter1_Y5Panel(2);
  Title("Probe Offset Dac");
  SetDac_Y5AD(TestDac(), 0, true);
  TestSpan& span = m.probeOffsetDac[0];
  double rms = 0;
  OffsetLevel(4095, span.max.value, span.noise.value);
  OffsetLevel(0, span.min.value, rms);
  if (rms > span.noise.value) span.noise.value = rms;
  OffsetLevel(2048, span.offset.value, rms);
  if (rms > span.noise.value) span.noise.value = rms;
  ProbeOffsetLimits_Y5Tester(span, m.probeOffsetDac[1]);
  WriteSpan_Protocol(span);
}

// Four configurations, each with its own fit interval and pause interval from kSteps. Steps 0 and
// 1 drive the fast DACs. Step 2 first parks the fast DACs at 128/255 and then drives the slow
// DACs. At the end the slow DACs are parked at the same 128/255.
bool SlowTau(Y5MainResults& m) {
  Title("Slow Tau");
  SetFilter1_Y5Panel(0);
  struct Step {
    double fit, pause;
  };
  constexpr Step kSteps[4] = {{5e-6, 5e-6}, {5e-6, 5e-6}, {4e-5, 1e-5}, {1e-4, 2e-5}};
  for (int32_t i = 0; i < 4; ++i) {
    switch (i) {
      case 0:
        TRangeSwitches_Y5Set(0);
        TFastDacs_Y5Set(160, 64);
        break;
      case 1:
        TRangeSwitches_Y5Set(1);
        TFastDacs_Y5Set(0, 255);
        break;
      case 2:
        TFastDacs_Y5Set(128, 255);
        TRangeSwitches_Y5Set(0);
        TSlowDacs_Y5Set(160, 64);
        break;
      default:
        TRangeSwitches_Y5Set(2);
        TSlowDacs_Y5Set(0, 255);
        break;
    }
    Wait_VexaBoards(0.01);
    TestExponential& e = m.slowTau[i];
    // Fit mode 3 is used on AD board kind 3, fit mode 2 on every other kind.
    const int32_t fitMode = ADBoard_Y5Base == 3 ? 3 : 2;
    TimeConstant_Y5Measure(TestDac(), MuxAdc(), 3.0, kSteps[i].fit, fitMode, e.tau.value, e.amp.value, e.base.value,
                           true, true);
    WriteExponential_Protocol(e);
    if (!Pause(MuxAdc(), 3.0, kSteps[i].pause, 1.0)) return false;
  }
  TSlowDacs_Y5Set(128, 255);
  return true;
}

// Uses three switch settings with shrinking amplitude (10, 4 and 0.4 V) and growing display gain
// (1, 5 and 100). No pause follows setting 0. The pause uses 20 % of the step amplitude, so
// setting 2 shows 0.08 V at display gain 100.
bool HFComp(Y5MainResults& m) {
  Title("HF Comp");
  SetMux_Y5Panel(15);
  SetFilter1_Y5Panel(2);
  HFCompDac_Y5Set(0);
  GainTrimDac_Y5Set(1024);
  constexpr double kAmplitude[3] = {10.0, 4.0, 0.4};
  constexpr double kDisplay[3] = {1.0, 5.0, 100.0};
  for (int32_t j = 0; j < 3; ++j) {
    TestTransfer& hf = m.hfComp[j];
    HFCompSwitches_Y5Set(static_cast<uint16_t>(j));
    Wait_VexaBoards(0.2);
    MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, hf.offset.value, hf.noise.value, true);
    double phase = 0;
    GainAndPhase_Y5Measure(TestDac(), MuxAdc(), kAmplitude[j], 5e-6, 100, 10, hf.gain.value, phase, true, true);
    CorrectAC_Y5Tester(hf);
    WriteTransfer_Protocol(hf);
    if (j > 0 && !Pause(MuxAdc(), 0.2 * kAmplitude[j], 1e-5, kDisplay[j])) return false;
  }
  Title("HF ");
  GainTrimDac_Y5Set(4095);
  SetFilter1_Y5Panel(0);
  double interval = 5e-6;
  Chirp(0.03, interval);
  GainAt_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, 50000, m.hfGain);
  // Depends on hfComp[2] having been measured in the loop above. For example, a chirp gain of 5
  // with hfComp[2] gain 0.8 gives 5 / (6.25 × 0.8) = 1.0.
  m.hfGain.value = NormalisedHFGain_Y5Tester(m.hfGain.value, m.hfComp[2].gain.value);
  WriteGain_Protocol(m.hfGain);
  SetFilter1_Y5Panel(2);
  // Puts the gain trim, HF comp DAC and switches back to 1024, 1024 and 0, and filter 1 back to
  // setting 2.
  GainTrimDac_Y5Set(1024);
  HFCompDac_Y5Set(1024);
  HFCompSwitches_Y5Set(0);
  return true;
}

// The amplitude is halved after each gain step, except after step 2 where it is multiplied by 0.4.
// This gives 5, 2.5, 1.25, 0.5, 0.25 and 0.125 V. The display gain 5 / a therefore rises from 1 to
// 40.
bool OutputAmp(Y5MainResults& m) {
  Title("Probe To IMon1");
  SetGain_Y5Panel(0);
  SetMux_Y5Panel(14);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.probeToIMon1, true, true);
  if (!Pause(MuxAdc(), 3.0, 1e-5, 1.0)) return false;
  SetTestDacPath_Y5Panel(2);
  SetFilter1_Y5Panel(0);
  Title("Output Amp");
  double a = 5.0;
  for (int32_t k = 0; k < 6; ++k) {
    TestTransfer& out = m.outputAmp[k];
    SetGain_Y5Panel(k);
    out.gain.value = Gain_Y5Measure(TestDac(), MuxAdc(), a, true, true);
    Wait_VexaBoards(0.1);
    MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, out.offset.value, out.noise.value, true);
    CorrectGainAndOffset_Y5Tester(out);
    WriteTransfer_Protocol(out);
    if (!Pause(MuxAdc(), a, 1e-5, 5 / a)) return false;
    a *= k == 2 ? 0.4 : 0.5;
  }
  Title("Output Amp Filter");
  SetGain_Y5Panel(0);
  for (int32_t f = 0; f <= LastF1Filter_Y5Tester(); ++f) {
    TestTransfer& out = m.outputAmpFilter[f];
    SetFilter1_Y5Panel(f);
    Wait_VexaBoards(0.02);
    MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, out.offset.value, out.noise.value, true);
    // Filter setting 2 is sampled at 10 µs and its gain is read at 16666.7 Hz. Every other setting
    // is sampled at 5 µs and read at 66666.6 Hz.
    double interval = f == 2 ? 1e-5 : 5e-6;
    const double hz = f == 2 ? 16666.7 : 66666.6;
    Chirp(3.0, interval);
    GainAt_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, hz, out.gain);
    CorrectGainAndOffset_Y5Tester(out);
    WriteTransfer_Protocol(out);
    if (!Pause(MuxAdc(), 3.0, 5e-6, 1.0)) return false;
  }
  return true;
}

// Group 0 reads through mux 8 with low Q. Group 1 switches the mux to 14 and reads the I-monitor
// ADC directly. Group 2 keeps that routing and turns high Q on. High Q is switched off again
// before returning.
bool Filter2(Y5MainResults& m) {
  Title("Filter 2");
  SetFilter1_Y5Panel(0);
  for (int32_t g = 0; g < 3; ++g) {
    const bool viaMux = g == 0;
    if (g == 0) {
      SetMux_Y5Panel(8);
      Filter2HighQ_Y5Set(false);
    } else if (g == 1) {
      SetMux_Y5Panel(14);
    } else {
      Filter2HighQ_Y5Set(true);
    }
    const int32_t adc = viaMux ? MuxAdc() : State_Y5Types.ImonAdc;
    Wait_VexaBoards(0.02);
    GetAndWrite_Y5Tester(TestDac(), adc, m.filter2[g], true, viaMux);
    if (!Pause(adc, 3.0, 1e-5, 1.0)) return false;
  }
  Filter2HighQ_Y5Set(false);
  return true;
}

// The clip indicator after the DAC settled: the first reading may still
// carry the step, the second counts.
bool Clips() {
  Wait_VexaBoards(0.02);
  IsClipping_Y5Panel();
  Wait_VexaBoards(0.02);
  return IsClipping_Y5Panel();
}

// Steps of 0.1 V counted in tenths, so that the search ends exactly at the
// first value beyond its end.
double ClipSearch(int32_t startTenths, int32_t stepTenths, int32_t endTenths) {
  int32_t tenths = startTenths;
  double v = 0;
  do {
    tenths += stepTenths;
    v = tenths / 10.0;
    SetDacReal_Y5AD(TestDac(), v, true);
  } while (!Clips() && (stepTenths > 0 ? tenths <= endTenths : tenths >= endTenths));
  return v;
}

// Counts as clipping only when two readings taken in a row both report it.
bool FullScaleClips(int16_t units) {
  SetDac_Y5AD(TestDac(), units, true);
  Wait_VexaBoards(0.02);
  return IsClipping_Y5Panel() && IsClipping_Y5Panel();
}

void Clipping(Y5MainResults& m) {
  Title("Clipping");
  SetGain_Y5Panel(1);
  TestSpan& span = m.clipping;
  // ClipSearch(49, 1, 75) tries 5.0, 5.1 and so on up to 7.5 V. If nothing clips, it stops after
  // setting 7.6 V and returns that value. The recorded span is twice the last voltage set.
  span.max.value = 2 * ClipSearch(49, 1, 75);
  const double low = ClipSearch(-50, -1, -75);
  SetDac_Y5AD(TestDac(), 0, true);
  span.min.value = 2 * low;
  SetGain_Y5Panel(0);
  HFCompDac_Y5Set(0);
  SetTestDacPath_Y5Panel(1);
  span.offset.value = 0;
  // The offset field marks which full-scale direction clipped: +10 or -10, or 0 if neither did.
  // The negative check runs last, so it wins when both clip.
  if (FullScaleClips(32767)) span.offset.value = 10;
  if (FullScaleClips(-32767)) span.offset.value = -10;
  span.noise.value = 0;
  WriteSpan_Protocol(span);
  SetMux_Y5Panel(5);
  SetTestDacPath_Y5Panel(0);
}

}  // namespace

void ProbeOffsetLimits_Y5Tester(TestSpan& span, const TestSpan& bipolar) {
  // The minimum counts at exactly -0.6 V, but the maximum must be strictly above 0.6 V. Otherwise
  // the record keeps its own limits.
  if (!(span.min.value <= -0.6 && span.max.value > 0.6)) return;
  span.max.min = bipolar.max.min;
  span.max.max = bipolar.max.max;
  span.min.min = bipolar.min.min;
  span.min.max = bipolar.min.max;
}

double NormalisedHFGain_Y5Tester(double gain, double hfComp2Gain) {
  return hfComp2Gain > 0.1 ? gain / (6.25 * hfComp2Gain) : gain;
}

// InitHardware_Y5Set must come before CheckMux_Y5Tester, and MakeChirp_Y5Tester before Filter1,
// whose chirps read ChirpArray_Y5Tester. Clipping runs last, outside the abort chain, because it
// never pauses.
bool CurrentMonitor_Y5Tester(Y5MainResults& main) {
  const SectionEnd_Y5Tester end;
  InitHardware_Y5Set();
  if (!CheckMux_Y5Tester()) return false;
  MakeChirp_Y5Tester();
  SetTestDacPath_Y5Panel(1);
  if (!Filter1(main)) return false;
  ProbeOffset(main);
  if (!SlowTau(main) || !HFComp(main) || !OutputAmp(main) || !Filter2(main)) return false;
  Clipping(main);
  return true;
}
