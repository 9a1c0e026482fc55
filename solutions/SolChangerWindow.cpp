/*
 * Builds the Solution Changer window as a two-pane dialog of 17 item rows, binds each row's fields
 * directly to the changer table's entries, and turns button, list and drag callbacks into changer
 * calls. Initialize_SolChangerWindow first initialises the changer, so the active count is known,
 * then creates the record, fills and lists the items, binds them, shows or hides rows by that
 * count and marks the current selection. Module state mirrors what the dialog edits: the radio
 * values, an int copy of each digital word, the popup positions from updateMenu, the count list's
 * index and the last selected row. The solution popups and the window switch go through
 * installable hooks.
 */
#include "solutions/SolChangerWindow.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "solutions/SolChanger.h"
#include "tree/RunState.h"

#include <climits>
#include <string>

DialogRecord Dialog_SolChangerWindow;

namespace {

using IK = ItemKind;
namespace CK = ChangerKind_SolChanger;

constexpr int32_t kRows = kEntries_SolChanger;
// Each per-row group holds 17 consecutive item numbers from its constant, e.g. kSet 3..19,
// kSolIndex 20..36 and kSolutionH 125..141. kWindowSwitch is the last item, so kItems equals it
// and `items` has kItems + 1 slots.
enum : int32_t {
  kControl = 1,
  kConfigure = 2,
  kSet = 3,
  kSolIndex = 20,
  kSolList = 37,
  kSolIndexH = 54,
  kSolListH = 55,
  kDacKind = 56,
  kDacVolt = 73,
  kDigValue = 90,
  kInternal = 107,
  kSolutionCount = 124,
  kSolutionH = 125,
  kWindowSwitch = 142,
  kItems = 142
};
constexpr int32_t kWidth = 374;
// Each solution popup is created with 31 blank entries of 40 spaces.
constexpr int32_t kPopupEntries = 31;
constexpr uint8_t kBold = 1;

DialogRecord& D = Dialog_SolChangerWindow;
DialogItemPtr items[kItems + 1];
// Radio values of the "Set" buttons; only the selected row's is TRUE.
bool setOn[kRows] = {};
// The drag field holds an int32, so each row's 16-bit digital word is edited through this copy and
// written back by DigitalEdited.
int32_t digitalShown[kRows] = {};
// Per row, the value updateMenu returns, handed back to the index and list hooks.
int32_t remembered[kRows] = {};
// The count list's index; the changer count is this index + 2.
int32_t countShown = 0;
uint8_t switchChoice = 0;
int32_t selected = 0;

int32_t NoMenu(DialogRecord&, int32_t, int32_t) { return 0; }
void NoIndex(DialogRecord&, int32_t, int32_t, int32_t&, bool, bool) {}
void NoList(DialogRecord&, int32_t, int32_t, int32_t&, int32_t&) {}
// Even the default creates an empty list, so the switch item exists for Broadcast to move.
void NoSwitchList(DialogRecord& window, int32_t item) { CreateMenuList_ModDialogUt(window, item, ""); }
void NoSwitch(int32_t) {}
constexpr Hooks_SolChangerWindow kDefaults{NoMenu, NoIndex, NoList, NoSwitchList, NoSwitch};
Hooks_SolChangerWindow hooks = kDefaults;

SolutionChangerEntry& Entry(int32_t r) { return Solutions_SolChanger[r]; }
int32_t Count() { return ActiveSolutions_SolChanger; }
// Row 0 sits at y 58 and row 16 at 58 + 16 * 16 = 314.
int32_t RowY(int32_t r) { return 58 + 16 * r; }
// The internal/external column exists only when ProgramKind is not 2.
bool WithInternal() { return ProgramKind_StimBase != 2; }

bool Made(int32_t item) { return Item_ModDialogUt(D, item) != nullptr; }

void Field(int32_t item, IK kind, const std::string& name, bool macro, const std::string& text, int32_t x, int32_t y,
           int32_t w, int32_t h) {
  FillTextField_ModDialogUt(D, item, kind, StrRef(name), macro, StrRef(text), x, y, w, h);
}

void Fill() {
  Field(kControl, IK::Pane, "Control", true, "Control", 4, 20, 72, 14);
  Field(kConfigure, IK::Pane, "Configure", true, "Configure", 76, 20, 72, 14);
  Field(kSolutionCount, IK::List, "SolutionCount", true, "", 4, 39, 96, 14);
  // Off the window until icon configuration moves it in.
  Field(kWindowSwitch, IK::List, "WindowSwitch", true, "", -366, 18, 160, 14);
  Field(kSolIndexH, IK::Text, "SolIndexH", false, "Index", 123, 59, 64, 30);
  Field(kSolListH, IK::Text, "SolListH", false, "Solution", 189, 59, 180, 30);
  // Without that column the kind and value fields move 104 pixels left.
  const int32_t kindX = WithInternal() ? 183 : 79;
  const int32_t valueX = WithInternal() ? 273 : 169;
  for (int32_t r = 0; r < kRows; ++r) {
    const std::string n = std::to_string(r + 1);
    const int32_t y = RowY(r);
    Field(kSolutionH + r, IK::Text, "SolutionH" + n, false, r == 0 ? "Off" : "Solution " + std::to_string(r), 4, y, 72,
          14);
    Field(kSet + r, IK::RadioButton, "Set" + n, true, "Set", 79, y, 40, 14);
    Field(kSolIndex + r, IK::Drag, "SolIndex" + n, true, "", 123, y, 64, 14);
    Field(kSolList + r, IK::List, "SolList" + n, true, "", 189, y, 180, 14);
    // Without the column these items are never made; Bind checks Made before binding them.
    if (WithInternal()) Field(kInternal + r, IK::List, "Internal" + n, true, "", 79, y, 96, 14);
    Field(kDacKind + r, IK::List, "DacKind" + n, true, "", kindX, y, 88, 14);
    Field(kDacVolt + r, IK::Drag, "DacVolt" + n, true, "", valueX, y, 64, 14);
    Field(kDigValue + r, IK::Drag, "DigValue" + n, true, "", valueX, y, 64, 14);
  }
}

void Lists() {
  hooks.createSwitchList(D, kWindowSwitch);
  CreateMenuList_ModDialogUt(D, kSolutionCount, "");
  AddListItem_ModDialogUt(D, kSolutionCount, "1 Solution");
  for (int32_t n = 2; n < kRows; ++n)
    AddListItem_ModDialogUt(D, kSolutionCount, StrRef(std::to_string(n) + " Solutions"));
  const std::string blanks(40, ' ');
  for (int32_t r = 0; r < kRows; ++r) {
    CreateMenuList_ModDialogUt(D, kSolList + r, "");
    for (int32_t e = 0; e < kPopupEntries; ++e) AddListItem_ModDialogUt(D, kSolList + r, StrRef(blanks));
    if (WithInternal()) {
      CreateMenuList_ModDialogUt(D, kInternal + r, "");
      AddListItem_ModDialogUt(D, kInternal + r, "External Solution");
      AddListItem_ModDialogUt(D, kInternal + r, "Internal Solution");
    }
    DacList_DialogUt(&D, kDacKind + r, true, true, true, true, false);
  }
}

void Redraw() {
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// Hidden items are also disabled, so they cannot take input.
void Show(int32_t item, bool visible) {
  if (DialogItem* it = Item_ModDialogUt(D, item)) {
    it->Visible = visible;
    it->Enabled = visible;
  }
}

// The value field of each row in use follows what the row drives.
void ShowPaneItems() {
  // The volt field is shown for DA kinds and the digital field for the word; both share one
  // position, and bit, Off and ClearAll rows show neither.
  for (int32_t r = 0; r < Count(); ++r) {
    const uint8_t kind = Entry(r).kind;
    Show(kDacVolt + r, kind <= CK::LastDac);
    Show(kDigValue + r, kind == CK::Word);
  }
}

// Rows past the active count are hidden. Row 0 ("Off") also hides its index, popup and internal
// list because it names no solution.
void ShowHideItems() {
  for (int32_t r = 0; r < kRows; ++r) {
    const bool used = r < Count();
    for (int32_t first : {kSet, kDacKind, kDacVolt, kDigValue, kSolutionH}) Show(first + r, used);
    for (int32_t first : {kSolIndex, kSolList, kInternal}) Show(first + r, used && r > 0);
  }
  UpdateSolutionMenus_SolChangerWindow();
}

// The active pane's button is drawn bold. Initialize passes redraw FALSE while the window is still
// being set up.
void ActivatePane(int32_t pane, bool redraw) {
  D.Items[kControl]->Style = pane == kControl ? kBold : 0;
  D.Items[kConfigure]->Style = pane == kConfigure ? kBold : 0;
  SetActivePane_ModDialog(&D, pane);
  ShowPaneItems();
  if (redraw) Update_ModDialog(&D);
}

// Index and popup edits and count changes act only when the selection mode is not 1.
bool Final() { return GetSelectionMode_ModDialog() != 1; }

// The row of the item being acted on, counted from `first`.
int32_t Row(int32_t first) { return GetActiveItem_ModDialog(&D) - first; }

// On success the changer's showSelected hook updates the buttons; a refusal (acquiring, or a row
// past the count) restores the previous selection.
void SetPressed() {
  const int32_t r = Row(kSet);
  if (r < 0 || r >= Count()) return;
  // A refused selection leaves the buttons as they were.
  if (!DoSetSolution_SolChanger(r)) ShowSelected_SolChangerWindow(selected);
}

// Row 0 has no solution, and the popup is only used while the solution base is on; the hook gets
// allowUndefined FALSE and alert TRUE.
void IndexEdited() {
  const int32_t r = Row(kSolIndex);
  if (r < 1 || r >= Count() || !Settings_Setup.SolBaseOn || !Final()) return;
  hooks.indexToList(D, kSolList + r, Entry(r).solIndex, remembered[r], false, true);
}

void SolutionChosen() {
  const int32_t r = Row(kSolList);
  if (r < 1 || r >= Count() || !Settings_Setup.SolBaseOn || !Final()) return;
  hooks.listToIndex(D, kSolList + r, kSolIndex + r, Entry(r).solIndex, remembered[r]);
}

void KindChosen() {
  ShowPaneItems();
  Redraw();
}

void DigitalEdited() {
  const int32_t r = Row(kDigValue);
  // The drag range 0..65535 keeps the narrowing lossless.
  if (r >= 0 && r < kRows) Entry(r).digital = static_cast<uint16_t>(digitalShown[r]);
}

// For example, index 3 means 5 entries, and the window is resized to 16 * 5 + 49 = 129 high. When
// SetCount refuses or nothing changed, the window stays as it is.
void CountChosen() {
  if (!Final()) return;
  if (!SetCount_SolChanger(countShown + 2)) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D, top, left, height, width);
  SetWindowPos_ModDialog(&D, top, left, WindowHeight_SolChanger(), kWidth);
  ShowHideItems();
  ShowPaneItems();
  Redraw();
}

void SwitchChosen() { hooks.listSwitch(switchChoice); }

void ControlPane() { ActivatePane(kControl, true); }
void ConfigurePane() { ActivatePane(kConfigure, true); }

// Pane 1 covers items 3..55 (buttons, indices, popups, headers) and pane 2 covers 56..124 (kinds,
// values, internal lists, count). Fields are bound to the table entries' own members, so edits
// write into Solutions_SolChanger directly.
void Bind() {
  FillProcField_ModDialogUt(D, kControl, nullptr, ControlPane, nullptr);
  FillProcField_ModDialogUt(D, kConfigure, nullptr, ConfigurePane, nullptr);
  SetPaneRange_ModDialogUt(D, 1, kSet, kSolListH);
  SetPaneRange_ModDialogUt(D, 2, kDacKind, kSolutionCount);
  SetPaneOwner_ModDialogUt(D, 1, kControl);
  SetPaneOwner_ModDialogUt(D, 2, kConfigure);
  FillProcField_ModDialogUt(D, kSolutionCount, &countShown, CountChosen, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchChoice, SwitchChosen, nullptr);
  for (int32_t r = 0; r < kRows; ++r) {
    SolutionChangerEntry& e = Entry(r);
    digitalShown[r] = e.digital;
    FillProcField_ModDialogUt(D, kSet + r, &setOn[r], SetPressed, nullptr);
    // The solution number may take any int32.
    FillDragField_ModDialogUt(D, kSolIndex + r, "", 0, ItemValueType::Int32, 8, 0, 1, INT32_MIN, INT32_MAX, 1, false,
                              0);
    FillProcField_ModDialogUt(D, kSolIndex + r, &e.solIndex, IndexEdited, nullptr);
    FillProcField_ModDialogUt(D, kSolList + r, nullptr, SolutionChosen, nullptr);
    if (Made(kInternal + r)) FillProcField_ModDialogUt(D, kInternal + r, &e.internal, nullptr, nullptr);
    FillProcField_ModDialogUt(D, kDacKind + r, &e.kind, KindChosen, nullptr);
    // Volts step by 0.001 within -10.24 .. 10.24, three decimals shown with a " V" suffix.
    FillDragField_ModDialogUt(D, kDacVolt + r, " V", 3, ItemValueType::Double, 8, 6, 0.001, -10.24, 10.24, 1, true, 0);
    FillProcField_ModDialogUt(D, kDacVolt + r, &e.volt, nullptr, nullptr);
    FillDragField_ModDialogUt(D, kDigValue + r, "", 0, ItemValueType::Int32, 8, 0, 1, 0, 65535, 1, false, 0);
    FillProcField_ModDialogUt(D, kDigValue + r, &digitalShown[r], DigitalEdited, nullptr);
  }
}

bool HideWindow(int32_t) { return true; }

// Message 2 resets the colours of an open window; 5 and 6 move the switch list, passing TRUE for
// 5. Messages 1..6 except 4 redraw.
bool Broadcast(int32_t message) {
  if (message == 2 && D.Open) SetColors_DialogUt(&D, nullptr);
  if (message == 5 || message == 6) MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], message == 5);
  if (message >= 1 && message <= 6 && message != 4) Redraw();
  return true;
}

// An unset (zero) stored corner puts the window at 100.
int16_t Corner(int16_t stored) { return stored != 0 ? stored : int16_t(100); }

}  // namespace

void InstallHooks_SolChangerWindow(const Hooks_SolChangerWindow& h) {
  hooks.updateMenu = h.updateMenu != nullptr ? h.updateMenu : kDefaults.updateMenu;
  hooks.indexToList = h.indexToList != nullptr ? h.indexToList : kDefaults.indexToList;
  hooks.listToIndex = h.listToIndex != nullptr ? h.listToIndex : kDefaults.listToIndex;
  hooks.createSwitchList = h.createSwitchList != nullptr ? h.createSwitchList : kDefaults.createSwitchList;
  hooks.listSwitch = h.listSwitch != nullptr ? h.listSwitch : kDefaults.listSwitch;
}

void InitModule_SolChangerWindow() {
  ClearRecord_ModDialogUt(D);
  selected = 0;
}

// Calls after the window is open return TRUE at once, so ToFront can call this every time.
bool Initialize_SolChangerWindow() {
  if (D.Open) return true;
  if (!Initialize_SolChanger()) return false;
  const int32_t left = Corner(Settings_Setup.SolChangerLeft), top = Corner(Settings_Setup.SolChangerTop);
  const int32_t height = WindowHeight_SolChanger();
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Solution Changer", "SolChanger", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItems, left, top + height, kWidth, height, 900)) {
    OK_Alert("Cannot setup Solution Changer Dialog");
    return false;
  }
  // A window the user left open at the last quit is shown again, while the
  // base it works on is on.
  const bool show = Settings_Setup.SolChangerShow && Settings_Setup.SolBaseOn;
  // Visibility follows `show`, so an unrequested window stays hidden after creation.
  if (!Initialize_ModDialog(D, 1, Fill, Lists, true, true, show, show, false, "SolChanger")) {
    OK_Alert("Cannot initialize Solution Changer Dialog");
    return false;
  }
  Bind();
  // Inverse of CountChosen: 9 entries give index 7.
  countShown = Count() - 2;
  SetProcs_ModDialog(D, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow, Broadcast,
                     nullptr);
  ShowHideItems();
  ActivatePane(kControl, false);
  StoreAndAlert_ModDialog(D, "SolChanger");
  // The selection kept by InitModule or earlier calls is shown once the buttons exist.
  ShowSelected_SolChangerWindow(selected);
  return true;
}

void ToFront_SolChangerWindow() {
  // The window is made on demand before the base check.
  if (!Initialize_SolChangerWindow()) return;
  if (!Settings_Setup.SolBaseOn) {
    Beep_Alert();
    OK_Alert("\"Solution Base\" must be activated in the Configuration Window previously!");
    return;
  }
  UpdateSolutionMenus_SolChangerWindow();
  if (BringToFront_ModDialog(&D)) Update_ModDialog(&D);
}

// The radio values change even while the window is closed, so they are right when it opens; only
// rows in use are redrawn.
void ShowSelected_SolChangerWindow(int32_t n) {
  selected = n;
  for (int32_t r = 0; r < kRows; ++r) setOn[r] = r == n;
  if (!D.Open) return;
  for (int32_t r = 0; r < Count(); ++r)
    if (D.Visible) UpdateItem_ModDialog(&D, kSet + r);
}

void UpdateSolutionMenus_SolChangerWindow() {
  if (!D.Open) return;
  // Row 0 has no popup. Each row's returned value is kept for the later index and list hooks.
  for (int32_t r = 1; r < Count(); ++r) remembered[r] = hooks.updateMenu(D, kSolList + r, Entry(r).solIndex);
}

void Shutdown_SolChangerWindow() {
  // The window goes first, then the changer it binds to.
  Shutdown_ModDialog(D);
  Shutdown_SolChanger();
}
