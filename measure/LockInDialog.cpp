/*
 * Builds and runs the LockIn configuration window in one of two layouts, full or basic, chosen
 * when the window is first initialized. Fill places the items of the chosen layout, Lists fills
 * its menus, and Bind ties each item to a field of the lock-in settings reached through S(), or to
 * a local entry variable whose procedure writes the field. The window edits the settings in place:
 * Configure keeps a copy in `kept`, which Cancel writes back. After every change, ShowMode and
 * EnableItems bring the entry variables, the enabled states and the settings that depend on them
 * back into step. The compute buttons walk the marked targets and recompute the lock-in offline,
 * sweep by sweep and, unless only CV and GP are wanted, trace by trace.
 */
#include "measure/LockInDialog.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciDialog.h"
#include "editor/ANSIBase.h"
#include "acquisition/TraceBuffer.h"
#include "amplifier/Monitor.h"
#include "measure/LockInCalibration.h"
#include "measure/LockInCalibrationStart.h"
#include "measure/LockInMarked.h"
#include "measure/LockInOffline.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5Check.h"
#include "measure/MeasureWindows.h"
#include "measure/ChirpCorrection.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfFill.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

// The window's record. Its Open and Visible flags decide whether Redraw, Refresh and the public
// entry points act at all.
DialogRecord Dialog_LockInDialog;

namespace lockindialog {

using K = ItemKind;
using VT = ItemValueType;
using Kind = LockInTraceKind;

// Item numbers index D.Items and `items`. The amplifier checkboxes take 23 up to kAmplSetH - 1,
// the Y-range drags take 32 to 44, their labels 51 to 63, and the create checkboxes 65 to 78, as
// listed in the tables below.
enum Item : int32_t {
  kWindowSwitch = 1, kSetDefaults = 2, kMode = 3, kModeH = 4, kRange180 = 5, kRange360 = 6, kModeBack = 7,
  kCalib = 8, kCalibH = 9, kPhaseShift = 10, kPhaseShiftH = 11, kAttenuation = 12, kAttenuationH = 13,
  kParent = 14, kParentH = 15, kPLCompute = 16, kPL = 17, kPLH = 18, kSequence = 19, kSequenceH = 20,
  kCalibrate = 21, kWrite = 22, kFirstAmplifier = 23, kAmplSetH = 31, kVrev = 45, kSetVrev = 46, kSkip = 47,
  kSetSkip = 48, kAverage = 49, kAverageH = 50,
  kYRangeBack = 64, kCompute = 79, kComputeCV = 80, kOfflineH = 81, kItems = 81
};

// Given as the bound of drag fields that have no limit, and negated for the fields that may go
// below zero.
constexpr double kNoLimit = 3.402823466385288e38;
// One checkbox per amplifier fits between the first and the label.
constexpr int32_t kMostAmplifiers = kAmplSetH - kFirstAmplifier;
constexpr double kMostPoints = 9998.999999999998;
// Byte forms of the enum values, to compare with the uint8_t settings fields and the list entries
// directly.
constexpr auto kBasicSpectroscopy = static_cast<uint8_t>(LockInMode::BasicSpectroscopy);
constexpr auto kManual = static_cast<uint8_t>(LockInCalibrationMode::Manual);

// Item storage handed to InitializeRecord_ModDialogUt, sized so that every item number up to
// kItems can index it.
DialogItemPtr items[kItems + 1];
DialogRecord& D = Dialog_LockInDialog;
// Set from ExtendedFields_LockInCalc by Initialize. It stays fixed while the window is open,
// because Initialize returns early then, so Fill, Lists and Bind always agree on the layout.
bool full = true;
// The amplifiers offered, 1 when there is nothing to choose.
int32_t amplifiers = 1;
// One tick per offered amplifier, mirroring the low bits of S().amplifierSet: UpdateAmplSet reads
// them, SetAmplSet writes them back.
bool amplifierChecks[kMostAmplifiers] = {};
// The mode list's position. In the full layout it equals the mode value; in the basic one it is 0
// for Off and 1 for On.
uint8_t modeEntry = 0;
// The parent list's position, bound as Int16 to match this type; ShowMode and SetParentTrace
// convert it.
int16_t parentEntry = 0;
// The window switch list's position, handed to the listSwitch hook.
uint8_t switchEntry = 0;
// The settings as they were when Configure last showed the window; Cancel restores them.
LockInSettings kept;
// The recompute in progress takes only CV and GP.
bool computeCVOnly = false;
// Installed by InstallWindowHooks_LockInDialog. Every member is checked for null before it is
// called, so any of them may be left out.
WindowHooks_LockInDialog hooks;

LockInSettings& S() { return Settings_LockInCalc; }

// The traces to create: item, name, text, kind, place in the full layout
// (left, bottom, width), column and row in the basic one (-1: full only).
struct CreateBox {
  int32_t item;
  const char *name, *text;
  Kind kind;
  int32_t x, bottom, width, column, row;
};
// CM, GM, GS, DC, CV and GP have column -1 and are defined only in the full layout, so Defined
// fails for them in the basic one and Bind skips them. Example: RealZ (column 1, row 0) sits at x
// 10 + 68 = 78, bottom 190 in the basic layout.
constexpr CreateBox kCreate[] = {
    {65, "CreateRealY", "Real(Y)", Kind::RealY, 256, 33, 64, 0, 0},
    {66, "CreateImagY", "Imag(Y)", Kind::ImagY, 256, 48, 64, 0, 1},
    {67, "CreateAdmitY", "Admit(Y)", Kind::AdmitY, 256, 63, 64, 0, 2},
    {68, "CreateRealZ", "Real(Z)", Kind::RealZ, 324, 33, 64, 1, 0},
    {69, "CreateImagZ", "Imag(Z)", Kind::ImagZ, 324, 48, 64, 1, 1},
    {70, "CreateImpZ", "Imp|Z|", Kind::ImpZ, 324, 63, 64, 1, 2},
    {71, "CreatePhase", "Phase", Kind::Phase, 256, 78, 64, 0, 3},
    {72, "CreateCM", "CM", Kind::CM, 392, 33, 48, -1, 0},
    {73, "CreateGM", "GM", Kind::GM, 392, 48, 48, -1, 0},
    {74, "CreateGS", "GS", Kind::GS, 392, 63, 48, -1, 0},
    {75, "CreateDC", "DC", Kind::DC, 444, 33, 48, -1, 0},
    {76, "CreateAvg", "Sine Average", Kind::Avg, 324, 78, 92, 1, 3},
    {77, "CreateCV", "CV", Kind::CV, 444, 48, 48, -1, 0},
    {78, "CreateGP", "GP", Kind::GP, 444, 63, 48, -1, 0},
};

// The default Y ranges in rows of two pairs; rows 1 to 4 in both layouts.
struct YRange {
  int32_t label, drag;
  const char *labelText, *name, *unit;
  Kind kind;
  int32_t row, side;
};
// Rows 5 to 7 are defined only in the full layout, because FillBasic passes 4 as the last row;
// Bind skips their undefined drags.
constexpr YRange kYRanges[] = {
    {51, 32, "Real(Y)", "YRangeRealY", "", Kind::RealY, 1, 0},
    {54, 35, "Real(Z)", "YRangeRealZ", "", Kind::RealZ, 1, 1},
    {52, 33, "Imag(Y)", "YRangeImagY", "", Kind::ImagY, 2, 0},
    {55, 36, "Imag(Z)", "YRangeImagZ", "", Kind::ImagZ, 2, 1},
    {53, 34, "Admit(Y)", "YRangeAdmitY", " S", Kind::AdmitY, 3, 0},
    {56, 37, "Imp|Z|", "YRangeImpZ", " \xBD", Kind::ImpZ, 3, 1},
    {57, 38, "Phase", "YRangePhase", "\xA1", Kind::Phase, 4, 0},
    {58, 39, "CM", "YRangeCM", " F", Kind::CM, 5, 0},
    {61, 42, "DC", "YRangeDC", " S", Kind::DC, 5, 1},
    {59, 40, "GM", "YRangeGM", " S", Kind::GM, 6, 0},
    {62, 43, "CV", "YRangeCV", " F", Kind::CV, 6, 1},
    {60, 41, "GS", "YRangeGS", " S", Kind::GS, 7, 0},
    {63, 44, "GP", "YRangeGP", " S", Kind::GP, 7, 1},
};

// While the mode dialog reports kSelectionChoosing, the procedures that change settings return at
// once.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }
// Items the current layout never placed, such as kCalib in the basic one, fail this test, so
// Enable, Redraw and Bind leave them alone.
bool Defined(int32_t item) { return D.Items[item] != nullptr && D.Items[item]->Kind != K::NotKnown; }

// Nothing is drawn while the window is closed or hidden; the next Update_ModDialog shows the
// value.
void Redraw(int32_t item) {
  if (D.Open && D.Visible && Defined(item)) UpdateItem_ModDialog(&D, item);
}

void Enable(int32_t item, bool enabled) {
  if (Defined(item)) D.Items[item]->Enabled = enabled;
}

// How far the amplifier checkboxes push the items below them down.
int32_t AmplifierRows() { return amplifiers > 1 ? 14 * amplifiers + 5 : 0; }

// A set bit ticks its amplifier's checkbox, a cleared bit clears it: a set
// changed elsewhere shows at the next redraw.
void UpdateAmplSet() {
  for (int32_t n = 0; n < amplifiers; ++n) amplifierChecks[n] = (S().amplifierSet & (1u << n)) != 0;
}

// Only the bits below `amplifiers` are touched. Example: with 2 amplifiers, ticks {true, false}
// and a set of 0b110, bit 0 is set and bit 1 cleared, giving 0b101.
void SetAmplSet() {
  for (int32_t n = 0; n < amplifiers; ++n) {
    const auto bit = static_cast<uint16_t>(1u << n);
    S().amplifierSet = static_cast<uint16_t>(amplifierChecks[n] ? S().amplifierSet | bit : S().amplifierSet & ~bit);
  }
}

// Every item of both layouts goes through here. Text items pass false as
// FillTextField_ModDialogUt's flag; every other kind passes true.
void Define(int32_t item, K kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t width,
            int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), kind != K::Text, StrRef::FromC(text), x, bottom,
                            width, height);
}

// The right column's items move into the single column of the basic layout.
void FillYRanges(int32_t left, int32_t firstRow, int32_t lastRow) {
  for (const YRange& y : kYRanges) {
    if (y.row > lastRow) continue;
    // Rows are 16 apart, starting at firstRow. Example: ImpZ (row 3, side 1) in the full layout
    // with no amplifier rows gets bottom 158 + 32 = 190 and x 254 + 123 = 377, so its drag starts
    // at 426.
    const int32_t bottom = firstRow + 16 * (y.row - 1);
    const int32_t x = left + 123 * y.side;
    // The label's name is the drag's name with "H" appended, like the other label items.
    Define(y.label, K::Text, (std::string(y.name) + "H").c_str(), y.labelText, x, bottom, 48, 19);
    Define(y.drag, K::Drag, y.name, "", x + 49, bottom - 4, 64, 14);
  }
}

// Amplifier checkboxes start at x 369, bottom 99, next to the "Generate Traces for:" label.
// Everything from the Compute button down is shifted by dy.
void FillFull() {
  Define(kModeBack, K::Text, "ModeBack", " ", 8, 64, 240, 50);
  Define(kModeH, K::Text, "LockInModeH", "LockIn Mode", 8, 22, 240, 19);
  Define(kMode, K::List, "LockInMode", "", 120, 19, 121, 14);
  Define(kRange180, K::RadioButton, "PhaseRange180", "Phase Range: 0 .. 180", 8, 41, 160, 14);
  Define(kRange360, K::RadioButton, "PhaseRange360", "Phase Range: 0 .. 360", 8, 60, 160, 14);
  Define(kCalibH, K::Text, "LockInMCalibH", "Calibration Mode", 8, 85, 112, 19);
  Define(kCalib, K::List, "LockInMCalib", "", 120, 82, 121, 14);
  Define(kPhaseShiftH, K::Text, "LockInPSH", "Phase Shift", 8, 104, 240, 19);
  Define(kPhaseShift, K::Drag, "LockInPS", "", 120, 101, 121, 14);
  Define(kAttenuationH, K::Text, "LockInAttH", "Attenuation", 8, 123, 240, 19);
  Define(kAttenuation, K::Drag, "LockInAtt", "", 120, 120, 121, 14);
  Define(kParentH, K::Text, "ParentTraceH", "Parent Trace", 8, 142, 240, 19);
  Define(kParent, K::List, "ParentTrace", "", 120, 139, 121, 14);
  Define(kPLH, K::Text, "LockInPLH", "PL-Phase", 8, 161, 240, 19);
  Define(kPL, K::Drag, "LockInPL", "", 95, 158, 70, 14);
  Define(kPLCompute, K::Button, "LockInComp", "Compute", 171, 159, 72, 16);
  Define(kSequenceH, K::Text, "LockInSeqH", "Calib. Sequence", 8, 180, 240, 19);
  Define(kSequence, K::EditText, "LockInSeq", "", 120, 177, 121, 14);
  Define(kCalibrate, K::Button, "LockInCalib", "Perform Measured Calibration", 9, 197, 234, 16);
  Define(kWrite, K::CheckBox, "LockInWrite", "Write to Notebook", 8, 213, 240, 14);
  Define(kAverageH, K::Text, "AverageH", "Points to Average", 8, 232, 240, 19);
  Define(kAverage, K::Drag, "Average", "", 120, 229, 121, 14);
  Define(kOfflineH, K::Text, "OfflineH", "Offline Computation - Traces to create:", 254, 80, 240, 77);
  for (const CreateBox& c : kCreate) Define(c.item, K::CheckBox, c.name, c.text, c.x, c.bottom, c.width, 14);
  // With several amplifiers their checkboxes come below the traces to
  // create and push the rest of the column down.
  const int32_t dy = AmplifierRows();
  // With a single amplifier, no amplifier item or label is defined; Bind's loop is guarded by the
  // same test.
  if (amplifiers > 1) {
    Define(kAmplSetH, K::Text, "AmplSetH", "Generate Traces for:", 254, 99, 240, 19);
    for (int32_t n = 1; n <= amplifiers; ++n) {
      const std::string name = std::to_string(n) + "_Amplifier";
      // Items are numbered from kFirstAmplifier and named "1_Amplifier", "2_Amplifier" and so on,
      // 14 apart.
      Define(kFirstAmplifier + n - 1, K::CheckBox, name.c_str(), name.c_str(), 369, 99 + 14 * (n - 1), 125, 14);
    }
  }
  // Example: with 2 amplifiers, dy = 14 * 2 + 5 = 33, so Compute sits at bottom 132 and the Y
  // ranges start at 191.
  Define(kCompute, K::Button, "Compute", "Compute LockIn of Marked Targets", 255, 99 + dy, 234, 16);
  Define(kComputeCV, K::Button, "ComputeCV", "Compute CV + GP from Real + Imag. Trace", 255, 118 + dy, 234, 16);
  Define(kYRangeBack, K::Text, "YRangeBack", "Default Y-ranges:", 254, 272 + dy, 240, 150);
  Define(kSetDefaults, K::Button, "SetDefaults", "Set Defaults", 417, 138 + dy, 72, 16);
  FillYRanges(254, 158 + dy, 7);
  Define(kSetVrev, K::CheckBox, "SetVrev", "V-rev", 256, 270 + dy, 47, 14);
  Define(kVrev, K::Drag, "Vrev", "", 303, 269 + dy, 64, 14);
  Define(kSetSkip, K::CheckBox, "SetSkip", "Skip", 377, 270 + dy, 42, 14);
  Define(kSkip, K::Drag, "Skip", "", 426, 269 + dy, 64, 14);
  Define(kWindowSwitch, K::List, "WindowSwitch", "", -150, 270, 140, 14);
}

// The basic layout has no calibration list, PL phase, sequence, calibrate button, CV compute,
// V-rev or amplifier items. Those stay undefined, and every use of them is guarded by Defined or
// `full`.
void FillBasic() {
  Define(kModeBack, K::Text, "ModeBack", " ", 8, 64, 240, 50);
  Define(kModeH, K::Text, "LockInModeH", "LockIn Mode", 8, 22, 240, 19);
  Define(kMode, K::List, "LockInMode", "", 120, 19, 121, 14);
  Define(kRange180, K::RadioButton, "PhaseRange180", "Phase Range: 0 .. 180", 8, 41, 160, 14);
  Define(kRange360, K::RadioButton, "PhaseRange360", "Phase Range: 0 .. 360", 8, 60, 160, 14);
  Define(kPhaseShiftH, K::Text, "LockInPSH", "Phase Shift", 8, 85, 240, 19);
  Define(kPhaseShift, K::Drag, "LockInPS", "", 120, 82, 121, 14);
  Define(kAttenuationH, K::Text, "LockInAttH", "Attenuation", 8, 104, 240, 19);
  Define(kAttenuation, K::Drag, "LockInAtt", "", 120, 101, 121, 14);
  Define(kParentH, K::Text, "ParentTraceH", "Parent Trace", 8, 123, 240, 19);
  Define(kParent, K::List, "ParentTrace", "", 120, 120, 121, 14);
  Define(kWrite, K::CheckBox, "LockInWrite", "Write to Notebook", 8, 139, 240, 14);
  Define(kAverageH, K::Text, "AverageH", "Points to Average", 8, 158, 240, 19);
  Define(kAverage, K::Drag, "Average", "", 120, 155, 121, 14);
  Define(kOfflineH, K::Text, "OfflineH", "Offline Computation - Traces to create:", 8, 237, 240, 77);
  for (const CreateBox& c : kCreate) {
    if (c.column < 0) continue;
    Define(c.item, K::CheckBox, c.name, c.text, 10 + 68 * c.column, 190 + 15 * c.row, c.width, 14);
  }
  Define(kCompute, K::Button, "Compute", "Compute LockIn of Marked Targets", 9, 256, 234, 16);
  Define(kYRangeBack, K::Text, "YRangeBack", "Default Y-ranges:", 8, 346, 240, 86);
  Define(kSetDefaults, K::Button, "SetDefaults", "Set Defaults", 171, 276, 72, 16);
  // Only rows 1 to 4 exist here, so seven Y ranges are defined.
  FillYRanges(8, 296, 4);
  Define(kSetSkip, K::CheckBox, "SetSkip", "Skip", 131, 344, 42, 14);
  Define(kSkip, K::Drag, "Skip", "", 180, 343, 64, 14);
  Define(kWindowSwitch, K::List, "WindowSwitch", "", -129, 350 - 4, 120, 14);
}

// Passed to Initialize_ModDialog as its fill procedure; the colours are set after either layout is
// placed.
void Fill() {
  if (full) {
    FillFull();
  } else {
    FillBasic();
  }
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  CreateMenuList_ModDialogUt(D, kMode, "");
  // In the full layout a mode's list position equals its value, which CheckMode relies on. The
  // calibration list is bound straight to S().calibration, so its order is the stored value.
  if (full) {
    for (const char* e : {"Off", "Sine + DC", "Piecewise Linear", "On Cell", "Basic Spectroscopy"})
      AddListItem_ModDialogUt(D, kMode, StrRef::FromC(e));
    CreateMenuList_ModDialogUt(D, kCalib, "");
    for (const char* e : {"Measured", "Calculated", "Manual"}) AddListItem_ModDialogUt(D, kCalib, StrRef::FromC(e));
  } else {
    for (const char* e : {"Off", "On"}) AddListItem_ModDialogUt(D, kMode, StrRef::FromC(e));
  }
  CreateMenuList_ModDialogUt(D, kParent, "");
  // "Linked Trace" and the separator come before the trace names, so trace n ends up at position n
  // + 1, which ShowMode and SetParentTrace rely on.
  AddListItem_ModDialogUt(D, kParent, "Linked Trace");
  AddListItem_ModDialogUt(D, kParent, "-");
  AppendTraceMenuList_TraceBuffer(D, kParent, false, "");
  if (hooks.createWindowSwitchList != nullptr) hooks.createWindowSwitchList(D, kWindowSwitch);
}

// "Linked Trace" and "-" both stand for 0; trace count n is entry n + 1.
void ShowMode() {
  const uint8_t mode = S().mode;
  // In the basic layout any nonzero mode shows as On. Example: mode 2 shows as entry 1, and
  // picking On again sets BasicSpectroscopy.
  modeEntry = full ? mode : static_cast<uint8_t>(mode != 0 ? 1 : 0);
  parentEntry = static_cast<int16_t>(S().parentTrace == 0 ? 0 : S().parentTrace + 1);
}

// A disabled item's create setting is cleared with it, and stays cleared
// when the item comes back.
void EnableItems() {
  const uint8_t mode = S().mode;
  if (full) {
    // Modes 1 to 3 (Sine + DC, Piecewise Linear and On Cell, by the full list's order) enable the
    // CM, GM, GS and DC checkboxes, items 72 to 75.
    const bool amplitudes = mode >= 1 && mode <= 3;
    for (int32_t item : {72, 73, 74, 75}) Enable(item, amplitudes);
    if (!amplitudes)
      for (Kind k : {Kind::CM, Kind::GM, Kind::GS, Kind::DC}) S().create[static_cast<int32_t>(k)] = false;
    // Only mode 3 enables the CV and GP checkboxes and the CV + GP compute button.
    const bool cvgp = mode == 3;
    for (int32_t item : {77, 78, static_cast<int32_t>(kComputeCV)}) Enable(item, cvgp);
    const bool spectroscopy = mode == kBasicSpectroscopy;
    Enable(kRange180, spectroscopy);
    Enable(kRange360, spectroscopy);
  }
  const bool piecewise = mode == static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  const bool measured = S().calibration == static_cast<uint8_t>(LockInCalibrationMode::Measured);
  // Items the basic layout lacks fail Defined, so these calls do nothing there.
  for (int32_t item : {kPLCompute, kPL, kPLH}) Enable(item, piecewise);
  for (int32_t item : {kSequence, kSequenceH}) Enable(item, piecewise || measured);
  Enable(kCalibrate, measured);
  // Only a manual calibration may be applied to another trace than the one
  // the stimulus links: the others belong to the linked input.
  const bool manual = S().calibration == kManual;
  Enable(kParent, manual);
  Enable(kParentH, manual);
  // Leaving manual calibration sends the parent back to the linked trace, and ShowMode then shows
  // entry 0.
  if (!manual) S().parentTrace = 0;
  ShowMode();
}

void Refresh() {
  ShowMode();
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

void CheckMode() {
  if (Tracking()) return;
  uint8_t mode = S().mode;
  if (full) {
    // In the full layout an entry past BasicSpectroscopy keeps the current mode.
    if (modeEntry <= kBasicSpectroscopy) mode = modeEntry;
  } else {
    mode = modeEntry == 1 ? kBasicSpectroscopy : 0;
  }
  // The tests below read S().mode, not the local value, so whatever SetMode_LockInY5 stored
  // decides them.
  SetMode_LockInY5(mode);
  if (S().mode == kBasicSpectroscopy) {
    // Basic spectroscopy always uses manual calibration; every other mode drops the 180-degree
    // phase range.
    S().calibration = kManual;
  } else {
    S().phaseRange180 = false;
  }
  EnableItems();
  // The Zided Generator's CM, GM, GS, DC, CV and GP entries depend on the
  // mode.
  UpdateLockIn_PgfFill();
  Refresh();
}

void DoInternalCalibration() {
  if (Tracking()) return;
  // Bound to the calibration list. The first EnableItems applies the newly chosen calibration, for
  // instance resetting the parent trace, before the calibration runs. The second makes the enabled
  // states follow whatever the calibration left in the settings.
  EnableItems();
  InternalCalibration_LockInCalc();
  EnableItems();
  Refresh();
}

void SetParentTrace() {
  if (Tracking()) return;
  // Positions 0 and 1 both give 0. Example: entry 4 gives parent trace 3.
  S().parentTrace = static_cast<uint8_t>(parentEntry < 2 ? 0 : parentEntry - 1);
  ShowMode();
  Redraw(kParent);
}

// The calibration sequence named in the window, from the stimulus pool; the
// user is told why when there is none fit for a calibration.
TreeNode CalibrationSequence() {
  const StrRef name = StrRef::FromC(S().calibSequence);
  TreeNode sequence = FindSequence_PgfBase(name);
  if (sequence == nullptr) {
    Beep_Alert();
    Alert_LockInWave("Calibration Series not found!");
    return nullptr;
  }
  // A sequence that is found still has to pass ValidCalibrationSequence_LockInCalc; otherwise null
  // is returned.
  return ValidCalibrationSequence_LockInCalc(sequence, true) ? sequence : nullptr;
}

// Used by the calibrate and PL buttons, which need a name. It alerts on an empty one before any
// lookup, unlike CheckStimName, which then returns quietly.
TreeNode NamedCalibrationSequence() {
  if (S().calibSequence[0] == '\0') {
    Beep_Alert();
    Alert_LockInWave("You must select a valid calibration Series beforehand!");
    return nullptr;
  }
  return CalibrationSequence();
}

void DoExternalCalibration() {
  if (TreeNode sequence = NamedCalibrationSequence()) ExternalCalibration_LockInCalc(sequence);
  // Refresh runs whether or not a sequence was found, so the window always shows the current
  // settings.
  Refresh();
}

void DoSetPLPhase() {
  // Bound to the PL Compute button; it needs the same named calibration sequence as the measured
  // calibration.
  if (TreeNode sequence = NamedCalibrationSequence()) SetPLPhase_LockInCalc(sequence);
  Refresh();
}

// A name that no calibration can use gets the previous text back.
void CheckStimName() {
  if (S().calibSequence[0] == '\0') return;
  TreeNode sequence = CalibrationSequence();
  if (sequence == nullptr) {
    // Called as the sequence field's procedure after an edit, so the rejected text is replaced by
    // the field's previous value.
    RestoreLastValue_ModDialog(&D);
    return;
  }
  if (hooks.selectSequence != nullptr) hooks.selectSequence(sequence);
}

void SetExtPhase() {
  // Bound to the PL drag, which writes Settings_Setup.LockInExtPhase.defaultValue directly. The
  // monitor then applies that value, and the hook refreshes the I/O controls that show it.
  DoExtPhase_Monitor();
  if (hooks.refreshIOControls != nullptr) hooks.refreshIOControls();
}

void DoUpdatePhaseRange() {
  // Both radio buttons are bound to the one phaseRange180 field, so a click on either one must
  // redraw both.
  Redraw(kRange180);
  Redraw(kRange360);
}

void SetDefaults() {
  // After the reset, EnableItems applies the default mode and calibration, clearing the create
  // flags and parent trace they exclude.
  InitSettings_LockInCalc();
  EnableItems();
  Refresh();
}

void SwitchToWindow() {
  if (Tracking()) return;
  // Marked done but not cancelled, so the edits are kept and `kept` is not written back.
  D.Done = true;
  D.Cancelled = false;
  Hide_ModDialog(&D);
  if (hooks.listSwitch != nullptr) hooks.listSwitch(switchEntry);
}

// The Edit menu copies the window as a picture and pastes nothing: the
// previous window's paste must not act here.
void Activate() {
  DisableEditMenu_CopyToClipboard();
  // The enabled states are recomputed whenever the window comes forward, in case the settings were
  // changed elsewhere.
  EnableItems();
}

void NotProcessed(EventCode& code, uint8_t& character, ModifierSet&) {
  // Only the Escape character (27) is handled: it cancels the edits and, if the oscilloscope
  // window is shown, brings it forward.
  if (code != kEvCharacter || character != 27) return;
  Cancel_LockInDialog();
  if (Dialog_OsciDialog.Open && Dialog_OsciDialog.Visible) BringToFront_ModDialog(&Dialog_OsciDialog);
}

// Adapter for SetProcs_ModDialog; the argument is ignored.
bool HideDialog(int32_t) { return HideDialog_LockInDialog(); }

bool Broadcast(int32_t message) { return Broadcast_MeasureWindows(D, message); }

// A frame's title stands in the row left free above the items it holds,
// where a one-line label would put it, not across them.
void TitlesAtTop() {
  // Needs both frames and kModeH defined; all three exist in both layouts, and Initialize calls
  // this after the fill.
  for (int32_t frame : {kOfflineH, kYRangeBack}) D.Items[frame]->TextBase = D.Items[kModeH]->TextBase;
}

void Bind() {
  // The mode list stores a byte position in modeEntry, and CheckMode turns it into a mode.
  FillProcField_ModDialogUt(D, kMode, &modeEntry, CheckMode, nullptr);
  D.Items[kMode]->ValueType = VT::Byte;
  FillProcField_ModDialogUt(D, kRange180, &S().phaseRange180, DoUpdatePhaseRange, nullptr);
  FillProcField_ModDialogUt(D, kRange360, &S().phaseRange180, DoUpdatePhaseRange, nullptr);
  D.Items[kRange360]->RadioValue = 1;
  if (full) {
    FillProcField_ModDialogUt(D, kCalib, &S().calibration, DoInternalCalibration, nullptr);
    D.Items[kCalib]->ValueType = VT::Byte;
  }
  // The drag format is set first, then FillProcField_ModDialogUt attaches the settings variable.
  // The phase shift has no limit either way.
  FillDragField_ModDialogUt(D, kPhaseShift, "\xA1", 1, VT::Double, 6, 1, 0.01, -kNoLimit, kNoLimit, 1, false, 0);
  FillProcField_ModDialogUt(D, kPhaseShift, &S().manualPhaseShift, nullptr, nullptr);
  // Attenuation may not go below 0.001.
  FillDragField_ModDialogUt(D, kAttenuation, "", 3, VT::Double, 7, 7, 0.0001, 0.001, kNoLimit, 1, false, 0);
  FillProcField_ModDialogUt(D, kAttenuation, &S().manualAttenuation, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kWrite, &S().writeFlag, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kParent, &parentEntry, SetParentTrace, nullptr);
  // Int16 matches parentEntry's type.
  D.Items[kParent]->ValueType = VT::Int16;
  if (full) {
    FillDragField_ModDialogUt(D, kPL, "\xA1", 1, VT::Double, 6, 1, 0.01, -kNoLimit, kNoLimit, 1, false, 0);
    FillProcField_ModDialogUt(D, kPL, &Settings_Setup.LockInExtPhase.defaultValue, SetExtPhase, nullptr);
    FillProcField_ModDialogUt(D, kPLCompute, nullptr, DoSetPLPhase, nullptr);
    // One byte of the buffer is left for the terminating zero.
    FillEdittextField_ModDialogUt(D, kSequence, S().calibSequence, int32_t(sizeof S().calibSequence) - 1);
    FillProcField_ModDialogUt(D, kSequence, S().calibSequence, CheckStimName, nullptr);
    D.Items[kSequence]->ValueType = VT::String;
    FillProcField_ModDialogUt(D, kCalibrate, nullptr, DoExternalCalibration, nullptr);
  }
  FillDragField_ModDialogUt(D, kAverage, "", 0, VT::Int16, 6, 0, 1, 0, kMostPoints, 1, false, 1);
  FillProcField_ModDialogUt(D, kAverage, &S().pointsToAverage, nullptr, nullptr);
  for (const CreateBox& c : kCreate) {
    if (Defined(c.item)) {
      FillProcField_ModDialogUt(D, c.item, &S().create[static_cast<int32_t>(c.kind)], nullptr, nullptr);
    }
  }
  for (const YRange& y : kYRanges) {
    if (!Defined(y.drag)) continue;
    const bool phase = y.kind == Kind::Phase;
    // The phase steps by 0.01, and CM and CV, whose unit is farad, step by 1e-16. Every range
    // except the phase starts at zero.
    const double step = phase ? 0.01 : (y.kind == Kind::CM || y.kind == Kind::CV) ? 1e-16 : 0.0;
    FillDragField_ModDialogUt(D, y.drag, StrRef::FromC(y.unit), phase ? 1 : 3, VT::Double, phase ? 6 : 7,
                              phase ? 1 : 7, step, phase ? -kNoLimit : 0.0, kNoLimit, 1, false, 0);
    FillProcField_ModDialogUt(D, y.drag, &S().yRange[static_cast<int32_t>(y.kind)], nullptr, nullptr);
  }
  if (full) {
    // V-rev is held between -0.1 and 0.1 V.
    FillDragField_ModDialogUt(D, kVrev, " V", 3, VT::Double, 7, 7, 0.0001, -0.1, 0.1, 1, false, 0);
    FillProcField_ModDialogUt(D, kVrev, &S().vrev, nullptr, nullptr);
    FillProcField_ModDialogUt(D, kSetVrev, &S().setVrev, nullptr, nullptr);
  }
  FillDragField_ModDialogUt(D, kSkip, "", 0, VT::Int16, 6, 0, 1, 0, kMostPoints, 1, false, 0);
  FillProcField_ModDialogUt(D, kSkip, &S().skip, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kSetSkip, &S().setSkip, nullptr, nullptr);
  // The same test as in FillFull, so only amplifier items that exist are bound. Each checkbox
  // writes its bit through SetAmplSet and reads it back through UpdateAmplSet.
  if (full && amplifiers > 1)
    for (int32_t n = 0; n < amplifiers; ++n)
      FillProcField_ModDialogUt(D, kFirstAmplifier + n, &amplifierChecks[n], SetAmplSet, UpdateAmplSet);
  FillProcField_ModDialogUt(D, kSetDefaults, nullptr, SetDefaults, nullptr);
  // Both buttons share ComputeMarked_LockInDialog; the argument picks the full recompute or only
  // CV and GP.
  FillProcField_ModDialogUt(D, kCompute, nullptr, [] { ComputeMarked_LockInDialog(false); }, nullptr);
  if (full) FillProcField_ModDialogUt(D, kComputeCV, nullptr, [] { ComputeMarked_LockInDialog(true); }, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchEntry, SwitchToWindow, nullptr);
  D.Items[kWindowSwitch]->ValueType = VT::Byte;
}

// Each sweep takes the impedance table's correction at its own frequency.
bool RecomputeSweep(TreeNode series, TreeNode sweep, TreeNode stimulation) {
  // The correction has to be taken before the compute, so that the compute uses the correction for
  // this sweep and not for the previous one.
  Take_ChirpCorrection(series, sweep, stimulation);
  // computeCVOnly is passed through a global set by ComputeMarked_LockInDialog, because the walk's
  // callbacks take no such argument.
  return ComputeSweepOffline_LockIn(series, sweep, stimulation, computeCVOnly);
}

// A single trace is always recomputed in full; this callback is handed to the walk only when not
// just CV and GP are wanted.
bool RecomputeTrace(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation) {
  Take_ChirpCorrection(series, sweep, stimulation);
  return ComputeTraceOffline_LockIn(series, sweep, trace, stimulation, false);
}

}  // namespace lockindialog

// Copies the whole set of hooks; members left null are skipped where they are called.
void InstallWindowHooks_LockInDialog(const WindowHooks_LockInDialog& h) { lockindialog::hooks = h; }

void InitModule_LockInDialog() {
  // Leaves the record closed, so Initialize_LockInDialog builds the window the first time it is
  // needed.
  ClearRecord_ModDialogUt(Dialog_LockInDialog);
}

bool Initialize_LockInDialog() {
  using namespace lockindialog;
  // A window that is already open is not rebuilt, so its layout and amplifier count stay as they
  // were.
  if (D.Open) return true;
  full = ExtendedFields_LockInCalc;
  // Held between 1 and 8 checkboxes. Example: 12 boards give 8, and 0 give 1.
  amplifiers = full ? std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, kMostAmplifiers) : 1;
  // Example: the full layout with 2 amplifiers is 502 wide and 280 + 28 = 308 high; the basic
  // layout is 256 by 350.
  const int32_t width = full ? 502 : 256, height = full ? (amplifiers > 1 ? 280 + 14 * amplifiers : 275) : 350;
  const SettingsRecord& setup = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "LockIn Configuration", "LockIn", setup.DialogFont,
                                    setup.DialogFontSize, kItems, setup.LockInLeft, setup.LockInTop + height, width,
                                    height, 0)) {
    Beep_Alert();
    OK_Alert("LockIn Parameter dialog not initialized!");
    return false;
  }
  // The record is already set up at this point, so it is shut down again when the dialog fails to
  // initialize.
  if (!Initialize_ModDialog(D, 0, Fill, Lists, true, true, true, false, false, "LockIn")) {
    Shutdown_ModDialog(D);
    return false;
  }
  // Both steps use items that the fill procedure, called by Initialize_ModDialog, has defined.
  TitlesAtTop();
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, nullptr, NotProcessed, nullptr, nullptr, HideDialog,
                     Broadcast, nullptr);
  // The list's entry at index 2 is enabled only when the environment's ymp5 flag is set.
  if (full) EnableItemInList_ModDialogUt(D, kCalib, 2, Environment_LockInCalc().ymp5);
  ShowMode();
  EnableItems();
  // The window is shown at start only when the lock-in is on and set to be shown; otherwise it is
  // built but hidden.
  if (setup.LockInOn && setup.LockInShow) {
    Show_ModDialog(&D);
  } else {
    Hide_ModDialog(&D);
  }
  StoreAndAlert_ModDialog(D, "LockIn");
  return true;
}

void Configure_LockInDialog() {
  using namespace lockindialog;
  // Returns quietly when ConfigureRefused_MeasureWindows refuses; the window may still be built on
  // demand after that.
  if (ConfigureRefused_MeasureWindows(Settings_Setup.LockInOn, "LockIn")) return;
  if (!D.Open && !Initialize_LockInDialog()) {
    Beep_Alert();
    OK_Alert("LockIn Parameter dialog not initialized!");
    return;
  }
  // An empty sequence name takes the name of the current stimulus sequence, cut to fit the buffer
  // by snprintf.
  if (S().calibSequence[0] == '\0') {
    if (TreeNode shown = GetCurrentSequence_PgfBase())
      std::snprintf(S().calibSequence, sizeof S().calibSequence, "%s", AsStimulation_Stim(shown)->entryName);
  }
  // Taken after the default name is filled in, so a cancel keeps that name.
  kept = S();
  D.Done = false;
  D.Cancelled = false;
  SetColors_DialogUt(&D, nullptr);
  ShowMode();
  EnableItems();
  Show_ModDialog(&D);
  // When the window cannot be brought forward, the user is told and the window is not updated.
  if (!BringToFront_ModDialog(&D)) {
    Beep_Alert();
    OK_Alert("LockIn dialog: BringToFront failed!");
    return;
  }
  Update_ModDialog(&D);
}

bool HideDialog_LockInDialog() {
  if (Dialog_LockInDialog.Open) Hide_ModDialog(&Dialog_LockInDialog);
  // Always reports success, whether the window was open or not.
  return true;
}

void Cancel_LockInDialog() {
  using namespace lockindialog;
  if (!D.Open) return;
  // Restores the settings copied by the last Configure; ShowMode and EnableItems then bring the
  // entries and enabled states in line with them.
  S() = kept;
  ShowMode();
  EnableItems();
  D.Done = true;
  D.Cancelled = true;
  Hide_ModDialog(&D);
}

void Shutdown_LockInDialog() {
  if (Dialog_LockInDialog.Open) Shutdown_ModDialog(Dialog_LockInDialog);
}

void UpdateManualCorrection_LockInDialog(double phaseShift, double attenuation) {
  using namespace lockindialog;
  // NaN on either side counts as a difference. Example: a stored NaN and an incoming NaN still
  // write and redraw, while equal numbers skip both.
  const auto differs = [](double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; };
  if (differs(S().manualPhaseShift, phaseShift)) {
    S().manualPhaseShift = phaseShift;
    Redraw(kPhaseShift);
  }
  if (differs(S().manualAttenuation, attenuation)) {
    S().manualAttenuation = attenuation;
    Redraw(kAttenuation);
  }
}

void ComputeMarked_LockInDialog(bool cvOnly) {
  using namespace lockindialog;
  // Stored before the off check, so the recompute callbacks always see the value of the latest
  // button.
  computeCVOnly = cvOnly;
  if (IsOff_LockIn()) {
    WriteAlertLine_TermIO("LockIn mode is OFF.");
    return;
  }
  // MayCompute_LockInMarked decides whether there is anything to walk; when it refuses, the window
  // is not refreshed.
  if (!MayCompute_LockInMarked()) return;
  // CV and GP come from a sweep's real and imaginary traces together.
  Walk_LockInMarked({RecomputeSweep, cvOnly ? nullptr : RecomputeTrace});
  Refresh();
}
