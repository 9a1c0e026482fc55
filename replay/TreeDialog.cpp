/*
 * Runs the Replay dialog: a drawing area that shows the pulsed data tree, with buttons, level
 * lists and step arrows that move the selection. Selection state lives in the shared tree handle:
 * selectionStart, selectedTarget, the target's relatives, and two flags. viewLimit1 asks
 * DoResetTreeWindow to rebuild the view; viewLimit2 asks it to re-apply the selection on its next
 * pass. Input flows from InterpretEvent_TreeDialog to ProcessTreeSelection and Process_TreeUtil,
 * then optionally shows and analyses the target and refreshes the items. Step arrows repeat while
 * the mouse is held; steps pressed during replay are queued and later drained by ScrollNextEvent.
 * Most entry points do nothing until D.Open is set.
 */
#include "replay/TreeDialog.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciDialog.h"
#include "editor/ANSIBase.h"
#include "platform/Desktop.h"
#include "replay/TreeProcs.h"
#include "replay/TreeUtil.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>

DialogRecord Dialog_TreeDialog;

namespace {

constexpr int32_t kLayoutVersion = 1;
// Step presses arriving while replaying are held here; once 10 are waiting, further presses are
// dropped.
constexpr int32_t kQueueLength = 10;
constexpr int32_t kMinWidth = 124;
constexpr int32_t kMinHeight = 80;
constexpr int32_t kZoomWidth = 440;
// Message codes handled by Broadcast; code 1 only redraws.
constexpr int32_t kColourReset = 2;
constexpr int32_t kFontReset = 3;
constexpr int32_t kConfigOn = 5;
constexpr int32_t kConfigOff = 6;
// The window-switch list is parked at this left edge, out of view, until a configuration-on
// message moves it to 480.
constexpr int32_t kSwitchLeft = -600;

DialogRecord& D = Dialog_TreeDialog;
// One slot longer than the item count; the layout code reads slot 0 of D.Items as the whole
// dialog's rectangle.
DialogItemPtr items[kItems_TreeDialog + 1];

uint8_t treeValue = 0;
uint8_t stepValue = 0;
uint8_t switchValue = 0;
// The levels last applied, so a list choice that leaves a limit unchanged is ignored.
uint8_t shownLow = 0, shownHigh = 4;

// Used as a stack: ScrollNextEvent pops queue[--queued], so the most recent press runs first.
int32_t queue[kQueueLength];
int32_t queued = 0;

void NoSwitchList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
const NeighbourHooks_TreeDialog kDefaults{NoSwitchList, NoSwitch};
// Defaults are no-ops, so Lists and SwitchWindow can call the hooks without null checks.
NeighbourHooks_TreeDialog hooks = kDefaults;

TreeHandle& H() { return State_StimBase.handle; }
// Reuses the handle's view pointer slot, reinterpreted as a descriptor pointer.
TreeViewDescriptor*& View() { return reinterpret_cast<TreeViewDescriptor*&>(H().treeView); }

// The window's one view. The tree handle only points at it: clearing the
// handle, as opening and closing a data file do, drops the pointer, so a view
// owned through the handle would be lost there.
TreeViewDescriptor viewStorage;
// A file counts as open only with both the open flag and a pulsed root.
bool FileOpen() { return H().dataFile.open && H().pulsedRoot != nullptr; }
// Nonzero viewLimit1 requests a view rebuild; nonzero viewLimit2 requests a selection reset.
bool RelayoutWanted() { return H().viewLimit1 != 0; }
bool ResetWanted() { return H().viewLimit2 != 0; }

RGBColor Colour(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }

// Null while the dialog is closed; callers check this before drawing.
GraphicsWindow TreeWindow() { return D.Open ? D.Items[kTreeSelect_TreeDialog]->DrawWindow : nullptr; }

void Redraw(int32_t item) {
  if (D.Open) UpdateItem_ModDialog(&D, item);
}

void SetEnabled(int32_t item, bool on) {
  // Redraws only on an actual change.
  if (!D.Open || D.Items[item]->Enabled == on) return;
  D.Items[item]->Enabled = on;
  Redraw(item);
}

// --- the tree view ---------------------------------------------------------------

void Icon(TreeNode node, int32_t level, void* user, StrVar label, StrVar number, bool& special) {
  // The tree handle travels through the user pointer that InitTreeHandle passes as &H().
  IconZuzev_TreeTools(node, level, static_cast<const TreeHandle*>(user), label, number, special);
}

// Levels run from 0 (Root) to 4 (Trace). An inverted or out-of-range pair resets to the full
// range, so Low 3 with High 1 becomes 0 and 4.
void CheckLevels() {
  SettingsRecord& s = Settings_Setup;
  if (s.HighShow < s.LowShow || s.HighShow > 4) {
    s.LowShow = 0;
    s.HighShow = 4;
  }
}

// Fails without a tree window or when the view cannot be set up. viewStorage is attached when no
// view exists. The levels the view actually uses are written back to the settings, and the lists
// are redrawn if they differ.
bool InitTreeHandle() {
  GraphicsWindow window = TreeWindow();
  if (window == nullptr) return false;
  SettingsRecord& s = Settings_Setup;
  CheckLevels();
  SetFont_ModDialogUt(window, s.TreeFont, s.TreeFontSize, 0);
  const RGBColor back = D.Items[kTreeSelect_TreeDialog]->BackColor;
  if (View() == nullptr) View() = &viewStorage;
  if (!Initialize_TreeUtil(View(), s.LowShow, s.HighShow, window, Icon, &H(), Colour(s.TreeIconRGB),
                           Colour(s.TreeSelectRGB), Colour(s.TreeLineRGB), back))
    return false;
  const auto low = uint8_t(GetLeftLevel_TreeUtil(View()));
  const auto high = uint8_t(GetRightLevel_TreeUtil(View()));
  if (low != s.LowShow) {
    s.LowShow = low;
    Redraw(kLowShow_TreeDialog);
  }
  if (high != s.HighShow) {
    s.HighShow = high;
    Redraw(kHighShow_TreeDialog);
  }
  return true;
}

void DoResetSelection() {
  // Needs a view that reports itself ready.
  if (View() == nullptr || !View()->ready) return;
  InitSelect_TreeUtil(View(), H().selectionStart, H().selectedTarget);
  D.Changed = true;
}

// Relatives are recomputed first, even when the window is hidden, so the handle's relatives stay
// current. A rebuild leaves viewLimit1 set while packed, so a packed dialog rebuilds on every
// pass, and it always forces a selection reset. A failed init returns with both flags still set.
void DoResetTreeWindow(bool clear) {
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  if (!D.Open || !D.Visible) return;
  if (clear && FileOpen() && TreeWindow() != nullptr) ClearWindow_Graphics(TreeWindow());
  if (RelayoutWanted() || View() == nullptr) {
    h.viewLimit1 = D.Packed ? 1 : 0;
    h.viewLimit2 = 1;
    if (!InitTreeHandle()) return;
  }
  if (ResetWanted() && h.selectionStart != nullptr && h.selectedTarget != nullptr) {
    h.viewLimit2 = 0;
    if (FileOpen()) {
      // Descends through first children until the start reaches the lowest shown level, stopping
      // at a node without entries. Example: LowShow 2 with a group (level 1) selected moves to
      // that group's first series.
      while (GetLevel_Tree(h.selectionStart) < Settings_Setup.LowShow && Entries_Tree(h.selectionStart) > 0) {
        h.selectionStart = Get_Tree(h.selectionStart, 1);
        h.selectedTarget = h.selectionStart;
      }
    }
    DoResetSelection();
  }
  // Run again because the reset may have moved the target.
  Relatives_TreeProcs(h.selectedTarget);
}

// The pending selection reset; TRUE when there is a tree to step in.
bool DoResetTree() {
  // Runs only a pending reset. Reports whether the root has entries at all, not whether the reset
  // happened.
  if (View() == nullptr) return false;
  if (ResetWanted() && FileOpen()) DoResetTreeWindow(false);
  return H().pulsedRoot != nullptr && Entries_Tree(H().pulsedRoot) > 0;
}

// Event 0 or a closed file returns true without moving. Shift with control unfolds; shift alone
// sets marks and control alone clears them. Events 3, 4 and 6 to 10 always unfold. A null target
// or a target level of 5 or more fails.
bool ProcessTreeSelection(uint8_t event, uint8_t modifiers) {
  if (!DoResetTree()) return false;
  if (event == 0 || !FileOpen()) return true;
  const bool shift = (modifiers & kModShift) != 0;
  const bool control = (modifiers & kModControl) != 0;
  bool unfold = shift && control;
  const bool setMark = shift && !unfold;
  const bool clearMark = control && !unfold;
  switch (event) {
    case 3: case 4: case 6: case 7: case 8: case 9: case 10: unfold = true; break;
    default: break;
  }
  TreeHandle& h = H();
  Process_TreeUtil(View(), h.selectionStart, h.selectedTarget, event, unfold, setMark, clearMark);
  D.Changed = true;
  if (h.selectedTarget == nullptr) {
    WriteAlertLine_TermIO("error in Tree selection");
    return false;
  }
  Relatives_TreeProcs(h.selectedTarget);
  if (h.targetLevel >= 5) {
    WriteAlertLine_TermIO("Strange Level in Pulsed Tree encountered");
    return false;
  }
  return true;
}

// --- the target's items ---------------------------------------------------------

void UpdateTargetAndItems() {
  // Each relative is passed only if it lies at or above the target level; the sweep count comes
  // from the series once level reaches 3.
  TreeHandle& h = H();
  const int32_t level = h.targetLevel;
  const int32_t sweeps = level >= 3 && h.series != nullptr ? Entries_Tree(h.series) : 0;
  UpdateStatistics_OsciDialog(level >= 1 ? h.group : nullptr, level >= 2 ? h.series : nullptr,
                              level >= 3 ? h.sweep : nullptr, level >= 4 ? h.trace : nullptr, sweeps);
  UpdateParameters_TreeProcs();
  if (!D.Open) return;
  DialogItem& text = *D.Items[kText_TreeDialog];
  // At series level (2) the text button is titled "Comment"; elsewhere it is "Text".
  const StrRef wanted = StrRef::FromC(level == 2 ? "Comment" : "Text");
  if (!Equal_Strings(StrRef::FromC(text.Text), wanted)) {
    // The title is limited to two less than the item's name length.
    Assign_Strings(StrVar(text.Text, kNameLength_ModDialog - 2), wanted);
    Redraw(kText_TreeDialog);
  }
  // The text button is enabled for levels up to the series; the label button for group level and
  // deeper.
  SetEnabled(kText_TreeDialog, level <= 2);
  SetEnabled(kLabel_TreeDialog, level >= 1);
}

// Acts only when exactly one of shift and control is held. With option, marks are set from the
// last mark; otherwise shift marks and control unmarks all children of the target.
void ApplyClickMarks(uint8_t modifiers) {
  const bool shift = (modifiers & kModShift) != 0;
  const bool control = (modifiers & kModControl) != 0;
  if (shift == control) return;
  TreeHandle& h = H();
  if ((modifiers & kModOption) != 0) {
    SetMarkFromLast_TreeTools(h, true, shift, control);
  } else if (shift) {
    MarkAllChildren_TreeTools(h, h.selectedTarget, true);
  } else {
    UnmarkAllChildren_TreeTools(h, h.selectedTarget, true);
  }
}

// --- step controls ------------------------------------------------------------------

uint8_t EventOfStep(int32_t item) {
  // Any non-step item gives 0, which callers treat as nothing to do.
  switch (item) {
    case kScrollLeft_TreeDialog: return 5;
    case kScrollRight_TreeDialog: return 6;
    case kScrollHome_TreeDialog: return 7;
    case kScrollPageUp_TreeDialog: return 9;
    case kScrollUp_TreeDialog: return 3;
    case kScrollDown_TreeDialog: return 4;
    case kScrollPageDown_TreeDialog: return 10;
    case kScrollEnd_TreeDialog: return 8;
    default: return 0;
  }
}

// The node on the target's level before (step -1) or after (+1) it.
TreeNode Neighbour(TreeNode node, int32_t step) {
  if (node == nullptr) return nullptr;
  const int32_t level = GetLevel_Tree(node);
  TreeNode n = node;
  for (;;) {
    TreeNode p = n;
    TreeNode s = nullptr;
    while (p != nullptr && s == nullptr) {
      TreeNode parent = GetParent_Tree(p);
      if (parent == nullptr) return nullptr;
      // Entry numbers are valid from 1 to the parent's entry count.
      const int32_t i = GetEntry_Tree(p) + step;
      if (i >= 1 && i <= Entries_Tree(parent)) s = Get_Tree(parent, i);
      else p = parent;
    }
    while (s != nullptr && GetLevel_Tree(s) < level && Entries_Tree(s) > 0)
      s = Get_Tree(s, step > 0 ? 1 : Entries_Tree(s));
    if (s == nullptr) return nullptr;
    if (GetLevel_Tree(s) == level) return s;
    n = s;
  }
}

// Runs after the step, so it handles the node just left behind: for event 4 (down arrow) the one
// before the new target, for event 3 the one after. Only these two events count, and only with
// exactly one of shift or control.
void MarkPassed(uint8_t event, uint8_t modifiers) {
  const bool shift = (modifiers & kModShift) != 0;
  const bool control = (modifiers & kModControl) != 0;
  if (shift == control || (event != 3 && event != 4)) return;
  TreeNode passed = Neighbour(H().selectedTarget, event == 4 ? -1 : 1);
  if (passed == nullptr) return;
  if (shift)
    MarkAllChildren_TreeTools(H(), passed, true);
  else
    UnmarkAllChildren_TreeTools(H(), passed, true);
}

// Ignored while replaying, with no file, or with no view. Asynchronous updates stay blocked until
// the end. Each pass samples the button before stepping. Events 5 to 8 take one step only. Repeats
// wait for the deadline and stop on release, on failure, or when no neighbour remains in the
// step's direction.
void HandleScrollEvent(int32_t item, uint8_t modifiers) {
  if (Replaying_TreeProcs || !FileOpen() || View() == nullptr) return;
  const uint8_t event = EventOfStep(item);
  if (event == 0) return;
  // Relies on item numbering: the down arrow and every item numbered after it count as forward.
  const bool forward = item >= kScrollDown_TreeDialog;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  DialogItem& it = *D.Items[item];
  for (;;) {
    const bool held = ButtonDown_Mouse();
    // ScrollRate is in seconds (its drag field has unit " s") and is scaled by 1000 to the clock's
    // units; a rate of 0.05 waits 50 units per step.
    const int64_t deadline = Now_Desktop() + int64_t(std::lround(Settings_Setup.ScrollRate * 1000.0));
    it.Inverted = true;
    Redraw(item);
    const bool ok = InterpretEvent_TreeDialog(event, modifiers);
    MarkPassed(event, modifiers);
    if (!ok || (event >= 5 && event <= 8) || !held) break;
    while (Now_Desktop() < deadline && ButtonDown_Mouse()) WaitForInput_Desktop(deadline - Now_Desktop());
    if (!ButtonDown_Mouse()) break;
    if (Neighbour(H().selectedTarget, forward ? 1 : -1) == nullptr) break;
  }
  it.Inverted = false;
  Redraw(item);
  RestoreAsyncUpdates_DialogUt(saved);
}

void DoScroll() { PressStep_TreeDialog(ActiveItem_ModDialogTools, ActiveModifiers_ModDialogTools); }

// Drains one queued step per call while running. The queue is kept during Wait or Next and
// discarded on any other status.
void ScrollNextEvent(EventCode&, uint8_t&, ModifierSet&) {
  if (Replaying_TreeProcs || queued == 0) return;
  switch (State_StimBase.runStatus) {
    case RunStatus::Run: HandleScrollEvent(queue[--queued], 0); break;
    case RunStatus::Wait:
    case RunStatus::Next: break;
    default: queued = 0; break;
  }
}

// --- items ----------------------------------------------------------------------------

void HandleTreeSelection() {
  // During macro playback, a click in the tree becomes event 11, which shows and analyses the
  // target. Otherwise mouse down maps to 1 and double click to 2.
  if (PlaybackActive_MacrosTools) {
    InterpretEvent_TreeDialog(11, 0);
    return;
  }
  if (ActiveKey_ModDialogTools == kEvMouseDown)
    InterpretEvent_TreeDialog(1, ActiveModifiers_ModDialogTools);
  else if (ActiveKey_ModDialogTools == kEvDoubleClick)
    InterpretEvent_TreeDialog(2, ActiveModifiers_ModDialogTools);
}

// With no target these buttons do nothing.
void MarkIt() {
  if (H().selectedTarget != nullptr) MarkAllChildren_TreeTools(H(), H().selectedTarget, true);
}
void UnmarkIt() {
  if (H().selectedTarget != nullptr) UnmarkAllChildren_TreeTools(H(), H().selectedTarget, true);
}
void ShowChildren() {
  if (H().selectedTarget != nullptr) ShowChildren_TreeTools(H(), true);
}
void HideChildren() {
  if (H().selectedTarget != nullptr) HideChildren_TreeTools(H(), true);
}
void Show() { ShowTarget_TreeProcs(); }
void MarkName() { MarkByName_TreeProcs(); }
void Text() { TreeText_TreeProcs(); }
void Label() { TreeLabel_TreeProcs(); }

// Keeps Tracing inside the shown range, so Tracing 4 with levels 1 to 3 becomes 3. std::clamp
// needs LowShow <= HighShow, which CheckLevels and the limit setters keep.
void CheckTracing() {
  SettingsRecord& s = Settings_Setup;
  s.Tracing = std::clamp(s.Tracing, s.LowShow, s.HighShow);
}

// Requests both a rebuild and a reselect. The tracing list is redrawn only if clamping changed it,
// and the applied levels are recorded before the window is reset.
void LevelsChanged() {
  H().viewLimit1 = H().viewLimit2 = 1;
  const uint8_t tracing = Settings_Setup.Tracing;
  CheckTracing();
  if (tracing != Settings_Setup.Tracing) Redraw(kTracing_TreeDialog);
  shownLow = Settings_Setup.LowShow;
  shownHigh = Settings_Setup.HighShow;
  ResetTreeWindow_TreeDialog();
}

// While a list choice is still in progress, the limit handlers wait.
bool StillChoosing() { return ActiveSelectionMode_ModDialogTools == kSelectionChoosing; }

// Raising the low limit above the high one drags the high one up with it.
void SetLowLimit() {
  SettingsRecord& s = Settings_Setup;
  if (StillChoosing() || s.LowShow == shownLow) return;
  if (s.HighShow < s.LowShow) {
    s.HighShow = s.LowShow;
    Redraw(kHighShow_TreeDialog);
  }
  LevelsChanged();
}

// Lowering the high limit below the low one drags the low one down with it.
void SetHighLimit() {
  SettingsRecord& s = Settings_Setup;
  if (StillChoosing() || s.HighShow == shownHigh) return;
  if (s.LowShow > s.HighShow) {
    s.LowShow = s.HighShow;
    Redraw(kLowShow_TreeDialog);
  }
  LevelsChanged();
}

void SetTracing() { CheckTracing(); }

// ShowLevel sets folding depth: groups open above 1, series above 2, sweeps above 3. ShowLevel 2
// opens every group but folds its series and sweeps; the root's own setting is left alone.
void ApplyVisible() {
  TreeNode root = H().pulsedRoot;
  if (root == nullptr) return;
  const uint8_t depth = Settings_Setup.ShowLevel;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    TreeNode group = Get_Tree(root, g);
    SetShowChildren_Tree(group, depth > 1);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      SetShowChildren_Tree(series, depth > 2);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) SetShowChildren_Tree(Get_Tree(series, w), depth > 3);
    }
  }
  UpdateTreeWindow_TreeProcs();
}

// Passes the chosen list entry to the installed hook.
void SwitchWindow() { hooks.listSwitch(switchValue); }

// --- layout ------------------------------------------------------------------------------

void SetRect(int32_t item, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Coordinates are truncated to 16 bits.
  Rect16& r = D.Items[item]->Rect;
  r.left = int16_t(left);
  r.top = int16_t(top);
  r.right = int16_t(right);
  r.bottom = int16_t(bottom);
}

// The top inset t scales with the screen factor (36 at factor 1), and height is kept at least t +
// 85 so the six right-hand buttons fit. Example with a 300 by 200 dialog at factor 1: the tree
// spans 0,36 to 285,185, and the up arrow spans 286,66 to 300,80.
void FillWindowAndScrollFields() {
  const Rect16 bounds = D.Items[0]->Rect;
  const int32_t t = int32_t(std::lround(36 * ScreenFactor_MacEnv));
  const int32_t w = bounds.right - bounds.left;
  const int32_t h = std::max<int32_t>(bounds.bottom - bounds.top, t + 85);
  SetRect(kTreeSelect_TreeDialog, 0, t, w - 15, h - 15);
  SetRect(kScrollHome_TreeDialog, w - 14, t, w, t + 14);
  SetRect(kScrollPageUp_TreeDialog, w - 14, t + 15, w, t + 29);
  SetRect(kScrollUp_TreeDialog, w - 14, t + 30, w, t + 44);
  SetRect(kScrollDown_TreeDialog, w - 14, h - 59, w, h - 45);
  SetRect(kScrollPageDown_TreeDialog, w - 14, h - 44, w, h - 30);
  SetRect(kScrollEnd_TreeDialog, w - 14, h - 29, w, h - 15);
  SetRect(kResizeRectDown_TreeDialog, w - 14, h - 14, w, h);
  SetRect(kScrollLeft_TreeDialog, w - 44, h - 14, w - 30, h);
  SetRect(kScrollRight_TreeDialog, w - 29, h - 14, w - 15, h);
}

// The rectangles given here for the tree and step items are placeholders;
// FillWindowAndScrollFields overwrites them at the end.
void Fill() {
  using K = ItemKind;
  struct Row {
    int32_t item;
    K kind;
    const char* name;
    bool recordable;
    const char* text;
    int32_t x, y, width, height;
  };
  static constexpr Row kRows[] = {
      {kTreeSelect_TreeDialog, K::GWindow, "TreeSelect", true, "", 0, 200, 200, 160},
      {kShowIt_TreeDialog, K::Button, "ShowIt", true, "Show", 2, 33, 52, 14},
      {kMarkIt_TreeDialog, K::Button, "MarkIt", true, "Mark", 57, 33, 44, 14},
      {kUnmarkIt_TreeDialog, K::Button, "UnmarkIt", true, "Unmark", 104, 33, 48, 14},
      {kShowChildren_TreeDialog, K::Button, "ShowChildren", true, "", 156, 32, 13, 12},
      {kHideChildren_TreeDialog, K::Button, "HideChildren", true, "", 175, 32, 13, 12},
      {kNameString_TreeDialog, K::EditText, "NameString", true, "", 238, 32, 120, 12},
      {kMarkByName_TreeDialog, K::Button, "MarkByName", true, "Mark All", 193, 33, 44, 14},
      {kText_TreeDialog, K::Button, "Text", true, "Text", 2, 16, 52, 14},
      {kLabel_TreeDialog, K::Button, "Label", true, "Label", 57, 16, 44, 14},
      {kLowShow_TreeDialog, K::List, "LowShow", true, "", 140, 15, 44, 12},
      {kHighShow_TreeDialog, K::List, "HighShow", true, "", 208, 15, 44, 12},
      {kTracing_TreeDialog, K::List, "Tracing", true, "", 302, 15, 44, 12},
      {kVisible_TreeDialog, K::List, "Visible", true, "", 396, 15, 44, 12},
      {kApplyVisible_TreeDialog, K::Button, "ApplyVisible", true, "apply", 441, 16, 36, 14},
      {kRate_TreeDialog, K::Drag, "Rate", true, "", 428, 32, 44, 12},
      {kLowShowH_TreeDialog, K::Text, "LowShowH", false, "show", 106, 17, 33, 15},
      {kHighShowH_TreeDialog, K::Text, "HighShowH", false, "to", 186, 17, 22, 15},
      {kTracingH_TreeDialog, K::Text, "TracingH", false, "tracing", 256, 17, 46, 15},
      {kVisibleH_TreeDialog, K::Text, "VisibleH", false, "visible", 350, 17, 46, 15},
      {kRateH_TreeDialog, K::Text, "RateH", false, "repeat rate", 362, 34, 66, 15},
      {kScrollLeft_TreeDialog, K::User, "ScrollLeft", true, "", 0, 14, 14, 14},
      {kScrollRight_TreeDialog, K::User, "ScrollRight", true, "", 0, 14, 14, 14},
      {kScrollHome_TreeDialog, K::User, "ScrollHome", true, "", 0, 14, 14, 14},
      {kScrollPageUp_TreeDialog, K::User, "ScrollPageUp", true, "", 0, 14, 14, 14},
      {kScrollUp_TreeDialog, K::User, "ScrollUp", true, "", 0, 14, 14, 14},
      {kScrollDown_TreeDialog, K::User, "ScrollDown", true, "", 0, 14, 14, 14},
      {kScrollPageDown_TreeDialog, K::User, "ScrollPageDown", true, "", 0, 14, 14, 14},
      {kScrollEnd_TreeDialog, K::User, "ScrollEnd", true, "", 0, 14, 14, 14},
      {kResizeRectDown_TreeDialog, K::User, "ResizeRectDown", false, "", 0, 14, 14, 14},
      {kWindowSwitch_TreeDialog, K::List, "WindowSwitch", true, "", kSwitchLeft, 15, 120, 12},
  };
  for (const Row& r : kRows)
    FillTextField_ModDialogUt(D, r.item, r.kind, StrRef::FromC(r.name), r.recordable, StrRef::FromC(r.text), r.x,
                              r.y, r.width, r.height);
  // Relies on item numbering from ShowIt to RateH; the name field is then set back to 0.
  for (int32_t item = kShowIt_TreeDialog; item <= kRateH_TreeDialog; ++item) D.Items[item]->Justify = 1;
  for (int32_t item : {kNameString_TreeDialog}) D.Items[item]->Justify = 0;
  FillWindowAndScrollFields();
}

// Entries follow the levels in order, from root to trace.
void LevelList(int32_t item) {
  CreateMenuList_ModDialogUt(D, item, "");
  for (const char* level : {"Root", "Group", "Series", "Sweep", "Trace"})
    AddListItem_ModDialogUt(D, item, StrRef::FromC(level));
}

void Lists() {
  for (int32_t item : {kLowShow_TreeDialog, kHighShow_TreeDialog, kTracing_TreeDialog, kVisible_TreeDialog})
    LevelList(item);
  EnableItemInList_ModDialogUt(D, kVisible_TreeDialog, 1, false);
  CreateMenuList_ModDialogUt(D, kWindowSwitch_TreeDialog, "");
  // The hook fills the switch list only after the list has been created here.
  hooks.createWindowSwitchList(D, kWindowSwitch_TreeDialog);
}

// Connects each item to its value and action. The level lists write straight into the settings,
// and the step arrows share stepValue and DoScroll.
void BindItems() {
  SettingsRecord& s = Settings_Setup;
  FillProcField_ModDialogUt(D, kTreeSelect_TreeDialog, &treeValue, HandleTreeSelection, nullptr);
  // A drawing area takes no clicks of its own; this one selects.
  D.Items[kTreeSelect_TreeDialog]->Executable = true;
  FillProcField_ModDialogUt(D, kShowIt_TreeDialog, nullptr, Show, nullptr);
  FillProcField_ModDialogUt(D, kMarkIt_TreeDialog, nullptr, MarkIt, nullptr);
  FillProcField_ModDialogUt(D, kUnmarkIt_TreeDialog, nullptr, UnmarkIt, nullptr);
  FillProcField_ModDialogUt(D, kShowChildren_TreeDialog, nullptr, ShowChildren, nullptr);
  FillProcField_ModDialogUt(D, kHideChildren_TreeDialog, nullptr, HideChildren, nullptr);
  D.Items[kShowChildren_TreeDialog]->DrawProc = DownArrow_DialogUt;
  D.Items[kHideChildren_TreeDialog]->DrawProc = RightArrow_DialogUt;
  // The edit field's limit is the buffer size minus one, leaving room for the terminator; sizeof
  // needs LabelToMark_TreeProcs to be an array.
  FillEdittextField_ModDialogUt(D, kNameString_TreeDialog, LabelToMark_TreeProcs,
                                int32_t(sizeof LabelToMark_TreeProcs) - 1);
  FillProcField_ModDialogUt(D, kMarkByName_TreeDialog, nullptr, MarkName, nullptr);
  FillProcField_ModDialogUt(D, kText_TreeDialog, nullptr, Text, nullptr);
  FillProcField_ModDialogUt(D, kLabel_TreeDialog, nullptr, Label, nullptr);
  FillProcField_ModDialogUt(D, kLowShow_TreeDialog, &s.LowShow, SetLowLimit, nullptr);
  FillProcField_ModDialogUt(D, kHighShow_TreeDialog, &s.HighShow, SetHighLimit, nullptr);
  FillProcField_ModDialogUt(D, kTracing_TreeDialog, &s.Tracing, SetTracing, nullptr);
  FillProcField_ModDialogUt(D, kVisible_TreeDialog, &s.ShowLevel, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kApplyVisible_TreeDialog, nullptr, ApplyVisible, nullptr);
  FillDragField_ModDialogUt(D, kRate_TreeDialog, " s", 1, ItemValueType::Double, 6, 3, 0.001, 0.01, 1.0, 1.0, false,
                            0);
  // The drag field set up just above is bound here to the stored scroll rate.
  FillProcField_ModDialogUt(D, kRate_TreeDialog, &s.ScrollRate, nullptr, nullptr);
  for (int32_t item = kScrollLeft_TreeDialog; item <= kScrollEnd_TreeDialog; ++item)
    FillProcField_ModDialogUt(D, item, &stepValue, DoScroll, nullptr);
  D.Items[kScrollLeft_TreeDialog]->DrawProc = LeftArrow_DialogUt;
  D.Items[kScrollRight_TreeDialog]->DrawProc = RightArrow_DialogUt;
  for (int32_t item : {kScrollHome_TreeDialog, kScrollPageUp_TreeDialog, kScrollUp_TreeDialog})
    D.Items[item]->DrawProc = UpArrow_DialogUt;
  for (int32_t item : {kScrollDown_TreeDialog, kScrollPageDown_TreeDialog, kScrollEnd_TreeDialog})
    D.Items[item]->DrawProc = DownArrow_DialogUt;
  FillProcField_ModDialogUt(D, kWindowSwitch_TreeDialog, &switchValue, SwitchWindow, nullptr);
  // Every value these items hold is one byte.
  for (int32_t item : {kTreeSelect_TreeDialog, kLowShow_TreeDialog, kHighShow_TreeDialog, kTracing_TreeDialog,
                       kVisible_TreeDialog, kWindowSwitch_TreeDialog})
    D.Items[item]->ValueType = ItemValueType::Byte;
  for (int32_t item = kScrollLeft_TreeDialog; item <= kScrollEnd_TreeDialog; ++item)
    D.Items[item]->ValueType = ItemValueType::Byte;
}

// Step arrows and the resize box are shown only with an open file; the range relies on item
// numbering. The dialog updates once, and only on a change.
void ShowStepControls() {
  const bool open = FileOpen();
  bool changed = false;
  for (int32_t item = kScrollLeft_TreeDialog; item <= kResizeRectDown_TreeDialog; ++item) {
    if (D.Items[item]->Visible == open) continue;
    D.Items[item]->Visible = open;
    changed = true;
  }
  if (changed && D.Open) Update_ModDialog(&D);
}

void ButtonColours() {
  const RGBColor_Setup& c = Settings_Setup.ButtonRGB;
  for (int32_t item : {kShowChildren_TreeDialog, kHideChildren_TreeDialog})
    D.Items[item]->BackColor = RGBColor{c.red, c.green, c.blue};
}

// --- handlers -------------------------------------------------------------------------------

bool HelpProc(int32_t item) {
  const bool guarded = item == kTreeSelect_TreeDialog || item == kShowIt_TreeDialog ||
                       (item >= kScrollLeft_TreeDialog && item <= kScrollEnd_TreeDialog);
  if (!guarded) return false;
  if (State_StimBase.runStatus == RunStatus::Wait) {
    WriteAlertLine_TermIO("## Cannot start a new process while waiting... ## ");
    return true;
  }
  if (State_StimBase.acquiring && !PlaybackActive_MacrosTools) {
    WriteAlertLine_TermIO("## Cannot select while acquiring... ## ");
    return true;
  }
  return false;
}

// Packed dialogs ignore resizing. Otherwise the items are laid out again, the tree's drawing
// window is recreated, the size is stored, and a rebuild is requested if a view exists.
void ResizeProc(int32_t) {
  if (D.Packed) return;
  FillWindowAndScrollFields();
  CreateItemWindow_ModDialogUt(D, kTreeSelect_TreeDialog);
  const Rect16 r = D.Items[0]->Rect;
  Settings_Setup.TreeWidth = int16_t(r.right - r.left);
  Settings_Setup.TreeHeight = int16_t(r.bottom - r.top);
  if (View() != nullptr) {
    H().viewLimit1 = H().viewLimit2 = 1;
    D.Changed = true;
  }
}

// Clipboard copies from this window go to the tree's copy routine.
void Activate() {
  SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_TreeProcs, false, nullptr);
  ShowStepControls();
}

// Forces a selection reset before each update.
void PrepareUpdate() {
  H().viewLimit2 = 1;
  DoResetTreeWindow(false);
}

// Hides the dialog rather than closing it.
bool HideDialog(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

// Moves by the offset from the current position, so a second call with the same direction moves by
// 0; from -600 into view moves by 1080.
void MoveSwitch(bool intoView) {
  const int32_t left = intoView ? 480 : kSwitchLeft;
  DialogItem& it = *D.Items[kWindowSwitch_TreeDialog];
  RepositionItem_ModDialogUt(D, kWindowSwitch_TreeDialog, left - it.Rect.left, 0);
  Update_ModDialog(&D);
}

// Always returns true; a closed dialog ignores every message.
bool Broadcast(int32_t message) {
  if (!D.Open) return true;
  switch (message) {
    case 1: Update_ModDialog(&D); break;
    case kColourReset:
      SetDialogColors_DialogUt(&D);
      ButtonColours();
      Update_ModDialog(&D);
      break;
    case kFontReset:
      H().viewLimit1 = H().viewLimit2 = 1;
      Update_ModDialog(&D);
      break;
    case kConfigOn: MoveSwitch(true); break;
    case kConfigOff: MoveSwitch(false); break;
    default: break;
  }
  return true;
}

// The level stepping of a moving target: `event` while `level`, counted per
// step, is below "Tracing" and each step is taken.
void StepWhileBelowTracing(uint8_t event, int32_t level) {
  // Stops when a step fails or leaves the target unchanged, and never goes past level 4. Level 2
  // with Tracing 4 takes at most two steps.
  for (int32_t l = level; l < Settings_Setup.Tracing && l < 5; ++l) {
    const TreeNode before = H().selectedTarget;
    if (!ProcessTreeSelection(event, 0) || H().selectedTarget == before) return;
  }
}

}  // namespace

// Null members fall back to the no-op defaults.
void InstallNeighbourHooks_TreeDialog(const NeighbourHooks_TreeDialog& h) {
  hooks.createWindowSwitchList =
      h.createWindowSwitchList != nullptr ? h.createWindowSwitchList : kDefaults.createWindowSwitchList;
  hooks.listSwitch = h.listSwitch != nullptr ? h.listSwitch : kDefaults.listSwitch;
}

void InitModule_TreeDialog() {
  treeValue = stepValue = switchValue = 0;
  queued = 0;
  ClearRecord_ModDialogUt(D);
}

// Does nothing if the dialog is already open. The sizes are raised to their minimums. Levels are
// checked before tracing because clamping needs a valid range. After creation it binds items, lays
// out, creates the tree window, installs handlers and forces a full rebuild.
bool Initialize_TreeDialog() {
  if (D.Open) return true;
  // The program holds a family of trees before any data file is open: a
  // series run without storing and an electrochemical method's text need them.
  if (H().pulsedTree == nullptr && !CreateTrees_TreeTools(H())) return false;
  SettingsRecord& s = Settings_Setup;
  s.TreeWidth = std::max<int16_t>(s.TreeWidth, kMinWidth);
  s.TreeHeight = std::max<int16_t>(s.TreeHeight, kMinHeight);
  CheckLevels();
  CheckTracing();
  shownLow = s.LowShow;
  shownHigh = s.HighShow;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Replay", "Replay", s.DialogFont, s.DialogFontSize,
                                    kItems_TreeDialog, s.TreeLeft, s.TreeTop + s.TreeHeight, s.TreeWidth,
                                    s.TreeHeight, kLayoutVersion)) {
    OK_Alert("Cannot setup Replay Dialog");
    return false;
  }
  const bool show = s.TreeShow;
  if (!Initialize_ModDialog(D, 0, Fill, Lists, true, true, show, show, false, "Replay")) {
    OK_Alert("Cannot initialize Replay Dialog");
    return false;
  }
  D.Resizable = true;
  BindItems();
  ButtonColours();
  FillWindowAndScrollFields();
  CreateItemWindow_ModDialogUt(D, kTreeSelect_TreeDialog);
  SetMaxZoom_ModDialogUt(&D, s.TreeLeft, s.TreeTop, kZoomWidth, s.TreeHeight, false, false);
  SetProcs_ModDialog(D, HelpProc, ResizeProc, Activate, nullptr, ScrollNextEvent, nullptr, nullptr, PrepareUpdate,
                     HideDialog, Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "Replay");
  ShowStepControls();
  H().viewLimit1 = H().viewLimit2 = 1;
  DoResetTreeWindow(true);
  return true;
}

// Dropping the view pointer lets a later initialisation attach viewStorage afresh.
void Shutdown_TreeDialog() {
  Shutdown_ModDialog(D);
  View() = nullptr;
}

// Shown only while the dialog exists and a file is open.
void ShowWindow_TreeDialog() {
  if (!D.Open || !FileOpen()) return;
  Show_ModDialog(&D);
  ResetTreeWindow_TreeDialog();
}

void BringToFront_TreeDialog() {
  if (D.Open) BringToFront_ModDialog(&D);
}

// Acts only when writing to the record; a closed dialog is recorded as not shown.
void ScaleDialogPos_TreeDialog(bool toRecord) {
  if (!toRecord) return;
  SettingsRecord& s = Settings_Setup;
  if (!D.Open) {
    s.TreeShow = false;
    return;
  }
  int32_t left = 0, top = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(&D, left, top, width, height);
  s.TreeLeft = int16_t(left);
  s.TreeTop = int16_t(top);
  s.TreeWidth = int16_t(width);
  s.TreeHeight = int16_t(height);
  s.TreeShow = D.Visible;
}

// Keeps the view but re-applies the selection, clearing the window first.
void FileOpenedOrMerged_TreeDialog() {
  if (!D.Open) return;
  ShowStepControls();
  H().viewLimit2 = 1;
  DoResetTreeWindow(true);
}

// The view is dropped and both flags set even with the dialog closed, so the next reset rebuilds
// from scratch.
void FileClosed_TreeDialog() {
  View() = nullptr;
  H().viewLimit1 = H().viewLimit2 = 1;
  if (!D.Open) return;
  ShowStepControls();
  if (TreeWindow() != nullptr) ClearWindow_Graphics(TreeWindow());
}

void ResetTreeWindow_TreeDialog() {
  H().viewLimit2 = 1;
  DoResetTreeWindow(true);
}

void ResetSelection_TreeDialog() { DoResetSelection(); }

void NewSelection_TreeDialog(TreeNode node, bool clear) {
  // A null node is ignored. Both the start and the target become the node.
  if (node == nullptr) return;
  // A target inside a folded subtree would not be drawn and the view would
  // fall back to its top node: its ancestors are unfolded first.
  for (TreeNode a = GetParent_Tree(node); a != nullptr; a = GetParent_Tree(a)) SetShowChildren_Tree(a, true);
  TreeHandle& h = H();
  h.selectionStart = h.selectedTarget = node;
  h.viewLimit2 = 1;
  DoResetTreeWindow(clear);
}

void MoveRight_TreeDialog(int32_t level) { StepWhileBelowTracing(6, level); }

void MoveLeft_TreeDialog(int32_t level) { StepWhileBelowTracing(5, level); }

// Acts only offline, for levels 1 to 4, when the node differs from the handle's relative at that
// level, that level is the target level, and Tracing reaches it. With the parent unfolded, event 4
// takes one step. Otherwise event 5 is applied up to five times, until the target's parent is
// unfolded. Either way it then moves right from the target level.
void MoveSelection_TreeDialog(TreeNode parent, TreeNode node, int32_t level, bool offline) {
  TreeHandle& h = H();
  if (offline && level >= 1 && level <= 4) {
    const TreeNode relatives[5] = {h.root, h.group, h.series, h.sweep, h.trace};
    if (node != relatives[level] && level == h.targetLevel && Settings_Setup.Tracing >= level) {
      if (GetShowChildren_Tree(parent)) {
        ProcessTreeSelection(4, 0);
      } else {
        for (int32_t guard = 0; guard < 5 && h.selectedTarget != nullptr; ++guard) {
          if (!ProcessTreeSelection(5, 0)) break;
          TreeNode above = GetParent_Tree(h.selectedTarget);
          if (above == nullptr || GetShowChildren_Tree(above)) break;
        }
      }
    }
  }
  MoveRight_TreeDialog(h.targetLevel);
}

// Event 0 is a no-op that succeeds; replaying or acquiring refuses. Replay applies to a double
// click, or to AutoShow once the target level reaches Tracing. Events 2, 4, 6 and 11 then show and
// analyse and refresh the items; event 3 shows without refreshing; all other cases only refresh.
// Click marks apply only to event 1, after success.
bool InterpretEvent_TreeDialog(uint8_t event, uint8_t modifiers) {
  if (event == 0) return true;
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  if (State_StimBase.acquiring) {
    WriteAlertLine_TermIO("Cannot replay while acquiring... ");
    return false;
  }
  if (!ProcessTreeSelection(event, modifiers)) return false;
  const bool replay = event == 2 || (Settings_Setup.AutoShow && H().targetLevel >= Settings_Setup.Tracing);
  bool ok = true;
  if (replay && (event == 2 || event == 4 || event == 6 || event == 11)) {
    ok = ShowAndAnalyze_TreeProcs(true, true);
    UpdateTargetAndItems();
  } else if (replay && event == 3) {
    ok = ShowAndAnalyze_TreeProcs(true, false);
  } else {
    UpdateTargetAndItems();
  }
  if (!ok) return false;
  if (event == 1) ApplyClickMarks(modifiers);
  return true;
}

void PressStep_TreeDialog(int32_t item, uint8_t modifiers) {
  if (Replaying_TreeProcs) {
    // While replaying, presses are queued up to kQueueLength, and extra ones are dropped.
    if (queued < kQueueLength) queue[queued++] = item;
    return;
  }
  HandleScrollEvent(item, modifiers);
}

int32_t QueuedSteps_TreeDialog() { return queued; }
