/*
 * Builds and runs the spectroscopy configuration dialog. Fill places every item, Lists builds the
 * list menus, and Bind ties items to the fields of ChirpSettings_Chirp, so most edits change the
 * settings directly. The mode and parent lists go through modeEntry and parentEntry instead:
 * ShowLists derives them from the settings, and DoMode and DoParent convert them back. EnableItems
 * disables the items whose checkbox is off. Initialize_ChirpDialog sets all this up in order, and
 * Configure_ChirpDialog calls it on demand.
 */
#include "measure/ChirpDialog.h"

#include "acquisition/TraceBuffer.h"
#include "base/Strings.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciDialog.h"
#include "measure/ChirpPgf.h"
#include "measure/ChirpSettings.h"
#include "measure/ChirpSweep.h"
#include "measure/LockInMarked.h"
#include "measure/MeasureWindows.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <algorithm>
#include <string>

DialogRecord Dialog_ChirpDialog;

namespace chirpdialog {

using K = ItemKind;
using VT = ItemValueType;

// Item numbers index items and D.Items from 1. The checkboxes 32 to 39, the Y-range drags 17 to 23
// and their labels 24 to 30 come from the tables below; kItems equals the highest number,
// kOfflineH.
enum Item : int32_t {
  kWindowSwitch = 1, kCompute = 2, kParent = 3, kParentH = 4, kMode = 5, kModeH = 6, kInput = 7, kInputH = 8,
  kRefCorrection = 9, kRefMeasured = 10, kRefGiven = 11, kRefResistor = 12, kLogCompression = 13,
  kLogFactor = 14, kLogFactorH = 15, kRefBack = 16, kYRangeBack = 31, kOfflineH = 40, kItems = 40
};

// The largest finite float, used as an unbounded drag limit.
constexpr double kNoLimit = 3.402823466385288e38;

DialogItemPtr items[kItems + 1];
DialogRecord& D = Dialog_ChirpDialog;
WindowHooks_ChirpDialog hooks;
// Entry of the correction-mode menu: 0 is "None", 1 the separator, and the trace entries start at
// 2.
int16_t modeEntry = 0;
// Entry of the parent menu: the shown traces first, then "-", then "All".
int16_t parentEntry = 0;
uint8_t switchEntry = 0;

ChirpSettings& S() { return ChirpSettings_Chirp; }

// The traces to create: item, name, text, create flag, left, bottom.
struct CreateBox {
  // flag indexes ChirpSettings::create, so each checkbox is bound to its own element; "Average"
  // uses element 0.
  int32_t item;
  const char *name, *text;
  int32_t flag, x, bottom;
};
constexpr CreateBox kCreate[] = {
    {32, "CreateAdmitY", "Admit(Y)", 1, 18, 147}, {33, "CreatePhase", "Phase", 2, 92, 147},
    {39, "CreateAvg", "Average", 0, 166, 147},    {34, "CreateRealY", "Real(Y)", 3, 18, 162},
    {35, "CreateImagY", "Imag(Y)", 4, 92, 162},   {36, "CreateRealZ", "Real(Z)", 5, 18, 177},
    {37, "CreateImagZ", "-Imag(Z)", 6, 92, 177},  {38, "CreateImpZ", "Imp|Z|", 7, 166, 177},
};

// The default Y ranges: label, drag, label text, name, unit, field.
struct YRange {
  int32_t label, drag;
  const char *text, *name, *unit;
  // A member pointer, so one loop defines and binds all seven drags.
  double ChirpSettings::*field;
  int32_t x, bottom;
};
const YRange kYRanges[] = {
    {24, 17, "Admit(Y)", "YRangeAdmitY", "S", &ChirpSettings::yRangeAdmitY, 16, 256},
    {25, 18, "Phase", "YRangePhase", "\xA1", &ChirpSettings::yRangePhase, 136, 256},
    {26, 19, "Real(Y)", "YRangeRealY", "S", &ChirpSettings::yRangeRealY, 16, 272},
    {27, 20, "Imag(Y)", "YRangeImagY", "S", &ChirpSettings::yRangeImagY, 136, 272},
    {28, 21, "Real(Z)", "YRangeRealZ", " \xBD", &ChirpSettings::yRangeRealZ, 16, 288},
    {29, 22, "-Imag(Z)", "YRangeImagZ", " \xBD", &ChirpSettings::yRangeImagZ, 136, 288},
    {30, 23, "Imp|Z|", "YRangeImpZ", " \xBD", &ChirpSettings::yRangeImpZ, 16, 304},
};

// While a list selection is still being chosen, the list handlers do nothing.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }
// An item counts only when its slot is filled and its kind is known; Redraw and Enable rely on
// this.
bool Defined(int32_t item) { return D.Items[item] != nullptr && D.Items[item]->Kind != K::NotKnown; }

void Redraw(int32_t item) {
  if (D.Open && D.Visible && Defined(item)) UpdateItem_ModDialog(&D, item);
}

void Enable(int32_t item, bool enabled) {
  if (Defined(item)) D.Items[item]->Enabled = enabled;
}

void Define(int32_t item, K kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t width,
            int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), kind != K::Text, StrRef::FromC(text), x, bottom,
                            width, height);
}

void Fill() {
  Define(kModeH, K::Text, "ChirpModeH", "Correction Mode", 8, 22, 240, 19);
  Define(kMode, K::List, "ChirpMode", "", 120, 19, 121, 14);
  Define(kInputH, K::Text, "InputSourceH", "Input Source", 8, 41, 240, 19);
  Define(kInput, K::List, "InputSource", "", 120, 38, 121, 14);
  Define(kRefBack, K::Text, "RefCorrectionH", "", 8, 94, 240, 53);
  Define(kRefCorrection, K::CheckBox, "RefCorrection", "Reference Element Correction", 9, 59, 180, 17);
  Define(kRefMeasured, K::RadioButton, "RefUseMeasured", "Measured Resistance", 20, 75, 132, 15);
  Define(kRefGiven, K::RadioButton, "RefUseResistor", "Given Resistance", 20, 92, 108, 16);
  Define(kRefResistor, K::Drag, "RefResistor", "", 129, 90, 64, 14);
  Define(kLogCompression, K::CheckBox, "LogCompression", "Log Compression", 8, 112, 108, 20);
  Define(kLogFactorH, K::Text, "LogCompFactorH", "Comp.Factor", 116, 112, 79, 20);
  Define(kLogFactor, K::Drag, "LogCompFactor", "", 195, 110, 48, 14);
  Define(kOfflineH, K::Text, "OfflineH", "Offline Computation - Traces to create:", 8, 179, 240, 62);
  for (const CreateBox& c : kCreate) Define(c.item, K::CheckBox, c.name, c.text, c.x, c.bottom, 72, 14);
  Define(kParentH, K::Text, "ChirpParentH", "Parent AD-Trace", 8, 198, 240, 19);
  Define(kParent, K::List, "ChirpParent", "", 96, 195, 80, 14);
  Define(kCompute, K::Button, "Compute", "Compute Spectroscopy of Marked Targets", 9, 217, 234, 16);
  Define(kYRangeBack, K::Text, "YRangeBack", "Default Y-ranges:", 8, 305, 240, 85);
  for (const YRange& y : kYRanges) {
    // Each label is named after its drag plus "H", and the drag sits 59 to the right and 4 higher.
    Define(y.label, K::Text, (std::string(y.name) + "H").c_str(), y.text, y.x, y.bottom, 56, 19);
    Define(y.drag, K::Drag, y.name, "", y.x + 59, y.bottom - 4, 48, 14);
  }
  Define(kWindowSwitch, K::List, "WindowSwitch", "", -256, 304, 120, 14);
  SetColors_DialogUt(&D, nullptr);
}

// The shown data traces' names: the entries of the parent list before "-".
int32_t TraceNames() { return std::max<int32_t>(0, Settings_Setup.ShownTraces); }

void Lists() {
  CreateMenuList_ModDialogUt(D, kMode, "");
  AddListItem_ModDialogUt(D, kMode, "None");
  AddListItem_ModDialogUt(D, kMode, "-");
  AppendTraceMenuList_TraceBuffer(D, kMode, true, "");
  CreateMenuList_ModDialogUt(D, kInput, "");
  AddListItem_ModDialogUt(D, kInput, "Raw Data Trace");
  AddListItem_ModDialogUt(D, kInput, "Average");
  CreateMenuList_ModDialogUt(D, kParent, "");
  AppendTraceMenuList_TraceBuffer(D, kParent, false, "");
  AddListItem_ModDialogUt(D, kParent, "-");
  AddListItem_ModDialogUt(D, kParent, "All");
  // The window-switch list exists only when a hook supplies it.
  if (hooks.createWindowSwitchList != nullptr) hooks.createWindowSwitchList(D, kWindowSwitch);
}

void ShowLists() {
  modeEntry = static_cast<int16_t>(
      S().correctionMode <= 0 ? 0 : TraceCountToTraceSelection_TraceBuffer(S().correctionMode) + 2);
  // A negative parent trace shows "All", which follows the names and the "-"; with 3 names that is
  // entry 4.
  parentEntry = static_cast<int16_t>(S().parentTrace < 0 ? TraceNames() + 1 : S().parentTrace);
}

void EnableItems() {
  Enable(kRefMeasured, S().refCorrection);
  Enable(kRefGiven, S().refCorrection);
  Enable(kRefResistor, S().refCorrection && S().refUseResistor);
  Enable(kLogFactor, S().logCompression);
  Enable(kLogFactorH, S().logCompression);
}

void Refresh() {
  ShowLists();
  EnableItems();
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

void DoReference() {
  // Turning reference correction on or off gives an unset resistor a start value of 10000, then
  // enables and redraws the three dependent items.
  if (S().refResistor == 0.0) S().refResistor = 10000.0;
  EnableItems();
  for (int32_t item : {kRefMeasured, kRefGiven, kRefResistor}) Redraw(item);
}

void DoLogCompression() {
  // A factor below 1 is reset to 2.
  if (S().logCompFactor < 1.0) S().logCompFactor = 2.0;
  EnableItems();
  Redraw(kLogFactorH);
  Redraw(kLogFactor);
}

void DoMode() {
  if (Tracking()) return;
  // Entries 0 and 1 both mean no correction; e.g. entry 4 stores
  // TraceSelectionToTraceCount_TraceBuffer(2).
  S().correctionMode = modeEntry < 2 ? 0 : TraceSelectionToTraceCount_TraceBuffer(modeEntry - 2);
  ShowLists();
  Redraw(kMode);
}

void DoParent() {
  if (Tracking()) return;
  // The "-" and "All" entries both store -1.
  S().parentTrace = parentEntry < TraceNames() ? parentEntry : -1;
  ShowLists();
  Redraw(kParent);
}

void SwitchToWindow() {
  if (Tracking()) return;
  if (hooks.listSwitch != nullptr) hooks.listSwitch(switchEntry);
}

void NotProcessed(EventCode& code, uint8_t& character, ModifierSet&) {
  // Only the escape character (27) is handled: it hides this dialog and brings a visible
  // oscilloscope dialog to the front.
  if (code != kEvCharacter || character != 27) return;
  Hide_ChirpDialog();
  if (Dialog_OsciDialog.Open && Dialog_OsciDialog.Visible) BringToFront_ModDialog(&Dialog_OsciDialog);
}

bool HideDialog(int32_t) { return Hide_ChirpDialog(); }

bool Broadcast(int32_t message) { return Broadcast_MeasureWindows(D, message); }

// A frame's title stands in the row left free above the items it holds,
// where a one-line label would put it, not across them.
void TitlesAtTop() {
  // Copies the text base of the one-line kModeH label to both frames.
  for (int32_t frame : {kOfflineH, kYRangeBack}) D.Items[frame]->TextBase = D.Items[kModeH]->TextBase;
}

void Bind() {
  FillProcField_ModDialogUt(D, kMode, &modeEntry, DoMode, nullptr);
  // The value type is set after binding so that it matches the width of the bound variable, e.g.
  // Int16 for the int16_t modeEntry.
  D.Items[kMode]->ValueType = VT::Int16;
  FillProcField_ModDialogUt(D, kInput, &S().inputSource, nullptr, nullptr);
  D.Items[kInput]->ValueType = VT::Byte;
  FillProcField_ModDialogUt(D, kRefCorrection, &S().refCorrection, DoReference, nullptr);
  // Both radio buttons share refUseResistor; kRefGiven is given radio value 1 below.
  FillProcField_ModDialogUt(D, kRefMeasured, &S().refUseResistor, DoReference, nullptr);
  FillProcField_ModDialogUt(D, kRefGiven, &S().refUseResistor, DoReference, nullptr);
  D.Items[kRefGiven]->RadioValue = 1;
  FillDragField_ModDialogUt(D, kRefResistor, " \xBD", 3, VT::Double, 8, 7, 0.0, -kNoLimit, kNoLimit, 1, true, 0);
  FillProcField_ModDialogUt(D, kRefResistor, &S().refResistor, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kLogCompression, &S().logCompression, DoLogCompression, nullptr);
  FillDragField_ModDialogUt(D, kLogFactor, "", 1, VT::Double, 6, 2, 0.001, 1.0, 2.0, 1, false, 0);
  FillProcField_ModDialogUt(D, kLogFactor, &S().logCompFactor, nullptr, nullptr);
  for (const CreateBox& c : kCreate) FillProcField_ModDialogUt(D, c.item, &S().create[c.flag], nullptr, nullptr);
  FillProcField_ModDialogUt(D, kParent, &parentEntry, DoParent, nullptr);
  D.Items[kParent]->ValueType = VT::Int16;
  // The button binds no value, only the compute action.
  FillProcField_ModDialogUt(D, kCompute, nullptr, ComputeMarked_ChirpDialog, nullptr);
  for (const YRange& y : kYRanges) {
    const bool phase = y.field == &ChirpSettings::yRangePhase;
    FillDragField_ModDialogUt(D, y.drag, StrRef::FromC(y.unit), 3, VT::Double, 8, 7, phase ? 0.01 : 0.0, 0.0,
                              kNoLimit, 1, true, 0);
    FillProcField_ModDialogUt(D, y.drag, &(S().*y.field), nullptr, nullptr);
  }
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchEntry, SwitchToWindow, nullptr);
  D.Items[kWindowSwitch]->ValueType = VT::Byte;
}

bool RecomputeSweep(TreeNode series, TreeNode sweep, TreeNode stimulation) {
  return ComputeSweep_Chirp(series, sweep, stimulation, true);
}

bool RecomputeTrace(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation) {
  return ComputeTrace_Chirp(series, sweep, trace, stimulation, true);
}

}  // namespace chirpdialog

void InstallWindowHooks_ChirpDialog(const WindowHooks_ChirpDialog& h) { chirpdialog::hooks = h; }

void InitModule_ChirpDialog() { ClearRecord_ModDialogUt(Dialog_ChirpDialog); }

bool Initialize_ChirpDialog() {
  using namespace chirpdialog;
  // Already open: nothing is built again.
  if (D.Open) return true;
  const SettingsRecord& setup = Settings_Setup;
  constexpr int32_t kWidth = 256, kHeight = 309;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Spectroscopy Configuration", "Spectroscopy",
                                    setup.DialogFont, setup.DialogFontSize, kItems, setup.ChirpLeft,
                                    setup.ChirpTop + kHeight, kWidth, kHeight, 0)) {
    Beep_Alert();
    OK_Alert("Spectroscopy dialog not initialized!");
    return false;
  }
  // Fill and Lists are handed over here; on failure the record is shut down again.
  if (!Initialize_ModDialog(D, 0, Fill, Lists, true, true, true, false, false, "Spectroscopy")) {
    Shutdown_ModDialog(D);
    return false;
  }
  // TitlesAtTop reads, and Bind fills, the items Fill defined, so both follow
  // Initialize_ModDialog.
  TitlesAtTop();
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, DisableEditMenu_CopyToClipboard, nullptr, nullptr, NotProcessed, nullptr,
                     nullptr, HideDialog, Broadcast, nullptr);
  ShowLists();
  EnableItems();
  // Without its chirp window the spectroscopy is not up: nothing half made
  // stays.
  if (!InitDialog_ChirpPgf()) {
    Shutdown_ModDialog(D);
    return false;
  }
  // The dialog is shown only when spectroscopy is on and the setting asks for it; otherwise it is
  // built but hidden.
  if (setup.SpectroscopyOn && setup.ChirpShow) {
    Show_ModDialog(&D);
  } else {
    Hide_ModDialog(&D);
  }
  StoreAndAlert_ModDialog(D, "Spectroscopy");
  return true;
}

void Configure_ChirpDialog() {
  using namespace chirpdialog;
  // Nothing opens while spectroscopy is off.
  if (ConfigureRefused_MeasureWindows(Settings_Setup.SpectroscopyOn, "Spectroscopy")) return;
  if (!D.Open && !Initialize_ChirpDialog()) {
    Beep_Alert();
    OK_Alert("Spectroscopy dialog not initialized!");
    return;
  }
  SetColors_DialogUt(&D, nullptr);
  Show_ModDialog(&D);
  if (!BringToFront_ModDialog(&D)) {
    Beep_Alert();
    OK_Alert("Spectroscopy dialog: BringToFront failed!");
    return;
  }
  // Refreshed after showing, so the lists and enabled states follow settings changed while the
  // dialog was hidden.
  Refresh();
}

bool Hide_ChirpDialog() {
  // Gives TRUE even when the dialog is closed; HideDialog passes this on.
  if (Dialog_ChirpDialog.Open) Hide_ModDialog(&Dialog_ChirpDialog);
  return true;
}

void Shutdown_ChirpDialog() {
  if (Dialog_ChirpDialog.Open) Shutdown_ModDialog(Dialog_ChirpDialog);
}

void ComputeMarked_ChirpDialog() {
  using namespace chirpdialog;
  // MayCompute_LockInMarked decides whether to go on. Walk then calls RecomputeSweep or
  // RecomputeTrace for each marked target, and Refresh shows the current settings.
  if (!MayCompute_LockInMarked()) return;
  Walk_LockInMarked({RecomputeSweep, RecomputeTrace});
  Refresh();
}
