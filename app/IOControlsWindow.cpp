// The I/O Control window's layout: its items built from the configuration,
// group by group, the value bindings and the window's handlers.
#include "app/IOControls.h"

#include "app/IOControlsItems.h"
#include "app/WindowSwitch.h"
#include "acquisition/GapFree.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Lookups.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogUt.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/SerialPort.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "solutions/SerialDialog.h"
#include "solutions/SerialWindow.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace iocontrols {
// These handlers belong to the module's data procedures and are bound to items in FillProcs_115.
void ClearDigOut_46();
void SetDigBitsOut_42();
void SetDigWordOut_44();
void SetSingleBit_45();
void ReadDigInItem();
void DoSetDac_62();
void DoUpdateDac_48(int32_t channel);
}  // namespace iocontrols

using namespace iocontrols;

DialogRecord Dialog_IOControls;

namespace {

using K = ItemKind;

constexpr int32_t kLayoutVersion = 900;
constexpr int32_t kWidth = 239;
// The largest float value, used as the open limit of value fields.
constexpr double kMaxReal = 3.402823466385288e38;

DialogRecord& D = Dialog_IOControls;
// Item storage indexed 1 to kItems_IOControls, hence one more slot than there are items.
DialogItemPtr ItemVector_2[kItems_IOControls + 1];
// FillDialog_76 places the window switch from this height, so ComputeHeight_IOControls must run
// before the window is built, as Initialize_IOControls does.
int32_t DialogHeight_5 = 300;
uint8_t switchEntry = 0;

// The serial group, the solution rows and the parameter rows all need a run that is neither
// analysis-only nor amplifier-only.
bool Recorded() { return !AnalysisOnly() && !AmplOnly(); }

// The configuration's free values: 32 entries, whatever the file says.
int32_t ShownValues() { return std::clamp<int32_t>(Settings_Setup.ShownValues, 0, 32); }
// The number of amplifiers offered by the solution-amplifier list: 1 to 8 whatever the
// configuration says.
int32_t Amplifiers() { return std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8); }

void Field(int32_t item, ItemKind kind, const std::string& name, bool recordable, const std::string& text, int32_t x,
           int32_t y, int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, StrRef(name), recordable, StrRef(text), x, y, width, 14);
}

// Builds an item name from a channel name: spaces are dropped and at most 31 characters are kept,
// so "Seal Res" becomes "SealRes".
std::string NoBlanks(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0' && out.size() < 31; ++c)
    if (*c != ' ') out += *c;
  return out;
}

// A shown channel takes one 16-pixel row: an 80-wide value field at x + 112 and its caption at
// `item` + 1, named with "H" added. A channel with source 16 gets an editable, recordable field;
// any other gets a framed number. A hidden channel adds no height and its items stay undefined, so
// later bindings skip them.
void FillParamFields_75(const ParamChannelRecord& c, int32_t item, const std::string& name, int32_t x, int32_t& y) {
  if (!c.shown) return;
  const std::string n = NoBlanks(name.c_str());
  const bool editable = c.source == 16;
  Field(item, editable ? K::Drag : K::FramedNumber, n, editable, "", x + 112, y, 80);
  Field(item + 1, K::Text, n + "H", false, c.name, x, y, 111);
  y += 16;
}

// Rounds up to whole rows of four: 5 items take 2 rows.
int32_t RowsOfFour(int32_t count) { return (count + 3) / 4; }

bool DigIn() { return Settings_Setup.ShowDigIn && !AnalysisOnly(); }
bool DigOut() { return Settings_Setup.ShowDigOut && !AnalysisOnly(); }
bool Dacs() { return Settings_Setup.ShowDacs && !AnalysisOnly(); }
bool Adcs() { return Settings_Setup.ShowAdcs != 0 && !AnalysisOnly(); }
bool Serial() { return Settings_Setup.SerialOn != 0 && Recorded(); }
bool Solutions() { return Settings_Setup.ShowSol != 0 && Recorded(); }
bool IntSol() { return Solutions() && (RunKind() == 0 || RunKind() == 3); }

// Where each row kind of the amplifier rows exists.
bool RowExists(const ParamRow& r) { return RunKind() == 2 ? r.nameKind2 != nullptr : RunKind() <= 1; }

// `y` runs down the window and each group adds its own height. ComputeHeight_IOControls adds up
// the heights of the same groups under the same conditions to size the window.
void FillDialog_76() {
  SettingsRecord& s = Settings_Setup;
  int32_t y = 1;
  // The bit-number row sits between the input boxes and the output boxes
  // when both groups are shown, above the output boxes otherwise.
  if (DigIn()) {
    Field(kDigInH_IOControls, K::Text, "DigInH", false, "Dig-In", 5, y + 14, 50);
    Field(kDigIn_IOControls, K::MultiCheck, "DigIN", false, "", 55, y + 14, 180);
    Field(kDigLabel_IOControls, K::MultiCheck, "DigLabel", false, "", 55, y + 28, 180);
    y += 32;
  }
  if (DigOut()) {
    if (!DigIn()) {
      Field(kDigLabel_IOControls, K::MultiCheck, "DigLabel", false, "", 55, y + 14, 180);
      y += 18;
    }
    Field(kDigOutH_IOControls, K::Text, "DigOutH", false, "Dig-Out", 5, y + 14, 50);
    Field(kDigBitsOut_IOControls, K::MultiCheck, "DigBitsOUT", true, "", 55, y + 14, 180);
    Field(kDigClear_IOControls, K::Button, "DigClear", true, "Clear", 8, y + 29, 40);
    Field(kDigWordOut_IOControls, K::Drag, "DigWordOUT", true, "", 55, y + 29, 60);
    Field(kDigMode_IOControls, K::CheckBox, "DigMode", true, "Single Bit", 125, y + 29, 90);
    y += 29;
  }
  if (Dacs()) {
    Field(kDacsH_IOControls, K::Text, "DacsH", false, "DA-Channels", 5, y + 17, 100);
    y += 17;
    // Four fields to a row, 56 pixels apart. For example, channel 5 lands in column 1 (x 64) on
    // the second row (y + 28).
    for (int32_t n = 0; n < DacCount(); ++n)
      Field(kDac0_IOControls + n, K::Drag, "Dac" + std::to_string(n), true, "", 8 + 56 * (n % 4),
            y + 14 * (n / 4 + 1), 54);
    y += 14 * RowsOfFour(DacCount()) + 6;
  }
  if (Adcs()) {
    Field(kAdH_IOControls, K::Text, "ADH", false, "AD-Channels", 5, y + 17, 100);
    y += 17;
    for (int32_t n = 0; n < AdcCount(); ++n) {
      // Bit n of ShowAdcs marks a channel to show. The others get a framed "--", and FillProcs_115
      // binds only framed numbers to readings.
      const bool shown = (s.ShowAdcs & (1u << n)) != 0;
      Field(kAd0_IOControls + n, shown ? K::FramedNumber : K::FramedText, "AD" + std::to_string(n), false,
            shown ? "" : "--", 8 + 56 * (n % 4), y + 13 * (n / 4 + 1), 54);
    }
    y += 13 * RowsOfFour(AdcCount()) + 5;
  }
  if (ShownValues() > 0 && !AmplOnly()) {
    Field(kValuesH_IOControls, K::Text, "ValuesH", false, "", 5, y + 4, 10);
    for (int32_t k = 1; k <= ShownValues(); ++k) {
      // Each value takes a caption line and a field line, 26 pixels per row of four.
      const int32_t x = 8 + 56 * ((k - 1) % 4);
      const int32_t row = y + 26 * ((k - 1) / 4);
      Field(kValueH1_IOControls + k - 1, K::Text, "ValueH" + std::to_string(k), false,
            std::string(s.ValueName[k - 1], strnlen(s.ValueName[k - 1], 31)), x, row + 12, 54);
      Field(kValue1_IOControls + k - 1, K::Drag, "Value" + std::to_string(k), true, "", x, row + 26, 54);
    }
    y += RowsOfFour(ShownValues()) * 26 + 7;
  }
  if (Serial()) {
    Field(kSerialH_IOControls, K::Text, "SerialH", false, "Serial Port", 5, y + 16, 120);
    Field(kSerialConfig_IOControls, K::Button, "SerialConfig", true, "Configure", 130, y + 16, 60);
    Field(kSerial_IOControls, K::EditText, "Serial", true, "", 5, y + 34, 180);
    Field(kSerialSend_IOControls, K::Button, "SerialSend", true, "Send", 190, y + 34, 44);
    y += 36;
  }
  if (Solutions()) {
    // With ShowSol 2 an amplifier list sits beside the internal number, so its caption is
    // shortened to fit.
    const bool choice = s.ShowSol == 2;
    if (IntSol()) {
      Field(kIntSolH_IOControls, K::Text, "IntSolH", false, choice ? "Internal Sol." : "Internal Solution", 5, y + 16,
            111);
      Field(kIntSol_IOControls, K::Drag, "IntSol", true, "", 117, y + 16, 70);
      if (choice) Field(kSolAmpl_IOControls, K::List, "SolAmpl", true, "", 190, y + 16, 45);
      y += 16;
      if (s.SolBaseOn) {
        Field(kIntSolList_IOControls, K::List, "IntSolList", true, "", 5, y + 16, 229);
        y += 16;
      }
    }
    Field(kExtSolH_IOControls, K::Text, "ExtSolH", false, IntSol() ? "External Solution" : "Solution", 5, y + 16, 111);
    Field(kExtSol_IOControls, K::Drag, "ExtSol", true, "", 117, y + 16, 70);
    y += 16;
    if (s.SolBaseOn) {
      Field(kExtSolList_IOControls, K::List, "ExtSolList", true, "", 5, y + 16, 229);
      y += 16;
    }
  }
  if (Recorded()) {
    // The AD scales come in pairs of items: scale n at kAdScale0_IOControls + 2n and its caption
    // right after.
    for (int32_t n = 0; n < 16; ++n) {
      std::string name = NoBlanks(s.AdcTheo[n].name) + "Scale";
      FillParamFields_75(s.AdcTheo[n], kAdScale0_IOControls + 2 * n, name, 5, y);
    }
    FillParamFields_75(s.IGain, kCurrentGain_IOControls, "CurrentGain", 5, y);
    for (int32_t k = 0; k < kUserParams_Setup; ++k)
      FillParamFields_75(s.UserParam[k], kUser1_IOControls + 2 * k, "User_" + std::to_string(k + 1), 5, y);
    FillParamFields_75(s.Temperature, kTemperature_IOControls, "Temperature", 5, y);
    ParamRow rows[16];
    // Rows that do not exist in the current run kind are skipped. Run kind 2 uses each row's
    // kind-2 name.
    const int32_t count = AmplifierRows(rows);
    for (int32_t i = 0; i < count; ++i) {
      if (!RowExists(rows[i])) continue;
      FillParamFields_75(*rows[i].channel, rows[i].item, RunKind() == 2 ? rows[i].nameKind2 : rows[i].name, 5, y);
    }
  }
  // The switch sits at the window's bottom edge, which is why DialogHeight_5 must be known here.
  Field(kWindowSwitch_IOControls, K::List, "WindowSwitch", true, "", -325, DialogHeight_5 - 5, 123);
}

// The lists are created under the same conditions under which FillDialog_76 placed their items.
void CreateMenuLists_71() {
  if (Solutions() && Settings_Setup.SolBaseOn) {
    if (IntSol()) CreateSolutionList_70(kIntSolList_IOControls);
    CreateSolutionList_70(kExtSolList_IOControls);
  }
  if (Solutions() && Settings_Setup.ShowSol == 2 && IntSol()) {
    CreateMenuList_ModDialogUt(D, kSolAmpl_IOControls, "");
    for (int32_t k = 1; k <= Amplifiers(); ++k)
      AddListItem_ModDialogUt(D, kSolAmpl_IOControls, StrRef(std::to_string(k) + ". ampl."));
  }
  CreateMenuList_WindowSwitch(D, kWindowSwitch_IOControls);
}

// Every binding below goes through this check, so items of groups that were not built are skipped
// silently.
bool Defined_(int32_t item) { return D.Items[item] != nullptr && D.Items[item]->Kind != K::NotKnown; }

// Sets the field's format and limits and binds its value with no action. A later Bind on the same
// item adds the handlers.
void Drag(int32_t item, void* value, const char* unit, uint8_t format, ItemValueType type, int32_t width,
          int32_t digits, double step, double min, double max, double factor, bool relative) {
  if (!Defined_(item)) return;
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), format, type, width, digits, step, min, max, factor, relative,
                            0);
  FillProcField_ModDialogUt(D, item, value, nullptr, nullptr);
}

void Bind(int32_t item, void* value, Proc_ModDialog action, Proc_ModDialog refresh) {
  if (Defined_(item)) FillProcField_ModDialogUt(D, item, value, action, refresh);
}

// Clamps solAmpl to the amplifiers present and points both number fields at that amplifier's
// numbers. For example, with 2 boards, a solAmpl of 5 becomes 1.
void UpdateSolPointers_111() {
  const int32_t a = std::clamp<int32_t>(solAmpl, 0, Amplifiers() - 1);
  solAmpl = uint8_t(a);
  if (Defined_(kIntSol_IOControls)) D.Items[kIntSol_IOControls]->ValueRef = &Settings_Setup.IntSols[a];
  if (Defined_(kExtSol_IOControls)) D.Items[kExtSol_IOControls]->ValueRef = &Settings_Setup.ExtSols[a];
}

void SetSolAmpl_112() {
  if (Tracking()) return;
  // The fields must point at the new amplifier before they are redrawn and before its numbers are
  // looked up in the popups.
  UpdateSolPointers_111();
  Redraw(kIntSol_IOControls);
  Redraw(kExtSol_IOControls);
  SelectSolutionsOfAmplifier();
}

// The serial caption names the configured port.
void UpdateSerialPort_80() {
  if (!Defined_(kSerialH_IOControls)) return;
  // Falls back to "Serial Port" when no port is configured or the port has no name.
  char name[80] = "Serial Port";
  if (Settings_Setup.SerialOn != 0) {
    char port[80] = {};
    GetPortName_SerialPort(Settings_Setup.SerialOn, StrVar(port, 79));
    if (port[0] != '\0') std::strcpy(name, port);
  }
  // Copies at most kNameLength_ModDialog - 1 characters into the caption.
  Assign_Strings(StrVar(D.Items[kSerialH_IOControls]->Text, kNameLength_ModDialog - 1), StrRef::FromC(name));
}

// Send works only while the port is open.
void UpdateSendSerial_63() {
  if (Defined_(kSerialSend_IOControls)) D.Items[kSerialSend_IOControls]->Enabled = PortIsOpen_SerialDialog();
}

// The field holds escaped text ("\r", "\l", octal bytes).
void DoSendSerial_64() { SendString_SerialDialog(StrRef(Settings_Setup.SerialString)); }

void SwitchToWindow_66() { ListSwitch_WindowSwitch(switchEntry); }

// The stored value follows what the user typed into an editable row.
template <int32_t Item>
void SetStored() {
  DialogItem* it = D.Items[Item];
  if (it == nullptr || it->ValueRef == nullptr) return;
  const double v = *static_cast<double*>(it->ValueRef);
  for (ParamChannelRecord* c : {&Settings_Setup.Bandwidth, &Settings_Setup.Temperature, &Settings_Setup.LockInExtPhase,
                                &Settings_Setup.CSlow, &Settings_Setup.RSeries, &Settings_Setup.RsValue,
                                &Settings_Setup.GLeak, &Settings_Setup.PipettePressure,
                                &Settings_Setup.PipetteResistance, &Settings_Setup.CellPotential,
                                &Settings_Setup.SealResistance})
    if (&c->value == it->ValueRef) c->defaultValue = v;
  for (ParamChannelRecord& c : Settings_Setup.UserParam)
    if (&c.value == it->ValueRef) c.defaultValue = v;
  if (Item == kCellPotential_IOControls && !Tracking()) SetVHold_Amplifier();
}

void SetAdcTheo_84() {
  if (Tracking()) return;
  const int32_t item = GetActiveItem_ModDialog(&D);
  // The scale items are two apart: item 118 gives channel 2, and an item outside the 16 channels
  // is ignored.
  const int32_t n = (item - kAdScale0_IOControls) / 2;
  if (n < 0 || n > 15) return;
  ParamChannelRecord& c = Settings_Setup.AdcTheo[n];
  // Only an editable scale (source 16) changes the stored default and the digitizer's scale.
  if (c.source != 16) return;
  c.defaultValue = c.value;
  IO_Digitizer.ad[n].scale = c.value;
}

void SetIGain_85() {
  if (Tracking()) return;
  ParamChannelRecord& c = Settings_Setup.IGain;
  // In run kinds 2 and 3 the double inversion stores the field as it is. In the other kinds the
  // channel takes its reciprocal: a field of 2 stores 0.5. A field of 0 or below leaves the
  // channel alone, and ConvertIGain rewrites the field from it.
  double g = gainField;
  if (g > 0.0) {
    if (RunKind() == 2 || RunKind() == 3) g = 1.0 / g;
    c.value = 1.0 / g;
    // A telegraphed gain can only be one the amplifier reports.
    if (c.source == 16 && Tables_LookupsAll.gain.valid) c.value = CheckBounds_Lookups(c.value, Tables_LookupsAll.gain);
    c.defaultValue = c.value;
  }
  ConvertIGain();
  Redraw(kCurrentGain_IOControls);
  // The refresh will not draw the gain again for a value that is already shown.
  c.lastShown = c.value;
}

// Item refresh procedures take no argument, so each DA channel gets its own instance.
template <int32_t N>
void UpdateDac() {
  DoUpdateDac_48(N);
}
const Proc_ModDialog kDacRefresh[8] = {UpdateDac<0>, UpdateDac<1>, UpdateDac<2>, UpdateDac<3>,
                                       UpdateDac<4>, UpdateDac<5>, UpdateDac<6>, UpdateDac<7>};

// The output word is read back through the low mask, so the bit boxes and the word field show the
// same controlled bits.
void GetDigOutStateItem() {
  if (Tracking()) return;
  bitsOut = uint16_t(GetDigitalOutState_JVT() & lowMask);
  wordOut = bitsOut;
}

// The telegraph table holds the gains as A/V; one whose first gain is below
// 0.9 mV/pA reads better in mV/nA.
bool LowGainTable() {
  const LookupTable& t = Tables_LookupsAll.gain;
  // The first value is in A/V and its reciprocal in V/A. 0.9 mV/pA is 9e8 V/A.
  return t.valid && t.entries[0].value > 0.0 && 1.0 / t.entries[0].value < 9e8;
}

// Run kinds 2 and 3 show the gain in A/V with six digits. The others use the unit chosen by the
// telegraph table or the amplifier kind, each with its own factor passed to the field.
void GainFormat() {
  if (!Defined_(kCurrentGain_IOControls)) return;
  if (RunKind() == 2 || RunKind() == 3) {
    Drag(kCurrentGain_IOControls, &gainField, " A/V", 3, ItemValueType::Double, 13, 6, 0, 0, kMaxReal, 1, true);
  } else if (LowGainTable()) {
    Drag(kCurrentGain_IOControls, &gainField, " mV/nA", 1, ItemValueType::Double, 13, 3, 0, 0, kMaxReal, 1e-6, true);
  } else if (State_StimBase.amplifierKind == 3) {
    Drag(kCurrentGain_IOControls, &gainField, " V/\xB5" "A", 1, ItemValueType::Double, 13, 3, 0, 0, kMaxReal, 1e-6,
         true);
  } else {
    Drag(kCurrentGain_IOControls, &gainField, " mV/pA", 1, ItemValueType::Double, 13, 3, 0, 0, kMaxReal, 1e-9, true);
  }
  Bind(kCurrentGain_IOControls, &gainField, SetIGain_85, ConvertIGain);
}

const char* UnitOf(int32_t item) {
  switch (item) {
    case kBandwidth_IOControls: return " Hz";
    case kTemperature_IOControls: return " C";
    case kLockInExtPhase_IOControls: return "\xA1";
    case kCSlow_IOControls: return " F";
    case kRSeries_IOControls:
    case kRsValue_IOControls:
    case kPipetteResistance_IOControls:
    case kSealResistance_IOControls: return " \xBD";
    case kGLeak_IOControls: return " S";
    case kCellPotential_IOControls: return " V";
    case kRMSNoise_IOControls: return " A";
    default: return "";
  }
}

// In run kind 2 the seal-resistance row holds the electrode area. It has a lower bound of 1e-18
// and is drawn by FrameElectrodeArea_IOControls. Only rows whose channel has source 16 get an
// action, which copies the typed value into the default.
template <int32_t Item>
void BindRow(ParamChannelRecord& c, const char* unit) {
  if (!Defined_(Item)) return;
  if (RunKind() == 2 && Item == kSealResistance_IOControls) {
    Drag(Item, &c.value, " cm2", 1, ItemValueType::Double, 9, 3, 0, 1e-18, kMaxReal, 1, true);
    D.Items[Item]->DrawProc = FrameElectrodeArea_IOControls;
  } else {
    Drag(Item, &c.value, unit, 3, ItemValueType::Double, 7, 7, 0, -kMaxReal, kMaxReal, 1, true);
  }
  Bind(Item, &c.value, c.source == 16 ? SetStored<Item> : nullptr, nullptr);
}

// Binds user parameter k at item kUser1_IOControls + 2k with that parameter's own unit.
template <int32_t... K>
void BindUserRows(std::integer_sequence<int32_t, K...>) {
  (BindRow<kUser1_IOControls + 2 * K>(Settings_Setup.UserParam[K], Settings_Setup.UserParam[K].unit), ...);
}

// Binds each defined AD scale to its channel's value. The action exists only for source-16
// channels.
template <int32_t... N>
void BindAdScales(std::integer_sequence<int32_t, N...>) {
  ((Defined_(kAdScale0_IOControls + 2 * N)
        ? (Drag(kAdScale0_IOControls + 2 * N, &Settings_Setup.AdcTheo[N].value, " V/V", 3, ItemValueType::Double, 7,
                7, 0, -kMaxReal, kMaxReal, 1, true),
           Bind(kAdScale0_IOControls + 2 * N, &Settings_Setup.AdcTheo[N].value,
                Settings_Setup.AdcTheo[N].source == 16 ? SetAdcTheo_84 : nullptr, nullptr))
        : (void)0),
   ...);
}

// Binds every built item to its value and handlers; items that were not built are skipped. Runs
// after the window's items exist and after ConvertIGain has set the gain field.
void FillProcs_115() {
  SettingsRecord& s = Settings_Setup;
  if (Defined_(kSerial_IOControls)) {
    FillEdittextField_ModDialogUt(D, kSerial_IOControls, s.SerialString, sizeof s.SerialString - 1);
    Bind(kSerial_IOControls, s.SerialString, nullptr, nullptr);
  }
  Bind(kSerialSend_IOControls, nullptr, DoSendSerial_64, UpdateSendSerial_63);
  UpdateSendSerial_63();
  Bind(kSerialConfig_IOControls, nullptr, Configure_SerialWindow, nullptr);
  UpdateSerialPort_80();
  Bind(kDigClear_IOControls, nullptr, ClearDigOut_46, nullptr);
  if (Defined_(kDigBitsOut_IOControls)) D.Items[kDigBitsOut_IOControls]->ValueType = ItemValueType::Set16;
  Bind(kDigBitsOut_IOControls, &bitsOut, SetDigBitsOut_42, GetDigOutStateItem);
  // The word field accepts 0 to the low mask: with a mask of 255, 0 to 255.
  Drag(kDigWordOut_IOControls, &wordOut, "", 0, ItemValueType::Int32, 6, 6, 1, 0, lowMask, 1, false);
  Bind(kDigWordOut_IOControls, &wordOut, SetDigWordOut_44, GetDigOutStateItem);
  if (Defined_(kDigIn_IOControls)) {
    D.Items[kDigIn_IOControls]->ValueType = ItemValueType::Set16;
    // The input boxes show state only and cannot be clicked.
    D.Items[kDigIn_IOControls]->Executable = false;
  }
  Bind(kDigIn_IOControls, &DigitalIn_IOControls, ReadDigInItem, nullptr);
  if (Defined_(kDigLabel_IOControls)) {
    D.Items[kDigLabel_IOControls]->Executable = false;
    D.Items[kDigLabel_IOControls]->DrawProc = MultiCheckLabel_ModDialogIcons;
  }
  Bind(kDigMode_IOControls, &s.OneDigBit, SetSingleBit_45, nullptr);
  if (Defined_(kDigMode_IOControls)) D.Items[kDigMode_IOControls]->Enabled = singleBitEnabled;
  const double range = State_StimBase.daRange;
  for (int32_t n = 0; n < 8; ++n) {
    const int32_t item = kDac0_IOControls + n;
    // The fields start from what each DA outputs, present value times scale, in volts.
    dacVolts[n] = IO_Digitizer.da[n].present * IO_Digitizer.da[n].scale;
    Drag(item, &dacVolts[n], " V", 1, ItemValueType::Double, 9, 3, 0.001, -range, range, 1, true);
    Bind(item, &dacVolts[n], DoSetDac_62, kDacRefresh[n]);
  }
  for (int32_t n = 0; n < 16; ++n) {
    const int32_t item = kAd0_IOControls + n;
    if (!Defined_(item) || D.Items[item]->Kind != K::FramedNumber) continue;
    FillDragField_ModDialogUt(D, item, " V", 1, ItemValueType::Double, 9, 3, 0, -kMaxReal, kMaxReal, 1, false, 0);
    Bind(item, &AdcVolts_Amplifier[n], nullptr, nullptr);
  }
  for (int32_t k = 0; k < 32; ++k)
    Drag(kValue1_IOControls + k, &s.Value[k], "", 3, ItemValueType::Double, 7, 7, 0, -kMaxReal, kMaxReal, 1, true);
  // The full int32 range, so any solution number can be typed.
  Drag(kIntSol_IOControls, &s.IntSols[0], "", 0, ItemValueType::Int32, 9, 9, 1, -2147483648.000001, 2147483647, 1,
       false);
  Drag(kExtSol_IOControls, &s.ExtSols[0], "", 0, ItemValueType::Int32, 9, 9, 1, -2147483648.000001, 2147483647, 1,
       false);
  // The number fields start bound to amplifier 0. With ShowSol 2, UpdateSolPointers_111 then moves
  // them to the chosen amplifier.
  Bind(kIntSol_IOControls, &s.IntSols[0], CheckIntSol_107, nullptr);
  Bind(kExtSol_IOControls, &s.ExtSols[0], CheckExtSol_108, nullptr);
  Bind(kIntSolList_IOControls, SolutionChoice(kIntSolList_IOControls), SetIntSolList_109, nullptr);
  Bind(kExtSolList_IOControls, SolutionChoice(kExtSolList_IOControls), SetExtSolList_110, nullptr);
  Bind(kSolAmpl_IOControls, &solAmpl, SetSolAmpl_112, nullptr);
  if (s.ShowSol == 2) UpdateSolPointers_111();
  BindAdScales(std::make_integer_sequence<int32_t, 16>{});
  GainFormat();
  BindUserRows(std::make_integer_sequence<int32_t, kUserParams_Setup>{});
  BindRow<kBandwidth_IOControls>(s.Bandwidth, UnitOf(kBandwidth_IOControls));
  BindRow<kLockInExtPhase_IOControls>(s.LockInExtPhase, UnitOf(kLockInExtPhase_IOControls));
  BindRow<kTemperature_IOControls>(s.Temperature, UnitOf(kTemperature_IOControls));
  BindRow<kCSlow_IOControls>(s.CSlow, UnitOf(kCSlow_IOControls));
  BindRow<kRSeries_IOControls>(s.RSeries, UnitOf(kRSeries_IOControls));
  BindRow<kRsValue_IOControls>(s.RsValue, UnitOf(kRsValue_IOControls));
  BindRow<kGLeak_IOControls>(s.GLeak, UnitOf(kGLeak_IOControls));
  BindRow<kCellPotential_IOControls>(s.CellPotential, UnitOf(kCellPotential_IOControls));
  BindRow<kPipettePressure_IOControls>(s.PipettePressure, UnitOf(kPipettePressure_IOControls));
  BindRow<kPipetteResistance_IOControls>(s.PipetteResistance, UnitOf(kPipetteResistance_IOControls));
  BindRow<kSealResistance_IOControls>(s.SealResistance, UnitOf(kSealResistance_IOControls));
  BindRow<kRMSNoise_IOControls>(s.RMSNoise, UnitOf(kRMSNoise_IOControls));
  Bind(kWindowSwitch_IOControls, &switchEntry, SwitchToWindow_66, nullptr);
}

// Items 5 to 20 touch the interface: none while a series is acquired.
// TRUE vetoes the item.
bool CheckItems_113(int32_t item) {
  if (item < kDigClear_IOControls || item > kDac0_IOControls + 7) return false;
  if (IsAcquiring_GapFree()) {
    WriteAlertLine_TermIO("DA- and AD-functions are NOT allowed during gap-free acquisition!");
    return true;
  }
  if (State_StimBase.acquiring) {
    WriteAlertLine_TermIO("Function cannot run while acquiring a Series!");
    return true;
  }
  return false;
}

// Closing the window only hides it; the items and their bindings stay.
bool HideDialog_67(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

// Messages 1 to 3 redraw the open window. Every message is reported as handled.
bool BroadcastCall_78(int32_t message) {
  if (message >= 1 && message <= 3 && D.Open) Update_ModDialog(&D);
  return true;
}

}  // namespace

void InitModule_IOControls() {
  ClearRecord_ModDialogUt(D);
  DialogHeight_5 = 300;
  lowMask = 255;
  singleBitEnabled = true;
  solAmpl = 0;
  ResetSolutionEntries();
  // -1 matches no 16-bit word, so the first refresh always draws the digital items.
  lastShownIn = lastShownOut = -1;
  DigitalIn_IOControls = 0;
}

// Also writes the settings: ShownValues is clamped, and the values and serial group are turned off
// for an amplifier-only run. For example, digital input and output plus 8 DA channels give 38 + 29
// + (17 + 28 + 6) = 118 pixels before the other groups.
int32_t ComputeHeight_IOControls() {
  SettingsRecord& s = Settings_Setup;
  s.ShownValues = int16_t(ShownValues());
  int32_t h = AnalysisOnly() ? 0 : 6;
  if (!AnalysisOnly()) {
    if (s.ShowDigIn) h = 38;
    // Digital output alone also carries the bit-number row, hence 49 rather than 29.
    if (s.ShowDigOut) h += s.ShowDigIn ? 29 : 49;
    if (s.ShowDacs) h += 17 + 14 * RowsOfFour(DacCount()) + 6;
    if (s.ShowAdcs != 0) h += 17 + 13 * RowsOfFour(AdcCount()) + 5;
  }
  if (AmplOnly()) {
    s.ShownValues = 0;
    s.SerialOn = 0;
  } else {
    if (s.ShownValues > 0) h += RowsOfFour(s.ShownValues) * 26 + 7;
    if (AnalysisOnly()) s.SerialOn = 0;
  }
  if (!Recorded()) return h;
  if (s.SerialOn != 0) h += 36;
  for (const ParamChannelRecord& c : s.AdcTheo)
    if (c.shown) h += 16;
  // One or two solution numbers, each doubled by its popup row: internal and external with a base
  // give 64.
  if (s.ShowSol != 0) h += 16 * (IntSol() ? 2 : 1) * (s.SolBaseOn ? 2 : 1);
  auto add = [&h](const ParamChannelRecord& c) {
    if (c.shown) h += 16;
  };
  add(s.IGain);
  for (const ParamChannelRecord& c : s.UserParam) add(c);
  // Bandwidth is counted here, outside run kind 3, and is skipped in the loop below so it is not
  // counted twice.
  if (RunKind() != 3) add(s.Bandwidth);
  add(s.Temperature);
  ParamRow rows[16];
  const int32_t count = AmplifierRows(rows);
  for (int32_t i = 0; i < count; ++i)
    if (rows[i].item != kBandwidth_IOControls && RowExists(rows[i])) add(*rows[i].channel);
  return h;
}

bool Initialize_IOControls() {
  // Marks every value as stale first, so even an already open window draws everything on its next
  // refresh.
  ClearOld_IOControls();
  if (D.Open) return true;
  SettingsRecord& s = Settings_Setup;
  DialogHeight_5 = ComputeHeight_IOControls();
  // The window's vertical placement is given as top plus height, so the height must be computed
  // first.
  if (!InitializeRecord_ModDialogUt(D, ItemVector_2, true, true, "I/O Control", "IOControl", s.DialogFont,
                                    s.DialogFontSize, kItems_IOControls, s.IOParamLeft,
                                    s.IOParamTop + DialogHeight_5, kWidth, DialogHeight_5, kLayoutVersion)) {
    OK_Alert("Cannot setup IODialog");
    return false;
  }
  const bool show = s.IOParamShow;
  if (!Initialize_ModDialog(D, 0, FillDialog_76, CreateMenuLists_71, true, true, show, show, false, "IOControl")) {
    OK_Alert("Cannot initialize IODialog");
    return false;
  }
  // The gain field is converted from the channel before FillProcs_115 binds it.
  ConvertIGain();
  FillProcs_115();
  SetProcs_ModDialog(D, CheckItems_113, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideDialog_67,
                     BroadcastCall_78, nullptr);
  // The limits, popups and value checks need the bound items, so they come after FillProcs_115.
  DoUpdateLimits();
  UpdateSolutionMenus_IOControls();
  CheckAllValues_ModDialogUt(D);
  Update_ModDialog(&D);
  StoreAndAlert_ModDialog(D, "IOControl");
  return true;
}

void Shutdown_IOControls() {
  if (D.Open) Shutdown_ModDialog(D);
}

void RecreateSerial_IOControls() {
  if (!D.Open || AnalysisOnly()) return;
  // The Send button is the sign that the serial group is present.
  const bool present = Defined_(kSerialSend_IOControls) && D.Items[kSerialSend_IOControls]->Kind == K::Button;
  if (present != (Settings_Setup.SerialOn != 0)) {
    Recreate_IOControls();
    return;
  }
  UpdateSerialPort_80();
  Update_ModDialog(&D);
}

void Recreate_IOControls() {
  if (!D.Open) return;
  // Async updates stay blocked while the window is torn down and rebuilt, and are restored even
  // when rebuilding fails.
  bool updates = false;
  BlockAsyncUpdates_DialogUt(updates);
  SettingsRecord& s = Settings_Setup;
  // Visibility and position go into the settings, which Initialize_IOControls reads to reopen the
  // window in the same place.
  s.IOParamShow = D.Visible;
  int32_t x = 0, y = 0, w = 0, h = 0;
  GetDialogPosition_ModDialogUt(&D, x, y, w, h);
  s.IOParamLeft = int16_t(x);
  s.IOParamTop = int16_t(y);
  struct Key {
    EventCode code;
    char character;
    ModifierSet modifiers;
    bool anyCase, frontOnly;
  } keys[kItems_IOControls + 1] = {};
  for (int32_t i = 1; i <= kItems_IOControls; ++i) {
    const DialogItem* it = D.Items[i];
    if (it != nullptr) keys[i] = {it->KeyCode, it->KeyChar, it->KeyModifiers, it->KeyAnyCase, it->KeyFrontOnly};
  }
  Shutdown_ModDialog(D);
  ClearRecord_ModDialogUt(D);
  if (Initialize_IOControls()) {
    // Only items that had a key code or character get one back, matched by item number.
    for (int32_t i = 1; i <= kItems_IOControls; ++i)
      if (keys[i].code != 0 || keys[i].character != 0)
        SetCommandKey_ModDialogUt(D, i, keys[i].code, keys[i].character, keys[i].modifiers, keys[i].anyCase,
                                  keys[i].frontOnly);
    UpdateSolutionMenus_IOControls();
  }
  RestoreAsyncUpdates_DialogUt(updates);
}

// An electrode area spans many decades: a small one in scientific notation
// keeps its digits.
void FrameElectrodeArea_IOControls(int32_t item) {
  // Item numbers outside the window, and items with no value, draw nothing.
  DialogItem* it = item >= 1 && item <= kItems_IOControls ? D.Items[item] : nullptr;
  if (it == nullptr || it->ValueRef == nullptr) return;
  const double value = *static_cast<const double*>(it->ValueRef);
  char text[40] = {};
  // 0.5 is drawn in fixed notation; 0.001 in scientific notation. Leading blanks are trimmed, the
  // unit is appended, and the shadow is drawn.
  if (value > 0.00999) {
    Fixed_Decode(value, StrVar(text), it->Width, it->Digits);
  } else {
    Scientific_Decode(value, StrVar(text), 9);
  }
  TrimLeading_Strings(text, ' ');
  Assign_Strings(it->Text, StrRef::FromC(text));
  Concat_Strings(it->Text, StrRef::FromC(it->Unit));
  DropShadow_ModDialogIcons(item);
}
