/*
 * Handles the Hardware pane's trigger list, monitor and stimulus channel lists, and stimulus
 * scales. Each item edits a file-local mirror; its action writes the setting, and
 * UpdateMirrors_SetupHardware refills the mirrors from the settings. Changing a channel first
 * resets the old channel to plain volts with factor 1. SetTheoParameters_164 then names and scales
 * the VoltageIn, CurrentIn and Stim-out channels and has the amplifier recompute its AD and DA
 * values. A rejected entry restores its mirror from the settings and redraws the item.
 */
#include "setupwin/SetupHardware.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialogBase.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }

constexpr int32_t kTriggerList = 65, kHoldOut = 63, kCurrentIn = 67, kVoltageIn = 69, kVCScale = 71, kCCScale = 73,
                  kVmonScale = 75;
// The trigger list puts DAs 0..7 at entries 0..7, separators at 8 and 10, "off" at 9, and digital
// bits 0..15 from entry 11.
constexpr int32_t kLastDac = 7, kFirstSeparator = 8, kTriggerOff = 9, kSecondSeparator = 10, kFirstTriggerBit = 11;

uint8_t triggerEntry = 0, holdOutEntry = 0, currentInEntry = 0, voltageInEntry = 0;
double vcScaleShown = 1, ccScaleShown = 1;

// TRUE while a list is still being chosen; most actions wait for the final choice.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

void Redraw(int32_t item) {
  if (Table.Open && Made_SetupDialogBase(item)) UpdateItem_ModDialog(&Table, item);
}

// Mode 0 is off, mode 3 is a digital bit, and any other mode is a DA channel. Mode 3 with bit 4
// gives entry 15; mode 1 with channel 2 gives entry 2.
int32_t TriggerEntry() {
  const SettingsRecord& s = S();
  if (s.TestTrigMode == 0) return kTriggerOff;
  if (s.TestTrigMode == 3) return kFirstTriggerBit + std::clamp<int32_t>(s.TestTrigBit, 0, 15);
  return std::clamp<int32_t>(s.TestTrigChannel, 0, kLastDac);
}

void CheckTrigger_87() {
  // When the amplifier reports a conflict, an alert is shown and the list entry is taken again
  // from the settings as they now stand.
  if (CheckTestTrigMode_Amplifier()) return;
  OK_Alert("Conflicting Test Trigger settings. Trigger disabled.");
  triggerEntry = uint8_t(TriggerEntry());
  Redraw(kTriggerList);
}

void TriggerAction() {
  if (Tracking()) return;
  // A separator or negative entry is refused, and the list goes back to the current trigger.
  if (!SetTrigger_SetupHardware(triggerEntry)) {
    triggerEntry = uint8_t(TriggerEntry());
    Redraw(kTriggerList);
  }
}

// Resets an AD channel to name AdcN in volts, with factor 1, offset 0 and no scaling text, in both
// the settings and the digitizer record.
void PlainAdc(int32_t n) {
  ParamChannelRecord& r = S().AdcTheo[n];
  const std::string name = "Adc" + std::to_string(n);
  Assign_Strings(r.name, StrRef(std::string_view(name)));
  Assign_Strings(r.unit, "V");
  r.factor = r.value = r.defaultValue = 1.0;
  r.offset = 0;
  Clear_Strings(r.text);
  DigitizerChannel& c = IO_Digitizer.ad[n];
  Assign_Strings(c.name, StrRef(std::string_view(name)));
  Assign_Strings(c.unit, "V");
  c.scale = 1.0;
  c.offset = 0;
}

void PlainDac(int32_t n) {
  DacChannelRecord& d = S().DacTheo[n];
  const std::string name = "Dac" + std::to_string(n);
  Assign_Strings(d.name, StrRef(std::string_view(name)));
  Assign_Strings(d.unit, "V");
  d.scale = 1.0;
  d.offset = 0;
  DigitizerChannel& c = IO_Digitizer.da[n];
  Assign_Strings(c.name, StrRef(std::string_view(name)));
  Assign_Strings(c.unit, "V");
  c.scale = 1.0;
  c.offset = 0;
}

void SetCurrentIn_169() {
  // Ignored while tracking or when unchanged. Otherwise the old channel is made plain before the
  // new number is stored and renamed.
  if (Tracking() || currentInEntry == S().CurrentIn) return;
  PlainAdc(std::clamp<int32_t>(S().CurrentIn, 0, 15));
  S().CurrentIn = currentInEntry;
  SetTheoParameters_164();
}

void SetVoltageIn_171() {
  if (Tracking() || voltageInEntry == S().VoltageIn) return;
  PlainAdc(std::clamp<int32_t>(S().VoltageIn, 0, 15));
  S().VoltageIn = voltageInEntry;
  SetTheoParameters_164();
}

void SetHoldOut_173() {
  if (Tracking() || holdOutEntry == S().HoldOut) return;
  PlainDac(std::clamp<int32_t>(S().HoldOut, 0, 7));
  S().HoldOut = holdOutEntry;
  // After the stimulus DA moves, the trigger is checked against it again.
  CheckTrigger_87();
  SetTheoParameters_164();
}

void StimScaleAction() {
  if (Tracking()) return;
  // A zero or non-finite scale is refused, and the field shows the stored scale again.
  if (!SetStimScale_SetupHardware(vcScaleShown)) {
    vcScaleShown = S().VCStimScale;
    Redraw(kVCScale);
  }
}

void VmonScaleAction() {
  // Vmon edits go straight into the setting; the action only reapplies the current stimulus scale
  // so the channels are rebuilt.
  if (!Tracking()) SetStimScale_SetupHardware(S().VCStimScale);
}

void CCStimScaleAction() {
  if (Tracking()) return;
  const double scaler = CCStimScaler_Amplifier();
  // The field shows the CC scale times the amplifier's scaler, so the stored value divides it back
  // out: shown 2 with scaler 4 stores 0.5. A scaler of 0 stores the shown value unchanged.
  S().CCStimScale = scaler != 0 ? ccScaleShown / scaler : ccScaleShown;
  SetStimScale_SetupHardware(S().VCStimScale);
}

}  // namespace

bool SetTrigger_SetupHardware(int32_t entry) {
  SettingsRecord& s = S();
  if (entry == kFirstSeparator || entry == kSecondSeparator || entry < 0) return false;
  if (entry == kTriggerOff) {
    s.TestTrigMode = 0;
    s.TestTrigChannel = 0;
  } else if (entry <= kLastDac) {
    s.TestTrigMode = 1;
    s.TestTrigChannel = int16_t(entry);
  } else {
    s.TestTrigMode = 3;
    s.TestTrigChannel = 0;
    // Entry 11 is bit 0, so entry 15 stores bit 4.
    s.TestTrigBit = int16_t(entry - kFirstTriggerBit);
  }
  triggerEntry = uint8_t(entry);
  CheckTrigger_87();
  Redraw(kTriggerList);
  return true;
}

bool SetStimScale_SetupHardware(double scale) {
  if (scale == 0 || !std::isfinite(scale)) {
    Beep_Alert();
    OK_Alert("The stimulus scale cannot be 0!");
    return false;
  }
  SettingsRecord& s = S();
  s.VCStimScale = scale;
  // In program kind 2, one scale serves voltage clamp, current clamp and Vmon.
  if (ProgramKind_StimBase == 2) {
    s.CCStimScale = scale;
    s.VmonInScale = scale;
  }
  SetTheoParameters_164();
  UpdateMirrors_SetupHardware();
  for (int32_t item : {kVCScale, kCCScale, kVmonScale}) Redraw(item);
  return true;
}

void SetTheoParameters_164() {
  SettingsRecord& s = S();
  ParamChannelRecord& v = s.AdcTheo[std::clamp<int32_t>(s.VoltageIn, 0, 15)];
  Assign_Strings(v.name, "VoltageIn");
  Assign_Strings(v.unit, "V");
  v.value = v.defaultValue = s.VmonInScale;
  v.factor = 1.0;
  v.offset = 0;
  Clear_Strings(v.text);
  ParamChannelRecord& c = s.AdcTheo[std::clamp<int32_t>(s.CurrentIn, 0, 15)];
  Assign_Strings(c.name, "CurrentIn");
  Assign_Strings(c.unit, "A");
  // CurrentIn's value and default are fixed at 1e-9, whatever the scales are.
  c.value = c.defaultValue = 1e-9;
  c.factor = 1.0;
  c.offset = 0;
  Clear_Strings(c.text);
  DacChannelRecord& d = s.DacTheo[std::clamp<int32_t>(s.HoldOut, 0, 7)];
  Assign_Strings(d.name, "Stim-out");
  Assign_Strings(d.unit, "V");
  // The stimulus DA's scale is the inverse of the stimulus scale, so 0.1 gives 10; a zero scale
  // leaves the DA's scale as it was.
  if (s.VCStimScale != 0) d.scale = 1.0 / s.VCStimScale;
  d.offset = 0;
  UpdateAdcAndDacValues_Amplifier();
}

void BindHardware_SetupHardware() {
  SettingsRecord& s = S();
  // The mirrors are filled first, so the items show the current settings as soon as they are
  // bound.
  UpdateMirrors_SetupHardware();
  const struct {
    int32_t item;
    void* value;
    void (*action)();
  } fields[] = {{kTriggerList, &triggerEntry, TriggerAction}, {kHoldOut, &holdOutEntry, SetHoldOut_173},
                {kCurrentIn, &currentInEntry, SetCurrentIn_169}, {kVoltageIn, &voltageInEntry, SetVoltageIn_171},
                {kVCScale, &vcScaleShown, StimScaleAction},      {kCCScale, &ccScaleShown, CCStimScaleAction},
                {kVmonScale, &s.VmonInScale, VmonScaleAction}};
  for (const auto& f : fields)
    if (Made_SetupDialogBase(f.item)) FillProcField_ModDialogUt(Table, f.item, f.value, f.action, nullptr);
}

void UpdateMirrors_SetupHardware() {
  const SettingsRecord& s = S();
  triggerEntry = uint8_t(TriggerEntry());
  holdOutEntry = uint8_t(std::clamp<int32_t>(s.HoldOut, 0, 7));
  currentInEntry = uint8_t(std::clamp<int32_t>(s.CurrentIn, 0, 15));
  voltageInEntry = uint8_t(std::clamp<int32_t>(s.VoltageIn, 0, 15));
  vcScaleShown = s.VCStimScale;
  // This is the inverse of CCStimScaleAction's division.
  ccScaleShown = s.CCStimScale * CCStimScaler_Amplifier();
}
