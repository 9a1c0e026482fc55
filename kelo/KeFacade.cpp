/*
 * Maps the Kelo40's panel state (State_KeTypes) and calibration (Scale_KeScale) onto the program's
 * configuration (Settings_Setup), the digitizer's live channel descriptions (IO_Digitizer) and the
 * amplifier and stimulus state. InitAdcAndDac_KeFacade copies the channel numbers and stimulus
 * scales. UpdateSettings_KeFacade and UpdateAdcAndDacValues_KeFacade both call it first: the
 * former then writes names, units and parameter entries, the latter the live scales and offsets
 * for the gain, clamp mode and current polarity. SetDefaultSettings_KeFacade stores both clamp
 * modes' tune records before syncing the recording mode. Every channel number is range-checked
 * before it indexes a channel array or list.
 */
#include "kelo/KeFacade.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "kelo/KeClamp.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstring>

bool DebugItems_KeFacade = false;

namespace {

// Bounds of the channel lists' entries; a channel at or past them is neither renamed nor enabled
// in UpdateAdcMenu_KeFacade or UpdateDacMenu_KeFacade.
constexpr int32_t kAdcEntries = 16;
constexpr int32_t kDacEntries = 8;
// The source byte of a parameter entry the amplifier supplies.
constexpr uint8_t kAmplifierSource = 17;
constexpr double kVcelDisabledScale = 15;

const KeState& FacadeState() { return State_KeTypes; }

bool ValidDa(int32_t channel) { return channel >= 0 && channel < kDaChannels_Digitizer; }

// The multiplexer is an AD channel of the interface only on a KYV44.
bool MuxIsInput() { return FacadeState().MuxAdc >= 0 && FacadeState().MuxAdc <= 15; }

// Current clamp is VoltageClamp 0 here, while SyncRecordingMode_KeFacade picks voltage clamp only
// for VoltageClamp 1.
bool CurrentClamp() { return FacadeState().VoltageClamp == 0; }

double VcelScale_59() { return FacadeState().VcelEnabled ? 1.0 : kVcelDisabledScale; }

// CurrentCommandResistance scaled by 1e-9: 2 gives 2e-9. Used as CCStimScale and multiplied into
// the stimulus DA's scale in current clamp.
double CurrentCommandFactor() { return 1e-9 * Scale_KeScale.CurrentCommandResistance; }

// Offset of the I-cel reading for the gain in force: the gain amplifier's own offset plus the
// filter offset carried through that gain and the cell shunt resistor. GainIndex is taken modulo
// kGains_KeScale so that a large non-negative index stays inside the per-gain tables.
double IcelOffset() {
  const KeScale& c = Scale_KeScale;
  const int32_t g = FacadeState().GainIndex % kGains_KeScale;
  return -c.IcelGainAmpOffset[g] - FacadeState().IcelFilterOffset * c.IcelGains[g] / CelShuntResistor_KeScale;
}

// With the service items the multiplexer reads its raw voltage through MuxGain; otherwise it reads
// the compensation current in amperes through the compensation shunt resistor.
double MuxScale() { return DebugItems_KeFacade ? Scale_KeScale.MuxGain : 1 / CompShuntResistor_KeScale; }
const char* MuxName() { return DebugItems_KeFacade ? "Mux" : "I-comp"; }
const char* MuxUnit() { return DebugItems_KeFacade ? "V" : "A"; }

// Writes an amplifier-supplied parameter entry with zero offset; an invalid AD channel is skipped.
void FillParameter_73(int32_t adc, const char* name, const char* unit, double factor) {
  if (!ValidAd_AmplGain(adc)) return;
  ParamChannelRecord& p = Settings_Setup.AdcTheo[adc];
  Assign_Strings(p.name, StrRef::FromC(name));
  Assign_Strings(p.unit, StrRef::FromC(unit));
  p.factor = factor;
  p.offset = 0;
  p.source = kAmplifierSource;
}

// List entries are 1-based, so channel 3 is entry 4; a channel outside 0 to entries - 1 leaves the
// list unchanged.
void Name(DialogRecord* d, int32_t item, int32_t channel, int32_t entries, const char* text) {
  if (channel < 0 || channel >= entries) return;
  ChangeListText_ModDialogUt(*d, item, channel + 1, StrRef::FromC(text));
}

void Enable(DialogRecord* d, int32_t item, int32_t channel, int32_t entries, bool on) {
  if (channel < 0 || channel >= entries) return;
  EnableItemInList_ModDialogUt(*d, item, channel + 1, on);
}

// Item numbers run from 1 to ItemCount; a null dialog is refused before it is dereferenced.
bool Usable(DialogRecord* d, int32_t item) { return d != nullptr && item >= 1 && item <= d->ItemCount; }

}  // namespace

void InitAdcAndDac_KeFacade() {
  SettingsRecord& s = Settings_Setup;
  s.CurrentIn = FacadeState().IcelAdc;
  s.VoltageIn = FacadeState().VpelAdc;
  s.HoldOut = FacadeState().StimDac;
  // A StimDacScale of 0 leaves VCStimScale as it was instead of dividing by zero.
  if (FacadeState().StimDacScale != 0) s.VCStimScale = 1 / FacadeState().StimDacScale;
  s.CCStimScale = CurrentCommandFactor();
  s.VmonInScale = FacadeState().VpelScale;
}

void UpdateAdcAndDacValues_KeFacade() {
  InitAdcAndDac_KeFacade();
  SettingsRecord& s = Settings_Setup;
  const KeState& k = FacadeState();
  const bool inverted = State_Amplifier.currentInverted;
  // Inverted current polarity flips I-cel, V-pel and the stimulus DA, but neither V-cel nor the
  // multiplexer.
  const double sign = inverted ? -1.0 : 1.0;
  // Amperes per volt as the inverse of IcelGain: a gain of 1e8 gives 1e-8, and a gain of 0 gives
  // 0.
  const double iScale = sign * (k.IcelGain != 0 ? 1 / k.IcelGain : 0.0);
  const double vScale = sign * k.VpelScale;
  const int32_t c = k.IcelAdc, v = k.VpelAdc, vcel = k.VcelAdc, h = k.StimDac;
  if (ValidAd_AmplGain(c)) {
    SetLive_AmplGain(IO_Digitizer.ad[c], StrRef::FromC(s.AdcTheo[c].name), StrRef::FromC("A"), iScale, IcelOffset());
    s.AdcTheo[c].factor = iScale;
  }
  if (ValidAd_AmplGain(v)) {
    SetLive_AmplGain(IO_Digitizer.ad[v], StrRef::FromC(s.AdcTheo[v].name), StrRef::FromC("V"), vScale,
                     -k.VpelFilterOffset);
    s.AdcTheo[v].factor = vScale;
  }
  if (ValidAd_AmplGain(vcel)) {
    SetLive_AmplGain(IO_Digitizer.ad[vcel], StrRef::FromC(s.AdcTheo[vcel].name), StrRef::FromC("V"), VcelScale_59(),
                     0.0);
  }
  if (ValidDa(h)) {
    const bool cc = State_Amplifier.recordingMode == RecordingMode::CClamp;
    // In current clamp the DA's scale also carries CurrentCommandFactor and its unit becomes
    // amperes. The pipette offset is StimDacOffset times StimDacScale in volts, converted to DAC
    // units and stored both as the live offset and as the configuration's DA offset.
    const double scale = sign * (cc ? k.StimDacScale * CurrentCommandFactor() : k.StimDacScale);
    double offsetVolts = k.StimDacOffset * k.StimDacScale;
    const int32_t offsetUnits = VoltsToDacUnits_JVT(h, offsetVolts);
    SetLive_AmplGain(IO_Digitizer.da[h], StrRef::FromC(s.DacTheo[h].name), StrRef::FromC(cc ? "A" : "V"), scale,
                     offsetUnits);
    State_Amplifier.pipetteOffset = k.StimDacOffset;
    State_Amplifier.pipetteOffsetDac = offsetUnits;
    s.DacTheo[h].offset = offsetUnits;
  }
  if (MuxIsInput()) {
    const int32_t m = k.MuxAdc;
    SetLive_AmplGain(IO_Digitizer.ad[m], StrRef::FromC(MuxName()), StrRef::FromC(MuxUnit()), MuxScale(),
                     -Scale_KeScale.MuxOffset);
    s.AdcTheo[m].factor = MuxScale();
  }
  // The gain shown is the magnitude, so the polarity never makes it negative.
  s.IGain.value = iScale < 0 ? -iScale : iScale;
}

void UpdateSettings_KeFacade() {
  InitAdcAndDac_KeFacade();
  SettingsRecord& s = Settings_Setup;
  const KeState& k = FacadeState();
  if (ValidDa(k.StimDac)) {
    DacChannelRecord& d = s.DacTheo[k.StimDac];
    Assign_Strings(d.name, StrRef::FromC("Stim-out"));
    Assign_Strings(d.unit, StrRef::FromC(CurrentClamp() ? "A" : "V"));
    // The stimulus DA's scale is 1/VpelScale in both clamp modes; only its unit follows the mode.
    d.scale = k.VpelScale != 0 ? 1 / k.VpelScale : 0.0;
    d.offset = 0;
  }
  FillParameter_73(k.VpelAdc, "V-mon", "V", k.VpelScale != 0 ? 1 / k.VpelScale : 0.0);
  FillParameter_73(k.VcelAdc, "V-cel", "V", 1);
  FillParameter_73(k.IcelAdc, "I-mon", "A", k.IcelGain != 0 ? 1 / k.IcelGain : 0.0);
  if (MuxIsInput()) FillParameter_73(k.MuxAdc, MuxName(), MuxUnit(), 1);
}

bool SetDefaultSettings_KeFacade() {
  SettingsRecord& s = Settings_Setup;
  const KeState& k = FacadeState();
  // The channel numbers are reset only for a configuration never stored or made with another board
  // version, so a user's channel choice survives otherwise; the scales below are always reset.
  if (s.NeverStored || s.AmplVersion != k.BoardVersion) {
    s.AmplVersion = k.BoardVersion;
    s.CurrentIn = k.IcelAdc;
    s.VoltageIn = k.VpelAdc;
    s.HoldOut = k.StimDac;
  }
  s.AmplBoards = 1;
  State_StimBase.isYmp5N = false;
  if (k.StimDacScale != 0) s.VCStimScale = 1 / k.StimDacScale;
  s.CCStimScale = CurrentCommandFactor();
  s.VmonInScale = k.VpelScale;
  // Both modes start from the panel as it is now, so the first mode switch
  // applies the user's filters and controller instead of an empty record.
  StoreToTuneRecord_KeClamp(State_KeClamp.vc);
  StoreToTuneRecord_KeClamp(State_KeClamp.cc);
  SyncRecordingMode_KeFacade();
  return true;
}

void SyncRecordingMode_KeFacade() {
  const KeState& k = FacadeState();
  const bool voltageClamp = k.VoltageClamp == 1;
  const RecordingMode mode = voltageClamp ? RecordingMode::WholeCell : RecordingMode::CClamp;
  // In current clamp IHold is expressed in nanoamperes, so 2e-10 becomes 0.2; the same value goes
  // to both holding fields.
  const double holding = voltageClamp ? k.VHold : k.IHold / 1e-9;
  State_Amplifier.recordingMode = mode;
  State_StimBase.recordingMode = static_cast<uint8_t>(mode);
  State_Amplifier.lastVHold = holding;
  State_Amplifier.lastVHoldOutput = holding;
}

double GetVcelValue_KeFacade() {
  const int32_t adc = FacadeState().VcelAdc;
  if (!ValidAd_AmplGain(adc)) return 0.0;
  const double scale = VcelScale_59();
  // The live V-cel scale and zero offset are overwritten before the reading is scaled: 0.1 V with
  // the divider disabled returns 1.5.
  IO_Digitizer.ad[adc].offset = 0;
  IO_Digitizer.ad[adc].scale = scale;
  return AdcVolts_Amplifier[adc] * scale;
}

void GainUpdate_KeFacade() { GainItem_AmplGain.entry = FacadeState().GainIndex; }

void SetGain_KeFacade() {
  const int32_t entry = GainItem_AmplGain.entry;
  // An entry outside the gain table is ignored; after the panel change AmplGain recomputes the
  // channel scales.
  if (entry < 0 || entry >= kGains_KeScale) return;
  SetGain_KePanel(entry);
  UpdateAdcAndDacValues_AmplGain();
}

bool DriverValue_KeFacade(MonitorValue which, double& value) {
  if (which != MonitorValue::Bandwidth) return false;
  value = IcelFilterToBandwidth_KePanel(FacadeState().IcelFilter);
  return true;
}

void UpdateAdcMenu_KeFacade(DialogRecord* d, int32_t item, bool disable) {
  if (!Usable(d, item)) return;
  const KeState& k = FacadeState();
  const bool on = !disable;
  Name(d, item, k.VpelAdc, kAdcEntries, "V-mon");
  Name(d, item, k.VcelAdc, kAdcEntries, "V-cel");
  Name(d, item, k.IcelAdc, kAdcEntries, "I-mon");
  Enable(d, item, k.VpelAdc, kAdcEntries, on);
  Enable(d, item, k.VcelAdc, kAdcEntries, on);
  Enable(d, item, k.IcelAdc, kAdcEntries, on);
  if (MuxIsInput()) {
    Name(d, item, k.MuxAdc, kAdcEntries, MuxName());
    // The multiplexer's entry is enabled only with the service items on or a compensation
    // controller present.
    Enable(d, item, k.MuxAdc, kAdcEntries, on && (DebugItems_KeFacade || k.CompControllerPresent));
  }
}

void UpdateDacMenu_KeFacade(DialogRecord* d, int32_t item, bool disable) {
  if (!Usable(d, item)) return;
  Name(d, item, FacadeState().StimDac, kDacEntries, "Stim");
  Enable(d, item, FacadeState().StimDac, kDacEntries, !disable);
}

void FinishInitialization_KeFacade() {
  const SettingsRecord& s = Settings_Setup;
  const auto kelo = static_cast<uint8_t>(AmplifierModel::Kelo40);
  // Only for an interface not open and a stored configuration whose active and previous amplifier
  // are both the Kelo40; the counts are set only when serialNumber2 is non-empty.
  if (Status_JVT() != InterfaceState::Open && !s.NeverStored && s.ActiveAmpl == kelo && s.OldAmpl == kelo) {
    // The channel counts of the interface the Kelo40 was found on.
    if (GetAmplSettings_AmplInit().serialNumber2[0] != 0) {
      NumberDacChannels_JVTBase = 8;
      NumberAdcChannels_JVTBase = 16;
    }
  }
  Assign_Strings(State_StimBase.amplifierName, StrRef::FromC("Kelo40 Amplifier"));
}
