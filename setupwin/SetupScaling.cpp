/*
 * Drives the scaling rows of the I/O Control pane and the DAC scaling. Each row, at its base item,
 * has a show checkbox; the next three items are its source list, value field and scale button.
 * RowRecord_SetupScaling maps a row to its settings record, and the ADC row follows the selected
 * ADC. A source change goes through SetParamsSource_111, which refuses an AD channel already used
 * elsewhere. The scale button chooses between a factor with an offset and a lookup table, and the
 * DAC button offers an equation, a table or a factor. ListScaling_52 writes a summary to the
 * notebook. Mirrors such as sourceShown must be refreshed by UpdateMirrors_SetupScaling after the
 * settings change.
 */
#include "setupwin/SetupScaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "amplifier/Lookups.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/InputDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciProcs.h"
#include "display/ParserDialog.h"
#include "display/ParserProcs.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/TextFile.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupDialogFill.h"
#include "setupwin/SetupLists.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }
using VT = ItemValueType;

// Sources 0 to 15 are AD channels; 16 is the "Default" entry.
constexpr uint8_t kDefaultSource = 16;
// Item numbers: the ADC and I-gain rows, the ADC selection list, and the list and DAC scaling
// buttons.
constexpr int32_t kAdcRow = 152, kIGainRow = 148, kAdcScaleList = 147, kListButton = 146, kDacButton = 246;
constexpr int32_t kReal64 = 3;
constexpr double kNoLimit = 3.402823466385288e38;
// Width to which the label part of each notebook line is right-aligned.
constexpr int32_t kAlignWidth = 28;

// Rows with a source list and a value field, in the order of their items.
constexpr int32_t kRows[] = {148, 152, 156, 160, 164, 168, 172, 176, 180, 184, 188, 192,
                             196, 200, 204, 208, 212, 216, 220, 224, 228, 236};
constexpr int32_t kRowCount = int32_t(std::size(kRows));

// The source list entry each row shows, indexed like kRows.
uint8_t sourceShown[kRowCount] = {};
uint8_t adcScaleEntry = 0;
double igainShown = 0;

// Returns -1 for an item that is not a row base.
int32_t RowIndex(int32_t row) {
  for (int32_t k = 0; k < kRowCount; ++k)
    if (kRows[k] == row) return k;
  return -1;
}

// Clamped so that the index into the 16 ADC records stays valid.
int32_t SelectedAdc() { return std::clamp(SelectedAdcTheo_SetupDialogBase, 0, 15); }
bool IsAdSource(uint8_t source) { return source < 16; }
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

void Redraw(int32_t item) {
  if (Table.Open && Made_SetupDialogBase(item)) UpdateItem_ModDialog(&Table, item);
}

// Formats into 10 characters in engineering notation and strips leading spaces. A result that is
// all spaces is returned as it is.
std::string Number(double value) {
  char text[16] = {};
  Engineering_Decode(value, StrVar(text, 10), 10);
  std::string s(StrRef::FromC(text).view());
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? s : s.substr(first);
}

std::string Quoted(const char* text) { return std::string(StrRef::FromC(text).view()); }

std::string RightAlign_20(std::string text) {
  // For example, a 20-character text gets 8 spaces in front; a text of 28 or more is left as it
  // is.
  if (int32_t(text.size()) < kAlignWidth) text.insert(0, std::size_t(kAlignWidth) - text.size(), ' ');
  return text;
}

double UnitsPerVolt(uint8_t source) {
  const double upv = source < 16 ? AdcUnitsPerVolt_JVTBase[source] : 0;
  // Non-AD sources, and AD channels without a positive finite value, fall back to 3200 units per
  // volt.
  return upv > 0 && std::isfinite(upv) ? upv : 3200.0;
}

// The lookup slot a source reads through; nullptr for sources without one.
LookupTable* Slot(uint8_t source) { return source < 16 ? &Tables_LookupsAll.ad[source] : nullptr; }
bool SlotInUse(uint8_t source) {
  const LookupTable* t = Slot(source);
  return t != nullptr && t->valid;
}
void ReleaseSlot(uint8_t source) {
  if (LookupTable* t = Slot(source)) t->valid = false;
}

const char* Label(int32_t row) {
  switch (row) {
    case 156: return "C-slow";
    case 160: return "R-series";
    case 164: return "G-Leak";
    case 168: return "Rs-value";
    case 172: return "Bandwidth";
    case 176: return ProgramKind_StimBase == 2 ? "OCP" : "Cell Potential";
    case 180: return "Temperature";
    case 184: return "Pipette Pressure";
    case 188: return "PL-Phase";
    case 236: return "Electrode Area";
    default: break;
  }
  static const char* const users[] = {"User-1", "User-2", "User-3", "User-4", "User-5",
                                      "User-6", "User-7", "User-8", "User-9", "User-10"};
  // Rows 192 to 228 map to User-1 to User-10; row 200, for example, gives (200-192)/4 = 2, which
  // is "User-3".
  if (row >= 192 && row <= 228) return users[(row - 192) / 4];
  return "";
}

// Row 236 has a scale procedure only in program kind 2.
bool HasScaleProc(int32_t row) { return row != 236 || ProgramKind_StimBase == 2; }

// The scale button of a row: shown while its source can be scaled, its text
// telling whether a table or a factor does it.
void ShowHideScaling_65(int32_t row, bool draw, bool clear) {
  ParamChannelRecord* r = RowRecord_SetupScaling(row);
  // Nothing is done for a row without a record or a scale button, or while a selection is still
  // being chosen.
  if (r == nullptr || !Made_SetupDialogBase(row + 3) || Tracking()) return;
  if (!Table.Items[row]->Visible && Table.Open) return;
  // The ADC row shows its button for Default too. Other rows show it only for an AD source 0 to
  // 15, and only when they have a scale procedure.
  bool visible = row == kAdcRow ? r->source <= kDefaultSource : HasScaleProc(row) && r->source < kDefaultSource;
  // The I-gain button is hidden for amplifier kinds 0 and 3.
  if (row == kIGainRow) visible = visible && State_StimBase.amplifierKind != 0 && State_StimBase.amplifierKind != 3;
  DialogItem& button = *Table.Items[row + 3];
  if (visible) {
    // The I-gain row is visible only with an AD source, so it always reads "table". Other rows
    // read "table" only while their slot holds a valid table.
    const bool scale = r->source == kDefaultSource || (row != kIGainRow && !SlotInUse(r->source));
    Assign_Strings(button.Text, scale ? "scale" : "table");
    // When drawing a row in scale mode, its table name and slot are dropped.
    if (scale && draw) {
      Clear_Strings(r->text);
      ReleaseSlot(r->source);
    }
  } else if (clear) {
    Clear_Strings(r->text);
    ReleaseSlot(r->source);
  }
  button.Visible = visible;
  if (draw) Redraw(row + 3);
}

void DoShowHideScalingIcons_66(bool draw, bool clear) {
  for (int32_t row : kRows) ShowHideScaling_65(row, draw, clear);
}

void SetParamsValue_112(int32_t row) {
  ParamChannelRecord* r = RowRecord_SetupScaling(row);
  if (r == nullptr) return;
  // The value goes back to the default. For the ADC row, the selected ADC's digitizer scale takes
  // the default too.
  r->value = r->defaultValue;
  if (row == kAdcRow) IO_Digitizer.ad[SelectedAdc()].scale = r->defaultValue;
  SetRecreateIOControls_41();
}

// In the patch-clamp run kinds the current gain is typed as V/pA.
void SetIGainDefault_148() {
  // Converts the V/pA the user typed into the stored A/V: 0.5 V/pA stores 1e-12/0.5 = 2e-12. A
  // typed 0 leaves the stored default unchanged.
  if (igainShown != 0) S().IGain.defaultValue = 1e-12 / igainShown;
  SetParamsValue_112(kIGainRow);
}

void UpdateIGainDefault_147() {
  const double v = S().IGain.defaultValue;
  // The inverse conversion for display; a default of 0 shows 0.
  igainShown = v == 0 ? 0 : 1e-12 / v;
}

// K is fixed at compile time, so each row has its own plain function pointer for the dialog. A
// refused source puts the list back to the record's source and redraws the list.
template <int32_t K>
void SourceAction() {
  if (Tracking()) return;
  const int32_t row = kRows[K];
  const uint8_t chosen = sourceShown[K];
  // The ADC row goes through CheckAdcTheoSource_115, which also refuses the ADC's own channel.
  const bool taken = row == kAdcRow ? CheckAdcTheoSource_115(chosen) : SetParamsSource_111(row, chosen);
  if (!taken) {
    const ParamChannelRecord* r = RowRecord_SetupScaling(row);
    sourceShown[K] = r != nullptr ? r->source : 0;
    Redraw(row + 1);
  }
}

template <int32_t K>
void ValueAction() {
  SetParamsValue_112(kRows[K]);
}

template <int32_t K>
void ScaleAction() {
  if (Tracking()) return;
  const int32_t row = kRows[K];
  // The I-gain row's button opens the I-gain table chooser instead of the factor dialog.
  if (row == kIGainRow) {
    ChangeIGainLookup_78();
    return;
  }
  ParamChannelRecord* r = RowRecord_SetupScaling(row);
  if (r == nullptr || !HasScaleProc(row)) return;
  // The ADC row is titled with its record's name; other rows use their fixed labels.
  ScaleItem_113(row == kAdcRow ? r->name : Label(row), *r, row);
}

// Expands to one instantiation per row: SourceAction<0> through SourceAction<kRowCount-1>, in
// kRows order.
template <std::size_t... K>
std::array<void (*)(), kRowCount> SourceActions(std::index_sequence<K...>) {
  return {SourceAction<int32_t(K)>...};
}
template <std::size_t... K>
std::array<void (*)(), kRowCount> ValueActions(std::index_sequence<K...>) {
  return {ValueAction<int32_t(K)>...};
}
template <std::size_t... K>
std::array<void (*)(), kRowCount> ScaleActions(std::index_sequence<K...>) {
  return {ScaleAction<int32_t(K)>...};
}

const char* Unit(int32_t row, const ParamChannelRecord& r) {
  // User rows show the unit the user typed for them.
  if (row >= 192 && row <= 228) return r.unit;
  switch (row) {
    case 148: return " A/V";
    case 156: return " F";
    case 160:
    case 168: return " \xBD";
    case 164: return " S";
    case 172: return " Hz";
    case 176: return " V";
    case 180: return " C";
    case 188: return "\xA1";
    case 236: return " cm2";
    default: return "";
  }
}

void BindRow(int32_t row) {
  ParamChannelRecord* r = RowRecord_SetupScaling(row);
  const int32_t k = RowIndex(row);
  if (r == nullptr || k < 0 || !Made_SetupDialogBase(row)) return;
  // The three handler tables are built once, on the first call.
  static const auto sources = SourceActions(std::make_index_sequence<kRowCount>());
  static const auto values = ValueActions(std::make_index_sequence<kRowCount>());
  static const auto scales = ScaleActions(std::make_index_sequence<kRowCount>());
  // Toggling the show checkbox rebuilds the I/O controls.
  FillProcField_ModDialogUt(Table, row, &r->shown, SetRecreateIOControls_41, nullptr);
  if (Made_SetupDialogBase(row + 1)) FillProcField_ModDialogUt(Table, row + 1, &sourceShown[k], sources[k], nullptr);
  if (Made_SetupDialogBase(row + 2)) {
    // In program kinds 0 and 1, the I-gain field edits igainShown in V/pA instead of the record's
    // default.
    const bool gainAsVpA = row == kIGainRow && ProgramKind_StimBase <= 1;
    // Value fields use format 3, width and digits 7, step 0, and a symmetric limit.
    FillDragField_ModDialogUt(Table, row + 2, StrRef::FromC(gainAsVpA ? " V/pA" : Unit(row, *r)), 3, VT::Double, 7, 7,
                              0, -kNoLimit, kNoLimit, 1, false, 0);
    if (gainAsVpA)
      FillProcField_ModDialogUt(Table, row + 2, &igainShown, SetIGainDefault_148, nullptr);
    else
      FillProcField_ModDialogUt(Table, row + 2, &r->defaultValue, values[k], nullptr);
  }
  if (Made_SetupDialogBase(row + 3)) FillProcField_ModDialogUt(Table, row + 3, nullptr, scales[k], nullptr);
}

void SetScaleAdcTheo_116() {
  if (Tracking()) return;
  // The chosen list entry becomes the selected ADC, so RowRecord_SetupScaling(152) now returns
  // that ADC's record.
  SelectedAdcTheo_SetupDialogBase = adcScaleEntry;
  ParamChannelRecord& r = S().AdcTheo[SelectedAdc()];
  // A record reading from its own ADC is reset to Default with factor 1 and offset 0.
  if (r.source == SelectedAdc()) {
    r.source = kDefaultSource;
    r.defaultValue = r.value = 1.0;
    r.offset = 0;
  }
  SetRecreateIOControls_41();
  // Rebinds the ADC row so that its fields point at the newly selected record.
  BindRow(kAdcRow);
  sourceShown[RowIndex(kAdcRow)] = r.source;
  for (int32_t item = kAdcRow; item <= kAdcRow + 2; ++item) Redraw(item);
  ShowHideScaling_65(kAdcRow, true, true);
}

// Editing a user unit shows it in every user value field.
void UpdateUnits_138() {
  // The unit fields are items 257, 259, …, 275, bound to User-1 to User-10. The matching value
  // fields are rows 192 to 228 plus 2.
  for (int32_t row = 192; row <= 228; row += 4) {
    if (!Made_SetupDialogBase(row + 2)) continue;
    Assign_Strings(Table.Items[row + 2]->Unit, StrRef::FromC(RowRecord_SetupScaling(row)->unit));
    Redraw(row + 2);
  }
  SetRecreateIOControls_41();
}

// The list and DAC buttons do nothing while a selection is still being chosen.
void ListScalingAction() {
  if (!Tracking()) ListScaling_52();
}
void DacScaleAction() {
  if (!Tracking()) SetDacScale_64();
}

// The reset that the current-gain table needs: the monitor channels lose
// their tables and read the default again.
void UpdateLookups_53() {
  SettingsRecord& s = S();
  // The voltage and current monitor channels, clamped to 0 to 15, go back to Default, and their
  // tables are released.
  for (int16_t channel : {s.VoltageIn, s.CurrentIn}) {
    const int32_t adc = std::clamp<int32_t>(channel, 0, 15);
    Clear_Strings(s.AdcTheo[adc].text);
    s.AdcTheo[adc].source = kDefaultSource;
    ReleaseSlot(uint8_t(adc));
  }
}

// The edit buffer for the equation dialog, and the DAC it belongs to. Both are set in
// SetDacScale_64 and read by EquationDone.
char equationText[256] = {};
int32_t equationDac = 0;

// Runs when the equation dialog closes. A refused equation raises an alert and leaves the DAC
// unchanged.
void EquationDone(DialogRecord&) {
  std::string error;
  if (const char* refused = CheckEquation_SetupScaling(equationText, error)) {
    // The message is the refusal prefix followed by the parser's error text.
    OK_Alert(StrRef(std::string_view(std::string(refused) + error)));
    return;
  }
  DacChannelRecord& d = S().DacTheo[equationDac];
  d.mode = uint8_t(DacScalingMode::Equation);
  Assign_Strings(d.text, StrRef::FromC(equationText));
  TerminateSetDacScale_62();
}

}  // namespace

// Only rows 192+4i map to user records; 193 and the like give nullptr. The record for row 152
// depends on the selected ADC.
ParamChannelRecord* RowRecord_SetupScaling(int32_t row) {
  SettingsRecord& s = S();
  if (row >= 192 && row <= 228 && (row - 192) % 4 == 0) return &s.UserParam[(row - 192) / 4];
  switch (row) {
    case 148: return &s.IGain;
    case 152: return &s.AdcTheo[SelectedAdc()];
    case 156: return &s.CSlow;
    case 160: return &s.RSeries;
    case 164: return &s.GLeak;
    case 168: return &s.RsValue;
    case 172: return &s.Bandwidth;
    case 176: return &s.CellPotential;
    case 180: return &s.Temperature;
    case 184: return &s.PipettePressure;
    case 188: return &s.LockInExtPhase;
    case 236: return &s.SealResistance;
    default: return nullptr;
  }
}

// Marks AD sources in a fixed order and returns the first channel seen a second time, or -1 if
// none is. Sources outside 0 to 15 are ignored. An ADC record with an AD source marks both its own
// channel and that source. For example, with Temperature on AD-3, a record for ADC 3 reading AD-5
// returns 3.
int32_t FirstUsedTwice_SetupScaling(const SettingsRecord& s) {
  bool used[16] = {};
  auto mark = [&used](int32_t source) {
    if (source < 0 || source >= 16) return -1;
    if (used[source]) return source;
    used[source] = true;
    return -1;
  };
  const ParamChannelRecord* const order[] = {
      &s.PipettePressure, &s.SealResistance, &s.PipetteResistance, &s.RMSNoise, &s.Temperature, &s.RsValue,
      &s.GLeak,           &s.RSeries,        &s.CSlow,             &s.LockInExtPhase};
  for (const ParamChannelRecord* r : order)
    if (const int32_t twice = mark(r->source); twice >= 0) return twice;
  for (const ParamChannelRecord& r : s.UserParam)
    if (const int32_t twice = mark(r.source); twice >= 0) return twice;
  for (const ParamChannelRecord* r : {&s.CellPotential, &s.Bandwidth, &s.IGain})
    if (const int32_t twice = mark(r->source); twice >= 0) return twice;
  for (int32_t n = 0; n < 16; ++n) {
    // ADC records with a non-AD source mark nothing, not even their own channel.
    if (s.AdcTheo[n].source >= 16) continue;
    if (const int32_t twice = mark(n); twice >= 0) return twice;
    if (const int32_t twice = mark(s.AdcTheo[n].source); twice >= 0) return twice;
  }
  return -1;
}

bool SourceAdcIsFree_24() {
  const int32_t twice = FirstUsedTwice_SetupScaling(S());
  if (twice < 0) return true;
  Beep_Alert();
  const std::string text = "AD-" + std::to_string(twice) + " is already used!";
  OK_Alert(StrRef(std::string_view(text)));
  return false;
}

bool SetParamsSource_111(int32_t row, uint8_t source) {
  ParamChannelRecord* r = RowRecord_SetupScaling(row);
  if (r == nullptr) return false;
  // The new source is set first so that the check sees the whole settings record; on failure the
  // old source is restored.
  const uint8_t old = r->source;
  // Reselecting the current source is accepted without any check.
  if (source == old) return true;
  r->source = source;
  if (!SourceAdcIsFree_24()) {
    r->source = old;
    return false;
  }
  // Moving from an AD source to Default or an amplifier drops the table and its name. The ADC row
  // also resets its factor and the digitizer's scale and offset.
  if (IsAdSource(old) && !IsAdSource(source)) {
    ReleaseSlot(old);
    Clear_Strings(r->text);
    if (row == kAdcRow) {
      r->defaultValue = r->value = 1.0;
      IO_Digitizer.ad[SelectedAdc()].scale = 1.0;
      IO_Digitizer.ad[SelectedAdc()].offset = 0;
    }
  }
  const int32_t k = RowIndex(row);
  if (k >= 0) sourceShown[k] = r->source;
  // The scale buttons are redone and the lookup tables are marked for reloading.
  ShowHideScalingIcons_67(true);
  SetReloadLookupTables_43();
  return true;
}

bool CheckAdcTheoSource_115(uint8_t source) {
  // For example, ADC 3 may not read from AD-3.
  if (source == SelectedAdc()) {
    Beep_Alert();
    OK_Alert("Adc Scale: ADC source cannot be the ADC itself!");
    return false;
  }
  return SetParamsSource_111(kAdcRow, source);
}

// Converts the stored offset into the offset shown in the dialog. For example, offset 0.001 with
// 3200 units per volt and factor 2 shows 6.4.
double ShownOffset_SetupScaling(double offset, double factor, double unitsPerVolt) {
  return offset * unitsPerVolt * factor;
}

const char* TakeScale_SetupScaling(double factor, double shownOffset, double unitsPerVolt, double& offset) {
  if (!std::isfinite(factor) || !std::isfinite(shownOffset)) return "Scale Factor and Offset must be numbers!";
  if (factor == 0) return "The Scale Factor cannot be 0!";
  // The inverse of ShownOffset_SetupScaling: 6.4/(3200*2) gives back 0.001.
  const double stored = shownOffset / (unitsPerVolt * factor);
  // A tiny units-per-volt times factor can make the result infinite, and that is refused.
  if (!std::isfinite(stored)) return "The Scale Offset is out of range!";
  offset = stored;
  return nullptr;
}

const char* TakeScaleTexts_SetupScaling(const std::string& factor, const std::string& offset, double unitsPerVolt,
                                        double& factorValue, double& offsetValue) {
  double f = 0, shown = 0;
  // Both texts must parse as reals before any range check is made.
  if (!TextToValue_InputDialog(factor, kReal64, &f) || !TextToValue_InputDialog(offset, kReal64, &shown))
    return "Scale Factor and Offset must be numbers!";
  double stored = 0;
  // The output values are written only when everything is accepted.
  if (const char* refused = TakeScale_SetupScaling(f, shown, unitsPerVolt, stored)) return refused;
  factorValue = f;
  offsetValue = stored;
  return nullptr;
}

const char* CheckTableName_SetupScaling(const std::string& name) {
  if (name.empty()) return "No Lookup Table file name!";
  if (name.size() > 255) return "The Lookup Table file name is too long!";
  if (name.find('\0') != std::string::npos) return "The Lookup Table file name is not valid!";
  return nullptr;
}

const char* CheckEquation_SetupScaling(const std::string& equation, std::string& error) {
  // The limit of 255 lets the text fit the 256-byte buffer with its terminator.
  if (equation.size() > 255) return "The Scaling Equation is too long!";
  auto parts = std::make_unique<EquationParts>();
  char text[256] = {};
  Assign_Strings(text, StrRef(std::string_view(equation)));
  if (!Split_ParserDialog(StrRef::FromC(text), *parts)) {
    error = std::string(StrRef::FromC(parts->Error).view());
    // Returns the message prefix and passes the parser's error text back separately.
    return "Scaling Equation: ";
  }
  return nullptr;
}

void ScaleItem_113(const char* label, ParamChannelRecord& r, int32_t row) {
  // The Lookup table answer is the default when the row's slot already holds a table.
  const bool table = IsAdSource(r.source) && SlotInUse(r.source);
  const int32_t answer =
      Choice_Alert("Use Scaling factors or Lookup table?", "Scaling", "Lookup table", "", table ? 2 : 1);
  if (answer == 1) {
    // Choosing scaling drops any table the source had.
    ReleaseSlot(r.source);
    const double upv = UnitsPerVolt(row == kAdcRow ? uint8_t(SelectedAdc()) : r.source);
    // The ADC row keeps its factor in defaultValue and its offset in AD units. Both are converted
    // into the factor-and-offset form for the dialog and converted back after it.
    if (row == kAdcRow) {
      r.factor = r.defaultValue;
      r.offset = r.offset / upv;
    }
    double factor = r.factor;
    double shown = ShownOffset_SetupScaling(r.offset, r.factor, upv);
    const std::string prompt = std::string(label) + ":";
    if (Two_InputDialog(StrRef(std::string_view(prompt)), "     Scale Factor", &factor, kReal64, "     Scale Offset",
                        &shown, kReal64)) {
      double offset = 0;
      if (const char* refused = TakeScale_SetupScaling(factor, shown, upv, offset)) {
        Beep_Alert();
        OK_Alert(StrRef::FromC(refused));
      } else {
        r.factor = factor;
        r.offset = offset;
      }
    }
    // After the dialog is confirmed, cancelled or refused, the ADC row's value, default and
    // digitizer scale take the factor.
    if (row == kAdcRow) {
      r.defaultValue = r.value = r.factor;
      r.offset = r.offset * upv;
      IO_Digitizer.ad[SelectedAdc()].scale = r.defaultValue;
      Redraw(kAdcRow + 2);
    }
    SetRecreateIOControls_41();
  } else if (answer == 2) {
    // Only AD sources have a slot; other sources skip the table chooser.
    if (LookupTable* slot = Slot(r.source)) {
      const std::string title = std::string(label) + " Lookup Table";
      if (SelectAndLoadTable_Lookups(StrRef(std::string_view(title)), r.text, *slot, false))
        SetReloadLookupTables_43();
    }
  }
  // The button text is redone after either answer, and after a cancel.
  ShowHideScaling_65(row, true, true);
}

void ChangeIGainLookup_78() {
  SettingsRecord& s = S();
  // With shift, only the table path text is edited, with no loading.
  if (ShiftKey_OsciProcs()) {
    char text[256];
    Assign_Strings(text, StrRef::FromC(s.IGain.text));
    if (EditBigString_Alert("I-Gain Lookup Table", text, true)) {
      Assign_Strings(s.IGain.text, StrRef::FromC(text));
      SetReloadLookupTables_43();
    }
    return;
  }
  // The gain table is chosen only once an AD source is set.
  if (!IsAdSource(s.IGain.source)) {
    OK_Alert("The ADC to be used for input must be selected before!");
    return;
  }
  // The monitor channels are reset before the gain table is loaded.
  UpdateLookups_53();
  if (SelectAndLoadTable_Lookups("I-Gain Lookup Table", s.IGain.text, Tables_LookupsAll.gain, true))
    SetReloadLookupTables_43();
  ShowHideScaling_65(kIGainRow, true, true);
  ShowHideScalingIcons_67(true);
}

void SetDacScale_64() {
  // Clamped so that the index into the 8 DAC records stays valid.
  const int32_t dac = std::clamp(SelectedDacTheo_SetupDialogBase, 0, 7);
  DacChannelRecord& d = S().DacTheo[dac];
  const auto mode = DacScalingMode(d.mode);
  // The default answer follows the current mode: Lookup for a table, Equation for an equation, and
  // otherwise Scaling.
  const int32_t answer = Choice_Alert("Scale Dac output using:", "Equation", "Lookup", "Scaling",
                                      mode == DacScalingMode::Table ? 2 : mode == DacScalingMode::Equation ? 1 : 3);
  const std::string channel = std::to_string(dac);
  if (answer == 2) {
    char path[256] = {};
    // The chooser starts from the current path only when a table is already in use.
    if (mode == DacScalingMode::Table) Assign_Strings(path, StrRef::FromC(d.text));
    const std::string title = "Lookup Table for Dac-" + channel;
    // A cancelled or failed load leaves the DAC unchanged.
    if (!SelectAndLoadTable_Lookups(StrRef(std::string_view(title)), path, Tables_LookupsAll.da[dac], false)) return;
    d.mode = uint8_t(DacScalingMode::Table);
    Assign_Strings(d.text, StrRef::FromC(path));
    TerminateSetDacScale_62();
  } else if (answer == 1) {
    equationDac = dac;
    Clear_Strings(equationText);
    if (mode == DacScalingMode::Equation) Assign_Strings(equationText, StrRef::FromC(d.text));
    const std::string title = "Scaling Equation of Dac-" + channel + ":";
    ParserExtensionArgs context;
    // The mode and text change only when EquationDone accepts the edited equation.
    Edit_ParserDialog(StrRef(std::string_view(title)), equationText, "", context, ParserExtension_ParserProcs,
                      EquationDone, false);
  } else if (answer == 3) {
    double factor = DacFactors_SetupDialogBase[dac];
    const std::string prompt = "Dac-" + channel + ":";
    if (!One_InputDialog(StrRef(std::string_view(prompt)), "     Scale Factor", &factor, kReal64)) return;
    // Zero and non-finite factors are refused, and the old factor stays.
    if (!std::isfinite(factor) || factor == 0) {
      Beep_Alert();
      OK_Alert("The Scale Factor cannot be 0!");
      return;
    }
    DacFactors_SetupDialogBase[dac] = factor;
    d.mode = uint8_t(DacScalingMode::Factor);
    Clear_Strings(d.text);
    TerminateSetDacScale_62();
  }
}

// Each accepted DAC change ends here: the DAC scaling is marked changed, the tables are marked for
// reloading, and the scaling is updated.
void TerminateSetDacScale_62() {
  DacTheoChanged_SetupDialogBase = true;
  SetReloadLookupTables_43();
  UpdateDacScaling_61();
}

void ShowHideScalingIcons_67(bool clear) {
  if (Tracking()) return;
  SetRecreateIOControls_41();
  DoShowHideScalingIcons_66(true, clear);
}

std::string ParamScalingLine_SetupScaling(const ParamChannelRecord& r, bool adRecord) {
  const std::string name = Quoted(r.name);
  const uint8_t source = r.source;
  // An AD source lists its lookup file if one is named, otherwise its scale and offset.
  if (source < 16) {
    const std::string head = RightAlign_20(name + " AD-" + std::to_string(source) + ":  ");
    if (r.text[0] != '\0') return head + "lookup: " + Quoted(r.text);
    return head + "scale: " + Number(r.factor) + ", offset: " + Number(r.offset);
  }
  if (source == kDefaultSource) return RightAlign_20(name + " default:  ") + Number(r.defaultValue);
  // Source 17 lists the amplifier's short name.
  if (source == 17) {
    char amplifier[32] = {};
    YmpSourceText_18(ProgramKind_StimBase, S().ActiveAmpl, State_StimBase.amplifierKind, amplifier);
    return RightAlign_20(name + " " + Quoted(amplifier) + "   ");
  }
  // Sources above 17 are detailed only for ADC records, up to 26; otherwise only the name is
  // listed.
  if (!adRecord || source > 26) return name;
  if (source == 18) return RightAlign_20(name + " scale:  ") + "YMP4/OVZ4 gain";
  char amplifier[32] = {};
  YmpSourceText_18(ProgramKind_StimBase, S().ActiveAmpl, State_StimBase.amplifierKind, amplifier);
  std::string text = Quoted(amplifier);
  // With amplifier 4 and several boards, the board number is added: source 20 gives "_2".
  if (S().ActiveAmpl == 4 && S().AmplBoards > 1) text += "_" + std::to_string(source - 18);
  return RightAlign_20(name + " scale:  ") + text + " gain";
}

std::string DacScalingLine_SetupScaling(const DacChannelRecord& d) {
  const std::string name = Quoted(d.name);
  switch (DacScalingMode(d.mode)) {
    case DacScalingMode::Table: return RightAlign_20(name + " lookup: ") + Quoted(d.text);
    case DacScalingMode::Equation: return RightAlign_20(name + " equation: ") + Quoted(d.text);
    default: return RightAlign_20(name + " scale:  ") + Number(d.scale);
  }
}

void ListScaling_52() {
  SettingsRecord& s = S();
  WriteNotebookLine_TextFile("");
  // Pending tables are loaded before listing, so that the lines match what is loaded.
  if (Pending_SetupDialog.reloadLookupTables) {
    Pending_SetupDialog.reloadLookupTables = false;
    LoadAllTables_Lookups(false);
  }
  WriteNotebookLine_TextFile("");
  auto line = [](const std::string& text) { WriteNotebookLine_TextFile(StrRef(std::string_view(text))); };
  // Parameter lines are written only for program kinds up to 2. Kind 2 lists cell potential and
  // seal resistance; the lower kinds list the full set.
  if (ProgramKind_StimBase <= 2) {
    if (s.ActiveAmpl == 4) line(ParamScalingLine_SetupScaling(s.IGain, false));
    line(ParamScalingLine_SetupScaling(s.Bandwidth, false));
    line(ParamScalingLine_SetupScaling(s.Temperature, false));
    for (const ParamChannelRecord& r : s.UserParam) line(ParamScalingLine_SetupScaling(r, false));
    if (ProgramKind_StimBase == 2) {
      for (const ParamChannelRecord* r : {&s.CellPotential, &s.SealResistance}) line(ParamScalingLine_SetupScaling(*r, false));
    } else {
      for (const ParamChannelRecord* r : {&s.CSlow, &s.RSeries, &s.GLeak, &s.RsValue, &s.CellPotential,
                                          &s.PipettePressure, &s.LockInExtPhase, &s.PipetteResistance,
                                          &s.SealResistance, &s.RMSNoise})
        line(ParamScalingLine_SetupScaling(*r, false));
    }
  }
  // A channel is listed unless its list entry exists and is disabled. An item that was not made,
  // or an entry beyond the list's count, counts as enabled.
  auto enabled = [](int32_t item, int32_t entry) {
    return !Made_SetupDialogBase(item) || entry > Table.Items[item]->EntryCount ||
           ItemEnabled_ModDialogUt(Table, item, entry);
  };
  for (int32_t n = 0; n < 16; ++n)
    if (enabled(kAdcScaleList, n + 1)) line(ParamScalingLine_SetupScaling(s.AdcTheo[n], true));
  for (int32_t n = 0; n < 8; ++n)
    if (enabled(244, n + 1)) line(DacScalingLine_SetupScaling(s.DacTheo[n]));
}

void BindScaling_SetupScaling() {
  for (int32_t row : kRows)
    if (row != 236 || ProgramKind_StimBase == 2) BindRow(row);
  if (Made_SetupDialogBase(kAdcScaleList))
    FillProcField_ModDialogUt(Table, kAdcScaleList, &adcScaleEntry, SetScaleAdcTheo_116, nullptr);
  if (Made_SetupDialogBase(kListButton))
    FillProcField_ModDialogUt(Table, kListButton, nullptr, ListScalingAction, nullptr);
  if (Made_SetupDialogBase(kDacButton))
    FillProcField_ModDialogUt(Table, kDacButton, nullptr, DacScaleAction, nullptr);
  for (int32_t i = 0; i < 10; ++i)
    if (Made_SetupDialogBase(257 + 2 * i))
      FillProcField_ModDialogUt(Table, 257 + 2 * i, S().UserParam[i].unit, UpdateUnits_138, nullptr);
  // Mirrors are filled before the buttons are set. At bind time the buttons are neither drawn nor
  // cleared.
  UpdateMirrors_SetupScaling();
  DoShowHideScalingIcons_66(false, false);
}

void UpdateMirrors_SetupScaling() {
  for (int32_t k = 0; k < kRowCount; ++k) {
    const ParamChannelRecord* r = RowRecord_SetupScaling(kRows[k]);
    sourceShown[k] = r != nullptr ? r->source : 0;
  }
  // The ADC list shows the selected ADC, clamped to 0 to 15.
  adcScaleEntry = uint8_t(SelectedAdc());
  UpdateIGainDefault_147();
}
