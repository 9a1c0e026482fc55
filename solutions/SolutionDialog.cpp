/*
 * Builds and runs the "Solution" dialog over the editor state of SolutionEditor. Fill lays out the
 * items, Lists fills the popups and Bind attaches the actions and drag ranges. ShowState copies
 * the shown solution's text into the edit fields and points the drag fields at the record's own
 * doubles. Each row popup writes a choice that RowAction hands to the editor's rowOps, and the
 * next ShowState applies it. Initialize_SolutionDialog installs ShowState and the alerts as the
 * editor's hooks, and Show_SolutionDialog needs the editor to have been opened first.
 */
#include "solutions/SolutionDialog.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Graphics.h"
#include "solutions/SolFile.h"
#include "solutions/SolutionEditor.h"
#include "solutions/SolutionExport.h"

#include <cstring>
#include <string>

DialogRecord Dialog_SolutionDialog;

namespace {

using IK = ItemKind;
using I = Item_SolutionEditor;

// Item numbers in dialog order; each enumerator follows the previous one, so the order must stay.
// Chemical rows start at kFirstRow with three items each, so row r owns items 25+3r to 27+3r, and
// kItems has to reach the last row's value item.
enum : int32_t {
  kDone = 1,
  kUndo,
  kSave,
  kIndex,
  kCreate,
  kDuplicate,
  kDelete,
  kNext,
  kLast,
  kLabel,
  kList,
  kEntries,
  kName,
  kNumericName,
  kValue,
  kPH,
  kPHComp,
  kOsmol,
  kNumericNameH,
  kPHH,
  kOsmolH,
  kIndexH,
  kIngredient,
  kConc,
  kFirstRow = 25,
  kItems = 61
};
// One window row per chemical the editor can hold.
constexpr int32_t kRows = kMaxChemicals_SolutionEditor;
constexpr int32_t kWidth = 451;
constexpr int32_t kHeight = 292;
// The Style value Fill gives to Done, Index and Name.
constexpr uint8_t kBold = 1;

DialogRecord& D = Dialog_SolutionDialog;
// Item storage handed to InitializeRecord_ModDialogUt, one slot more than kItems.
DialogItemPtr items[kItems + 1];
// Set by Show_SolutionDialog, at most 80 characters plus the NUL; SetTitle appends the base's file
// name to it.
char titleStem[81] = {};
// The popups write the picked entry here; the export handlers reset it to 0 after reading it.
// rowChoice mirrors the editor's rowOps in both directions.
int32_t labelChoice = 0, listChoice = 0;
int32_t rowChoice[kRows] = {};
// A no-op by default, so HandleDone_SolutionDialog can call it without a null check.
void (*rebuild)() = [] {};

// Row r's popup, name field and concentration field; for row 2 these are items 31, 32 and 33.
int32_t RowOp(int32_t r) { return kFirstRow + 3 * r; }
int32_t RowName(int32_t r) { return kFirstRow + 3 * r + 1; }
int32_t RowValue(int32_t r) { return kFirstRow + 3 * r + 2; }

State_SolutionEditor& Ed() { return Editor_SolutionEditor; }
// Only valid while the editor shows a solution.
SolutionRecord& ShownRecord() { return *static_cast<SolutionRecord*>(Ed().shown); }

// Ties Enabled to Visible, so a hidden item can never be acted on.
void Show(int32_t item, bool visible) {
  DialogItem* it = Item_ModDialogUt(D, item);
  if (it == nullptr) return;
  it->Visible = visible;
  it->Enabled = visible;
}

void Enable(int32_t item, bool enabled) {
  if (DialogItem* it = Item_ModDialogUt(D, item)) it->Enabled = enabled;
}

void Text(int32_t item, IK kind, const char* name, bool macro, const char* text, int32_t x, int32_t y, int32_t w,
          int32_t h) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), macro, StrRef::FromC(text), x, y, w, h);
}

// A double drag field with the given unit suffix, range and step; the other arguments are the same
// for every drag field here.
void Real(int32_t item, const char* unit, double min, double max, double step) {
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), 3, ItemValueType::Double, 8, 8, step, min, max, 1, true, 0);
}

// Passed to Initialize_ModDialog as the layout callback. Chemical rows sit 16 pixels apart from y
// = 106, so row 1 is at 122. Their item names are built as "Chem0Op", "Chem0Name" and so on.
void Fill() {
  Text(kDone, IK::Button, "Done", false, "DONE", 360, 229, 70, 16);
  Text(kUndo, IK::Button, "Undo", false, "UNDO", 360, 205, 70, 16);
  Text(kSave, IK::Button, "Save", false, "SAVE", 360, 185, 70, 16);
  Text(kIndex, IK::Button, "Index", true, "", 20, 24, 72, 16);
  Text(kCreate, IK::Button, "Create", false, "Create Entry", 360, 42, 70, 14);
  Text(kDuplicate, IK::Button, "Duplicate", false, "Duplic. Entry", 360, 60, 70, 14);
  Text(kDelete, IK::Button, "Delete", false, "Delete Entry", 360, 78, 70, 14);
  Text(kNext, IK::Button, "Next", true, "Next Entry", 360, 96, 70, 14);
  Text(kLast, IK::Button, "Last", true, "Prev. Entry", 360, 114, 70, 14);
  Text(kLabel, IK::List, "Label", false, "", 360, 138, 70, 14);
  Text(kList, IK::List, "List", false, "", 360, 158, 70, 14);
  Text(kEntries, IK::FramedText, "Entries", false, "", 360, 24, 70, 14);
  Text(kName, IK::EditText, "Name", true, "", 94, 24, 236, 16);
  Text(kNumericName, IK::EditText, "NumericName", true, "", 94, 46, 186, 14);
  Text(kValue, IK::Drag, "Value", true, "", 282, 46, 48, 14);
  Text(kPH, IK::Drag, "pH", true, "", 52, 64, 40, 14);
  Text(kPHComp, IK::EditText, "pHComp", true, "", 94, 64, 140, 14);
  Text(kOsmol, IK::Drag, "Osmol", true, "", 282, 64, 48, 14);
  Text(kNumericNameH, IK::Text, "NumericNameH", false, "Numeric Name", 20, 46, 72, 14);
  Text(kPHH, IK::Text, "pHH", false, "pH", 20, 64, 30, 14);
  Text(kOsmolH, IK::Text, "OsmolH", false, "Osmol.", 240, 64, 40, 14);
  Text(kIndexH, IK::Text, "IndexH", false, "Index", 20, 90, 30, 14);
  Text(kIngredient, IK::Text, "Ingredient", false, "Ingredient", 55, 90, 200, 14);
  Text(kConc, IK::Text, "Conc", false, "Conc.", 260, 90, 70, 14);
  for (int32_t r = 0; r < kRows; ++r) {
    const std::string row = "Chem" + std::to_string(r);
    const int32_t y = 106 + 16 * r;
    Text(RowOp(r), IK::List, (row + "Op").c_str(), true, "", 20, y, 30, 14);
    Text(RowName(r), IK::EditText, (row + "Name").c_str(), true, "", 55, y, 200, 14);
    Text(RowValue(r), IK::Drag, (row + "Val").c_str(), true, "", 260, y, 70, 14);
  }
  // Needs the items filled above, since it writes through D.Items.
  for (int32_t item : {kDone, kIndex, kName}) D.Items[item]->Style = kBold;
}

void List(int32_t item, std::initializer_list<const char*> entries) {
  CreateMenuList_ModDialogUt(D, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D, item, StrRef::FromC(e));
}

// The first entry of each popup is its title. The label choices 1 to 4 are ASCII, Printer, Igor
// Text and Notebook, the listing choices 1 to 3 are ASCII, Printer and Notebook. A row popup shows
// its row number, then Insert, Append and Delete as entries 2 to 4.
void Lists() {
  List(kLabel, {"Export Label", "ASCII File", "Printer", "Igor Text", "Notebook"});
  List(kList, {"Export Listing", "ASCII File", "Printer", "Notebook"});
  for (int32_t r = 0; r < kRows; ++r) {
    const std::string number = std::to_string(r + 1);
    CreateMenuList_ModDialogUt(D, RowOp(r), "");
    AddListItem_ModDialogUt(D, RowOp(r), StrRef(number));
    for (const char* e : {"Insert", "Append", "Delete"}) AddListItem_ModDialogUt(D, RowOp(r), StrRef::FromC(e));
  }
}

// Drawing is skipped while the window is closed or hidden.
void Redraw() {
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// The window shows the editor's state: the fields bound to the shown
// records, one row per chemical, the entry buttons by position.
void ShowState(bool newRecord, bool redraw, bool hide) {
  // Without a shown solution it beeps; with the window not yet open it returns silently.
  if (Ed().shown == nullptr || !D.Open) {
    if (Ed().shown == nullptr) Beep_Alert();
    return;
  }
  SolutionRecord& s = ShownRecord();
  // The capacity is the field size minus one, which leaves room for the ending NUL.
  FillEdittextField_ModDialogUt(D, kName, s.name, int32_t(sizeof s.name) - 1);
  FillEdittextField_ModDialogUt(D, kNumericName, s.numericName, int32_t(sizeof s.numericName) - 1);
  FillEdittextField_ModDialogUt(D, kPHComp, s.pHCompound, int32_t(sizeof s.pHCompound) - 1);
  // The drag fields write straight into the tree's record, which is why the editor keeps a
  // separate undo copy.
  D.Items[kValue]->ValueRef = &s.numericValue;
  D.Items[kPH]->ValueRef = &s.pH;
  D.Items[kOsmol]->ValueRef = &s.osmolarity;
  char number[24] = "";
  Integer_Decode(s.number, number, 0);
  Assign_Strings(StrVar(D.Items[kIndex]->Text, kNameLength_ModDialog - 1), StrRef::FromC(number));
  // A new record or a read-only one drops any pending row operations. Otherwise one operation is
  // applied: a Delete returns TRUE, so the rows that fall out are cleared below, while an Insert
  // or Append returns FALSE. In these two cases the caller's hide is replaced.
  if (newRecord || Ed().readOnly) {
    std::memset(Ed().rowOps, 0, sizeof Ed().rowOps);
  } else if (ApplyRowOperation_SolutionEditor()) {
    hide = true;
  } else {
    hide = false;
  }
  // Chemicals past kRows are not shown.
  const int32_t chemicals = std::min(Entries_Tree(Ed().shown), kRows);
  for (int32_t r = 0; r < kRows; ++r) {
    rowChoice[r] = Ed().rowOps[r];
    const bool used = r < chemicals;
    for (int32_t item : {RowOp(r), RowName(r), RowValue(r)}) Show(item, used);
    if (!used) {
      // Only rows that became unused after a shrink, or when a caller asks for it, are cleared on
      // screen.
      if (hide && D.Visible) {
        for (int32_t item : {RowOp(r), RowName(r), RowValue(r)}) ClearItem_ModDialog(&D, item);
      }
      continue;
    }
    // Chemical children are numbered from 1, so row r is child r+1.
    auto& c = *static_cast<ChemicalRecord*>(Get_Tree(Ed().shown, r + 1));
    FillEdittextField_ModDialogUt(D, RowName(r), c.name, int32_t(sizeof c.name) - 1);
    D.Items[RowValue(r)]->ValueRef = &c.concentration;
    // In read-only mode the popup keeps only its row-number title usable.
    for (int32_t e = 2; e <= 4; ++e) EnableItemInList_ModDialogUt(D, RowOp(r), e, !Ed().readOnly);
  }
  const int32_t entries = Entries_SolutionEditor();
  // Gives "1 entry" for one and, for example, "3 entries" for three.
  const std::string text = entries == 1 ? std::string("1 entry") : std::to_string(entries) + " entries";
  Assign_Strings(StrVar(D.Items[kEntries]->Text, kNameLength_ModDialog - 1), StrRef(text));
  // In single mode these buttons are hidden by ModeVisibility, so they are left alone.
  if (!Ed().single) {
    const int32_t position = ShownPosition_SolutionEditor();
    // Delete needs more than one entry, the same rule DoDelete_SolutionEditor keeps. Prev is off
    // at position 1 and Next at the last position.
    Enable(kDelete, entries > 1 && !Ed().readOnly);
    Enable(kLast, position > 1);
    Enable(kNext, position < entries);
  }
  if (redraw) Redraw();
}

// Single mode hides paging, the entry count and export. Read-only hides Save and the entry edits,
// and Undo is hidden only in read-only mode.
void ModeVisibility() {
  const bool full = !Ed().single;
  for (int32_t item : {kEntries, kNext, kLast, kLabel, kList}) Show(item, full);
  for (int32_t item : {kSave, kCreate, kDuplicate, kDelete}) Show(item, full && !Ed().readOnly);
  Show(kUndo, !Ed().readOnly);
}

// Appends the base's file name without directory or extension, so ".../Lab.sol" adds "Lab". This
// happens only for the base, not in single mode, and only when SolBaseFile is set.
void SetTitle() {
  std::string title = titleStem;
  const std::string base = Settings_Setup.SolBaseFile;
  if (!Ed().single && !base.empty()) {
    std::string name = base.substr(base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    title += name;
  }
  if (title.size() > 80) title.resize(80);
  SetTitle_ModDialog(&D, StrRef(title));
}

// Every item not listed here, such as the edit fields, drag fields and row popups, counts as a
// field edit.
I Which(int32_t item) {
  switch (item) {
    case kDone:
      return I::Done;
    case kUndo:
      return I::Undo;
    case kSave:
      return I::Save;
    case kIndex:
      return I::Index;
    case kCreate:
      return I::Create;
    case kDuplicate:
      return I::Duplicate;
    case kDelete:
      return I::Delete;
    case kNext:
      return I::Next;
    case kLast:
      return I::Last;
    case kLabel:
      return I::Label;
    case kList:
      return I::List;
    default:
      return I::Field;
  }
}

// TRUE refuses the item's action.
bool CheckModification(int32_t item) {
  // Missing, hidden, disabled and plain-text items are refused outright; otherwise
  // MayAct_SolutionEditor decides, and it marks the base modified for a field edit.
  DialogItem* it = Item_ModDialogUt(D, item);
  if (it == nullptr || !it->Visible || !it->Enabled || it->Kind == IK::Text || it->Kind == IK::FramedText) return true;
  return !MayAct_SolutionEditor(Which(item));
}

void DoUndo() { Undo_SolutionEditor(true); }

// previousModified follows the flag as it stands after the save, so a later Undo restores that
// state. The title is then rebuilt from SolBaseFile.
void DoSave() {
  Save_SolFile();
  Ed().previousModified = SolBaseModified_SolFile;
  SetTitle();
}

// Exports run only in selection mode 3.
bool Final() { return GetSelectionMode_ModDialog() == 3; }

void LabelExport() {
  // The choice is read and reset before the mode check, so a pick made in any other mode is
  // dropped, not kept for later.
  const int32_t choice = labelChoice;
  labelChoice = 0;
  if (!Final()) return;
  if (choice == 1)
    LabelToFile_SolutionExport(Ed().shown, false);
  else if (choice == 2)
    LabelToPrinter_SolutionExport(Ed().shown);
  else if (choice == 3)
    LabelToFile_SolutionExport(Ed().shown, true);
  else if (choice == 4)
    LabelToNotebook_SolutionExport(Ed().shown);
  Redraw();
}

// The listing covers the whole tree through its root, while the label covers only the shown
// solution.
void ListExport() {
  const int32_t choice = listChoice;
  listChoice = 0;
  if (!Final()) return;
  if (choice == 1)
    ListingToFile_SolutionExport(Ed().root);
  else if (choice == 2)
    ListingToPrinter_SolutionExport(Ed().root);
  else if (choice == 3)
    ListingToNotebook_SolutionExport(Ed().root);
  Redraw();
}

// Copies every row's choice into the editor. Except in selection mode 1, it refreshes at once so
// ShowState applies the operation; in mode 1 it waits for the next ShowState.
void RowAction() {
  for (int32_t r = 0; r < kRows; ++r) Ed().rowOps[r] = static_cast<uint8_t>(rowChoice[r]);
  if (GetSelectionMode_ModDialog() != 1) ShowState(false, true, false);
}

// The label and list popups store the pick in their variables before their handler runs. Value and
// osmolarity may range from 0 to 1e12, pH from -2 to 16, and concentrations use the " M" suffix.
// Return (13) is bound to Done.
void Bind() {
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_SolutionDialog, nullptr);
  FillProcField_ModDialogUt(D, kUndo, nullptr, DoUndo, nullptr);
  FillProcField_ModDialogUt(D, kSave, nullptr, DoSave, nullptr);
  FillProcField_ModDialogUt(D, kIndex, nullptr, DoSelect_SolutionEditor, nullptr);
  FillProcField_ModDialogUt(D, kCreate, nullptr, DoCreate_SolutionEditor, nullptr);
  FillProcField_ModDialogUt(D, kDuplicate, nullptr, DoDuplicate_SolutionEditor, nullptr);
  FillProcField_ModDialogUt(D, kDelete, nullptr, DoDelete_SolutionEditor, nullptr);
  FillProcField_ModDialogUt(D, kNext, nullptr, DoNext_SolutionEditor, nullptr);
  FillProcField_ModDialogUt(D, kLast, nullptr, DoLast_SolutionEditor, nullptr);
  FillProcField_ModDialogUt(D, kLabel, &labelChoice, LabelExport, nullptr);
  FillProcField_ModDialogUt(D, kList, &listChoice, ListExport, nullptr);
  Real(kValue, "", 0, 1e12, 1e-12);
  Real(kOsmol, "", 0, 1e12, 1e-12);
  Real(kPH, "", -2, 16, 1e-6);
  for (int32_t r = 0; r < kRows; ++r) {
    FillProcField_ModDialogUt(D, RowOp(r), &rowChoice[r], RowAction, nullptr);
    Real(RowValue(r), " M", 0, 1e12, 1e-12);
  }
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
}

// Closing the window does the same as Done.
bool HideWindow(int32_t) {
  HandleDone_SolutionDialog();
  return true;
}

// Messages 1 to 3 redraw the window; every message is accepted.
bool Broadcast(int32_t message) {
  if (message >= 1 && message <= 3) Redraw();
  return true;
}

// Adapts Number_Alert to the editor's askNumber hook. On cancel it returns FALSE with value
// untouched, and the label argument is ignored.
bool AskNumber(StrRef prompt, StrRef, int32_t& value) {
  const int32_t answer = Number_Alert(prompt, value);
  if (Cancelled_Alert) return false;
  value = answer;
  return true;
}

}  // namespace

void InitModule_SolutionDialog() {
  ClearRecord_ModDialogUt(D);
  titleStem[0] = '\0';
}

// Returns TRUE at once when the window is already open. The editor hooks are installed only here,
// so until this succeeds the editor runs on its defaults.
bool Initialize_SolutionDialog() {
  if (D.Open) return true;
  const int32_t left = Settings_Setup.SolLeft, top = Settings_Setup.SolTop;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Solution", "Solution", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItems, left, top + kHeight, kWidth, kHeight, 900)) {
    OK_Alert("Cannot setup SolutionDialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 2, Fill, Lists, false, true, false, false, false, "Solution")) {
    OK_Alert("Cannot initialize SolutionDialog");
    return false;
  }
  Bind();
  SetProcs_ModDialog(D, CheckModification, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "Solution");
  Hooks_SolutionEditor editor{};
  editor.askNumber = AskNumber;
  editor.yesNo = YesNo_Alert;
  editor.alert = OK_Alert;
  editor.refresh = ShowState;
  InstallHooks_SolutionEditor(editor);
  return true;
}

void Shutdown_SolutionDialog() { Shutdown_ModDialog(D); }

// Does nothing unless the editor shows a solution. The stem gets " (read only)" as needed, and ":
// " when SetTitle will append a base name. ShowState is called as for a new record, so pending row
// operations are dropped.
void Show_SolutionDialog(StrRef title) {
  if (Ed().shown == nullptr || !Initialize_SolutionDialog()) return;
  std::string stem(title.view());
  if (Ed().readOnly) stem += " (read only)";
  if (!Ed().single && Settings_Setup.SolBaseFile[0] != '\0') stem += ": ";
  if (stem.size() > 80) stem.resize(80);
  Assign_Strings(titleStem, StrRef(stem));
  SetTitle();
  ShowState(true, false, false);
  ModeVisibility();
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("BringToFront failed!");
    return;
  }
  Update_ModDialog(&D);
}

void HandleDone_SolutionDialog() {
  // Read before Done_SolutionEditor runs; the popups are rebuilt only after editing the base.
  const bool single = Ed().single;
  Done_SolutionEditor();
  if (!single) rebuild();
  Hide_SolutionDialog();
}

void Hide_SolutionDialog() {
  if (D.Open && D.Visible) Hide_ModDialog(&D);
}

void InstallEditor_SolutionDialog(void (*rebuildPopups)()) {
  // A null argument falls back to a no-op.
  rebuild = rebuildPopups != nullptr ? rebuildPopups : [] {};
}
