/*
 * Carries out each calibration step on the Kelo40: it sets the hardware through the KeSet and
 * KePanel calls, measures through KeTest and KeMeasure, writes a titled block to the test log and
 * stores what it found in Scale_KeScale. Every step first names itself in the shared lastStep
 * buffer, which the failure alert reads once a step returns false. Paired steps for the clamp and
 * compensation sides, and the five offset DACs, each share one routine chosen by a flag or a table
 * row. Fitted slopes and intercepts pass through Fit and Finite, and DAC searches run through
 * LinSearch, capped by kMaxCorrections.
 */
#include "kelo/KeCalibSteps.h"

#include "amptest/TestIO.h"
#include "base/Strings.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeMeasure.h"
#include "kelo/KePanel.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTest.h"
#include "kelo/KeTypes.h"
#include "numerics/LinReg.h"
#include "numerics/LinSearch.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds the name of the step started last, cut to 255 characters.
char lastStep[256] = {};

constexpr int32_t kMaxCorrections = 25;  // n > 25 ends a search: 26 settings at most
constexpr double kDac12Top = 4095.000000000001;
constexpr double kTwoPi = 6.283185307179585;
// 512 samples 50 us apart make one zero reading span about 25.6 ms.
constexpr int32_t kZeroPoints = 512;
constexpr double kZeroInterval = 50e-6;

// Short names for the three global records that every step reads or writes.
KeScale& Rec() { return Scale_KeScale; }
const KeState& St() { return State_KeTypes; }
KeTestResults& Res() { return Results_KeProtocol; }

void Text(const char* text) { WriteString_TestIO(StrRef::FromC(text)); }
void Fixed(double x, int32_t width, int32_t decimals) { WriteRealFixed_TestIO(x, width, decimals); }
void Ln() { WriteLn_TestIO(); }

bool Finite(double slope, double intercept) { return std::isfinite(slope) && std::isfinite(intercept); }

// The least-squares line y = b + k x through `n` points.
void Fit(const float* x, const float* y, int32_t n, double& k, double& b) {
  double slopeError = 0, interceptError = 0, r2 = 0;
  int32_t used = n;
  RealXY_LinReg(x, y, 0, used, n, k, b, slopeError, interceptError, r2);
  // When fewer than two points were used, slope and intercept become NaN, so the callers' Finite
  // check fails the step.
  if (used < 2) k = b = std::nan("");
}

// The mean of 512 samples 50 us apart, the multiplexer's channel corrected.
double ZeroReading(int32_t adc) {
  double mean = 0, rms = 0;
  CorrectedMeanAndRms_KeTest(adc, kZeroInterval, kZeroPoints, mean, rms);
  return mean;
}

// Ten zero readings, 5120 samples in all, averaged.
double AverageOfTen(int32_t adc) {
  double sum = 0;
  for (int32_t i = 0; i < 10; ++i) sum += ZeroReading(adc);
  return sum / 10;
}

// One row per offset DAC: its title, the multiplexer channel read while searching, the DAC's
// setter, and pointers to the record's offset and gain fields.
struct OffsetDacStep {
  const char* title;
  int32_t channel;
  void (*set)(uint16_t);
  double KeScale::*offset;
  double KeScale::*gain;
};

// Indexed by the OffsetDacKind value, so the rows must stay in that enum's order.
const OffsetDacStep kOffsetDacSteps[5] = {
    {"VpelOffset:", 3, VpelOffset_KeSet, &KeScale::VpelOffsetDacOffset, &KeScale::VpelOffsetDacGain},
    {"IcelOffset:", 4, IcelOffset_KeSet, &KeScale::IcelOffsetDacOffset, &KeScale::IcelOffsetDacGain},
    {"IcompOffset:", 11, IcompOffset_KeSet, &KeScale::IcompOffsetDacOffset, &KeScale::IcompOffsetDacGain},
    {"VcelOffset:", 5, VcelOffset_KeSet, &KeScale::VcelOffsetDacOffset, &KeScale::VcelOffsetDacGain},
    {"VcompOffset:", 12, VcompOffset_KeSet, &KeScale::VcompOffsetDacOffset, &KeScale::VcompOffsetDacGain},
};

// A controller's time-constant offset: the controller's error at 16
// time-constant settings against the time constant.
bool TauOffset(bool comp) {
  WriteTitle_KeCalibSteps(comp ? "CompCtrlTauOffset" : "ClampCtrlTauOffset");
  SetWaitCursor_Mouse();
  InitHW_KeTest();
  SetDacReal_JVT(St().StimDac, 0);
  if (comp) SetDacReal_JVT(St().TestDac, 0);
  ClampMode_KeSet(0);
  BypassStimFilter_KeSet(true);
  ClampCtrlGain_KeSet(255);
  ClampCtrlTau_KeSet(255);
  ClampCtrlMode_KeSet(1);
  EnableCmdCel_KeSet(true);
  ClampCtrlOffset_KeSet(2047);
  if (comp) {
    GroundTestStim_KeSet(true);
    CompInputTest_KeSet(true);
    CompCtrlGain_KeSet(255);
    CompCtrlTau_KeSet(255);
    CompCtrlMode_KeSet(2);
    EnableCmdComp_KeSet(true);
  }
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(comp ? 13 : 6);
  if (comp) {
    CompScaleRange_KeSet(true);
    CompScale_KeSet(4095);
    CompScaleOffset_KeSet(127);
    CompCtrlOffset_KeSet(2047);
  }
  float x[16], y[16];
  for (int32_t i = 0; i < 16; ++i) {
    // Settings are 8, 24, ..., 248, and x is the setting over 25600: 8 gives 0.0003125 and 248
    // gives about 0.00969.
    const int32_t u = 16 * i + 8;
    if (comp) CompCtrlTau_KeSet(static_cast<uint16_t>(u));
    else ClampCtrlTau_KeSet(static_cast<uint16_t>(u));
    x[i] = static_cast<float>(u / 25600.0);
    Wait_VexaBoards(comp ? 2 : 1);
    float sum = 0;
    // Each point is the mean of ten 0.04 s corrected means on the mux ADC.
    for (int32_t r = 0; r < 10; ++r) sum += static_cast<float>(CorrectedMean_KeMeasure(St().MuxAdc, 0.04));
    y[i] = sum / 10;
  }
  double k = 0, b = 0;
  Fit(x, y, 16, k, b);
  Ln();
  Text(comp ? "   bCompCtrlTauOffset = " : "   bClampCtrlTauOffset = ");
  Fixed(b, 6, 3);
  Text(comp ? ",  kCompCtrlTauOffset = " : ",  kClampCtrlTauOffset = ");
  Fixed(k, 6, 3);
  Ln();
  // A slope or intercept that is not a number must not reach the record, which goes into the EEPROM.
  if (!Finite(k, b)) {
    Text("   FAILED");
    Ln();
    return false;
  }
  if (comp) {
    Rec().CompCtrlTauIntercept = b;
    Rec().CompCtrlTauSlope = k;
  } else {
    Rec().ClampCtrlTauIntercept = b;
    Rec().ClampCtrlTauSlope = k;
  }
  // The fit is stored even when its slope is zero, yet a zero slope fails the step.
  return k != 0;
}

bool ControllerGain(bool comp) {
  WriteTitle_KeCalibSteps(comp ? "CompPCtrlGain" : "ClampPCtrlGain");
  bool ok = true;
  if (comp) MeasurePCompCtrl_KeTest();
  else MeasurePClampCtrl_KeTest();
  const TestTransfer* records = comp ? Res().CompController : Res().ClampController;
  float x[32], y[32];
  // The 32 transfers belong to settings 4, 12, ..., 252 (8i + 4), and x is -1/g, so a gain of -0.5
  // gives 2; a gain that is not negative fails the step and the fit is skipped.
  for (int32_t i = 0; i < 32; ++i) {
    const double g = records[i].gain.value;
    if (g < 0) {
      x[i] = static_cast<float>(-1 / g);
      y[i] = static_cast<float>(8 * i + 4);
    } else {
      ok = false;
    }
  }
  if (ok) {
    double k = 0, b = 0;
    Fit(x, y, 32, k, b);
    ok = Finite(k, b);
    if (ok) {
      (comp ? Rec().CompCtrlGainOffset : Rec().ClampCtrlGainOffset) = b;
      (comp ? Rec().CompCtrlGainConstant : Rec().ClampCtrlGainConstant) = k;
    }
    Text(comp ? "   bCompCtrlGain = " : "   bClampCtrlGain = ");
    Fixed(b, 6, 3);
    Text(comp ? ",  kCompCtrlGain = " : ",  kClampCtrlGain = ");
    Fixed(k, 9, 3);
  }
  if (!ok) Text("   FAILED");
  Ln();
  return ok;
}

bool PZeroCorrection(bool comp) {
  WriteTitle_KeCalibSteps(comp ? "PCompCtrlZeroCorrection" : "PClampCtrlZeroCorrection");
  double& field = comp ? Rec().PCompCtrlZeroCorrection : Rec().PClampCtrlZeroCorrection;
  // The field's current value is passed in, and the field takes the result only when the
  // measurement succeeds.
  double offset = field;
  const bool ok = comp ? MeasurePCompCtrlOffset_KeTest(offset) : MeasurePClampCtrlOffset_KeTest(offset);
  if (ok) {
    field = offset;
    Fixed(1000 * offset, 10, 3);
    Text("mV");
  } else {
    Text("  FAILED");
  }
  Ln();
  return ok;
}

// The I-cel filter DAC value for `hertz` on the range's fitted line, and the
// frequency that value realises.
int32_t IcelFreqToUnits(int32_t range, double hertz, double& realised) {
  const double k = Rec().IcelFilterSlope[range], b = Rec().IcelFilterIntercept[range];
  const int32_t u = ClipToDac8_KeSet(b + k * hertz, 1);
  // With b = 10 and k = 0.5, 100 Hz gives 60 units, which if unclipped realise (60 - 10) / 0.5 =
  // 100 Hz; a zero slope reports 0 Hz.
  realised = k != 0 ? (u - b) / k : 0;
  return u;
}

// ", " between entries, a new line indented by 15 blanks before 6, 12, 18.
void Separator(int32_t s) {
  if (s == 0) return;
  Text(", ");
  if (s % 6 == 0) {
    Ln();
    Text("               ");
  }
}

// The zero correction of V-cel or V-comp: read on V-cel in standby.
bool VZeroCorrection(bool comp) {
  WriteTitle_KeCalibSteps(comp ? "VCompZeroCorrection" : "VcelZeroCorrection");
  SetWaitCursor_Mouse();
  InitHW_KeTest();
  if (comp) SetVcompOffset_KePanel(0);
  else SetVcelOffset_KePanel(0);
  SetActive_KeSet(false);
  Wait_VexaBoards(8);
  (comp ? Rec().VcompZeroCorrection : Rec().VcelZeroCorrection) = 0;
  VCSrc_KeSet(comp ? 1 : 0);
  if (comp) EnableVcomp_KeSet();
  else EnableVcel_KeSet();
  const double value = AverageOfTen(St().VcelAdc);
  SetActive_KeSet(true);
  FlushCache_VexaBoards();
  (comp ? Rec().VcompZeroCorrection : Rec().VcelZeroCorrection) = value;
  Fixed(1000 * value, 9, 3);
  Text("mV");
  Ln();
  return true;
}

// The zero correction of I-cel or I-comp: the controller holds V-cel
// (V-comp) at 0 V, then the current monitor's offset is read.
bool IZeroCorrection(bool comp) {
  WriteTitle_KeCalibSteps(comp ? "IcompZeroCorrection" : "IcelZeroCorrection");
  SetWaitCursor_Mouse();
  InitHW_KeTest();
  double v = 0;
  (comp ? Rec().IcompZeroCorrection : Rec().IcelZeroCorrection) = 0;
  GroundTestStim_KeSet(true);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(comp ? 10 : 2);
  VCSrc_KeSet(comp ? 1 : 0);
  void (*setOffset)(uint16_t) = comp ? CompCtrlOffset_KeSet : ClampCtrlOffset_KeSet;
  setOffset(static_cast<uint16_t>(VoltsToDac12Units_KeSet(0)));
  if (comp) {
    CompCtrlTau_KeSet(255);
    CompCtrlGain_KeSet(255);
    CompCtrlMode_KeSet(3);
    EnableCmdComp_KeSet(true);
  } else {
    ClampCtrlTau_KeSet(255);
    ClampCtrlGain_KeSet(255);
    ClampCtrlMode_KeSet(2);
    EnableCmdCel_KeSet(true);
  }
  Wait_VexaBoards(1);
  if (comp) {
    EnableVcomp_KeSet();
    SetVcompOffset_KePanel(0);
  } else {
    EnableVcel_KeSet();
    SetVcelOffset_KePanel(0);
  }
  const double minGain = comp ? CompCtrlMinGain_KeScale : ClampCtrlMinGain_KeScale;
  // Nudges the controller's offset DAC until V-cel reads under 3 mV: each reading m adds m / (15
  // minGain) volts, so 30 mV with a minGain of 2 adds 1 mV. It takes at most 27 readings, and a
  // zero minGain fails before it could divide.
  for (int32_t i = 0;; ++i) {
    setOffset(static_cast<uint16_t>(VoltsToDac12Units_KeSet(v)));
    Wait_VexaBoards(0.01);
    const double m = ZeroReading(St().VcelAdc);
    if (std::fabs(m) < 3e-3) break;
    if (i > kMaxCorrections || !(minGain != 0)) {
      Text("  FAILED");
      Ln();
      return false;
    }
    v += m / (minGain * 15);
  }
  if (comp) SetIcompOffset_KePanel(0);
  else SetIcelOffset_KePanel(0);
  // With V-cel held at zero, the current monitor on multiplexer channel 2 (10 for comp) gives the
  // zero correction.
  const double value = AverageOfTen(St().MuxAdc);
  (comp ? Rec().IcompZeroCorrection : Rec().IcelZeroCorrection) = value;
  Fixed(1000 * value, 9, 4);
  Text("mV");
  Ln();
  return true;
}

}  // namespace

// Points at the shared buffer, so the text changes when the next step names itself.
const char* LastStep_KeCalibSteps() { return lastStep; }

void NameStep_KeCalibSteps(const char* title) {
  std::strncpy(lastStep, title, sizeof lastStep - 1);
  lastStep[sizeof lastStep - 1] = '\0';
}

// Names the step and starts its log block with the title on a new line.
void WriteTitle_KeCalibSteps(const char* title) {
  NameStep_KeCalibSteps(title);
  Ln();
  Text(title);
}

bool OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps which) {
  const OffsetDacStep& step = kOffsetDacSteps[static_cast<int32_t>(which)];
  WriteTitle_KeCalibSteps(step.title);
  InitHW_KeTest();
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(step.channel);
  LinSearchRecord search;
  // The search starts at 2047.5 and is fed the mux reading at each setting until it reports done
  // or the count passes kMaxCorrections.
  Init_LinSearch(0, kDac12Top, 40, 2, 40, search);
  double x = 2047.5;
  int32_t n = 0;
  for (;; ++n) {
    SetWaitCursor_Mouse();
    step.set(static_cast<uint16_t>(x));
    const double m = CorrectedMean_KeTest(St().MuxAdc, 0.02);
    Next_LinSearch(x, m, search);
    if (search.done || n > kMaxCorrections) break;
  }
  bool ok = search.done && n <= kMaxCorrections;
  const double b = Dac12UnitsToVolts_KeSet(std::floor(x));
  // The offset is the floored setting in volts, and it is stored whether or not the search
  // finished.
  Rec().*step.offset = b;
  step.set(0);
  Wait_VexaBoards(0.01);
  const double m0 = CorrectedMean_KeTest(St().MuxAdc, 0.02);
  // Readings at DAC 0 and 4095 give the span: -0.5 and 0.524 make 1.024, so kOffset = 1.024 /
  // 1.024 = 1.
  step.set(4095);
  Wait_VexaBoards(0.01);
  const double m1 = CorrectedMean_KeTest(St().MuxAdc, 0.02);
  Ln();
  Text("   iterations =");
  WriteInt_TestIO(n, 3);
  Text(",   bOffset =");
  Fixed(1000 * b, 6, 1);
  Text("mV,  span:");
  Fixed(m0, 10, 3);
  Fixed(m1, 10, 3);
  double k = 0;
  // A span under 0.1, or one that is NaN, fails the step and leaves the gain field as it was.
  if (ok && !(m1 - m0 >= 0.1)) {
    Ln();
    Text(" => offset span is too small:");
    WriteReal_TestIO(m1 - m0, 10, 3);
    ok = false;
  } else if (ok) {
    k = 1.024 / (m1 - m0);
    Rec().*step.gain = k;
  }
  if (ok) {
    Text(",  kOffset =");
    Fixed(k, 6, 3);
  } else {
    Text("   FAILED");
  }
  Ln();
  return ok;
}

// Maps a time constant onto units = k / (2 pi tau) + b, clipped, and back again: with k = 1, b = 0
// and tau = 1 ms the line gives about 159.15, and a clipped 159 realises about 1.001 ms.
int32_t StimFilterTauToUnits_KeCalibSteps(double tau, double b, double k, double& realised) {
  const int32_t u = ClipToDac8_KeSet(k / (kTwoPi * tau) + b, 1);
  realised = k / (kTwoPi * (u - b));
  return u;
}

bool StimFilter_KeCalibSteps() {
  WriteTitle_KeCalibSteps("StimFilter");
  bool ok = true;
  MeasureStimFilter_KeTest();
  Ln();
  Text("   Un-calibrated stim filter values:");
  Ln();
  const KeTestResults& r = Res();
  // Every filter is checked and logged even after one fails, so the log shows all of them; a
  // corner that is not positive, NaN included, fails the step.
  for (int32_t i = 0; i < kStimFilters_KeScale; ++i) {
    const double fo = r.StimFilterFQ[i].fo.value;
    if (!(fo > 0)) {
      ok = false;
      continue;
    }
    const double gain = r.StimFilterTransfer[i].gain.value;
    // Gains of the filters after the first are multiplied by filter 0's gain; filter 0 keeps its
    // own.
    Rec().StimFilterGain[i] = i == 0 ? gain : gain * r.StimFilterTransfer[0].gain.value;
    Rec().StimFilterOffset[i] = r.StimFilterTransfer[i].offset.value;
    Fixed(Rec().StimFilterGain[i], 8, 3);
    Text("x, ");
    Fixed(1000 * Rec().StimFilterOffset[i], 7, 3);
    Text(" mV, ");
    Fixed(fo, 9, 3);
    Text(" Hz");
    Ln();
  }
  if (!ok) {
    Text("   FAILED");
    Ln();
    return false;
  }
  Ln();
  // Filters 1 to 10 give the ten points; filter 0 takes no part in the fit and keeps its tau
  // units.
  float x[10], y[10];
  for (int32_t i = 1; i < kStimFilters_KeScale; ++i) {
    x[i - 1] = static_cast<float>(StimFilterCorner_KeTest(i, r.StimFilterFQ[i].fo.value));
    // y holds the tau units that were in the record before this step, and the loop below
    // overwrites them from the fitted line.
    y[i - 1] = static_cast<float>(Rec().StimFilterTauUnits[i]);
  }
  double k = 0, b = 0;
  Fit(x, y, 10, k, b);
  Text("   bStimFilterFreq = ");
  Fixed(b, 6, 3);
  Text(",  kStimFilterFreq = ");
  Fixed(k, 6, 3);
  Ln();
  Ln();
  if (!Finite(k, b)) {
    Text("   FAILED");
    Ln();
    return false;
  }
  Text("   Calibrated tau values:");
  Ln();
  for (int32_t i = 1; i < kStimFilters_KeScale; ++i) {
    double realised = 0;
    Rec().StimFilterTauUnits[i] =
        static_cast<int16_t>(StimFilterTauToUnits_KeCalibSteps(Rec().StimFilterTau[i], b, k, realised));
    Fixed(1e6 * realised, 10, 2);
    Text(" \xB5s");
    Ln();
  }
  Ln();
  return true;
}

bool ClampCtrlTauOffset_KeCalibSteps() { return TauOffset(false); }
bool CompCtrlTauOffset_KeCalibSteps() { return TauOffset(true); }

bool ClampCtrlErrorAmp_KeCalibSteps() {
  WriteTitle_KeCalibSteps("ClampCtrlErrorAmp");
  MeasureClampCtrlErrorAmp_KeTest();
  const TestTransfer& e = Res().ClampCtrlError;
  // A gain that is not positive, NaN included, fails the step before anything is stored.
  if (!(e.gain.value > 0)) {
    Ln();
    Text("   FAILED");
    Ln();
    return false;
  }
  Rec().ClampErrorAmpGain = e.gain.value;
  Rec().ClampErrorAmpOffset = e.offset.value;
  Ln();
  Text("   bClampCtrlError = ");
  Fixed(e.offset.value, 6, 4);
  Text(",  kClampCtrlError = ");
  Fixed(e.gain.value, 6, 3);
  Ln();
  return true;
}

bool ClampPCtrlGain_KeCalibSteps() { return ControllerGain(false); }
bool CompPCtrlGain_KeCalibSteps() { return ControllerGain(true); }
bool PClampCtrlZeroCorrection_KeCalibSteps() { return PZeroCorrection(false); }
bool PCompCtrlZeroCorrection_KeCalibSteps() { return PZeroCorrection(true); }

bool IcelProbeGain_KeCalibSteps() {
  WriteTitle_KeCalibSteps("IcelProbeGain");
  // The measurement has to succeed and give a finite gain before the headstage gain is stored.
  const bool ok = MeasureIcelProbeGain_KeTest() && std::isfinite(Res().IcelProbeGain.value);
  if (ok) {
    Rec().IcelHeadstageGain = Res().IcelProbeGain.value;
    Fixed(Rec().IcelHeadstageGain, 10, 3);
  } else {
    Text("  FAILED");
  }
  Ln();
  return ok;
}

bool IcelGain_KeCalibSteps() {
  WriteTitle_KeCalibSteps("IcelGain");
  InitHW_KeTest();
  const double g = TestDacGain_KeMeasure();
  Ln();
  Text("   TestDac gain:   ");
  Fixed(g, 6, 3);
  Ln();
  const double o = TestDacOffset_KeMeasure();
  Ln();
  Text("   TestDac offset: ");
  Fixed(1000 * o, 6, 3);
  Text(" mV");
  Ln();
  // The test DAC's gain and offset are stored before the loop, which drives the gain measurements
  // from that DAC.
  Rec().TestDacGain = g;
  Rec().TestDacOffset = o;
  SetTestStimMode_KePanel(2);
  SetIcelFiltMode_KePanel(4);
  SetMuxChannel_KePanel(9);
  Ln();
  const double shunt = CelShuntResistor_KeScale;
  double g0 = 0, g3 = 0, range = 1;
  for (int32_t i = 0; i < kGains_KeScale; ++i) {
    SetWaitCursor_Mouse();
    double factor = 0;
    int32_t units = 0;
    IcelGainToUnits_KePanel(i, factor, units);
    Rec().IcelGainUnits[i] = static_cast<int16_t>(units);
    // Starts as the nominal gain, factor times shunt, and is scaled by f below to the measured
    // gain times shunt: a nominal 2 x shunt measured as 2.1 gives f = 1.05 and stores 2.1 x shunt.
    Rec().IcelGains[i] = factor * shunt;
    IcelGain_KeSet(static_cast<uint16_t>(units));
    // Settings 3 to 5 switch the gain range.
    IcelGainRange_KeSet(i > 2 && i < 6);
    // The test amplitude is 7 over the nominal factor, so a factor of 2 measures with 3.5.
    double gain = CorrectedGain_KeTest(St().TestDac, St().MuxAdc, 7 / (Rec().IcelGains[i] / shunt), 0.5e-3);
    if (i == 0) g0 = gain;
    if (i == 3) g3 = gain;
    // The ratio g3 / g0 is ready at i = 5 and corrects settings 6 and up, and a zero g0 leaves it
    // at 1; this relies on the loop running in order.
    if (i == 5) range = g0 != 0 ? g3 / g0 : 1;
    if (i > 5) gain *= range;
    const double f = gain * shunt / Rec().IcelGains[i];
    Rec().IcelGains[i] *= f;
    Fixed(f, i > 5 ? 7 : 6, 3);
  }
  Ln();
  return true;
}

bool IcelGainAmpOffset_KeCalibSteps() {
  // The step writes a heading instead of a title, but a failure must still
  // name it rather than the step before.
  NameStep_KeCalibSteps("IcelGainAmpOffset");
  Ln();
  Text("IcelGainAmp Offsets:");
  Ln();
  for (const char* part : {"       ", "Gain", "     ", "Mux(GND)", "     ", "ADC(GND)", "   ", "Mux(DAC=0)", "   ",
                           "ADC(DAC=0)"}) {
    Text(part);
  }
  Ln();
  for (int32_t i = 0; i < kGains_KeScale; ++i) {
    double gain0 = 0, mux0 = 0, adc0 = 0, gain1 = 0, mux1 = 0, adc1 = 0;
    // Each gain setting is measured twice, with a last argument of 0 and then 1; only the first
    // measurement's ADC value, the ADC(GND) column, goes into the record, and a failure at any
    // setting stops the step.
    if (!IcelGainAmpOffset_KeMeasure(i, gain0, mux0, adc0, 0) || !IcelGainAmpOffset_KeMeasure(i, gain1, mux1, adc1, 1)) {
      Text("   FAILED");
      Ln();
      return false;
    }
    Rec().IcelGainAmpOffset[i] = adc0;
    Text("   ");
    Fixed(gain1, 8, 1);
    for (const double reading : {mux0, adc0, mux1, adc1}) {
      Text("   ");
      Fixed(1000 * reading, 7, 2);
      Text(" mV");
    }
    Ln();
  }
  return true;
}

// For every filter setting: units are zero in both ranges, the gain is 1 and the offset is 0.
void ClearIcelFilter_KeCalibSteps() {
  for (int32_t s = 0; s < kIcelFilters_KeScale; ++s) {
    Rec().IcelFilterUnits[0][s] = Rec().IcelFilterUnits[1][s] = 0;
    Rec().IcelFilterGain[s] = 1;
    Rec().IcelFilterOffset[s] = 0;
  }
}

bool IcelFilter_KeCalibSteps() {
  WriteTitle_KeCalibSteps("IcelFilter");
  Ln();
  bool ok = true;
  MeasureIcelFilterFreq_KeTest();
  for (int32_t r = 0; r < 2; ++r) {
    float x[2] = {}, y[2] = {};
    // The points are units 8 and 40 (32p + 8) against their -3 dB frequencies; a failed range
    // leaves ok false, so the later range is neither read nor fitted.
    for (int32_t p = 0; p < 2 && ok; ++p) {
      const double fo = Res().IcelFilterFQ[r][p].fo.value;
      if (fo > 0) {
        x[p] = static_cast<float>(IcelFilterMinus3dB_KeTest(r, p, fo));
        y[p] = static_cast<float>(32 * p + 8);
      } else {
        ok = false;
      }
    }
    if (ok) {
      double k = 0, b = 0;
      // Two points fix the line exactly: 100 Hz at 8 and 500 Hz at 40 give k = 32 / 400 = 0.08 and
      // b = 0, so 250 Hz maps to 20 units.
      Fit(x, y, 2, k, b);
      ok = Finite(k, b) && k != 0;
      if (ok) {
        Rec().IcelFilterIntercept[r] = b;
        Rec().IcelFilterSlope[r] = k;
      }
      Text(r == 0 ? "   Low:  " : "   High: ");
      Text("bIcelFilterFreq = ");
      Fixed(b, 6, 3);
      Text(",  kIcelFilterFreq = ");
      Fixed(k, 6, 3);
    }
    if (!ok) Text("   FAILED");
    Ln();
  }
  Ln();
  if (ok) {
    for (int32_t r = 0; r < 2; ++r) {
      Text(r == 0 ? "  LoFreqRange: " : "  HiFreqRange: ");
      for (int32_t s = 0; s < kIcelFilters_KeScale; ++s) {
        double realised = 0;
        Rec().IcelFilterUnits[r][s] =
            static_cast<int16_t>(IcelFreqToUnits(r, IcelFilterToBandwidth_KePanel(s), realised));
        Separator(s);
        Fixed(realised, 9, 1);
        Text("Hz");
      }
      Ln();
    }
    Text("       Offsets:");
    for (int32_t s = 0; s < kIcelFilters_KeScale; ++s) {
      double gain = 1, offset = 0;
      // A failed setting keeps the loop going so that every offset is logged; the clear below then
      // resets all settings.
      if (!IcelFilterGainAndOffset_KeMeasure(s, gain, offset)) ok = false;
      Rec().IcelFilterGain[s] = gain;
      Rec().IcelFilterOffset[s] = offset;
      Separator(s);
      Fixed(1000 * offset, 9, 1);
      Text("mV");
    }
    Ln();
  }
  // Resets the units, gains and offsets of every setting; the fitted lines stay.
  if (!ok) ClearIcelFilter_KeCalibSteps();
  return ok;
}

bool StimFilterOffsets_KeCalibSteps() {
  WriteTitle_KeCalibSteps("StimFilterOffsets");
  Ln();
  InitHW_KeTest();
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(0);
  GroundActual_KeSet(true);
  ClampCtrlMode_KeSet(2);
  constexpr double kSettle[kStimFilters_KeScale] = {1e-6,   50e-6,  70e-6,  100e-6, 150e-6, 200e-6,
                                                    300e-6, 500e-6, 700e-6, 1e-3,   3e-3};
  for (int32_t i = 0; i < kStimFilters_KeScale; ++i) {
    SetWaitCursor_Mouse();
    // Filter 0 runs with the filter bypassed; the others use the tau units that StimFilter stored.
    BypassStimFilter_KeSet(i == 0);
    StimFilterTau_KeSet(static_cast<uint16_t>(Rec().StimFilterTauUnits[i]));
    SetDacReal_JVT(St().StimDac, 0);
    // Waits three times the filter's kSettle entry before reading, 3 x 3e-3 for the last one.
    Wait_VexaBoards(3 * kSettle[i]);
    const double m = CorrectedMean_KeTest(St().MuxAdc, 0.02);
    Rec().StimFilterOffset[i] = -m;
    Fixed(-1000 * m, 10, 3);
    Text("mV");
    if (i == 5) Ln();
  }
  Ln();
  return true;
}

bool VpelZeroCorrection_KeCalibSteps() {
  WriteTitle_KeCalibSteps("VpelZeroCorrection");
  SetWaitCursor_Mouse();
  Rec().VpelZeroCorrection = 0;
  InitHW_KeTest();
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(1);
  SetVpelOffset_KePanel(0);
  // Mux channel 1 with the panel's Vpel offset at zero, averaged over ten zero readings.
  const double value = AverageOfTen(St().MuxAdc);
  Rec().VpelZeroCorrection = value;
  Fixed(1000 * value, 9, 3);
  Text("mV");
  Ln();
  return true;
}

bool VcelZeroCorrection_KeCalibSteps() { return VZeroCorrection(false); }
bool VcompZeroCorrection_KeCalibSteps() { return VZeroCorrection(true); }
bool IcelZeroCorrection_KeCalibSteps() { return IZeroCorrection(false); }
bool IcompZeroCorrection_KeCalibSteps() { return IZeroCorrection(true); }

bool VpelFilterGainAndOffset_KeCalibSteps() {
  WriteTitle_KeCalibSteps("VpelFilterGainAndOffset");
  InitHW_KeTest();
  double offset = 0;
  // The clamp controller's output has to be zeroed first; if it cannot be, nothing is stored.
  if (!MeasurePClampCtrlOffset_KeTest(offset)) {
    Ln();
    Text("   Clamp controller output voltage could not be zeroed!");
    Ln();
    return false;
  }
  MuxOutExternal_KeSet(false);
  TestStimExternal_KeSet(false);
  GroundTestStim_KeSet(false);
  SetDacReal_JVT(St().TestDac, 0);
  ClampCtrlGain_KeSet(255);
  ClampCtrlTau_KeSet(255);
  ClampCtrlMode_KeSet(2);
  EnableCmdCel_KeSet(true);
  EnableVcel_KeSet();
  VCSrc_KeSet(0);
  MuxChannel_KeSet(1);
  const double gc = CorrectedGain_KeTest(St().TestDac, St().VcelAdc, 0.03, 0.5e-3);
  const double gm = CorrectedGain_KeTest(St().TestDac, St().MuxAdc, 0.03, 0.5e-3);
  const double gv = CorrectedGain_KeTest(St().TestDac, St().VpelAdc, 0.03, 0.5e-3);
  const double shunt = CelShuntResistor_KeScale;
  const double divider =
      100000 / (shunt + (680000.0 + 100000 + 1000) * (1 + shunt / IcelInputResistance_KeScale));
  // The circuit gain is only logged; the filter gain gv / gm is the value stored.
  const double circuitGain = gm / (gc * divider);
  const double filterGain = gv / gm;
  Ln();
  Text("   VpelCircuitGain = ");
  Fixed(circuitGain, 9, 3);
  Ln();
  Text("   VpelFilterGain = ");
  Fixed(filterGain, 9, 3);
  Ln();
  if (!std::isfinite(filterGain)) {
    Text("   FAILED");
    Ln();
    return false;
  }
  Rec().VpelFilterGain = filterGain;
  SetDacReal_JVT(St().TestDac, 0);
  Wait_VexaBoards(5);
  const double vm = CorrectedMean_KeTest(St().MuxAdc, 0.02);
  const double vv = CorrectedMean_KeTest(St().VpelAdc, 0.02);
  // With the test DAC at 0: vm = 2 mV, vv = 3 mV and a filter gain of 0.99 give 3 - 1.98 = 1.02
  // mV.
  Rec().VpelFilterOffset = vv - vm * filterGain;
  Ln();
  Text("   VpelFilterOffset = ");
  Fixed(1000 * Rec().VpelFilterOffset, 9, 3);
  Text(" mV");
  Ln();
  return true;
}

bool FixupClampCtrlOffsets_KeCalibSteps() {
  WriteTitle_KeCalibSteps("FixupClampCtrlOffsets");
  // Turns back on the panel's save mode that All_KeAutoCalib switched off before the steps, then
  // resets the panel.
  SetSaveMode_KePanel(true);
  Reset_KePanel();
  LinSearchRecord search;
  Init_LinSearch(0, kDac12Top, 40, 1, 40, search);
  double x = 2047.5;
  int32_t n = 0;
  for (;; ++n) {
    SetWaitCursor_Mouse();
    SetClampCtrlOffset_KePanel(Dac12UnitsToVolts_KeSet(std::floor(x)));
    Wait_VexaBoards(0.05);
    const double a = CorrectedMean_KeTest(St().VcelAdc, 0.2);
    Next_LinSearch(x, -a, search);
    if (search.done || n > kMaxCorrections) break;
  }
  const bool ok = search.done && n <= kMaxCorrections;
  const double o = Dac12UnitsToVolts_KeSet(std::floor(x));
  if (ok) {
    // On success the found offset is added to two fields that earlier steps measured, so this step
    // has to run after them.
    Rec().PClampCtrlZeroCorrection += o;
    Rec().ClampCtrlTauIntercept += o;
  }
  Ln();
  Text("   iterations =");
  WriteInt_TestIO(n, 3);
  Text(",   offset =");
  Fixed(1000 * o, 6, 1);
  Text("mV");
  if (!ok) Text("   FAILED");
  Ln();
  return ok;
}
