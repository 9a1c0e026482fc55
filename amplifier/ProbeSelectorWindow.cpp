// The "Probe Selectors" window of the probe-selector module: one row per
// board, one column per selector position, the activation boxes and the
// radio buttons that move boards between positions.
#include "amplifier/ProbeSelector.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "base/Decode.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>

// The dialog record every routine here works on, through the alias D declared below.
DialogRecord Dialog_ProbeSelector;

namespace {

// Item numbers of the window. Per-board blocks use a stride of 16, so an item is base + 16 * board
// + position index; for example board 2, position index 5 is ActProbe 3 + 37 = 40 and its radio
// button is SetProbe 163 + 37 = 200. kItemCount equals the highest number, kWindowSwitch. Items up
// to kLastActivationItem are the ones RefuseWhileAcquiring lets through during acquisition.
enum : int32_t {
  kAllActive = 1,
  kAllDeactivate = 2,
  kActProbe = 3,  // + 16 board + position index
  kActColumn = 131,
  kYmp = 147,
  kYmpSingle = 155,
  kSetProbe = 163,
  kSetColumn = 291,
  kColumnNext = 307,
  kActiveColumn = 308,
  kActiveColumnH = 309,
  kForAllDoIt = 310,
  kForAllText = 311,
  kForAllTextH = 312,
  kTargetParamList = 313,
  kTargetParamH = 314,
  kParam = 315,   // + 16 board
  kParamH = 443,  // + 16 board
  kWindowSwitch = 571,
  kItemCount = kWindowSwitch,
  kLastActivationItem = 161,
};

constexpr int32_t kLayoutVersion = 1;
// Layout in pixels: RowTop(row) is 2 + row * kRow, so row 2 starts at 32.
constexpr int32_t kRow = 15;
constexpr int32_t kItemHeight = 14;
constexpr int32_t kLeftColumn = 73;
constexpr int32_t kParamColumn = 80;
// Written to the terminal by RefuseWhileAcquiring when an enabled item is refused.
constexpr char kRefused[] = " ## Cannot set Probe Selector while acquiring. ## ";

DialogRecord& D = Dialog_ProbeSelector;
// One slot for every item number up to kItemCount, plus one; handed to
// InitializeRecord_ModDialogUt.
DialogItemPtr items[kItemCount + 1];

// The items' values: the check boxes and radio buttons hold one byte each.
uint8_t probeBox[8][16];
// One activation box per position column, bound to the kActColumn items.
uint8_t columnBox[16];
// Per-board activation box, bound only when there is more than one board.
uint8_t boardBox[8];
uint8_t probeRadio[8][16];
uint8_t columnRadio[16];
// The 1-based position shown in the Position field; ShowColumn keeps it at 1 or more.
int32_t activeColumnValue = 1;
// Command text run per probe; the edit field may hold at most sizeof - 1 = 79 characters.
char forAllText[80];
// 0-based list choice; TargetParamChosen adds 1 to turn it into the parameter number.
uint8_t targetParamValue = 0;
uint8_t switchValue = 0;
// The parameter fields point at these per-board values when there is no pool root, so they still
// have a value to show.
double noParam[8];

ProbeSelectorState& S() { return State_ProbeSelector; }
// Board count clamped to 1..8 and selector count to 1..16, the sizes of the arrays above;
// HasColumns and HasParams read the raw counts.
int32_t A() { return std::clamp<int32_t>(S().activeAmplifiers, 1, 8); }
int32_t Sel() { return std::clamp<int32_t>(S().activeSelectors, 1, 16); }
bool HasColumns() { return S().activeSelectors > 1; }
bool HasParams() { return S().activeAmplifiers > 1 || S().activeSelectors > 1; }

// --- installed procedures ---------------------------------------------------

void NoList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void NoEntry(int32_t, StrRef, DialogPtr) {}
void NoRedraw() {}
// Checks that the macro text names an existing dialog item; ForAllTextTyped uses this when the
// text is edited.
bool ItemExists(StrVar text) {
  DialogPtr dialog = nullptr;
  ItemValueRecord record;
  return GetDialogItem_MacrosTools(text, 0, dialog, record);
}
bool PlayLine(StrVar text) { return ExecuteString_MacrosTools(text); }
void NoSolution(int32_t, bool) {}

// Default hooks. InstallWindowHooks_ProbeSelector replaces only the entries it is given that are
// not null.
const WindowHooks_ProbeSelector kDefaults{NoList, NoSwitch, NoEntry, NoRedraw, ItemExists, PlayLine, NoSolution};
WindowHooks_ProbeSelector hooks = kDefaults;

template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

// --- the boards --------------------------------------------------------------

int32_t ActiveBoard() {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  return h.activeBoard != nullptr ? h.activeBoard() : 0;
}

// The board's selector position (1-based), 0 without a board state.
int32_t BoardPosition(int32_t board) {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  Y5BoardView v;
  return h.board != nullptr && h.board(board, v) ? v.position : 0;
}

// With a single board there is no board box, so that board always counts as on.
bool BoardOn(int32_t board) { return A() <= 1 || boardBox[board] != 0; }

void Redraw(int32_t item) {
  // Items of kind NotKnown are skipped, and so is every item while the dialog is closed.
  if (D.Open && D.Items[item]->Kind != ItemKind::NotKnown) UpdateItem_ModDialog(&D, item);
}

// Position i counts as active when the probe at i is active on any board. All 8 x 16 flags are
// scanned; SetProbeFlag keeps the ones outside the live counts false.
void RecountColumns() {
  for (int32_t i = 0; i < 16; ++i) {
    bool any = false;
    for (int32_t b = 0; b < 8; ++b) any = any || S().probeActive[b][i];
    S().columnActive[i] = any;
  }
}

void SetProbeFlag(int32_t board, int32_t index) {
  // A probe is active only when it lies within the board and selector counts, its box is checked
  // and its board is on. For example, with A() = 2, board 3 is always false.
  S().probeActive[board][index] = board < A() && index < Sel() && probeBox[board][index] != 0 && BoardOn(board);
}

// The column is 1-based; column 0 clears every radio button, and the field still shows 1.
void ShowColumn(int32_t column) {
  for (int32_t i = 0; i < Sel(); ++i) {
    columnRadio[i] = i + 1 == column ? 1 : 0;
    Redraw(kSetColumn + i);
  }
  activeColumnValue = std::max(column, 1);
  Redraw(kActiveColumn);
}

RGBColor ToRGB(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }

void Colour(int32_t item, const RGBColor& c) {
  // Colours only items already placed on an open dialog; the invert flag is set after the colour
  // is changed.
  if (!D.Open || D.Items[item]->Kind == ItemKind::NotKnown) return;
  D.Items[item]->BackColor = c;
  SetInvertFlag_DialogUt(*D.Items[item]);
}

// Moves a board to a position index; `full` saves and restores the live
// values of the probes left and entered.
void SetOnePosition(int32_t board, int32_t index, bool full) {
  // With fewer than two probes every board goes to position 0; otherwise position index 2 becomes
  // position 3. The hardware call is skipped only when the board is already the active one at that
  // position.
  const int32_t value = Settings_Setup.Probes < 2 ? 0 : index + 1;
  const int32_t active = ActiveBoard();
  if (board != active || value != BoardPosition(active)) {
    if (full) {
      SetY5Board_Ymp5n(board, value);
    } else {
      // The light path sets the board through the hook and then refreshes the ADC and DAC values
      // itself.
      const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
      if (h.setBoard != nullptr) h.setBoard(board, value);
      UpdateAdcAndDacValues_AmplGain();
    }
  }
  if (board >= 0 && board < 8) {
    for (int32_t i = 0; i < Sel(); ++i) {
      // With a single probe every radio of the board is shown as set.
      probeRadio[board][i] = Settings_Setup.Probes == 1 || i == index ? 1 : 0;
      Redraw(kSetProbe + 16 * board + i);
    }
  }
  // The Position field follows the boards only when every board that has a position is at the same
  // one. Positions 2, 0, 2 give 2, because 0 is skipped; positions 2, 2, 3 leave the field
  // unchanged.
  int32_t common = -1;
  for (int32_t b = 0; b < A(); ++b) {
    const int32_t p = BoardPosition(b);
    if (p == 0) continue;
    if (common == -1) {
      common = p;
    } else if (p != common) {
      return;
    }
  }
  if (common == -1) return;
  S().activeColumn = Settings_Setup.Probes < 2 ? 1 : common;
  ShowColumn(S().activeColumn);
}

// Every board to a position index, the active board last so that it is the
// active one again.
void DoSetColumn(int32_t index, bool full) {
  // The active board is set last, and always with the full save and restore, so that it ends up as
  // the active board. The column set here overrides the common position that SetOnePosition found.
  const int32_t active = ActiveBoard();
  for (int32_t b = 0; b < A(); ++b)
    if (b != active) SetOnePosition(b, index, full);
  SetOnePosition(active, index, true);
  S().activeColumn = index + 1;
  ShowColumn(S().activeColumn);
}

// The first active position at or after an index; S when there is none.
int32_t NextActivePos(int32_t from) {
  // Callers treat a result of Sel() as "none".
  for (int32_t i = std::max(from, 0); i < Sel(); ++i)
    if (S().columnActive[i]) return i;
  return Sel();
}

// A board's probes follow its box (or `on` for all boards): the radio buttons
// of a board that is off cannot be chosen and are drawn pale.
void SetOneYmpActive(int32_t board, bool on) {
  // Pale is the per-channel midpoint of the on and off colours; for example, reds 0xFFFF and 0
  // give 0x7FFF. Whether a radio is enabled follows the board box, not `on`.
  const bool boardOn = BoardOn(board);
  const RGBColor onColour = ToRGB(Settings_Setup.SwitchOnRGB);
  const RGBColor_Setup& off = Settings_Setup.SwitchOffRGB;
  const RGBColor pale{uint16_t((onColour.red + off.red) / 2), uint16_t((onColour.green + off.green) / 2),
                      uint16_t((onColour.blue + off.blue) / 2)};
  for (int32_t i = 0; i < Sel(); ++i) {
    probeBox[board][i] = on ? 1 : 0;
    const int32_t radio = kSetProbe + 16 * board + i;
    if (D.Open) D.Items[radio]->Enabled = boardOn;
    Colour(radio, boardOn ? onColour : pale);
    SetProbeFlag(board, i);
    Redraw(kActProbe + 16 * board + i);
    Redraw(radio);
  }
  RecountColumns();
}

// --- item actions --------------------------------------------------------------

void SetAll(bool on) {
  // The column boxes follow `on`, but only boards whose box is on have their probe boxes changed.
  for (int32_t i = 0; i < Sel(); ++i) {
    columnBox[i] = on ? 1 : 0;
    Redraw(kActColumn + i);
  }
  for (int32_t b = 0; b < A(); ++b)
    if (BoardOn(b)) SetOneYmpActive(b, on);
  RecountColumns();
}
void ActivateAll() { SetAll(true); }
void DeactivateAll() { SetAll(false); }

void ProbeBox() {
  // The clicked item's number gives board n / 16 and position n % 16; for example, item 40 gives n
  // 37, which is board 2, position 5. The box's byte is bound in BindItems, so it already holds
  // the new value here.
  const int32_t n = GetActiveItem_ModDialog(&D) - kActProbe;
  if (n < 0 || n >= 128) return;
  SetProbeFlag(n / 16, n % 16);
  RecountColumns();
}

void ColumnBox() {
  const int32_t i = GetActiveItem_ModDialog(&D) - kActColumn;
  if (i < 0 || i >= Sel()) return;
  for (int32_t b = 0; b < A(); ++b) {
    // A column box checks a board's box only where that board's radio is enabled, so boards that
    // are off stay unchecked.
    probeBox[b][i] = columnBox[i] != 0 && D.Items[kSetProbe + 16 * b + i]->Enabled ? 1 : 0;
    SetProbeFlag(b, i);
    Redraw(kActProbe + 16 * b + i);
  }
  RecountColumns();
}

void BoardBox() {
  // Item numbers kYmp..kYmp+7 map to boards 0..7.
  const int32_t b = GetActiveItem_ModDialog(&D) - kYmp;
  if (b < 0 || b >= A()) return;
  SetOneYmpActive(b, boardBox[b] != 0);
}

void ProbeRadio() {
  const int32_t n = GetActiveItem_ModDialog(&D) - kSetProbe;
  if (n < 0 || n >= 128) return;
  // Moves the board of the clicked radio button, with the full save and restore of probe values.
  SetOnePosition(n / 16, n % 16, true);
}

void ColumnRadio() {
  const int32_t i = GetActiveItem_ModDialog(&D) - kSetColumn;
  if (i < 0 || i >= Sel()) return;
  // A set radio moves every board to that position. A cleared one is set again, so a click never
  // leaves the column row without a mark.
  if (columnRadio[i] != 0) {
    DoSetColumn(i, true);
  } else {
    columnRadio[i] = 1;
    Redraw(kSetColumn + i);
  }
}

void ColumnNext() { SetNextPosition_ProbeSelector(); }

void ActiveColumnTyped() {
  // The typed 1-based value is searched forward for an active position. With Sel() = 4, a typed 2
  // and only index 2 active, the boards move to index 2 and the field shows 3. With no active
  // position the field falls back to the current column.
  const int32_t index = NextActivePos(activeColumnValue - 1);
  if (index < Sel()) {
    DoSetColumn(index, true);
  } else {
    activeColumnValue = std::max(S().activeColumn, 1);
    Redraw(kActiveColumn);
  }
}

void ExecuteForAllText() {
  // The hook works on a local copy, not on the field's text.
  char line[80] = {};
  Assign_Strings(line, StrRef(forAllText));
  hooks.executeMacroText(StrVar(line));
}

void ForAllDoIt() {
  // Runs the command once per checked probe, through ForAllDo_ProbeSelector.
  if (forAllText[0] != '\0') ForAllDo_ProbeSelector(ExecuteForAllText);
}

void ForAllTextTyped() {
  if (forAllText[0] == '\0') return;
  char line[80] = {};
  Assign_Strings(line, StrRef(forAllText));
  if (!hooks.checkMacroText(StrVar(line))) OK_Alert(" ## Error: target item not found ## ");
}

StimRootRecord* PoolRoot() { return PgfPoolRoot_PgfBase != nullptr ? AsRoot_Stim(PgfPoolRoot_PgfBase) : nullptr; }

// Takes a 1-based parameter number and gives the pool's name for it, or "p-" plus the number, such
// as "p-3", when there is no pool or the name is empty.
void ParameterName(int32_t param, StrVar name) {
  const StimRootRecord* root = PoolRoot();
  if (root != nullptr && root->paramNames[param - 1][0] != '\0') {
    Assign_Strings(name, StrRef(root->paramNames[param - 1]));
    return;
  }
  Assign_Strings(name, "p-");
  Integer_Decode(param, name, 0);
}

// The parameter fields show pool parameter `TargetParam` of each board's bank.
void PointParamFields() {
  if (!D.Open || !HasParams()) return;
  StimRootRecord* root = PoolRoot();
  char name[32] = {};
  ParameterName(S().targetParam, name);
  for (int32_t b = 0; b < A(); ++b) {
    DialogItem& field = *D.Items[kParam + 16 * b];
    // Board b shows params[b * ParamsPerBank_Stim + targetParam - 1] of the pool; without a pool
    // the field shows its noParam entry and cannot be edited.
    field.ValueRef = root != nullptr ? &root->params[b * ParamsPerBank_Stim + S().targetParam - 1] : &noParam[b];
    field.Enabled = root != nullptr;
    Assign_Strings(D.Items[kParamH + 16 * b]->Text, StrRef(name));
    Redraw(kParamH + 16 * b);
    Redraw(kParam + 16 * b);
  }
}

void TargetParamChosen() {
  // List entry 0 becomes parameter 1; the result is clamped to 1..ParamsPerBank_Stim.
  S().targetParam = std::clamp<int32_t>(targetParamValue + 1, 1, ParamsPerBank_Stim);
  PointParamFields();
}

void ParamChanged() { hooks.updatePgfParams(); }

void SwitchWindow() { hooks.listSwitch(switchValue); }

// --- the window ------------------------------------------------------------------

int32_t Pitch() {
  int32_t width = 0;
  int32_t height = 0;
  WindowSize_ProbeSelector(A(), Sel(), width, height);
  // Width per position column: with 4 or more positions, the window width less the left and
  // parameter columns, split evenly; for example, (900 - 73 - 80) / 8 = 93. Fewer positions use a
  // fixed 96.
  return Sel() >= 4 ? (width - kLeftColumn - kParamColumn) / Sel() : 96;
}

int32_t ColumnX(int32_t index) { return kLeftColumn + index * Pitch(); }
int32_t RowTop(int32_t row) { return 2 + row * kRow; }
// With several positions, row 0 holds the buttons and row 1 the column controls, so boards start
// at row 2; otherwise they start at row 1.
int32_t BoardRow(int32_t board) { return (HasColumns() ? 2 : 1) + board; }

void Put(int32_t item, ItemKind kind, StrRef name, bool recordable, StrRef text, int32_t x, int32_t top,
         int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, name, recordable, text, x, top + kItemHeight, width, kItemHeight);
}

void Numbered(StrVar name, StrRef base, int32_t board, int32_t index) {
  // Appends the 1-based board and, when index >= 0, the 1-based position padded to two digits;
  // board 0, index 4 gives "ActProbe105".
  Assign_Strings(name, base);
  Integer_Decode(board + 1, name, 0);
  if (index < 0) return;
  if (index + 1 < 10) Concat_Strings(name, "0");
  Integer_Decode(index + 1, name, 0);
}

void FillBoards() {
  using K = ItemKind;
  char name[32];
  char text[32];
  for (int32_t b = 0; b < A(); ++b) {
    const int32_t top = RowTop(BoardRow(b));
    if (A() > 1) {
      Numbered(name, "Ymp", b, -1);
      Numbered(text, "YMP ", b, -1);
      Put(kYmp + b, K::CheckBox, name, true, text, 4, top, 66);
    } else {
      // A single board gets a plain label instead of a check box, so kYmp items stay unplaced.
      Put(kYmpSingle, K::Text, "YmpH", false, "YMP ", 4, top, 66);
    }
    for (int32_t i = 0; i < Sel(); ++i) {
      Numbered(name, "ActProbe", b, i);
      Put(kActProbe + 16 * b + i, K::CheckBox, name, true, "", ColumnX(i), top, 16);
      Numbered(name, "SetProbe", b, i);
      Assign_Strings(text, "Probe ");
      // The radio's label is the amplifier index of that board and position, not the column
      // number.
      Integer_Decode(StateToAmplIndex_ProbeSelector(b, i + 1), text, 0);
      Put(kSetProbe + 16 * b + i, K::RadioButton, name, true, text, ColumnX(i) + 16, top, Pitch() - 20);
    }
    if (HasParams()) {
      const int32_t x = ColumnX(Sel()) + 2;
      Numbered(name, "ParamH", b, -1);
      Put(kParamH + 16 * b, K::Text, name, false, "", x, top, 30);
      Numbered(name, "Param", b, -1);
      Put(kParam + 16 * b, K::Drag, name, true, "", x + 30, top, 46);
    }
  }
}

void FillColumns() {
  using K = ItemKind;
  Put(kColumnNext, K::Button, "ColumnNext", true, "Next Position", 178, RowTop(0), 86);
  Put(kActiveColumnH, K::Text, "ActiveColumnH", false, "Position", 270, RowTop(0), 46);
  Put(kActiveColumn, K::Drag, "ActiveColumn", true, "", 318, RowTop(0), 30);
  char name[32];
  char text[32];
  for (int32_t i = 0; i < Sel(); ++i) {
    Assign_Strings(name, "ActColumn");
    Integer_Decode(i + 1, name, 0);
    Put(kActColumn + i, K::CheckBox, name, true, "", ColumnX(i), RowTop(1), 16);
    Assign_Strings(name, "SetColumn");
    Integer_Decode(i + 1, name, 0);
    Assign_Strings(text, "Set ");
    Integer_Decode(i + 1, text, 0);
    Put(kSetColumn + i, K::RadioButton, name, true, text, ColumnX(i) + 16, RowTop(1), Pitch() - 20);
  }
}

// The command text and the target parameter have a row of their own with
// several positions; with one position they stay off the window, there for
// macros.
void FillBottom() {
  using K = ItemKind;
  // With several positions the row goes below the last board, row BoardRow(A()); three boards give
  // row 5, top 77. Otherwise x is moved 600 pixels to the left.
  const int32_t top = HasColumns() ? RowTop(BoardRow(A())) : RowTop(0);
  const int32_t dx = HasColumns() ? 0 : -600;
  Put(kForAllTextH, K::Text, "ForAllTextH", false, "For All Do", 4 + dx, top, 60);
  Put(kForAllText, K::EditText, "ForAllText", true, "", 66 + dx, top, 150);
  Put(kForAllDoIt, K::Button, "ForAllDoIt", true, "Do It", 220 + dx, top, 40);
  if (HasParams()) {
    Put(kTargetParamH, K::Text, "TargetParamH", false, "Target Pgf Param.", 266 + dx, top, 96);
    Put(kTargetParamList, K::List, "TargetParamList", true, "", 364 + dx, top, 60);
  }
}

void Fill() {
  using K = ItemKind;
  // The two activation buttons always sit at the left of row 0.
  Put(kAllActive, K::Button, "AllActive", true, "Activate All", 4, RowTop(0), 78);
  Put(kAllDeactivate, K::Button, "AllDeactivate", true, "Deactivate All", 86, RowTop(0), 84);
  if (HasColumns()) FillColumns();
  FillBoards();
  FillBottom();
  // A negative x keeps the list off the window: there for macros and keys.
  Put(kWindowSwitch, K::List, "WindowSwitch", true, "", -166, RowTop(0), 160);
}

void Lists() {
  if (HasParams()) {
    // The target list gets one entry per bank parameter, named as in ParameterName, so entry k - 1
    // is parameter k.
    CreateMenuList_ModDialogUt(D, kTargetParamList, "");
    for (int32_t k = 1; k <= ParamsPerBank_Stim; ++k) {
      char name[32] = {};
      ParameterName(k, name);
      AddListItem_ModDialogUt(D, kTargetParamList, name);
    }
  }
  CreateMenuList_ModDialogUt(D, kWindowSwitch, "");
  hooks.createWindowSwitchList(D, kWindowSwitch);
}

void BindItems() {
  // Binds each placed item to its value byte and action; the pairs follow the same conditions as
  // Fill, so no unplaced item is bound.
  FillProcField_ModDialogUt(D, kAllActive, nullptr, ActivateAll, nullptr);
  FillProcField_ModDialogUt(D, kAllDeactivate, nullptr, DeactivateAll, nullptr);
  for (int32_t b = 0; b < A(); ++b) {
    if (A() > 1) FillProcField_ModDialogUt(D, kYmp + b, &boardBox[b], BoardBox, nullptr);
    for (int32_t i = 0; i < Sel(); ++i) {
      FillProcField_ModDialogUt(D, kActProbe + 16 * b + i, &probeBox[b][i], ProbeBox, nullptr);
      FillProcField_ModDialogUt(D, kSetProbe + 16 * b + i, &probeRadio[b][i], ProbeRadio, nullptr);
    }
    if (HasParams()) {
      // The parameter fields start bound to noParam; PointParamFields later points them into the
      // pool.
      FillProcField_ModDialogUt(D, kParam + 16 * b, &noParam[b], ParamChanged, nullptr);
      FillDragField_ModDialogUt(D, kParam + 16 * b, "", 0, ItemValueType::Double, 7, 3, 0, -1e9, 1e9, 1, false, 0);
    }
  }
  if (HasColumns()) {
    for (int32_t i = 0; i < Sel(); ++i) {
      FillProcField_ModDialogUt(D, kActColumn + i, &columnBox[i], ColumnBox, nullptr);
      FillProcField_ModDialogUt(D, kSetColumn + i, &columnRadio[i], ColumnRadio, nullptr);
    }
    FillProcField_ModDialogUt(D, kColumnNext, nullptr, ColumnNext, nullptr);
    FillProcField_ModDialogUt(D, kActiveColumn, &activeColumnValue, ActiveColumnTyped, nullptr);
    // The Position field accepts whole numbers 1..Sel().
    FillDragField_ModDialogUt(D, kActiveColumn, "", 0, ItemValueType::Int32, 2, 0, 1, 1, Sel(), 1, false, 0);
  }
  FillProcField_ModDialogUt(D, kForAllDoIt, nullptr, ForAllDoIt, nullptr);
  FillEdittextField_ModDialogUt(D, kForAllText, forAllText, int32_t(sizeof forAllText) - 1);
  FillProcField_ModDialogUt(D, kForAllText, forAllText, ForAllTextTyped, nullptr);
  if (HasParams()) FillProcField_ModDialogUt(D, kTargetParamList, &targetParamValue, TargetParamChosen, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchValue, SwitchWindow, nullptr);
}

// While a series is acquired only the activation boxes and the window switch
// take changes.
bool RefuseWhileAcquiring(int32_t item) {
  // Returns true to refuse the item. Nothing is refused when no acquisition is running or the item
  // number is out of range.
  if (!State_StimBase.acquiring || item < 1 || item > D.ItemCount) return false;
  // Items 1..161 (the activation buttons and the probe, column and board boxes) and the window
  // switch pass.
  if (item <= kLastActivationItem || item == kWindowSwitch) return false;
  // Only an enabled item writes the message; a disabled one is refused silently.
  if (IsEnabled_50(&D, item)) WriteAlertLine_TermIO(kRefused);
  return true;
}

void Activate() { DisableEditMenu_CopyToClipboard(); }

// Hides the window instead of closing it; the dialog stays open for macros.
bool HideWindow(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

void StartValues() {
  // Every present board and position starts checked and all radios start cleared;
  // Initialize_ProbeSelector then sets the position with DoSetColumn(0).
  for (int32_t b = 0; b < 8; ++b) {
    boardBox[b] = b < A() ? 1 : 0;
    for (int32_t i = 0; i < 16; ++i) {
      probeBox[b][i] = b < A() && i < Sel() ? 1 : 0;
      probeRadio[b][i] = 0;
    }
  }
  for (int32_t i = 0; i < 16; ++i) {
    columnBox[i] = i < Sel() ? 1 : 0;
    columnRadio[i] = 0;
  }
  activeColumnValue = 1;
  forAllText[0] = '\0';
  // Stored 0-based, as the list uses it.
  targetParamValue = uint8_t(std::clamp<int32_t>(S().targetParam, 1, ParamsPerBank_Stim) - 1);
  switchValue = 0;
  for (double& p : noParam) p = 0.0;
}

}  // namespace

// Hooks given as null keep the defaults; each call fills every slot afresh.
void InstallWindowHooks_ProbeSelector(const WindowHooks_ProbeSelector& h) {
  Pick(hooks.createWindowSwitchList, h.createWindowSwitchList, kDefaults.createWindowSwitchList);
  Pick(hooks.listSwitch, h.listSwitch, kDefaults.listSwitch);
  Pick(hooks.addSwitchEntry, h.addSwitchEntry, kDefaults.addSwitchEntry);
  Pick(hooks.updatePgfParams, h.updatePgfParams, kDefaults.updatePgfParams);
  Pick(hooks.checkMacroText, h.checkMacroText, kDefaults.checkMacroText);
  Pick(hooks.executeMacroText, h.executeMacroText, kDefaults.executeMacroText);
  Pick(hooks.addSolution, h.addSolution, kDefaults.addSolution);
}

void SetTraceSolution_ProbeSelector(PulsedTrace& trace) {
  // Trace count n refers to probe n - 1. Indices are copied only when nonzero, and each one is
  // reported to addSolution (true for internal); values are copied only when valid, and names only
  // when not empty.
  const int32_t n = trace.traceCount;
  if (Settings_Setup.Probes < 1 || n < 1 || n > kMaxProbes_ProbeSelector) return;
  const int32_t probe = n - 1;
  if (S().intSolIndex[probe] != 0) {
    trace.intSolution = S().intSolIndex[probe];
    hooks.addSolution(trace.intSolution, true);
  }
  if (S().extSolIndex[probe] != 0) {
    trace.extSolution = S().extSolIndex[probe];
    hooks.addSolution(trace.extSolution, false);
  }
  if (IsValidNumber_LongMath(S().intSolValue[probe])) trace.intSolutionValue = S().intSolValue[probe];
  if (IsValidNumber_LongMath(S().extSolValue[probe])) trace.extSolutionValue = S().extSolValue[probe];
  if (S().intSolName[probe][0] != '\0') Assign_Strings(trace.intSolutionName, StrRef(S().intSolName[probe]));
  if (S().extSolName[probe][0] != '\0') Assign_Strings(trace.extSolutionName, StrRef(S().extSolName[probe]));
}

void WindowGeometry_ProbeSelector(AmplSettings& a, int32_t boards, int32_t selectors) {
  // Acts only when the selector count differs from the saved one. A window at 0, 0 is moved to 10,
  // 64; the new size comes from WindowSize_ProbeSelector and is narrowed to int16.
  if (a.probeSelProbes == selectors) return;
  if (a.probeSelLeft == 0 && a.probeSelTop == 0) {
    a.probeSelLeft = 10;
    a.probeSelTop = 64;
  }
  int32_t width = 0;
  int32_t height = 0;
  WindowSize_ProbeSelector(boards, selectors, width, height);
  a.probeSelWidth = int16_t(width);
  a.probeSelHeight = int16_t(height);
  a.probeSelProbes = int16_t(selectors);
}

bool Initialize_ProbeSelector() {
  // Nothing to do, and success, without probes or when the window is already open.
  if (Settings_Setup.Probes < 1 || D.Open) return true;
  Setup_ProbeSelector();
  StartValues();
  // The geometry is updated and written back before the record is made from it; the window's top
  // is given as top + height.
  AmplSettings a = GetAmplSettings_AmplInit();
  WindowGeometry_ProbeSelector(a, S().activeAmplifiers, S().activeSelectors);
  SetAmplSettings_AmplInit(a);
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Probe Selectors", "ProbeSelector", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItemCount, a.probeSelLeft,
                                    a.probeSelTop + a.probeSelHeight, a.probeSelWidth, a.probeSelHeight,
                                    kLayoutVersion)) {
    OK_Alert("Cannot setup Probe Selector Dialog");
    return false;
  }
  const bool show = a.probeSelShow;
  if (!Initialize_ModDialog(D, 0, Fill, Lists, false, true, show, show, false, "ProbeSelector")) {
    OK_Alert("Cannot initialize Probe Selector Dialog");
    return false;
  }
  // Items are bound only after Initialize_ModDialog has run Fill and Lists.
  BindItems();
  SetProcs_ModDialog(D, RefuseWhileAcquiring, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr,
                     HideWindow, nullptr, nullptr);
  // On opening, every board is activated and all boards move to the first position.
  for (int32_t b = 0; b < A(); ++b) SetOneYmpActive(b, true);
  DoSetColumn(0, true);
  UpdateActiveAmplifier_ProbeSelector();
  PointParamFields();
  Update_ModDialog(&D);
  return true;
}

void Shutdown_ProbeSelector() { Shutdown_ModDialog(D); }

// The slot is taken, and advanced, only when probes exist.
void AddWindowSelection_ProbeSelector(int32_t& slot) {
  if (Settings_Setup.Probes < 1) return;
  hooks.addSwitchEntry(slot, StrRef("Probe Selector"), &D);
  ++slot;
}

// Saves the window's position, size and visibility into the amplifier settings; nothing happens
// while the dialog is closed.
void GetDialogPos_ProbeSelector() {
  if (!D.Open) return;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  GetDialogPosition_ModDialogUt(&D, left, top, width, height);
  AmplSettings a = GetAmplSettings_AmplInit();
  a.probeSelLeft = int16_t(left);
  a.probeSelTop = int16_t(top);
  a.probeSelWidth = int16_t(width);
  a.probeSelHeight = int16_t(height);
  a.probeSelShow = D.Visible;
  SetAmplSettings_AmplInit(a);
}

void SetSelector_ProbeSelector(int32_t index) {
  // Moves only the active board. The bound is the raw selector count, not Sel().
  if (index >= 0 && index < S().activeSelectors) SetOnePosition(ActiveBoard(), index, true);
}

void SetPosition_ProbeSelector(int32_t index) {
  // Other boards take the light path; DoSetColumn still sets the active board with the full one.
  if (index >= 0 && index < S().activeSelectors) DoSetColumn(index, false);
}

void SetNextPosition_ProbeSelector() {
  if (Settings_Setup.Probes < 1) return;
  int32_t index = 0;
  // Moves all boards only when NextActivePosition_ProbeSelector finds a position.
  if (NextActivePosition_ProbeSelector(index)) DoSetColumn(index, true);
}

void ForAllDo_ProbeSelector(void (*proc)()) {
  // Each board's current position index is kept (0 with a single probe or no position), and the
  // active board is clamped into range. Probes are visited in position order, and visit acts only
  // on checked boxes. A board other than the active one is sent back to its kept position after
  // its probes; the active board's kept position is left to the very end.
  int32_t kept[8] = {};
  const int32_t boards = A();
  for (int32_t b = 0; b < boards; ++b) kept[b] = Settings_Setup.Probes > 1 ? std::max(BoardPosition(b) - 1, 0) : 0;
  const int32_t active = std::clamp<int32_t>(ActiveBoard(), 0, boards - 1);
  auto visit = [proc](int32_t b, int32_t i) {
    if (probeBox[b][i] == 0) return;
    SetOnePosition(b, i, true);
    if (proc != nullptr) proc();
  };
  for (int32_t b = 0; b < boards; ++b) {
    for (int32_t i = 0; i < Sel(); ++i)
      if (b != active || i != kept[active]) visit(b, i);
    if (b != active) visit(b, kept[b]);
  }
  visit(active, kept[active]);
}

void UpdateActiveAmplifier_ProbeSelector() {
  if (!D.Open || A() <= 1) return;
  const int32_t active = ActiveBoard();
  for (int32_t b = 0; b < A(); ++b) {
    // The active board's box is red; the others take the HardRGB colour. With one board there are
    // no such boxes.
    Colour(kYmp + b, b == active ? RGBColor{0xFFFF, 0, 0} : ToRGB(Settings_Setup.HardRGB));
    Redraw(kYmp + b);
  }
}

void UpdateParams_ProbeSelector() {
  // Renames the list entries from the pool and then repoints the fields.
  if (!D.Open || !HasParams()) return;
  for (int32_t k = 1; k <= ParamsPerBank_Stim; ++k) {
    char name[32] = {};
    ParameterName(k, name);
    ChangeListText_ModDialogUt(D, kTargetParamList, k, name);
  }
  PointParamFields();
}
