/*
 * Keeps the parameter records of the constant-distance modes, the z-tracking record of each
 * regulation input and the spectrum settings, with their defaults and configuration keys. It also
 * holds the chosen distance mode, regulation kind and AD input as module state.
 * SelectOperationMode_SECMShearForce points `params_` at the mode's record, sets the controller
 * signals, settles the regulation kind and calibration, recomputes the slope points and sends the
 * oscillator values. SetRegulation_SECMShearForce keeps one remembered break value per kind, so
 * switching kinds saves the old kind's value and loads the new one's. `params_` is null until
 * Setup_SECMShearForce or a mode choice; until then the setters do nothing and the getters fall
 * back to record 0.
 */
#include "echem/SECMShearForce.h"

#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "base/Decode.h"
#include "base/TermIO.h"
#include "echem/SECMSettings.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// Record 0 serves both Shear Force and Surface Tracking, 1 DC hopping, 2 Z-modulated hopping and 3
// SVET, as RecordOfMode_SECMShearForce maps them.
SecmConstDistParams CD_Params_SECMShearForce[kParamRecords_SECMShearForce];
// Entries 0 to 3 belong to the four AD inputs, 4 to amplitude and 5 to phase regulation.
SecmZTrackParams ZTrack_SECMShearForce[kRegulationInputs_SECMShearForce];
SecmSpectrumSettings Spectrum_SECMShearForce;

namespace {

// Positional initializers in the struct's field order; row i is record i.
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

// Joins prefix and word into one configuration key, for example "SECM_DC_" + "BreakValue".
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
    // Records 2 and 3 use the short words, so their keys are "SECM_ZMod_Freq" but
    // "SECM_SF_Frequency". Keys are matched by name, so renaming one loses the values already
    // stored under it.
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
  // Slope points are not stored; SlopePoints recomputes them from the distance and step.
  ProcessInt32_TextFile("SECM_SF_SamplesPerkHz", Spectrum_SECMShearForce.samplesPerkHz);
  ProcessLongReal_TextFile("SECM_SF_f_start", Spectrum_SECMShearForce.fStart);
  ProcessLongReal_TextFile("SECM_SF_f_end", Spectrum_SECMShearForce.fEnd);
  for (int32_t i = 0; i < kRegulationInputs_SECMShearForce; ++i) {
    SecmZTrackParams& z = ZTrack_SECMShearForce[i];
    char index[8];
    // Example: i = 4 gives keys such as "SECM_Kp_4".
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

// Blocks for about 18 s: the 10 ms reset pulse on controllers before version 6 (signal 6 on later
// ones), 15 s, then three 1 s steps of the frequency voltage ending at 0.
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

namespace {

// `params_` and `zTrack_` point into the global arrays above and are never owned.
SecmDistanceMode mode_ = SecmDistanceMode::ShearForce;
SecmRegulationKind kind_ = SecmRegulationKind::None;
uint8_t adIndex_ = 0;
// Four bytes hold " A", " V" or " " with the terminator.
char adUnit_[4] = " A";
SecmConstDistParams* params_ = nullptr;
SecmZTrackParams* zTrack_ = nullptr;

constexpr const char* kModeTexts[kDistanceModes_SECMShearForce] = {"Shear Force", "Surface Tracking", "DC Hopping",
                                                                  "Z-Modulated Hopping", "SVET"};
constexpr const char* kADNames[4] = {"Imon-1", "Imon-2", "Vmon-1", "Vmon-2"};

// Only these two modes scale the amplitude in SetAmplitude_61.
bool Oscillating(SecmDistanceMode m) { return m == SecmDistanceMode::ZModulatedHopping || m == SecmDistanceMode::Svet; }

// None shares the amplitude slot, so a first kind choice reads lastAmplBreak.
double& LastBreak(SecmConstDistParams& p, SecmRegulationKind kind) {
  switch (kind) {
    case SecmRegulationKind::Phase: return p.lastPhaseBreak;
    case SecmRegulationKind::ADInput: return p.lastADBreak;
    default: return p.lastAmplBreak;
  }
}

void SetADUnit(int32_t index) {
  // Inputs 0 and 1 are currents, 2 and 3 voltages; any other index gets a blank unit.
  std::snprintf(adUnit_, sizeof adUnit_, "%s", index == 0 || index == 1 ? " A" : (index == 2 || index == 3 ? " V" : " "));
}

// The slope points from the slope distance; at most 128 steps, the distance
// following the cut.
void SlopePoints() {
  SecmConstDistParams& p = *params_;
  // A zero or negative step leaves both slopePoints and slopeDistance as they were.
  if (p.piezoStepSize <= 0.0) return;
  // Example: distance 1e-6 and step 1e-8 give 100 points. Step 1e-9 would give 1000, so the count
  // is cut to 128 and the distance to 1.28e-7.
  p.slopePoints = static_cast<int32_t>(std::lround(p.slopeDistance / p.piezoStepSize));
  if (p.slopePoints > 128) {
    p.slopePoints = 128;
    p.slopeDistance = 128.0 * p.piezoStepSize;
  }
}

void OutputOscillator() {
  // Goes through the setters, which also store these values back into the record before sending
  // the voltages.
  SetFrequency_62(params_->frequency);
  SetAmplitude_61(params_->amplitude);
}

}  // namespace

const char* ModeText_SECMShearForce(SecmDistanceMode mode) {
  const auto m = static_cast<int32_t>(mode);
  // Any value past the table gives an empty text.
  return m < kDistanceModes_SECMShearForce ? kModeTexts[m] : "";
}

bool ModeOffered_SECMShearForce(const SecmHardwareRecord& hw, SecmDistanceMode mode) {
  switch (mode) {
    case SecmDistanceMode::ShearForce:
    case SecmDistanceMode::SurfaceTracking:
    case SecmDistanceMode::DCHopping: return true;
    // Z-modulated hopping needs controller version 6 or later; SVET needs that and the SVET unit.
    case SecmDistanceMode::ZModulatedHopping: return hw.controllerVersion >= 6;
    case SecmDistanceMode::Svet: return hw.controllerVersion >= 6 && hw.hasSVET != 0;
  }
  return false;
}

int32_t RecordOfMode_SECMShearForce(SecmDistanceMode mode) {
  // Shear Force and Surface Tracking share record 0.
  static constexpr int32_t kRecords[kDistanceModes_SECMShearForce] = {0, 0, 1, 2, 3};
  const auto m = static_cast<int32_t>(mode);
  return m < kDistanceModes_SECMShearForce ? kRecords[m] : 0;
}

void InitModule_SECMShearForce() {
  mode_ = SecmDistanceMode::ShearForce;
  kind_ = SecmRegulationKind::None;
  adIndex_ = 0;
  SetADUnit(0);
  params_ = nullptr;
  zTrack_ = nullptr;
}

// Shear force gets amplitude regulation on z-track record 4 and mode 0. Otherwise mode 2, DC
// hopping, switches to AD-input regulation itself.
void Setup_SECMShearForce() {
  params_ = &CD_Params_SECMShearForce[0];
  SetADUnit(adIndex_);
  if (ShearforceActive_SECMGlobal()) {
    kind_ = SecmRegulationKind::Amplitude;
    RegulationMode_SECMGlobal = static_cast<uint8_t>(kind_);
    zTrack_ = &ZTrack_SECMShearForce[4];
    SelectOperationMode_SECMShearForce(0);
  } else {
    SelectOperationMode_SECMShearForce(2);
  }
}

void SelectOperationMode_SECMShearForce(int32_t value) {
  // The amplitude voltage is zeroed before the range check, so even a rejected value silences the
  // oscillator.
  SF_set_ampl_volt_SECMGlobal(0.0);
  if (value < 0 || value >= kDistanceModes_SECMShearForce) return;
  mode_ = static_cast<SecmDistanceMode>(value);
  params_ = &CD_Params_SECMShearForce[RecordOfMode_SECMShearForce(mode_)];
  // Loads the new record's remembered break for the present kind before any kind switch below
  // saves into it.
  params_->breakValue = LastBreak(*params_, kind_);
  switch (mode_) {
    case SecmDistanceMode::ZModulatedHopping:
      Controller_SetSignal_SECMGlobal(0, false);
      Controller_SetSignal_SECMGlobal(1, true);
      Controller_SetSignal_SECMGlobal(2, true);
      break;
    case SecmDistanceMode::Svet:
      Controller_SetSignal_SECMGlobal(0, false);
      Controller_SetSignal_SECMGlobal(1, false);
      Controller_SetSignal_SECMGlobal(2, false);
      Controller_SetSignal_SECMGlobal(3, true);
      break;
    // The default case serves Shear Force, Surface Tracking and DC hopping alike.
    default:
      Controller_SetSignal_SECMGlobal(0, true);
      Controller_SetSignal_SECMGlobal(1, true);
      break;
  }
  // DC hopping always regulates on an AD input. Other modes except SVET fall back to amplitude
  // only from AD input or None, so a phase choice survives; SVET keeps whatever kind it had.
  if (mode_ == SecmDistanceMode::DCHopping) {
    SetRegulation_SECMShearForce(SecmRegulationKind::ADInput);
  } else if (mode_ != SecmDistanceMode::Svet &&
             (kind_ == SecmRegulationKind::ADInput || kind_ == SecmRegulationKind::None)) {
    SetRegulation_SECMShearForce(SecmRegulationKind::Amplitude);
  }
  const SecmHardwareRecord& hw = HW_SECMGlobal;
  Update_Calibration_SECMGlobal(mode_ == SecmDistanceMode::ZModulatedHopping ? hw.zmodCalibration
                                : mode_ == SecmDistanceMode::Svet            ? hw.svetCalibration
                                                                             : hw.sfCalibration);
  // This must follow the `params_` change above, since both calls work on the new record.
  SlopePoints();
  OutputOscillator();
}

void SetRegulation_SECMShearForce(SecmRegulationKind kind) {
  // Before any record is chosen, or for None, nothing changes.
  if (params_ == nullptr || kind == SecmRegulationKind::None) return;
  if (kind != kind_ && kind_ != SecmRegulationKind::None) LastBreak(*params_, kind_) = params_->breakValue;
  kind_ = kind;
  // The board's loops regulate on what the distance control chose.
  RegulationMode_SECMGlobal = static_cast<uint8_t>(kind);
  RegulationInput_SECMGlobal = adIndex_;
  switch (kind) {
    case SecmRegulationKind::Amplitude: zTrack_ = &ZTrack_SECMShearForce[4]; break;
    case SecmRegulationKind::Phase: zTrack_ = &ZTrack_SECMShearForce[5]; break;
    default: {
      // AD inputs 0 to 3 use z-track records 0 to 3; the min keeps any larger index at 3.
      zTrack_ = &ZTrack_SECMShearForce[std::min<int32_t>(adIndex_, 3)];
      // An input whose gain is not known yet has no range: its set point
      // stays as the settings keep it.
      const double r = std::fabs(getAmplRange_SECMGlobal(adIndex_ <= 3 ? adIndex_ + 1 : 1));
      if (r > 0.0) zTrack_->setPoint = std::clamp(zTrack_->setPoint, -r, r);
      RT_setRegAD_SECMGlobal(adIndex_);
      break;
    }
  }
  params_->breakValue = LastBreak(*params_, kind_);
}

void ChooseRegAD_SECMShearForce(int32_t index) {
  // Out-of-range indices change nothing; a valid one always switches to AD-input regulation.
  if (index < 0 || index > 3) return;
  adIndex_ = static_cast<uint8_t>(index);
  SetADUnit(index);
  SetRegulation_SECMShearForce(SecmRegulationKind::ADInput);
}

SecmDistanceMode GetOperationMode_SECMShearForce() { return mode_; }
SecmRegulationKind GetRegulationMode_SECMShearForce() { return kind_; }
uint8_t GetRegADIdx_SECMShearForce() { return adIndex_; }

int32_t GetRegulationInput_SECMShearForce() {
  // Returns an index into ZTrack_SECMShearForce: the AD input 0 to 3, 5 for phase, and 4 for
  // amplitude or None.
  if (kind_ == SecmRegulationKind::ADInput) return adIndex_ > 3 ? 4 : adIndex_;
  return kind_ == SecmRegulationKind::Phase ? 5 : 4;
}

void GetSF_Params_SECMShearForce(double& amplitude, double& frequency) {
  const SecmConstDistParams& p = params_ != nullptr ? *params_ : CD_Params_SECMShearForce[0];
  amplitude = p.amplitude;
  frequency = p.frequency;
}

int32_t GetApproachParameters_SECMShearForce(SecmApproachParameters& params) {
  const SecmConstDistParams& p = params_ != nullptr ? *params_ : CD_Params_SECMShearForce[0];
  // Positional copy in the struct's field order; the slope points are also the return value.
  params = {p.breakValue,  p.pullupDistance, p.piezoStepSize, p.slopeDistance,
            p.measureInt, p.baselineDelay,  p.measureDelay,  p.slopePoints};
  return p.slopePoints;
}

SecmConstDistParams* CurrentParams_SECMShearForce() { return params_; }
SecmZTrackParams* CurrentZTrack_SECMShearForce() { return zTrack_; }
const char* ADUnit_SECMShearForce() { return adUnit_; }

SecmRegulationView RegulationView_SECMShearForce() {
  SecmRegulationView v{};
  switch (kind_) {
    case SecmRegulationKind::Phase:
      v = {0.1, 360.0, "\xA1", 0.01, 0.0, 180.0, 0.1, "\xA1", " \xA1/m", "AD Input", false};
      break;
    case SecmRegulationKind::ADInput: {
      const double r = std::fabs(getAmplRange_SECMGlobal(adIndex_ <= 3 ? adIndex_ + 1 : 1));
      // The limits follow the input's present range r, with a step of r/10000; the units come from
      // the chosen input.
      v = {1e-14, 1.0, "", 0.001, -r, r, r / 10000.0, "", "", "", true};
      std::snprintf(v.breakUnit, sizeof v.breakUnit, "%s", adUnit_);
      std::snprintf(v.setPointUnit, sizeof v.setPointUnit, "%s", adUnit_);
      std::snprintf(v.slopeUnit, sizeof v.slopeUnit, " %s/m", adUnit_);
      std::snprintf(v.adLabel, sizeof v.adLabel, "AD Input [%s]", adUnit_);
      break;
    }
    default: v = {0.001, 10.0, " V", 0.01, 0.0, 10.0, 0.001, " V", " V/m", "AD Input", false}; break;
  }
  return v;
}

// Appends a short mode text to `text` so that it holds at most `high` characters; the buffer needs
// room for `high` + 1 with the terminator. Examples: "DC (Imon-1)", or "SF (500.0 kHz)" after the
// padding spaces are skipped.
void OperationModeStr_SECMShearForce(char* text, int32_t high) {
  char suffix[16] = "";
  if (kind_ == SecmRegulationKind::Amplitude) {
    std::snprintf(suffix, sizeof suffix, " (Ampl.)");
  } else if (kind_ == SecmRegulationKind::Phase) {
    std::snprintf(suffix, sizeof suffix, " (Phase)");
  } else if (kind_ == SecmRegulationKind::ADInput && adIndex_ <= 3) {
    std::snprintf(suffix, sizeof suffix, " (%s)", kADNames[adIndex_]);
  }
  char mode[64] = "";
  const SecmConstDistParams& p = params_ != nullptr ? *params_ : CD_Params_SECMShearForce[0];
  switch (mode_) {
    case SecmDistanceMode::ShearForce: {
      char khz[32] = "";
      Fixed_Decode(p.frequency / 1000.0, khz, 10, 1);
      const char* digits = khz;
      while (*digits == ' ') ++digits;
      std::snprintf(mode, sizeof mode, "SF (%s kHz)", digits);
      break;
    }
    case SecmDistanceMode::SurfaceTracking: std::snprintf(mode, sizeof mode, "Z-Track"); break;
    case SecmDistanceMode::DCHopping: std::snprintf(mode, sizeof mode, "DC%s", suffix); break;
    case SecmDistanceMode::ZModulatedHopping: std::snprintf(mode, sizeof mode, "AC%s", suffix); break;
    case SecmDistanceMode::Svet: std::snprintf(mode, sizeof mode, "SVET"); break;
    // An unknown mode leaves `text` unchanged.
    default: WriteLine_TermIO("WARNING: Unknown Operation Mode !"); return;
  }
  // Caps the piece at 32 characters before the room check.
  mode[32] = '\0';
  const auto used = static_cast<int32_t>(std::strlen(text));
  const int32_t room = high - used;
  // A full or overfull `text` is left as it is.
  if (room <= 0) return;
  std::strncat(text, mode, static_cast<std::size_t>(room));
}

double FrequencyToVolts_47(double frequency) {
  // With controller signal 0 on, 500000 Hz becomes 5 V; with it off, 75 Hz becomes 1.5 V.
  return SECMSettings_SECMGlobal.controllerSignals[0] ? frequency / 100000.0 : frequency / 50.0;
}

void SetFrequency_62(double frequency) {
  if (params_ == nullptr) return;
  params_->frequency = frequency;
  SF_set_freq_volt_SECMGlobal(FrequencyToVolts_47(frequency));
}

void SetAmplitude_61(double amplitude) {
  if (params_ == nullptr) return;
  params_->amplitude = amplitude;
  // In the oscillating modes, 1e-7 becomes 0.01 V; in the others the value is sent as it is.
  SF_set_ampl_volt_SECMGlobal(Oscillating(mode_) ? amplitude * 100000.0 : amplitude);
}

void SetBreakValue_SECMShearForce(double value) {
  if (params_ == nullptr) return;
  params_->breakValue = value;
  // Writing both keeps the break remembered for the present kind, so a later kind switch does not
  // undo it.
  LastBreak(*params_, kind_) = value;
}

void SetPullupDistance_SECMShearForce(double value) {
  if (params_ != nullptr) params_->pullupDistance = value;
}

void SetPiezoStepSize_SECMShearForce(double value) {
  if (params_ == nullptr) return;
  params_->piezoStepSize = value;
  // The slope distance is kept at two steps or more: step 1e-8 lifts a distance of 1e-8 to 2e-8,
  // which gives 2 points.
  params_->slopeDistance = std::max(params_->slopeDistance, 2.0 * value);
  SlopePoints();
}

void SetSlopeDistance_SECMShearForce(double value) {
  if (params_ == nullptr) return;
  params_->slopeDistance = value;
  SlopePoints();
}

void SetMeasureInt_SECMShearForce(double value) {
  if (params_ != nullptr) params_->measureInt = value;
}

// One value sets both delays.
void SetDelay_SECMShearForce(double value) {
  if (params_ == nullptr) return;
  params_->baselineDelay = value;
  params_->measureDelay = value;
}

double ApproachSpeed_SECMShearForce() {
  // Example: step 1e-8 over an interval of 1e-6 gives 0.01. With no record or no positive interval
  // the result is 0.
  if (params_ == nullptr || params_->measureInt <= 0.0) return 0.0;
  return params_->piezoStepSize / params_->measureInt;
}

double SpectrumTiming_SECMShearForce(SecmSpectrumSettings& spectrum) {
  // Reversed bounds are swapped in the caller's record.
  if (spectrum.fStart > spectrum.fEnd) std::swap(spectrum.fStart, spectrum.fEnd);
  const double band = spectrum.fEnd - spectrum.fStart;
  // Example: 1000 to 11000 at 10 per kHz gives 10 kHz × 10 + 1 = 101 points, 25 ms each, so 2.525
  // s at about 3960 per second. A zero band gives 1 point and a rate of 0.
  spectrum.points = static_cast<int32_t>(std::lround(band / 1000.0 * spectrum.samplesPerkHz)) + 1;
  const double duration = spectrum.points * 0.025;
  spectrum.sweepRate = band / duration;
  return duration;
}
