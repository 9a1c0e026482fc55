/*
 * Answers the dialog utilities' questions from the program's own state: configuration fields by
 * key from Settings_Setup, the run state, the Windows menu's switch slots, the Oscilloscope dialog
 * and the digitizer's AD names. Reads and writes of numeric fields both resolve their key through
 * FieldOf, so a key always reaches the same field in either direction. Install_DialogUtLinks puts
 * these functions, plus three amplifier functions passed straight through, into one
 * Services_DialogUt table and hands it to InstallServices_DialogUt in a single call.
 */
#include "app/DialogUtLinks.h"

#include <cstdint>
#include <string_view>

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "app/MainMenus.h"
#include "app/WindowSwitch.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "display/OsciDialog.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "measure/LockInSettings.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

namespace {

// The numeric field of `key`; exactly one of the pointers is set when the key
// is known (and its index in range).
struct IntField {
  int16_t* i16 = nullptr;
  int8_t* i8 = nullptr;
  uint8_t* u8 = nullptr;
  bool* b = nullptr;
};

IntField FieldOf(std::string_view key, int32_t index) {
  SettingsRecord& s = Settings_Setup;
  IntField f;
  // Only TcEnumerator and TcKind use the index; for them an index outside 0..kTraceEntries_Setup-1
  // leaves every pointer null, while the other keys ignore the index entirely.
  const bool inRange = index >= 0 && index < kTraceEntries_Setup;
  if (key == "DialogFont") f.i16 = &s.DialogFont;
  else if (key == "DialogFontSize") f.i16 = &s.DialogFontSize;
  else if (key == "TreeFont") f.i16 = &s.TreeFont;
  else if (key == "TreeFontSize") f.i16 = &s.TreeFontSize;
  else if (key == "OnlineFont") f.i16 = &s.OnlineFont;
  else if (key == "OnlineFontSize") f.i16 = &s.OnlineFontSize;
  else if (key == "ProtListFont") f.i16 = &s.ProtListFont;
  else if (key == "ProtListFontSize") f.i16 = &s.ProtListFontSize;
  else if (key == "ActiveAmpl") f.u8 = &s.ActiveAmpl;
  else if (key == "AmplBoards") f.i16 = &s.AmplBoards;
  else if (key == "CurrentIn") f.i16 = &s.CurrentIn;
  else if (key == "HoldOut") f.i16 = &s.HoldOut;
  else if (key == "VoltageIn") f.i16 = &s.VoltageIn;
  else if (key == "LockInOn") f.b = &s.LockInOn;
  else if (key == "SpectroscopyOn") f.b = &s.SpectroscopyOn;
  else if (key == "PhotoKind") f.i8 = &s.PhotoKind;
  else if (key == "Probes") f.i16 = &s.Probes;
  else if (key == "ShownTraces") f.i16 = &s.ShownTraces;
  else if (key == "TcEnumerator" && inRange) f.i16 = &s.TcEnumerator[index];
  else if (key == "TcKind" && inRange) f.i8 = &s.TcKind[index];
  else if (key == "TestTrigBit") f.i16 = &s.TestTrigBit;
  else if (key == "TestTrigChannel") f.i16 = &s.TestTrigChannel;
  else if (key == "TestTrigMode") f.i8 = &s.TestTrigMode;
  return f;
}

// The field is widened to int32_t and a bool reads as 1 or 0; an unknown key or out-of-range index
// answers 0, which cannot be told apart from a stored zero.
int32_t SetupValue(StrRef key, int32_t index) {
  const IntField f = FieldOf(key.view(), index);
  if (f.i16) return *f.i16;
  if (f.i8) return *f.i8;
  if (f.u8) return *f.u8;
  if (f.b) return *f.b ? 1 : 0;
  return 0;
}

// The value is converted to the field's width, so bits that do not fit are lost:
// SetSetupValue("ActiveAmpl", 0, 300) stores 44 in the uint8_t field. An unknown key writes
// nothing.
void SetSetupValue(StrRef key, int32_t index, int32_t value) {
  const IntField f = FieldOf(key.view(), index);
  if (f.i16) *f.i16 = int16_t(value);
  if (f.i8) *f.i8 = int8_t(value);
  if (f.u8) *f.u8 = uint8_t(value);
  if (f.b) *f.b = value != 0;
}

// Colours are only read through this lookup; a null result for an unknown key is turned into white
// by SetupColor.
const RGBColor_Setup* ColorField(std::string_view key) {
  const SettingsRecord& s = Settings_Setup;
  if (key == "HardRGB") return &s.HardRGB;
  if (key == "BackRGB") return &s.BackRGB;
  if (key == "TextRGB") return &s.TextRGB;
  if (key == "TextLowRGB") return &s.TextLowRGB;
  if (key == "ButtonRGB") return &s.ButtonRGB;
  if (key == "SwitchOnRGB") return &s.SwitchOnRGB;
  if (key == "SwitchOffRGB") return &s.SwitchOffRGB;
  if (key == "WBackRGB") return &s.WBackRGB;
  if (key == "TermWBackRGB") return &s.TermWBackRGB;
  if (key == "OsciBackRGB") return &s.OsciBackRGB;
  if (key == "TreeIconRGB") return &s.TreeIconRGB;
  if (key == "TreeSelectRGB") return &s.TreeSelectRGB;
  if (key == "TreeLineRGB") return &s.TreeLineRGB;
  if (key == "GridRGB") return &s.GridRGB;
  if (key == "FitRGB") return &s.FitRGB;
  return nullptr;
}

// An unknown key answers white, as the utilities do without a configuration.
RGBColor SetupColor(StrRef key) {
  const RGBColor_Setup* c = ColorField(key.view());
  if (c == nullptr) return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  return RGBColor{c->red, c->green, c->blue};
}

void SetupText(StrRef key, StrVar text) {
  // Clearing first means any key other than CommonPath hands back empty text instead of whatever
  // the caller's string held before.
  Clear_Strings(text);
  if (key.view() == "CommonPath") Assign_Strings(text, Settings_Setup.CommonPath);
}

void ProgramName(StrVar name) { Assign_Strings(name, LongName_MacEnv); }

// Flags are answered as 1 or 0 and an unknown key as 0; ProgramKind and the JVTBase channel counts
// come from globals, not from State_StimBase.
int32_t StateValue(StrRef key) {
  const std::string_view k = key.view();
  if (k == "ProgramKind") return ProgramKind_StimBase;
  if (k == "AmplifierKind") return State_StimBase.amplifierKind;
  if (k == "HighestDigitalBit") return State_StimBase.maxDigOutBit;
  if (k == "TestDA") return State_StimBase.allowTestDac ? 1 : 0;
  if (k == "NumberAdcChannels") return NumberAdcChannels_JVTBase;
  if (k == "NumberDacChannels") return NumberDacChannels_JVTBase;
  if (k == "MultiAmplifier") return IsYmp5N_Ymp5n() ? 1 : 0;
  if (k == "ActiveAmplifier") return ActiveBoard_Ymp5n();
  if (k == "LockInExtended") return ExtendedFields_LockInCalc ? 1 : 0;
  if (k == "LockInMode") return Settings_LockInCalc.mode;
  return 0;
}

int32_t WindowsMenu() { return MainMenu_MainMenus; }
int32_t FirstSwitchItem() { return FirstSwitchItem_WindowSwitch; }

int32_t SwitchFunctionKey(int32_t slot) {
  // A slot outside 0..kSlots_WindowSwitch-1 answers 0 instead of indexing past
  // FunctionKeys_WindowSwitch.
  return slot >= 0 && slot < kSlots_WindowSwitch ? FunctionKeys_WindowSwitch[slot] : 0;
}

void AppendSwitchTarget(int32_t slot, StrVar text) { AppendTarget_WindowSwitch(slot, text); }

// While the Oscilloscope window is closed the utilities receive null rather than its dialog
// record.
DialogPtr OsciDialog() { return Dialog_OsciDialog.Open ? &Dialog_OsciDialog : nullptr; }

void AdcName(int32_t channel, StrVar name) {
  // The name is cleared before the range check, so a channel outside 0..kAdChannels_Digitizer-1
  // yields an empty name.
  Clear_Strings(name);
  if (channel >= 0 && channel < kAdChannels_Digitizer) Assign_Strings(name, IO_Digitizer.ad[channel].name);
}

}  // namespace

void Install_DialogUtLinks() {
  // Value-initialising the table leaves every service not assigned below zeroed.
  Services_DialogUt s{};
  s.setupValue = SetupValue;
  s.setSetupValue = SetSetupValue;
  s.setupColor = SetupColor;
  s.setupText = SetupText;
  s.programName = ProgramName;
  s.stateValue = StateValue;
  s.windowsMenu = WindowsMenu;
  s.firstSwitchItem = FirstSwitchItem;
  s.switchFunctionKey = SwitchFunctionKey;
  s.appendSwitchTarget = AppendSwitchTarget;
  s.osciDialog = OsciDialog;
  s.adcName = AdcName;
  s.updateAdcMenuAmplifier = UpdateAdcMenu_Amplifier;
  s.updateDacMenuAmplifier = UpdateDacMenu_Amplifier;
  s.disableStimDacs = DisableStimDACsInList_Amplifier;
  InstallServices_DialogUt(s);
}
