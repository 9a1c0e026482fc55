#include "kelo/KeTest.h"

#include "amptest/Protocol.h"
#include "amptest/TestIO.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/ChirpReal.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KePanel.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTestSections.h"
#include "kelo/KeTypes.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace {

constexpr int32_t kTestMeanPoints = 500;
constexpr int32_t kTestPoints = 512;
constexpr double kTestInterval = 50e-6;
constexpr int32_t kMaxCorrections = 25;  // i > 25 ends a search: 27 settings at most

// The chirps: 256 points, 16 periods in one sweep with the first settling.
constexpr int32_t kChirpPoints = 256;
constexpr int32_t kChirpRepetitions = 15;
float chirp[4 * kChirpPoints];
int16_t chirpSamples[kChirpPoints * (kChirpRepetitions + 1)];

constexpr double kStimGainIntervalFactor[11] = {1, 1, 1, 1, 1, 1, 2, 4, 10, 20, 20};
constexpr double kStimChirpInterval[11] = {5e-6,  25e-6, 25e-6, 25e-6,  50e-6, 50e-6,
                                           50e-6, 75e-6, 100e-6, 250e-6, 1000e-6};
constexpr double kIcelCapacitance[2] = {1e-7, 8.2e-10};
constexpr double kIcelChirpInterval[2][8] = {{50e-3, 10e-3, 5e-3, 3e-3, 3e-3, 2e-3, 2e-3, 1e-3},
                                             {500e-6, 100e-6, 50e-6, 30e-6, 30e-6, 20e-6, 20e-6, 10e-6}};
// 2 pi x 2.56e6: the cell-current filter's corner is units / (this x C).
constexpr double kIcelCornerFactor = 16084954.38637974;

KeTestResults& TestRecord() { return Results_KeProtocol; }
const KeState& TestState() { return State_KeTypes; }

bool CorrectedInput(int32_t adc) { return adc == TestState().MuxAdc && TestRecord().MuxTransfer.gain.value != 0; }


// The corner frequency of a chirp response from `dac` to the multiplexer;
// -1 when the acquisition is useless or no -3 dB point is found.
double ChirpCorner(int32_t dac, double volts, double interval) {
  MakeChirp_ChirpReal(kChirpPoints, chirp, 4 * kChirpPoints - 1);
  double amplitude = 0;
  if (!AcquireAverage_ChirpReal(dac, TestState().MuxAdc, volts, interval, kChirpPoints, kChirpRepetitions, 1, chirp,
                                4 * kChirpPoints - 1, chirpSamples, kChirpPoints * (kChirpRepetitions + 1) - 1,
                                amplitude)) {
    WriteLine_TermIO(StrRef::FromC("   ## Error in Chirp Acquire. "));
  }
  TransformResponse_ChirpReal(kChirpPoints, amplitude, -270, dac, TestState().MuxAdc, interval, chirp, 4 * kChirpPoints - 1);
  double frequency = 0;
  if (!FindMinus3db_ChirpReal(interval, kChirpPoints, chirp, 4 * kChirpPoints - 1, 0, frequency)) {
    WriteLine_TermIO(StrRef::FromC("   ## Error in FindMinus3dB! "));
    return -1;
  }
  return frequency;
}

// The P offset search shared by both controllers; `minGain` is the
// controller's minimum gain, at which the search runs.
bool ControllerOffset(double& offset, const char* heading, int32_t channel, void (*setOffset)(uint16_t),
                      void (*setTau)(uint16_t), void (*setGain)(uint16_t), void (*setMode)(int32_t), int32_t mode,
                      void (*commandOn)(bool), double minGain) {
  double x = offset;
  InitHW_KeTest();
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(channel);
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(true);
  setOffset(static_cast<uint16_t>(VoltsToDac12Units_KeSet(x)));
  setTau(255);
  setGain(255);
  setMode(mode);
  commandOn(true);
  Wait_VexaBoards(1);
  WriteLn_TestIO();
  WriteString_TestIO(StrRef::FromC(heading));
  for (int32_t i = 0;; ++i) {
    setOffset(static_cast<uint16_t>(VoltsToDac12Units_KeSet(x)));
    Wait_VexaBoards(0.01);
    const double m = MuxReading_KeTest();
    WriteLn_TestIO();
    WriteInt_TestIO(i, 4);
    WriteRealFixed_TestIO(1000 * x, 12, 3);
    WriteString_TestIO(StrRef::FromC(" mV"));
    WriteRealFixed_TestIO(1000 * m, 12, 3);
    WriteString_TestIO(StrRef::FromC(" mV"));
    if (std::fabs(m) < 5e-4) {
      offset = x;
      return true;
    }
    if (i > kMaxCorrections) return false;
    x += m / minGain;
  }
}

// The transfer of one P controller at its 32 gain settings, each after its
// output was zeroed by the offset DAC.
void PControllerTransfer(TestTransfer* records, int32_t channel, void (*setMode)(int32_t), int32_t mode,
                         void (*setGain)(uint16_t), void (*setOffset)(uint16_t), double gainFactor,
                         const char* zeroError) {
  InitHW_KeTest();
  TestStimExternal_KeSet(false);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(channel);
  setMode(mode);
  int32_t o = 2047;
  for (int32_t i = 0; i < 32; ++i) {
    const int32_t u = 8 * i + 4;
    setGain(static_cast<uint16_t>(u));
    GroundTestStim_KeSet(true);
    setOffset(static_cast<uint16_t>(o));
    int32_t j = 0;
    for (;; ++j) {
      SetWaitCursor_Mouse();
      const double m = MuxReading_KeTest();
      if (std::fabs(m) < 0.1 || j > kMaxCorrections) break;
      o = std::clamp(o + static_cast<int32_t>(std::lround(4000 * m / (256 * gainFactor / u))), 0, 4095);
      setOffset(static_cast<uint16_t>(o));
      Wait_VexaBoards(1);
    }
    if (j > kMaxCorrections) {
      PutString_Protocol(StrRef::FromC(zeroError));
      WriteLn_Protocol();
    }
    GroundTestStim_KeSet(false);
    records[i].gain.value = CorrectedGain_KeTest(TestState().TestDac, TestState().MuxAdc, 5.0 * u / (256 * gainFactor), 0.5e-3);
    MuxReadingAndNoise_KeTest(records[i]);
  }
  WriteLn_TermIO();
}

}  // namespace

// The chirp's gains undo the staircase's sinc, which is all a response
// without components above half the sample rate needs. A first-order filter
// passes the staircase's images too, and the samples fold them back: near
// its corner the gain reads a per cent or two high and the -3 dB point lies
// up to five per cent above the corner where the chirp samples only about
// twelve times faster. The filter's sampled response to the staircase is
// known exactly; the corner sought is the one whose response, sinc undone,
// falls to 0.707 of its first bin's at the frequency found.
double StimFilterCorner_KeTest(int32_t index, double minus3dB) {
  constexpr double kPi = 3.141592653589793;
  const double interval = kStimChirpInterval[index];
  const double first = 1 / (kChirpPoints * interval);
  if (!(minus3dB > first) || !(minus3dB < 0.5 / interval)) return minus3dB;
  auto response = [interval](double corner, double f) {
    const double a = std::exp(-2 * kPi * corner * interval);
    const double x = kPi * f * interval;
    return (1 - a) / std::sqrt(1 - 2 * a * std::cos(2 * x) + a * a) * x / std::sin(x);
  };
  // The ratio grows with the corner.
  double lo = minus3dB / 4, hi = minus3dB * 4;
  for (int32_t i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (response(mid, minus3dB) < 0.707 * response(mid, first) ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// The cell-current filter measurement sets its two sections to a four-pole
// Bessel response. The high range's chirps sample its -3 dB point only
// about five times faster: the staircase's images the filter passes fold
// back, and the -3 dB point read lies a per cent below the filter's (a
// fifth of that in the low range), which would move the calibrated slope
// by as much. The Bessel response's samples of the staircase are known
// exactly (each pole's step response sampled, held between samples); the
// filter sought is the one whose sampled response, sinc undone, falls to
// 0.707 of its first bin's at the frequency found.
double IcelFilterMinus3dB_KeTest(int32_t range, int32_t setting, double minus3dB) {
  using Complex = std::complex<double>;
  constexpr double kPi = 3.141592653589793;
  // The poles of the four-pole Bessel filter of unit delay.
  static constexpr std::array<std::array<double, 2>, 2> kPoles = {
      {{-2.103789397179628, 2.657418041856753}, {-2.8962106028203727, 0.8672341289345037}}};
  const double interval = kIcelChirpInterval[std::clamp(range, 0, 1)][std::clamp(setting, 0, 7)];
  const double first = 1 / (kChirpPoints * interval);
  if (!(minus3dB > first) || !(minus3dB < 0.5 / interval)) return minus3dB;
  std::array<Complex, 4> poles;
  for (size_t i = 0; i < 2; ++i) {
    poles[2 * i] = {kPoles[i][0], kPoles[i][1]};
    poles[2 * i + 1] = std::conj(poles[2 * i]);
  }
  auto continuous = [&poles](double omega) {
    Complex h = 1;
    for (const Complex& p : poles) h *= -p / (Complex(0, omega) - p);
    return std::abs(h);
  };
  // The unit-delay filter's -3 dB angular frequency.
  double lo = 0.5, hi = 5;
  for (int32_t i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (continuous(mid) > std::sqrt(0.5) ? lo : hi) = mid;
  }
  const double unitMinus3dB = (lo + hi) / 2;
  // The chirp's gain at f of the filter whose -3 dB point is at `cutoff`:
  // H(0) + sum of r (z - 1) / (z - exp(p T)), r the residue of H(s) / s at
  // each pole p.
  auto sampled = [&](double cutoff, double f) {
    const double scale = 2 * kPi * cutoff / unitMinus3dB;
    const double x = kPi * f * interval;
    const Complex z = std::polar(1.0, 2 * x);
    Complex h = 1;
    for (size_t i = 0; i < poles.size(); ++i) {
      Complex residue = 1;
      for (size_t j = 0; j < poles.size(); ++j) {
        residue *= -poles[j] * scale;
        if (j != i) residue /= (poles[i] - poles[j]) * scale;
      }
      residue /= poles[i] * scale;
      h += residue * (z - 1.0) / (z - std::exp(poles[i] * scale * interval));
    }
    return std::abs(h) * x / std::sin(x);
  };
  lo = minus3dB / 4;
  hi = minus3dB * 4;
  for (int32_t i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (sampled(mid, minus3dB) < 0.707 * sampled(mid, first) ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

void InitHW_KeTest() { InitHardware_KeSet(true); }

void CorrectedMeanAndRms_KeTest(int32_t adc, double interval, int32_t points, double& mean, double& rms) {
  MeanAndRms_ADMeasure(adc, interval, points, mean, rms);
  if (CorrectedInput(adc)) {
    const TestTransfer& mux = TestRecord().MuxTransfer;
    mean = (mean - mux.offset.value) / mux.gain.value;
  }
}

double MuxReading_KeTest() {
  double mean = 0, rms = 0;
  CorrectedMeanAndRms_KeTest(TestState().MuxAdc, kTestInterval, kTestPoints, mean, rms);
  return mean;
}

void MuxReadingAndNoise_KeTest(TestTransfer& record) {
  double mean = 0, rms = 0;
  CorrectedMeanAndRms_KeTest(TestState().MuxAdc, kTestInterval, kTestPoints, mean, rms);
  record.offset.value = mean;
  record.noise.value = rms;
}

double CorrectedMean_KeTest(int32_t adc, double seconds) {
  double mean = 0, rms = 0;
  CorrectedMeanAndRms_KeTest(adc, seconds / kTestMeanPoints, kTestMeanPoints, mean, rms);
  return mean;
}

double CorrectedGain_KeTest(int32_t dac, int32_t adc, double volts, double interval) {
  const double gain = Gain_ADMeasure(dac, adc, volts, interval);
  return CorrectedInput(adc) ? gain / TestRecord().MuxTransfer.gain.value : gain;
}

void MeasureMuxTransfer_KeTest() {
  InitHW_KeTest();
  TestStimExternal_KeSet(false);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(15);
  ClampCtrlMode_KeSet(0);
  CompCtrlMode_KeSet(1);
  EnableRpel_KeSet(false);
  IcelFilt1TestIn_KeSet(false);
  IcelFilt2TestIn_KeSet(false);
  IcelGainTestIn_KeSet(false);
  CompInputTest_KeSet(false);
  GroundTestStim_KeSet(true);
  TestTransfer& mux = TestRecord().MuxTransfer;
  double mean = 0, rms = 0;
  MeanAndRms_ADMeasure(TestState().MuxAdc, kTestInterval, 1024, mean, rms);
  mux.offset.value = mean;
  mux.noise.value = rms;
  GroundTestStim_KeSet(false);
  mux.gain.value = Gain_ADMeasure(TestState().TestDac, TestState().MuxAdc, 5, 0.5e-3);
}

bool MeasurePClampCtrlOffset_KeTest(double& offset) {
  return ControllerOffset(offset, "   PClampCtrlOffset set and measured: ", 7, ClampCtrlOffset_KeSet, ClampCtrlTau_KeSet,
                          ClampCtrlGain_KeSet, ClampCtrlMode_KeSet, 2, EnableCmdCel_KeSet, ClampCtrlMinGain_KeScale);
}

bool MeasurePCompCtrlOffset_KeTest(double& offset) {
  return ControllerOffset(offset, "   PCompCtrlOffset set and measured: ", 14, CompCtrlOffset_KeSet, CompCtrlTau_KeSet,
                          CompCtrlGain_KeSet, CompCtrlMode_KeSet, 3, EnableCmdComp_KeSet, CompCtrlMinGain_KeScale);
}

bool MeasureCompScaleOffset_KeTest(double& offset) {
  SetActive_KeSet(false);
  GroundTestStim_KeSet(false);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(13);
  GroundActualComp_KeSet(true);
  CompInputTest_KeSet(true);
  CompCtrlMode_KeSet(3);
  CompScale_KeSet(26);
  CompScaleRange_KeSet(false);
  const double g = CorrectedGain_KeTest(TestState().TestDac, TestState().MuxAdc, 5, 0.5e-3);
  GroundTestStim_KeSet(true);
  double x = offset;
  for (int32_t i = 0;; ++i) {
    CompScaleOffset_KeSet(static_cast<uint16_t>(VoltsToDac8Units_KeSet(x)));
    double mean = 0, rms = 0;
    CorrectedMeanAndRms_KeTest(TestState().MuxAdc, 100e-6, kTestPoints, mean, rms);
    if (std::fabs(mean) < 2.5e-3) {
      offset = x;
      return true;
    }
    if (i > kMaxCorrections || g == 0) return false;
    x += mean / g;
  }
}

void MeasureStimFilter_KeTest() {
  InitHW_KeTest();
  TestStimMuxAdc_KeTest();
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(0);
  GroundActual_KeSet(true);
  ClampCtrlMode_KeSet(2);
  BypassStimFilter_KeSet(false);
  KeTestResults& r = TestRecord();
  for (int32_t i = 0; i < 11; ++i) {
    SetWaitCursor_Mouse();
    BypassStimFilter_KeSet(i == 0);
    StimFilterTau_KeSet(static_cast<uint16_t>(Scale_KeScale.StimFilterTauUnits[i]));
    double g = CorrectedGain_KeTest(TestState().StimDac, TestState().MuxAdc, 8, 0.5e-3 * kStimGainIntervalFactor[i]);
    const double bypassed = i == 0 ? g : r.StimFilterTransfer[0].gain.value;
    if (i > 0) g /= bypassed;
    r.StimFilterTransfer[i].gain.value = g;
    SetDacReal_JVT(TestState().StimDac, 0);
    double mean = 0, rms = 0;
    CorrectedMeanAndRms_KeTest(TestState().MuxAdc, kTestInterval, kTestPoints, mean, rms);
    r.StimFilterTransfer[i].offset.value = mean / bypassed / 10;
    r.StimFilterTransfer[i].noise.value = rms;
    r.StimFilterFQ[i].fo.value = i == 0 ? 100000 : ChirpCorner(TestState().StimDac, 8, kStimChirpInterval[i]);
  }
  WriteLn_TermIO();
}

void MeasureClampCtrlErrorAmp_KeTest() {
  InitHW_KeTest();
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(true);
  MuxOutExternal_KeSet(false);
  BypassStimFilter_KeSet(true);
  ClampCtrlTestIn_KeSet(true);
  GroundActual_KeSet(true);
  double mean = 0, rms = 0;
  for (const double volts : {5.0, -5.0}) {
    SetDacReal_JVT(TestState().StimDac, volts);
    for (const int32_t channel : {0, 6}) {
      MuxChannel_KeSet(channel);
      CorrectedMeanAndRms_KeTest(TestState().MuxAdc, kTestInterval, kTestPoints, mean, rms);
    }
  }
  // The four means are taken but not kept: the error amplifier's gain and
  // offset stay 1 and 0 for the calibration that copies them.
  TestTransfer& e = TestRecord().ClampCtrlError;
  e.gain.value = 1;
  e.offset.value = 0;
  e.noise.value = rms;
  SetDacReal_JVT(TestState().StimDac, 0);
  InitHW_KeTest();
}

void MeasurePClampCtrl_KeTest() {
  PControllerTransfer(TestRecord().ClampController, 7, ClampCtrlMode_KeSet, 2, ClampCtrlGain_KeSet, ClampCtrlOffset_KeSet,
                      ClampCtrlGainFactor_KeScale, "ClampController offset zero error - gain calibration not reliable! ");
}

void MeasurePCompCtrl_KeTest() {
  PControllerTransfer(TestRecord().CompController, 14, CompCtrlMode_KeSet, 3, CompCtrlGain_KeSet, CompCtrlOffset_KeSet,
                      CompCtrlGainFactor_KeScale, "CompController offset zero error - gain calibration not reliable! ");
}

bool MeasureIcelProbeGain_KeTest() {
  InitHW_KeTest();
  double offset = 0;
  const bool ok = MeasurePClampCtrlOffset_KeTest(offset);
  TestStimExternal_KeSet(false);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(2);
  GroundTestStim_KeSet(false);
  VcelOffset_KeSet(2048);
  IcelOffset_KeSet(2048);
  VCSrc_KeSet(0);
  ClampCtrlMode_KeSet(2);
  ClampCtrlGain_KeSet(255);
  EnableCmdCel_KeSet(true);
  Wait_VexaBoards(5);
  EnableVcel_KeSet();
  const double g1 = CorrectedGain_KeTest(TestState().TestDac, TestState().VcelAdc, 0.05, 0.5e-3);
  const double g2 = CorrectedGain_KeTest(TestState().TestDac, TestState().MuxAdc, 0.5, 0.5e-3);
  // The input resistance in parallel with the probe's 680 kOhm test load.
  const double r = IcelInputResistance_KeScale;
  const double rp = 1 / (1.470588235294118e-6 + 1 / r);
  const double e = (r - rp) / (InputResCompFactor_KeScale * (CelShuntResistor_KeScale + rp));
  TestRecord().IcelProbeGain.value = g2 / g1 / e;
  return ok;
}

void MeasureIcelFilterFreq_KeTest() {
  InitHW_KeTest();
  MuxOutExternal_KeSet(false);
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  MuxChannel_KeSet(9);
  IcelFilt1TestIn_KeSet(true);
  IcelFilt2TestIn_KeSet(false);
  IcelGainTestIn_KeSet(false);
  IcelFilt1Gain_KeSet(46);
  IcelFilt1QFact_KeSet(152);
  IcelFilt2Gain_KeSet(70);
  IcelFilt2QFact_KeSet(100);
  IcelGain_KeSet(255);
  IcelGainRange_KeSet(false);
  const bool reduced = DontTestIcelFilter_KePanel;
  for (int32_t range = reduced ? 1 : 0; range < 2; ++range) {
    IcelFiltFreqRange_KeSet(range);
    for (int32_t p = reduced ? 7 : 0; p < 8; ++p) {
      SetWaitCursor_Mouse();
      const int32_t u = 32 * p + 8;
      IcelFilt1Freq_KeSet(static_cast<uint16_t>(u));
      IcelFilt2Freq_KeSet(static_cast<uint16_t>(IcelFilterSection1ToSection2Units_KeSet(u)));
      const double expected = u / (kIcelCornerFactor * kIcelCapacitance[range]);
      Wait_VexaBoards(std::max(20 * 0.35 / expected, 0.05));
      TestRecord().IcelFilterFQ[range][p].fo.value = ChirpCorner(TestState().TestDac, 0.7, kIcelChirpInterval[range][p]);
    }
  }
}
