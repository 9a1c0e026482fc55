/*
 * Runs the stimulus-path tests as a fixed sequence of groups. Each group sets switches, mux and
 * DAC paths, measures through the mux ADC, fills its records in Y5MainResults and writes them to
 * the protocol, then shows a live test signal at a pause point. A FALSE from any pause ends the
 * whole run at once. Groups rely on the state the previous one left; for example, the stimulus DAC
 * and filter group measures on mux input 10, chosen during scaling.
 */
#include "y5test/Y5TestStimulus.h"

#include "amptest/Protocol.h"
#include "interface/VexaBoards.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Tester.h"

namespace {

void Title(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

// The channels are read from the shared state on every call.
int32_t TestDac() { return State_Y5Types.TestDac; }
int32_t StimDac() { return State_Y5Types.StimDac; }
int32_t MuxAdc() { return State_Y5Types.MuxAdc; }

// Shows the test signal on dac at the given amplitude and interval; FALSE when the user aborts.
bool Pause(int32_t dac, double amplitude, double interval, double displayGain) {
  return TestSignal_Y5Tester(dac, MuxAdc(), amplitude, interval, displayGain);
}

bool BufferAndScaling(Y5MainResults& m) {
  Title("Stim Buffer");
  SetMux_Y5Panel(11);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.stimBuffer, true, true);
  if (!Pause(TestDac(), 3.0, 5e-6, 1.0)) return false;
  SetTestDacPath_Y5Panel(3);
  SetMux_Y5Panel(10);
  SetStimFilter_Y5Panel(false);
  Title("Stim Scaling");
  for (int32_t s = 0; s < 2; ++s) {
    // The first scaling DAC is set to 0, then 255, while the second is held at 128.
    StimScaleDacs_Y5Set(static_cast<uint16_t>(s * 255), 128);
    GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.stimScaling[s], true, true);
    if (!Pause(TestDac(), 3.0, 5e-6, 1.0)) return false;
  }
  return true;
}

bool DacAndFilter(Y5MainResults& m) {
  Title("Stim Dac And Filter");
  SetStimScale_Y5Panel(0.0);
  for (int32_t f = 0; f < 2; ++f) {
    SetStimFilter_Y5Panel(f != 0);
    GetAndWrite_Y5Tester(StimDac(), MuxAdc(), m.stimDacAndFilter[f], false, true);
    if (!Pause(StimDac(), 3.0, 5e-6, 1.0)) return false;
  }
  Title("Stim Filter");
  constexpr int32_t bound = 4 * kChirp_Y5Tester - 1;
  for (int32_t f = 0; f < 2; ++f) {
    StimFilter_Y5Set(f != 0);
    // Reset for each filter setting; the same variable then goes on to the corner, Q and -3 dB
    // evaluation.
    double interval = 5e-6;
    ChirpStep_Y5Tester(StimDac(), MuxAdc(), 5.0, interval, kChirp_Y5Tester, 15, ChirpArray_Y5Tester, bound, false,
                       true, -1.0, -270, "Saturation in Chirp.Acquire");
    CornerAndQ_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, bound, -90, 1000, m.stimFilter[f]);
    Minus3db_Y5Tester(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, bound, 1000, m.stimFilter[f].fo);
    WriteFQ_Protocol(m.stimFilter[f]);
    if (!Pause(StimDac(), 5.0, 5e-6, 1.0)) return false;
  }
  return true;
}

bool Leak(Y5MainResults& m) {
  InitHardware_Y5Set();
  SetTestDacPath_Y5Panel(2);
  TestDacOutAmpShunt_Y5Set(true);
  CCMode_Y5Set(false);
  CCFastSpeed_Y5Set(false);
  StimFilter_Y5Set(true);
  Title("G-Leak");
  SetMux_Y5Panel(14);
  for (int32_t q = 0; q < 2; ++q) {
    // 5 V with the leak switch off and 0.5 V with it on, so the pause view gain of 5 / amplitude
    // comes to 1 and 10.
    const double amplitude = q == 0 ? 5.0 : 0.5;
    TestTransfer& leak = m.gLeak[q];
    SetGain_Y5Panel(0);
    GLeakDac_Y5Set(4095);
    GLeakSwitch_Y5Set(q != 0);
    Wait_VexaBoards(0.1);
    leak.gain.value = Gain_Y5Measure(StimDac(), MuxAdc(), amplitude, false, true);
    // 512 samples at 50 µs, that is 25.6 ms, give the offset and noise before the gain and offset
    // correction.
    MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, leak.offset.value, leak.noise.value, true);
    CorrectGainAndOffset_Y5Tester(leak);
    WriteTransfer_Protocol(leak);
    if (!Pause(StimDac(), amplitude, 5e-6, 5 / amplitude)) return false;
  }
  SetTestDacPath_Y5Panel(1);
  TestDacOutAmpShunt_Y5Set(false);
  Title("G-Leak FeedThru");
  Set1Switch_Y5Set(27, 2, false);
  Set1Switch_Y5Set(27, 3, false);
  SendSwitchValue_Y5Set(27);
  SetMux_Y5Panel(14);
  // Feed-through: the leak DAC is at 0 with the switch set, and the stimulus is 8 V.
  GLeakDac_Y5Set(0);
  GLeakSwitch_Y5Set(true);
  m.gLeakFeedThru.value = Gain_Y5Measure(StimDac(), MuxAdc(), 8.0, false, true);
  WriteRealValue_Protocol(m.gLeakFeedThru);
  return Pause(StimDac(), 5.0, 5e-6, 0.1);
}

// Mean and rms at one DAC value after it settled.
void Level(uint16_t dac, double& mean, double& rms) {
  VpOffsetDac_Y5Set(dac);
  Wait_VexaBoards(0.1);
  MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, mean, rms, true);
}

bool ReferenceAndOffsets(Y5MainResults& m) {
  Title("V-ref");
  SetMux_Y5Panel(0);
  GetAndWrite_Y5Tester(StimDac(), MuxAdc(), m.vRef, false, true);
  if (!Pause(StimDac(), 5.0, 5e-6, 0.1)) return false;
  // Only on hardware whose version has bit 14 set.
  if ((HardwareVersion_Y5Base & (1 << 14)) != 0) {
    Title("V-ref_x2");
    SetMux_Y5Panel(0);
    VrefX2_Y5Set(true);
    GetAndWrite_Y5Tester(StimDac(), MuxAdc(), m.vRefX2, false, true);
    // Taken before the x2 reference is switched off, so it is reset even when the user aborts.
    const bool goOn = Pause(StimDac(), 5.0, 5e-6, 0.1);
    VrefX2_Y5Set(false);
    if (!goOn) return false;
  }
  Title("Vp Offset Dac");
  TestSpan& span = m.vpOffsetDac;
  double rms = 0;
  // Maximum at 4095, minimum at 0, offset at mid-scale 2048; the noise keeps the largest of the
  // three rms values.
  Level(4095, span.max.value, span.noise.value);
  Level(0, span.min.value, rms);
  if (rms > span.noise.value) span.noise.value = rms;
  Level(2048, span.offset.value, rms);
  if (rms > span.noise.value) span.noise.value = rms;
  WriteSpan_Protocol(span);
  Title("Stim to 10pF");
  SetMux_Y5Panel(2);
  m.stimTo10pF.value = Gain_Y5Measure(StimDac(), MuxAdc(), 8.0, false, true);
  WriteGain_Protocol(m.stimTo10pF);
  return Pause(StimDac(), 5.0, 5e-6, 0.1);
}

bool SeriesResistance(Y5MainResults& m) {
  Title("R Series");
  GainTrimDac_Y5Set(2048);
  SetMux_Y5Panel(0);
  SetTestDacPath_Y5Panel(1);
  RsCompOn_Y5Set(true);
  RsCompSlow_Y5Set(false);
  RsCompSwitch_Y5Set(false);
  // rSeries entries: 0 is compensation on with its DAC at 0, 1 is off at 4095, 2 is on at 4095,
  // and 3 is the fraction with the switch set, measured at 0.5 V.
  RsCompDac_Y5Set(0);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.rSeries[0], true, true);
  if (!Pause(TestDac(), 5.0, 5e-6, 0.1)) return false;
  RsCompDac_Y5Set(4095);
  RsCompOn_Y5Set(false);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.rSeries[1], true, true);
  if (!Pause(TestDac(), 5.0, 5e-6, 0.1)) return false;
  RsCompOn_Y5Set(true);
  GetAndWrite_Y5Tester(TestDac(), MuxAdc(), m.rSeries[2], true, true);
  if (!Pause(TestDac(), 3.0, 5e-6, 0.1)) return false;
  TestTransfer& fraction = m.rSeries[3];
  RsCompSwitch_Y5Set(true);
  Wait_VexaBoards(0.02);
  MeanAndRms_Y5Measure(MuxAdc(), 5e-5, 512, fraction.offset.value, fraction.noise.value, true);
  fraction.gain.value = Gain_Y5Measure(TestDac(), MuxAdc(), 0.5, true, true);
  CorrectGainAndOffset_Y5Tester(fraction);
  WriteTransfer_Protocol(fraction);
  if (!Pause(TestDac(), 0.3, 5e-6, 0.5)) return false;
  Title("Rs comp tau");
  for (int32_t q = 0; q < 2; ++q) {
    TestExponential& tau = m.rsCompTau[q];
    RsCompSlow_Y5Set(q != 0);
    // The fast case samples at 5 µs and the slow one at 10 µs. A failed measurement records a tau
    // of 0 but is still written.
    if (!TimeConstant_Y5Measure(TestDac(), MuxAdc(), 0.5, q == 0 ? 5e-6 : 1e-5, 1, tau.tau.value, tau.amp.value,
                                tau.base.value, true, true)) {
      tau.tau.value = 0;
    }
    WriteExponential_Protocol(tau);
    if (!Pause(TestDac(), 0.3, 5e-6, 20.0)) return false;
  }
  return true;
}

}  // namespace

bool StimulusPath_Y5Tester(Y5MainResults& main) {
  const SectionEnd_Y5Tester end;
  InitHardware_Y5Set();
  if (!CheckMux_Y5Tester()) return false;
  MakeChirp_Y5Tester();
  SetTestDacPath_Y5Panel(3);
  // Short-circuit evaluation: the first group that returns FALSE ends the run.
  if (!BufferAndScaling(main) || !DacAndFilter(main) || !Leak(main) || !ReferenceAndOffsets(main)) return false;
  // Boards with the reference-gain trim end here with TRUE and skip series resistance.
  if (HasRefGainTrim_Y5Panel()) return true;
  return SeriesResistance(main);
}
