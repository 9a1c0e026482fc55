#include "amplifier/AmplGain.h"

#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cmath>

namespace {

DriverScaling_AmplGain driverScaling = nullptr;

// V/A of each entry; 0 marks a separator.
constexpr double kGains[kGainEntries_AmplGain] = {5e6,  1e7,  2e7,  5e7,  1e8,  2e8,  0.0,  5e8,  1e9,   2e9,
                                                  5e9,  1e10, 2e10, 0.0,  5e10, 1e11, 2e11, 5e11, 1e12, 2e12};

constexpr uint8_t kEnteredByUser = 16;

bool ValidAd(int32_t c) { return c >= 0 && c < kAdChannels_Digitizer; }
bool ValidDa(int32_t c) { return c >= 0 && c < kDaChannels_Digitizer; }

void SetLive(DigitizerChannel& ch, StrRef name, StrRef unit, double scale, double offset) {
  Assign_Strings(ch.name, name);
  Assign_Strings(ch.unit, unit);
  ch.scale = scale;
  ch.offset = offset;
}

}  // namespace

int32_t GainToEnum_AmplGain(double amperesPerVolt) {
  const double g = amperesPerVolt != 0.0 ? 1.0 / amperesPerVolt : 0.0;
  for (int32_t i = 0; i < kGainEntries_AmplGain - 1; ++i) {
    if (kGains[i] != 0.0 && g <= 1.1 * kGains[i]) return i;
  }
  return kGainEntries_AmplGain - 1;
}

double EnumToGain_AmplGain(int32_t index) {
  if (index < 0 || index >= kGainEntries_AmplGain - 1 || kGains[index] == 0.0) return 1.0 / 2e12;
  return 1.0 / kGains[index];
}

bool IsSeparator_AmplGain(int32_t index) { return index == 6 || index == 13; }

void InstallDriverScaling_AmplGain(DriverScaling_AmplGain proc) { driverScaling = proc; }

void UpdateAdcAndDacValues_AmplGain() {
  SettingsRecord& s = Settings_Setup;
  const AmplifierKind kind = Kind_Amplifier();
  for (int32_t i = 0; i < kAdChannels_Digitizer; ++i) {
    if (s.AdcTheo[i].source == kEnteredByUser) {
      IO_Digitizer.ad[i].scale = s.AdcTheo[i].factor;
      IO_Digitizer.ad[i].offset = s.AdcTheo[i].offset;
    }
  }
  const int32_t v = s.VoltageIn;
  const int32_t c = s.CurrentIn;
  const int32_t h = s.HoldOut;
  if ((kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40) && driverScaling) {
    driverScaling();
    return;
  }
  const double vcStim = s.VCStimScale != 0.0 ? s.VCStimScale : 1.0;
  double hScale = 1.0 / vcStim;
  double iScale = 0.0;
  if (ValidAd(c)) iScale = s.AdcTheo[c].factor;
  if (State_Amplifier.recordingMode == RecordingMode::CClamp && s.CCStimScale != 0.0) hScale = 1e-9 / s.CCStimScale;
  const double vmonScale = s.VmonInScale;
  double vScale = vmonScale;
  const double vOffset = vmonScale != 0.0 ? -(State_Amplifier.pipetteOffset / vmonScale) : 0.0;
  if (State_Amplifier.currentInverted) {
    hScale = -hScale;
    iScale = -iScale;
    vScale = -vScale;
  }
  if (ValidAd(v)) SetLive(IO_Digitizer.ad[v], StrRef(s.AdcTheo[v].name), StrRef("V"), vScale, vOffset);
  if (ValidAd(c)) SetLive(IO_Digitizer.ad[c], StrRef(s.AdcTheo[c].name), StrRef("A"), iScale, 0.0);
  if (ValidDa(h)) {
    SetLive(IO_Digitizer.da[h], StrRef(s.DacTheo[h].name), StrRef("V"), hScale, State_Amplifier.pipetteOffsetDac);
    IO_Digitizer.da[h].present = State_Amplifier.lastVHoldOutput;
  }
  s.IGain.value = std::fabs(iScale);
}

double DisplayedGain_AmplGain() {
  const double stored = Settings_Setup.IGain.defaultValue;
  return stored != 0.0 && std::isfinite(stored) ? 1.0 / stored : 0.0;
}

bool SetTypedGain_AmplGain(double voltsPerAmpere) {
  if (!(voltsPerAmpere > 0.0) || !std::isfinite(voltsPerAmpere)) return false;
  Settings_Setup.IGain.defaultValue = 1.0 / voltsPerAmpere;
  return true;
}

double MaxImonCurrent_Amplifier() {
  const int32_t c = Settings_Setup.CurrentIn;
  return ValidAd(c) ? MaxInVolts_JVTBase * IO_Digitizer.ad[c].scale : 0.0;
}

double GetYRange_Amplifier(int32_t adc) {
  if (adc > 15) adc = Settings_Setup.CurrentIn;
  if (!ValidAd(adc)) return 0.0;
  double range = std::fabs(IO_Digitizer.ad[adc].scale * State_StimBase.adRange);
  switch (Settings_Setup.AdcInputRanges[adc]) {
    case 1: range *= 0.5; break;
    case 2: range *= 0.2; break;
    case 3: range *= 0.1; break;
    default: break;
  }
  return range;
}
