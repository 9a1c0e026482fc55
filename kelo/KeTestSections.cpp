/*
 * Runs the Kelo40's self-test sections, each a fixed order of steps: write a title to the report,
 * set registers through the KeSet calls, measure with the KeTest readings, store the values in the
 * shared results record and write them with the Protocol writers. The KeTest measurements fill the
 * same record, so a section can write what they measured. Corrected readings are referred back
 * through the multiplexer transfer last stored in that record, so some sections measure it first.
 * Most sections end through EndSection, which puts every register back to its start value.
 */
#include "kelo/KeTestSections.h"

#include "amptest/Protocol.h"
#include "base/Strings.h"
#include "interface/ADMeasure.h"
#include "interface/VexaBoards.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeSet.h"
#include "kelo/KeTest.h"
#include "kelo/KeTypes.h"
#include "shell/Mouse.h"

#include <cstdint>

namespace {

// The same record the KeTest measurements write into, so values they store can be written from
// here.
KeTestResults& SectionRecord() { return Results_KeProtocol; }
const KeState& SectionState() { return State_KeTypes; }

// Writes no line end: the caller adds WriteLn_Protocol where its values should start a new line.
void SectionTitle(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

// The start state and the arrow: how a section ends.
void EndSection() {
  // Resets every register so that the next section starts from the same state, whichever registers
  // this section changed.
  InitHW_KeTest();
  SetArrowCursor_Mouse();
}

// The test stimulus internal and live, the multiplexer's output internal.
void LiveTestStimulus() {
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  MuxOutExternal_KeSet(false);
}

}  // namespace

// The gain and offset stored here are what every later corrected reading divides by, e.g. a mean
// of 0.51 with offset 0.01 and gain 0.5 reads as 1.0. The transfer itself is measured with
// uncorrected readings.
void TestStimMuxAdc_KeTest() {
  SectionTitle("MuxTransfer:");
  MeasureMuxTransfer_KeTest();
  WriteTransfer_Protocol(SectionRecord().MuxTransfer);
  EndSection();
}

void StimFilter_KeTest() {
  // Measures before its title: MeasureStimFilter_KeTest runs TestStimMuxAdc_KeTest first, so the
  // "MuxTransfer:" title and transfer come before this one in the report.
  MeasureStimFilter_KeTest();
  SectionTitle("StimFilter: ");
  for (const TestTransfer& t : SectionRecord().StimFilterTransfer) WriteTransfer_Protocol(t);
  WriteLn_Protocol();
  for (const TestFQ& f : SectionRecord().StimFilterFQ) WriteFQ_Protocol(f);
  EndSection();
}

void Offsets_KeTest() {
  KeTestResults& r = SectionRecord();
  InitHW_KeTest();
  SectionTitle("Offsets1");
  LiveTestStimulus();
  struct Row {
    int32_t channel;
    void (*dac)(uint16_t);
  };
  const Row rows[5] = {{3, VpelOffset_KeSet},
                       {4, IcelOffset_KeSet},
                       {5, VcelOffset_KeSet},
                       {11, IcompOffset_KeSet},
                       {12, VcompOffset_KeSet}};
  for (int32_t k = 0; k < 5; ++k) {
    WriteLn_Protocol();
    MuxChannel_KeSet(rows[k].channel);
    for (int32_t n = 0; n < 3; ++n) {
      // Each offset DAC is set to codes 1, 2048 and 4095 (2047 n + 1 for n = 0, 1, 2): the bottom,
      // middle and top of its range, with one reading each.
      rows[k].dac(static_cast<uint16_t>(2047 * n + 1));
      r.Offsets1[k][n].value = MuxReading_KeTest();
      WriteRealValue_Protocol(r.Offsets1[k][n]);
    }
  }
  SectionTitle("Offsets2");
  WriteLn_Protocol();
  // The clamp controller in mode 2 at gain and tau 255 on the grounded test input: the settings
  // its offset search uses, so these three readings show how its output moves with the offset
  // code.
  GroundTestStim_KeSet(true);
  ClampCtrlMode_KeSet(2);
  ClampCtrlGain_KeSet(255);
  ClampCtrlTau_KeSet(255);
  MuxChannel_KeSet(7);
  for (int32_t n = 0; n < 3; ++n) {
    ClampCtrlOffset_KeSet(static_cast<uint16_t>(2047 * n + 1));
    r.Offsets2[n].value = MuxReading_KeTest();
    WriteRealValue_Protocol(r.Offsets2[n]);
  }
  SectionTitle("Offsets3");
  WriteLn_Protocol();
  CompCtrlMode_KeSet(3);
  CompCtrlGain_KeSet(255);
  CompCtrlTau_KeSet(255);
  MuxChannel_KeSet(14);
  for (int32_t n = 0; n < 3; ++n) {
    // Codes 1, 128 and 255 (127 n + 1).
    CompCtrlOffset_KeSet(static_cast<uint16_t>(127 * n + 1));
    r.Offsets3[n].value = MuxReading_KeTest();
    WriteRealValue_Protocol(r.Offsets3[n]);
  }
  EndSection();
}

void ClampCtrlErrorAmp_KeTest() {
  SectionTitle("ClampCtrlError:");
  MeasureMuxTransfer_KeTest();
  // Ends without EndSection: the measurement ends with InitHW_KeTest itself, so only the cursor is
  // set back here.
  MeasureClampCtrlErrorAmp_KeTest();
  WriteTransfer_Protocol(SectionRecord().ClampCtrlError);
  SetArrowCursor_Mouse();
}

void ClampCtrl_KeTest() {
  SectionTitle("ClampCtrl: ");
  MeasureMuxTransfer_KeTest();
  MeasurePClampCtrl_KeTest();
  // Writes the first eight of the 32 transfers measured, those at gain settings 4 to 60 (8 i + 4).
  for (int32_t i = 0; i < 8; ++i) {
    WriteTransfer_Protocol(SectionRecord().ClampController[i]);
    WriteLn_Protocol();
  }
  EndSection();
}

void IcelProbeGain_KeTest() {
  InitHW_KeTest();
  TestStimMuxAdc_KeTest();
  MeasureIcelProbeGain_KeTest();
  SectionTitle("IcelProbeGain");
  WriteLn_Protocol();
  WriteRealValue_Protocol(SectionRecord().IcelProbeGain);
  WriteLn_Protocol();
  EndSection();
}

void VcpipComp_KeTest() {
  SectionTitle("VcpipCompGain");
  InitHW_KeTest();
  SetActive_KeSet(true);
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  VcompOffset_KeSet(2048);
  VCSrc_KeSet(1);
  EnableVcomp_KeSet();
  CompCtrlMode_KeSet(3);
  CompCtrlGain_KeSet(255);
  CompCtrlTau_KeSet(255);
  CompCtrlOffset_KeSet(99);
  EnableCmdComp_KeSet(true);
  KeTestResults& r = SectionRecord();
  r.VcpipCompGain[0].value = CorrectedGain_KeTest(SectionState().TestDac, SectionState().VcelAdc, 0.4, 0.5e-3);
  r.VcpipCompGain[1].value = CorrectedGain_KeTest(SectionState().TestDac, SectionState().VcelAdc, 1.0, 0.5e-3);
  WriteRealValue_Protocol(r.VcpipCompGain[0]);
  WriteRealValue_Protocol(r.VcpipCompGain[1]);
  EndSection();
}

void ProbeCurrentSense_KeTest() {
  KeTestResults& r = SectionRecord();
  SectionTitle("ProbeCurrentSense");
  WriteLn_Protocol();
  SectionTitle("Current Probe");
  InitHW_KeTest();
  SetActive_KeSet(true);
  LiveTestStimulus();
  MuxChannel_KeSet(2);
  ClampCtrlMode_KeSet(2);
  ClampCtrlGain_KeSet(255);
  ClampCtrlTau_KeSet(255);
  ClampCtrlOffset_KeSet(1382);
  EnableCmdCel_KeSet(true);
  r.ProbeCurrentSense[0].gain.value = CorrectedGain_KeTest(SectionState().TestDac, SectionState().MuxAdc, 0.8, 0.5e-3);
  WriteTransfer_Protocol(r.ProbeCurrentSense[0]);
  SectionTitle("Compensation Probe");
  MuxChannel_KeSet(10);
  CompCtrlMode_KeSet(3);
  CompCtrlGain_KeSet(255);
  CompCtrlTau_KeSet(255);
  CompCtrlOffset_KeSet(98);
  EnableCmdComp_KeSet(true);
  r.ProbeCurrentSense[1].gain.value = CorrectedGain_KeTest(SectionState().TestDac, SectionState().MuxAdc, 5, 0.5e-3);
  WriteTransfer_Protocol(r.ProbeCurrentSense[1]);
  EndSection();
}

void Rpel_KeTest() {
  InitHW_KeTest();
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  MuxOutExternal_KeSet(true);
  MuxChannel_KeSet(1);
  EnableRpel_KeSet(true);
  constexpr double kAmplitude = 8;
  constexpr double kInterval = 10e-6;
  // The divisor is the ramp's slope times the test capacitance, 32000 × 1.2e-11 = 3.84e-7, so a
  // mean of 0.384 stores 1e6.
  const double m = MeanFromRamp_ADMeasure(SectionState().TestDac, SectionState().VpelAdc, kAmplitude, kInterval, 0.8, 1.0);
  // The ramp's slope (32000 V/s) into the 1.2e-11 F test capacitance.
  SectionRecord().Rpel.value = m / (2 * kAmplitude / (50 * kInterval)) / 1.2e-11;
  SectionTitle("Rpel");
  WriteRealValue_Protocol(SectionRecord().Rpel);
  EndSection();
}

void IcelFilter_KeTest() {
  SectionTitle("IcelFilterFrequencies");
  MeasureIcelFilterFreq_KeTest();
  // Indexed by range, in the order IcelFilterFQ and the measurement's range loop use: 0 low, 1
  // high.
  const char* titles[2] = {" Low Frequency Range", " High Frequency Range"};
  for (int32_t range = 0; range < 2; ++range) {
    SectionTitle(titles[range]);
    for (const TestFQ& f : SectionRecord().IcelFilterFQ[range]) WriteFQ_Protocol(f);
  }
  EndSection();
}

void CompCurrentScale_KeTest() {
  SectionTitle("CompCurrentScale");
  InitHW_KeTest();
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(13);
  CompCtrlMode_KeSet(3);
  GroundActualComp_KeSet(true);
  IcelOffset_KeSet(4060);
  // Full, half and quarter scale.
  constexpr uint16_t kScales[3] = {255, 128, 64};
  for (int32_t k = 0; k < 3; ++k) {
    CompScale_KeSet(kScales[k]);
    TestTransfer& t = SectionRecord().CompCurrentScale[k];
    // Only the offset and noise are read for these transfers; MuxReadingAndNoise_KeTest leaves the
    // gain, so it is written as 1.
    t.gain.value = 1;
    MuxReadingAndNoise_KeTest(t);
    WriteTransfer_Protocol(t);
  }
  EndSection();
}

void CompCtrl_KeTest() {
  SectionTitle("CompCtrlController");
  InitHW_KeTest();
  LiveTestStimulus();
  MuxChannel_KeSet(14);
  CompCtrlMode_KeSet(3);
  CompCtrlOffset_KeSet(100);
  for (int32_t k = 0; k < 2; ++k) {
    // Gain settings 64 and 192; the stimulus grows with the setting, 8 × 64 / 255 ≈ 2.01 V and 8 ×
    // 192 / 255 ≈ 6.02 V.
    const int32_t u = 128 * k + 64;
    CompCtrlGain_KeSet(static_cast<uint16_t>(u));
    TestTransfer& t = SectionRecord().CompCtrlController[k];
    t.gain.value = CorrectedGain_KeTest(SectionState().TestDac, SectionState().MuxAdc, 8.0 * u / 255, 0.5e-3);
    MuxReadingAndNoise_KeTest(t);
    WriteTransfer_Protocol(t);
  }
  EndSection();
}

void Clamp_KeTest() {
  SectionTitle("Clamps ");
  SectionTitle("CurrentClamp ");
  InitHW_KeTest();
  ClampMode_KeSet(0);
  IcelOffset_KeSet(2048);
  VpelOffset_KeSet(2048);
  ClampCtrlOffset_KeSet(1480);
  EnableVcel_KeSet();
  GroundActual_KeSet(false);
  ClampCtrlTestIn_KeSet(false);
  ClampCtrlMode_KeSet(1);
  ClampCtrlTau_KeSet(63);
  ClampCtrlGain_KeSet(15);
  IcelFilt1TestIn_KeSet(false);
  IcelFilt2TestIn_KeSet(false);
  IcelGainTestIn_KeSet(false);
  IcelFiltFreqRange_KeSet(1);
  IcelFilt1Freq_KeSet(11);
  // Section 2's frequency is derived from section 1's with the same conversion, and the gains and
  // Q factors are those MeasureIcelFilterFreq_KeTest uses, so the filter has the response that
  // measurement found at these settings.
  IcelFilt2Freq_KeSet(static_cast<uint16_t>(IcelFilterSection1ToSection2Units_KeSet(11)));
  IcelFilt1Gain_KeSet(46);
  IcelFilt1QFact_KeSet(152);
  IcelFilt2Gain_KeSet(70);
  IcelFilt2QFact_KeSet(100);
  IcelGain_KeSet(255);
  IcelGainRange_KeSet(false);
  MuxChannel_KeSet(9);
  MuxOutExternal_KeSet(true);
  TestStimExternal_KeSet(false);
  EnableRpel_KeSet(false);
  GroundTestStim_KeSet(true);
  EnableCmdCel_KeSet(true);
  VCSrc_KeSet(0);
  SetActive_KeSet(true);
  // Only the gain is measured; the offset and noise are written as the record holds them.
  SectionRecord().Clamp.gain.value = CorrectedGain_KeTest(SectionState().StimDac, SectionState().IcelAdc, 5, 0.5e-3);
  WriteTransfer_Protocol(SectionRecord().Clamp);
  EndSection();
}

// Ends without EndSection so that the settings stay for the outside instruments, with the external
// test stimulus and multiplexer output switched in.
void CprobeCcomp_KeTest() {
  InitHW_KeTest();
  SetActive_KeSet(true);
  TestStimExternal_KeSet(true);
  GroundTestStim_KeSet(false);
  MuxOutExternal_KeSet(true);
  MuxChannel_KeSet(2);
  ClampCtrlMode_KeSet(2);
  ClampCtrlGain_KeSet(255);
  ClampCtrlTau_KeSet(255);
  ClampCtrlOffset_KeSet(2056);
  EnableCmdCel_KeSet(true);
  // Comes last, after every register has been set.
  FlushCache_VexaBoards();
}
