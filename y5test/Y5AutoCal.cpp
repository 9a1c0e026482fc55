/*
 * Runs the board's automatic calibration, filling the calibration record Scale_Y5Scale step by
 * step from nominal defaults. CalibAll_NoVrefX2_Y5AutoCal resets the record but keeps the board's
 * identity, and repeats the leak step until the probe input reads free. It then runs
 * DoCalibrateNoHF_Y5AutoCal, then the HF part. Calib_VrefX2_Y5AutoCal repeats the non-HF part with
 * the extended stimulus range forced. Steps report through Fail_Y5AutoCal, which latches the first
 * failure text in ErrorText_TestIO and sets Error_Y5AutoCal. The sequences check for a user abort
 * after every step. Gain measurements go through a replaceable function pointer, so tests can
 * substitute their own.
 */
#include "y5test/Y5AutoCal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amptest/Protocol.h"
#include "amptest/TestIO.h"
#include "base/RealTime.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestUt.h"

bool Error_Y5AutoCal = false;
double CGainCorrection1pF_Y5AutoCal = 1.0;
double CGainCorrection10pF_Y5AutoCal = 1.0;

namespace {

constexpr char kSomethingConnected[] =
    "It seems that there is something connected to the head stage. Remove it and try again!";

double MeasureGain(double volts) {
  const Y5State& s = State_Y5Types;
  return Gain_Y5Measure(s.StimDac, s.MuxAdc, volts, false, true);
}

// This defaults to MeasureGain; InstallGainMeasure_Y5AutoCal replaces it and InitModule_Y5AutoCal
// restores it.
GainMeasure_Y5AutoCal gainMeasure = MeasureGain;

void SetErrorText(const std::string& text) {
  std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
  // The text is cut to one less than the buffer, so the zero from memset always ends it.
  std::memcpy(ErrorText_TestIO, text.data(), std::min(text.size(), sizeof ErrorText_TestIO - 1));
}

// "Calibration failed - " before the first failure's text, shown.
void FailureAlert() {
  // The old text is copied into the new string before the buffer is rewritten.
  SetErrorText("Calibration failed - " + std::string(StrRef::FromC(ErrorText_TestIO).view()));
  Beep_Alert();
  OK_Alert(StrRef::FromC(ErrorText_TestIO));
}

// TRUE when the user aborted in the test window; the run's text says so.
bool Aborted() {
  // Unlike Fail_Y5AutoCal, this overwrites any earlier failure text with "Aborted".
  if (!Abort_Y5TestGraphics(true)) return false;
  SetErrorText("Aborted");
  return true;
}

void CalibrationDate() {
  char date[64] = {};
  ToAltDate_RealTime(GetTime_RealTime(), StrVar(date), false, false);
  std::memset(Scale_Y5Scale.CalibDate, 0, sizeof Scale_Y5Scale.CalibDate);
  // The date is cut to the field's size minus one, leaving a terminating zero.
  std::memcpy(Scale_Y5Scale.CalibDate, date, std::min(std::strlen(date), sizeof Scale_Y5Scale.CalibDate - 1));
}

// The nominal values name no board, yet the record is stored back to the
// board it calibrates, whose serial number and version letter scale-file
// names, report titles and the start's checks go by: the board's own, or
// those of the record replaced when the board names none.
void KeepIdentity(const Y5Scale& replaced) {
  // A serial number whose first character is zero counts as none, and the replaced record's serial
  // is used instead.
  SetSerialNumber_Y5Scale(Scale_Y5Scale, SerialNumber_Y5Base[0] != 0 ? SerialNumber_Y5Base : replaced.SerialNumber);
  Scale_Y5Scale.BoardVersion = BoardVersion_Y5Base != 0 ? BoardVersion_Y5Base : replaced.BoardVersion;
}

}  // namespace

void FactorQuestion_Y5AutoCal() {
  if (!FactorsNeedQuestion_Y5AutoCal()) return;
  double* f = Scale_Y5Scale.ExternalGainFactors;
  char text[160];
  std::snprintf(text, sizeof text,
                "Do you want to re-apply the previous\r\"External Gain Correction Factors\"\r( %5.3f, %5.3f, %5.3f) ?",
                f[0], f[1], f[2]);
  Beep_Alert();
  enum : int32_t { kEdit = 1, kNo = 3 };
  const int32_t answer = Choice_Alert(StrRef::FromC(text), StrRef("Edit"), StrRef("Yes"), StrRef("No"), kNo);
  // Short-circuiting opens the factor dialog only for "Edit"; "Yes" leaves the factors as they
  // are.
  if (answer == kNo || (answer == kEdit && !EditGainFactors_Y5AutoCal(Scale_Y5Scale.ExternalGainFactors))) {
    std::fill(f, f + 3, 1.0);
  }
}

bool DoCalibrateNoHF_Y5AutoCal(bool ask) {
  FactorQuestion_Y5AutoCal();
  if (!InitialSetup_Y5AutoCal()) {
    WriteLn_TestIO();
    WriteLine_TestIO(StrRef::FromC(ErrorText_TestIO));
    return false;
  }
  void (*const compensations[])() = {CFast1_Y5AutoCal, CFast2_Y5AutoCal,     CSlow_Y5AutoCal,
                                      GSeries_Y5AutoCal, RsComp_Y5AutoCal,     RsFraction_Y5AutoCal,
                                      GLeak_Y5AutoCal};
  for (void (*step)() : compensations) {
    // Boards with the reference-gain trim have no Rs-compensation DAC.
    if (step == RsComp_Y5AutoCal && HasRefGainTrim_Y5Panel()) continue;
    // A failing step does not stop the loop; only the error flag records it, and just an abort
    // ends the run here.
    step();
    if (Aborted()) return false;
  }
  // With `ask`, a failure among the compensation steps stops the run before the path steps;
  // without it, the paths still run.
  if (Error_Y5AutoCal && ask) {
    OK_Alert(StrRef(kSomethingConnected));
    return false;
  }
  void (*const paths[])() = {Filter2_Y5AutoCal,
                             StimScale_Y5AutoCal,
                             VCStimOffsets_Y5AutoCal,
                             [] { CCStimOffsets_Y5AutoCal(); },
                             ProbeOffset_Y5AutoCal,
                             VpOffset_Y5AutoCal,
                             VmonGainAndOffset_Y5AutoCal,
                             InjectionCapacitors_Y5AutoCal};
  for (void (*step)() : paths) {
    step();
    if (Aborted()) return false;
  }
  // The gain-trim DACs take the correction factors only when no step failed.
  if (Error_Y5AutoCal) return false;
  ApplyGainCorrections_Y5AutoCal();
  return true;
}

void InitModule_Y5AutoCal() {
  CGainCorrection1pF_Y5AutoCal = 1.0;
  CGainCorrection10pF_Y5AutoCal = 1.0;
  gainMeasure = MeasureGain;
}

void Fail_Y5AutoCal(StrRef text) {
  if (!Error_Y5AutoCal) SetErrorText(std::string(text.view()));
  Error_Y5AutoCal = true;
}

double StimScaler_Y5AutoCal() { return ForceVrefX2_Y5Base ? 1.0 / Get_VrefX2_Factor_Y5Panel(true) : 1.0; }

void InstallGainMeasure_Y5AutoCal(GainMeasure_Y5AutoCal measure) {
  gainMeasure = measure != nullptr ? measure : MeasureGain;
}

bool AutomaticGain_Y5AutoCal(double g, StrRef step, double& gain) {
  SetWaitCursor_Mouse();
  double amplitude = 0;
  for (int32_t tries = 0; tries < kAutoGainTries_Y5AutoCal; ++tries) {
    // A first |g| below 1 tries 8 V; otherwise the amplitude aims at 5 V out. With a start g of 2
    // it tries 2.5 V, and a measured 2.4 gives 6 V, which is accepted.
    amplitude = std::abs(g) < 1 && amplitude < 8 ? 8.0 : std::abs(5 / g);
    g = gainMeasure(amplitude);
    const double out = std::abs(amplitude * g);
    if ((amplitude == 8 && std::abs(g) < 1) || (out >= 3 && out < 7)) {
      DataArrayInfo_Y5Measure(StrRef("Gain"));
      gain = g / Scale_Y5Scale.MuxAmpGain;
      return true;
    }
  }
  const std::string text = std::string(step.view()) + ": no amplitude gives 3 to 7 V.";
  WriteLn_TestIO();
  WriteString_TestIO(StrRef(text));
  Fail_Y5AutoCal(StrRef(text));
  // On failure the last measured gain is still returned.
  gain = g / Scale_Y5Scale.MuxAmpGain;
  return false;
}

void WriteLabelled_Y5AutoCal(const char* label, double value, int32_t width, int32_t decimals) {
  WriteString_TestIO(StrRef::FromC(label));
  WriteRealFixed_TestIO(value, width, decimals);
}

void ClampDac12_Y5AutoCal(double& value) { value = std::round(std::clamp(value, 0.0, 4095.0)); }
void ClampDac8_Y5AutoCal(double& value) { value = std::round(std::clamp(value, 0.0, 255.0)); }

void IntegratorWait_Y5AutoCal() {
  const int32_t mux = State_Y5Types.Mux;
  // The multiplexer is switched to input 4 to read the test integrator, and its earlier setting is
  // restored at the end.
  SetMux_Y5Panel(4);
  const int32_t adc = State_Y5Types.MuxAdc;
  if (std::abs(ReadAdcReal_Y5AD(adc, true)) > 2) {
    WriteString_TestIO(StrRef("waiting for the test integrator to settle.."));
    // Counted in the board's waits, so the emulated clock bounds it too.
    int32_t waits = 0;
    // At most 101 waits of 0.1 s, so about 10 s.
    while (std::abs(ReadAdcReal_Y5AD(adc, true)) > 2 && waits <= 100) {
      SetWaitCursor_Mouse();
      Wait_VexaBoards(0.1);
      ++waits;
    }
    WriteString_TestIO(StrRef(waits > 100 ? "..did not settle!" : "done."));
    WriteLn_TestIO();
  }
  SetMux_Y5Panel(mux);
}

int32_t ProbeTypeCode_Y5AutoCal(double r1, double r0) {
  // An r1 outside 0.1 to 2.5 (NaN included) or an r0 below 0.002 gives 0. Otherwise r1 1 with r0
  // 0.05 gives 9, and with r0 0.5 gives 7.
  if (!(r1 >= 0.1 && r1 <= 2.5) || r0 < 0.002) return 0;
  return r0 < 0.1 * r1 ? 9 : 7;
}

bool FactorsNeedQuestion_Y5AutoCal() {
  double* f = Scale_Y5Scale.ExternalGainFactors;
  // Any factor out of range, or NaN, resets all three, and no question is asked.
  if (std::any_of(f, f + 3, [](double g) { return !(g >= 0.8 && g <= 1.2); })) {
    std::fill(f, f + 3, 1.0);
    return false;
  }
  return std::any_of(f, f + 3, [](double g) { return g != 1.0; });
}

void ApplyGainCorrections_Y5AutoCal() {
  for (int32_t r = 0; r < 3; ++r) {
    // A trim of 2000 with factor 1.05 becomes round(1904.76) = 1905; a quotient outside 1 to 4093
    // leaves the trim unchanged.
    const double quotient = std::round(Scale_Y5Scale.Range[r].GainTrimDac / Scale_Y5Scale.ExternalGainFactors[r]);
    if (quotient >= 1 && quotient < 4094) Scale_Y5Scale.Range[r].GainTrimDac = static_cast<uint16_t>(quotient);
  }
}

void SetATag_Y5AutoCal(StrRef suffix) {
  const Y5State& s = State_Y5Types;
  std::string tag = std::string(StrRef::FromC(Title_Y5Base).view()) + "/" + std::to_string(s.ActiveBoard) + "/" +
                    std::to_string(s.SelectorPosition);
  if (s.VrefX2 || ForceVrefX2_Y5Base) tag += "/Ext";
  if (suffix.length() > 0) tag += "_" + std::string(suffix.view());
  std::memset(Scale_Y5Scale.Tag, 0, sizeof Scale_Y5Scale.Tag);
  // A longer tag is cut to the field's size.
  std::memcpy(Scale_Y5Scale.Tag, tag.data(), std::min<size_t>(tag.size(), sizeof Scale_Y5Scale.Tag));
}

bool CalibAll_NoVrefX2_Y5AutoCal(Y5HFRange* hf) {
  std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
  SetCFastHigh_Y5Panel(false);
  SetVrefX2_Y5Panel(false);
  // A copy of the old record, kept only for its identity.
  const Y5Scale replaced = Scale_Y5Scale;
  LoadDefaults_Y5Scale();
  CalibrationDate();
  KeepIdentity(replaced);
  // The protocol error count and the error flag are saved, so the leak retries leave them as they
  // were.
  const int32_t errors = TestErrors_Protocol;
  const bool error = Error_Y5AutoCal;
  Scale_Y5Scale.CalibAdBoard = ADBoard_Y5Base;
  Scale_Y5Scale.VrefX2Calibrated = State_Y5Types.VrefX2 || ForceVrefX2_Y5Base;
  // The leak step fails when the probe input is not free.
  while (true) {
    TestErrors_Protocol = 0;
    Error_Y5AutoCal = false;
    GLeak_Y5AutoCal();
    if (!Error_Y5AutoCal) break;
    // Retry by default: one that nobody chose would ask for ever.
    if (Choice_Alert(StrRef(kSomethingConnected), StrRef("Abort"), StrRef("Retry"), StrRef(""), 2) == 1 ||
        AnsweredByDefault_Responder()) {
      TestErrors_Protocol = errors;
      return false;
    }
  }
  TestErrors_Protocol = errors;
  Error_Y5AutoCal = error;
  // With the tests off, the non-HF calibration is skipped, and the record stays at the defaults
  // plus the identity.
  if (ExecuteTests_Y5TestUt() && !DoCalibrateNoHF_Y5AutoCal(false)) {
    FailureAlert();
    return false;
  }
  WriteLn_TestIO();
  WriteLn_TestIO();
  WriteLine_TestIO(StrRef("HF-CALIBRATION:"));
  WriteLn_TestIO();
  WriteLn_TestIO();
  if (ExecuteTests_Y5TestUt()) {
    if (hf != nullptr) FullHFCompensation_Y5AutoCal(hf);
    F1Bandwidth_Y5AutoCal();
  }
  SetATag_Y5AutoCal(StrRef(""));
  InitHardware_Y5Set();
  // The flag may also have been set by the HF part or by F1Bandwidth_Y5AutoCal.
  if (Error_Y5AutoCal) {
    FailureAlert();
    return false;
  }
  return true;
}

bool Calib_VrefX2_Y5AutoCal() {
  // A hardware version without bit 14 returns TRUE without calibrating anything.
  if ((HardwareVersion_Y5Base & (1 << 14)) == 0) return true;
  const bool forced = ForceVrefX2_Y5Base;
  // The forced flag is restored on both exits, before the failure alert on the failing path.
  ForceVrefX2_Y5Base = true;
  if (ExecuteTests_Y5TestUt() && !DoCalibrateNoHF_Y5AutoCal(false)) {
    ForceVrefX2_Y5Base = forced;
    FailureAlert();
    return false;
  }
  SetATag_Y5AutoCal(StrRef(""));
  // The record is marked calibrated for the extended range even when the tests are off.
  Scale_Y5Scale.VrefX2Calibrated = true;
  ForceVrefX2_Y5Base = forced;
  InitHardware_Y5Set();
  return true;
}
