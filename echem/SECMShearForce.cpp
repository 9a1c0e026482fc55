#include "echem/SECMShearForce.h"

#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "settings/TextFile.h"

#include <cstdio>

SecmConstDistParams CD_Params_SECMShearForce[kParamRecords_SECMShearForce];
SecmZTrackParams ZTrack_SECMShearForce[kRegulationInputs_SECMShearForce];
SecmSpectrumSettings Spectrum_SECMShearForce;

namespace {

constexpr SecmConstDistParams kDefaults[kParamRecords_SECMShearForce] = {
    {500000, 0.05, 0, 0, 0, 0, 1e-6, 1e-8, 1e-7, 0.02, 0.05, 0.05, 0},
    {500000, 0.05, 0, 0, 2e-11, 0, 1e-6, 1e-8, 1e-7, 0.001, 0.005, 0.005, 0},
    {75, 1e-7, 10, 0.1, 0, 0.1, 1e-6, 1e-8, 1e-7, 0.05, 0.1, 0.1, 0},
    {75, 1e-6, 10, 0.1, 0, 0.1, 1e-6, 1e-8, 1e-7, 0.05, 0.1, 0.1, 0},
};

constexpr SecmZTrackParams kZTrackDefaults[kRegulationInputs_SECMShearForce] = {
    {1e-9, 5, 0.001, 1e-7, 0}, {1e-9, 5, 0.001, 1e-7, 0}, {0.001, 5, 1e-6, 1, -1},
    {0.01, 5, 1e6, 1, -1},     {1, 5, 1e6, 10, 0},        {90, 5, 1e8, 180, 0},
};

void Real(const char* prefix, const char* word, double& value) {
  char key[64];
  std::snprintf(key, sizeof key, "%s%s", prefix, word);
  ProcessLongReal_TextFile(key, value);
}

}  // namespace

void SetInitSettings_SECMShearForce() {
  for (int32_t i = 0; i < kParamRecords_SECMShearForce; ++i) CD_Params_SECMShearForce[i] = kDefaults[i];
  for (int32_t i = 0; i < kRegulationInputs_SECMShearForce; ++i) ZTrack_SECMShearForce[i] = kZTrackDefaults[i];
  Spectrum_SECMShearForce = {200000, 800000, 1000, 0, 0};
}

void ProcessSettings_SECMShearForce() {
  static constexpr const char* kPrefixes[kParamRecords_SECMShearForce] = {"SECM_SF_", "SECM_DC_", "SECM_ZMod_",
                                                                         "SECM_Svet_"};
  for (int32_t i = 0; i < kParamRecords_SECMShearForce; ++i) {
    SecmConstDistParams& p = CD_Params_SECMShearForce[i];
    const char* prefix = kPrefixes[i];
    const bool shortNames = i >= 2;
    Real(prefix, shortNames ? "Freq" : "Frequency", p.frequency);
    Real(prefix, shortNames ? "Ampl" : "Amplitude", p.amplitude);
    Real(prefix, "BreakValue", p.breakValue);
    Real(prefix, "PullupDistance", p.pullupDistance);
    Real(prefix, "PiezoStepSize", p.piezoStepSize);
    Real(prefix, "SlopeDistance", p.slopeDistance);
    Real(prefix, "MeasureInt", p.measureInt);
    Real(prefix, "BaselineDelay", p.baselineDelay);
    Real(prefix, "MeasureDelay", p.measureDelay);
    Real(prefix, "LastPhaseBreak", p.lastPhaseBreak);
    Real(prefix, "LastAmplBreak", p.lastAmplBreak);
    Real(prefix, "LastADBreak", p.lastADBreak);
  }
  ProcessInt32_TextFile("SECM_SF_SamplesPerkHz", Spectrum_SECMShearForce.samplesPerkHz);
  ProcessLongReal_TextFile("SECM_SF_f_start", Spectrum_SECMShearForce.fStart);
  ProcessLongReal_TextFile("SECM_SF_f_end", Spectrum_SECMShearForce.fEnd);
  for (int32_t i = 0; i < kRegulationInputs_SECMShearForce; ++i) {
    SecmZTrackParams& z = ZTrack_SECMShearForce[i];
    char index[8];
    std::snprintf(index, sizeof index, "_%d", i);
    const auto key = [&](const char* word, double& value) {
      char name[32];
      std::snprintf(name, sizeof name, "%s%s", word, index);
      ProcessLongReal_TextFile(name, value);
    };
    key("SECM_SetPoint", z.setPoint);
    key("SECM_Kp", z.kp);
    key("SECM_Slope", z.slope);
    key("SECM_LimitHigh", z.limitHigh);
    key("SECM_LimitLow", z.limitLow);
  }
}

void SF_Initialize_Hardware_SECMShearForce() {
  SF_set_freq_volt_SECMGlobal(-0.5);
  if (HW_SECMGlobal.controllerVersion < 6) {
    SF_set_reset_trigger_SECMGlobal(true);
    Wait_SECMGlobal(0.01);
    SF_set_reset_trigger_SECMGlobal(false);
  } else {
    Controller_SetSignal_SECMGlobal(6, true);
  }
  Wait_SECMGlobal(15.0);
  for (const double volts : {1.0, 5.0, 0.0}) {
    SF_set_freq_volt_SECMGlobal(volts);
    Wait_SECMGlobal(1.0);
  }
}
