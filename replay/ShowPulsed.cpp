/*
 * Builds and runs the Parameters dialog from the item records of ShowPulsedFill. Field values live
 * in Value_ShowPulsedBase, and checkbox flags live in four flag groups of ShowPulsedBase;
 * positions 0 to 20 of group 1 also hold the window's own state (collapsed pane, edited group,
 * info group choice). Initialize_ShowPulsed creates the dialog, binds items to values and actions,
 * assigns items to panes, picks the edited group from group 1, and shows the saved pane. Whenever
 * FlagsPtr_ShowPulsedBase changes, SetActiveBlock_55 must rebind the checkboxes, or they keep
 * writing the old group. Outside hooks default to no-ops until InstallHooks_ShowPulsed replaces
 * them.
 */
#include "replay/ShowPulsed.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "replay/ShowAmplifier.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>

DialogRecord Dialog_ShowPulsed;

namespace {

constexpr int32_t kLayoutVersion = 1;
// The seven pane buttons; entry i belongs to pane i+1, an order shared by FillProcs_84, SetPanes
// and ShowCollapsedPane_64.
constexpr int32_t kPaneItems[] = {948, 949, 950, 951, 952, 953, 954};

DialogRecord& D = Dialog_ShowPulsed;
// Indexed 0 to kItems_ShowPulsedBase, like D.Items.
DialogItemPtr items[kItems_ShowPulsedBase + 1];

// The last expanded pane, 1 to 7, reopened when the collapsed view is left.
int32_t LastActivePane_8 = 1;
bool AllowAddingSolutions_9 = false;
// Entries 1 to 7 back the pane buttons; entry 0 is not bound.
uint8_t paneValues[8] = {};
uint8_t switchValue = 0;

void NoSwitchList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
bool NotFound(int32_t) { return false; }
void NoEditor(StrRef, int32_t, bool) {}
bool NoScan(TreeNode, ScanParams_ShowPulsed&) { return false; }
const Hooks_ShowPulsed kDefaults{NoSwitchList, NoSwitch, NotFound, NoEditor, NoScan};
Hooks_ShowPulsed hooks = kDefaults;

TreeHandle& H() { return State_StimBase.handle; }
// Guards every item access: the dialog is open, the index is in range, and the item is of a known
// kind.
bool Exists(int32_t item) { return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown; }

void Redraw(int32_t item) {
  if (D.Open && D.Visible && Exists(item)) UpdateItem_ModDialog(&D, item);
}

// --- flag groups -----------------------------------------------------------------------

void AssignFlagPtr_53() {
  // Each field row takes three items p, p+1, p+2 (p = 21, 24, …, 924); its two checkboxes bind one
  // flag lower, so for row 21 item 22 uses flags[21] and item 23 uses flags[22].
  if (!D.Open) return;
  uint8_t* flags = FlagsPtr_ShowPulsedBase;
  for (int32_t p = 21; p <= 924; p += 3) {
    if (Exists(p + 1)) D.Items[p + 1]->ValueRef = &flags[p];
    if (Exists(p + 2)) D.Items[p + 2]->ValueRef = &flags[p + 1];
  }
  // The two single checkboxes follow the same one-lower rule: 925 uses flag 924 and 754 uses flag
  // 753.
  if (Exists(925)) D.Items[925]->ValueRef = &flags[924];
  if (Exists(754)) D.Items[754]->ValueRef = &flags[753];
  // The level rows' checkboxes bind to their own index, without the shift of the field rows.
  for (int32_t level = 927; level <= 945; level += 3) {
    if (Exists(level)) D.Items[level]->ValueRef = &flags[level];
    if (Exists(level + 1)) D.Items[level + 1]->ValueRef = &flags[level + 1];
  }
}

void SetActiveBlock_55(int32_t group) {
  uint8_t* one = FlagGroup_ShowPulsedBase(1);
  // Exactly one of positions 3 to 6 of group 1 marks the edited group; for group 3, one[5] is set
  // to 1 and the others to 0.
  for (int32_t g = 1; g <= 4; ++g) one[2 + g] = g == group ? 1 : 0;
  FlagsPtr_ShowPulsedBase = FlagGroup_ShowPulsedBase(group);
  AssignFlagPtr_53();
}

void SetFlagBlock_54() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  // Items 3 to 6 are the group buttons; item 3 selects group 1.
  if (item < 3 || item > 6) return;
  SetActiveBlock_55(item - 2);
  Update_ModDialog(&D);
}

// The defaults go to the group being edited, as the button promises; group 1
// keeps its flags when another group is edited.
void DoDefaultFlags_66() {
  uint8_t* one = FlagGroup_ShowPulsedBase(1);
  uint8_t kept[kFlagGroupSize_ShowPulsedBase];
  std::copy(one, one + kFlagGroupSize_ShowPulsedBase, kept);
  // Only the field and level flags are cleared before the defaults are written into group 1.
  std::fill(one + 21, one + 955, uint8_t{0});
  SetDefaultFlags_65();
  uint8_t* edited = FlagsPtr_ShowPulsedBase;
  // When group 1 itself is edited, the defaults are already in place; otherwise they move to the
  // edited group and group 1 gets its saved flags back.
  if (edited != one) {
    std::copy(one + 21, one + 955, edited + 21);
    std::copy(kept, kept + kFlagGroupSize_ShowPulsedBase, one);
  }
  Update_ModDialog(&D);
}

void DoClearAllFlags_67() {
  // Clears the edited group's field and level flags; positions 0 to 20 keep the window's state.
  std::fill(FlagsPtr_ShowPulsedBase + 21, FlagsPtr_ShowPulsedBase + 955, uint8_t{0});
  Update_ModDialog(&D);
}

void DoCopyFlags_68(int32_t source) {
  // Copies only when the selection mode is kSelectionFinal, and never onto the group itself.
  if (GetSelectionMode_ModDialog() != kSelectionFinal) return;
  const int32_t edited = EditedGroup_ShowPulsed();
  if (source == edited) return;
  // The window's own state (positions 0 to 20 of group 1) stays with the
  // window: only the flags of the fields and levels are copied.
  const uint8_t* from = FlagGroup_ShowPulsedBase(source);
  std::copy(from + 21, from + kFlagGroupSize_ShowPulsedBase, FlagGroup_ShowPulsedBase(edited) + 21);
  Update_ModDialog(&D);
}
void DoCopyFlag0_69() { DoCopyFlags_68(1); }
void DoCopyFlag1_70() { DoCopyFlags_68(2); }
void DoCopyFlag2_71() { DoCopyFlags_68(3); }
void DoCopyFlag3_72() { DoCopyFlags_68(4); }

// --- panes -------------------------------------------------------------------------------

void ShowCollapsedPane_64() {
  const int32_t active = D.ActivePane;
  // From an expanded pane (1 to 7) the pane is remembered and the collapsed view (item 2) is
  // shown; from the collapsed view the remembered pane returns, so LastActivePane_8 = 5 selects
  // kPaneItems[4], item 952.
  if (active >= 1 && active <= 7) {
    LastActivePane_8 = active;
    SetPane_56(2);
  } else {
    SetPane_56(kPaneItems[std::clamp(LastActivePane_8, 1, 7) - 1]);
  }
}
void ShowRootPane_57() { SetPane_56(948); }
void ShowGroupPane_58() { SetPane_56(949); }
void ShowSeriesPane_59() { SetPane_56(950); }
void ShowSweepPane_60() { SetPane_56(951); }
void ShowTracePane_61() { SetPane_56(952); }
void ShowAmplPane_62() { SetPane_56(953); }
void ShowSecmPane_63() { SetPane_56(954); }

// --- editing -------------------------------------------------------------------------------

void RefreshText(int32_t item, StrRef text) {
  // The text goes to the value store and to the item's own text, cut to kNameLength_ModDialog - 1
  // characters.
  Assign_Strings(Value_ShowPulsedBase(item).text, text);
  if (Exists(item)) Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), text);
  Redraw(item);
}

void DoRootText_41() {
  TreeNode root = LastTarget_ShowPulsed(0);
  // The item is refreshed only when a target exists and the tree procedure reports a changed text.
  if (root != nullptr && SetRootText_TreeProcs(root))
    RefreshText(60, static_cast<PulsedRoot*>(root)->rootText);
}
void DoGroupText_42() {
  TreeNode group = LastTarget_ShowPulsed(1);
  if (group != nullptr && SetGroupText_TreeProcs(group))
    RefreshText(138, static_cast<PulsedGroup*>(group)->text);
}
void DoGroupLabel_43() {}
void DoComment_44() {
  TreeNode series = LastTarget_ShowPulsed(2);
  if (series != nullptr && SetSeriesComment_TreeProcs(series))
    RefreshText(183, static_cast<PulsedSeries*>(series)->comment);
}

const char* ExtTitle() { return ProgramKind_StimBase == 2 ? "Solution" : "External Solution"; }
// Items 489 and 495 hold the shown trace's internal and external solution numbers.
void EditTraceIntSol_74() { EditSolution_73("Internal Solution", Value_ShowPulsedBase(489).integer, true); }
void EditTraceExtSol_75() { EditSolution_73(StrRef::FromC(ExtTitle()), Value_ShowPulsedBase(495).integer, false); }

void SwitchToWindow_78() { hooks.listSwitch(switchValue); }

// --- handlers ------------------------------------------------------------------------------

bool CheckModification_76(int32_t item) {
  // A true answer goes with each refusal, false lets the change through; hidden, disabled or
  // missing items are refused without a message.
  if (!Exists(item) || !IsVisible_ModDialog(&D, item) || !D.Items[item]->Enabled) return true;
  // Value items are the first of each row triple (21, 24, …); checkboxes such as 22 stay editable
  // on a read-only file.
  const bool valueItem = item >= 21 && item <= 926 && (item - 21) % 3 == 0;
  if (H().dataFile.open && !H().writable && valueItem) {
    if (State_StimBase.acquiring || State_StimBase.protocolRunning) {
      WriteAlertLine_TermIO("Cannot modify: still executing or acquiring... ");
      return true;
    }
    // The three text items pass even on a read-only file; their actions go through the tree
    // procedures.
    if (item == 60 || item == 138 || item == 183) return false;
    Beep_Alert();
    OK_Alert("Cannot modify: data file opened read-only.");
    return true;
  }
  // Item 18 writes the marked targets to a file; it is refused during acquisition, whatever the
  // file's mode.
  if (item == 18 && State_StimBase.acquiring) {
    WriteAlertLine_TermIO("Cannot output: still acquiring... ");
    return true;
  }
  return false;
}

void Activate_80() {
  // Each activation registers this window's copy procedure with the clipboard.
  SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_79, false, nullptr);
  Update_ShowPulsed();
}

bool HideDialog_77(int32_t) {
  // Only hides the window; the dialog stays open and keeps its bindings.
  Hide_ModDialog(&D);
  return true;
}

bool BroadcastCall_81(int32_t message) {
  // Broadcasts to a closed dialog and unknown messages are accepted without effect; message 5
  // redraws only the hide icon, message 6 the whole window.
  if (!D.Open) return true;
  switch (message) {
    case 1: Update_ModDialog(&D); break;
    case 2:
      SetColors_DialogUt(&D, CustomColors_ShowPulsedFill);
      Update_ModDialog(&D);
      break;
    case 3:
      SetFont_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    case 5:
      MoveHideIcon_DialogUt(*D.Items[955], true);
      Redraw(955);
      break;
    case 6:
      MoveHideIcon_DialogUt(*D.Items[955], false);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

void DrawFramedList_82(int32_t item) {
  GetPopupText_ModDialogIcons(item);
  DrawFrameRect_53(item);
}

void FillProcs_84() {
  uint8_t* one = FlagGroup_ShowPulsedBase(1);
  auto bind = [](int32_t item, void* value, Proc_ModDialog action, ItemValueType type) {
    // Missing items are skipped; with no value the item gets only its action, and its value type
    // is left as it was.
    if (!Exists(item)) return;
    FillProcField_ModDialogUt(D, item, value, action, nullptr);
    if (value != nullptr) D.Items[item]->ValueType = type;
  };
  using VT = ItemValueType;
  // Position 2 of group 1 holds the collapsed state that Initialize_ShowPulsed and SetPane_56 read
  // back.
  bind(2, &one[2], ShowCollapsedPane_64, VT::Byte);
  // The buttons write one[3..6] themselves, then SetFlagBlock_54 takes the group from the active
  // item.
  for (int32_t item = 3; item <= 6; ++item) bind(item, &one[item], SetFlagBlock_54, VT::Byte);
  // Position 7 is the info group choice read by InfoGroup_ShowPulsed and SetPane_56.
  bind(7, &one[7], nullptr, VT::Byte);
  bind(10, nullptr, DoCopyFlag0_69, VT::Byte);
  bind(11, nullptr, DoCopyFlag1_70, VT::Byte);
  bind(12, nullptr, DoCopyFlag2_71, VT::Byte);
  bind(13, nullptr, DoCopyFlag3_72, VT::Byte);
  bind(15, nullptr, DoTargetToNotebook_37, VT::Byte);
  bind(16, nullptr, DoMarkedToNotebook_38, VT::Byte);
  bind(17, nullptr, DoTargetToFile_39, VT::Byte);
  bind(18, nullptr, DoMarkedToFile_40, VT::Byte);
  bind(19, nullptr, DoDefaultFlags_66, VT::Byte);
  bind(20, nullptr, DoClearAllFlags_67, VT::Byte);
  bind(60, nullptr, DoRootText_41, VT::Byte);
  bind(138, nullptr, DoGroupText_42, VT::Byte);
  bind(66, nullptr, DoGroupLabel_43, VT::Byte);
  bind(183, nullptr, DoComment_44, VT::Byte);
  bind(1, nullptr, EditTraceIntSol_74, VT::Byte);
  bind(9, nullptr, EditTraceExtSol_75, VT::Byte);
  const Proc_ModDialog panes[] = {ShowRootPane_57,  ShowGroupPane_58, ShowSeriesPane_59, ShowSweepPane_60,
                                  ShowTracePane_61, ShowAmplPane_62,  ShowSecmPane_63};
  for (int32_t i = 0; i < 7; ++i) bind(kPaneItems[i], &paneValues[i + 1], panes[i], VT::Byte);
  bind(955, &switchValue, SwitchToWindow_78, VT::Byte);
  for (int32_t item : {60, 66, 138, 183})
    if (Exists(item)) D.Items[item]->DrawProc = DropShadow_ModDialogIcons;
  // Every list item except the group choice (7) and the window switch (955) gets the framed
  // drawing.
  for (int32_t item = 1; item <= kItems_ShowPulsedBase; ++item)
    if (Exists(item) && D.Items[item]->Kind == ItemKind::List && item != 7 && item != 955)
      D.Items[item]->DrawProc = DrawFramedList_82;
  // Value items show the value store; the checkboxes the flags.
  for (const FieldFormatEntry_ShowPulsedFill& f : Formats_ShowPulsedFill()) {
    FieldValue_ShowPulsedBase& v = Value_ShowPulsedBase(f.position);
    // The value store carries the unit to the item whenever a target is
    // shown: it starts with the row's own unit, which a target may replace.
    Assign_Strings(v.unit, f.unit);
    // Integer rows bind to the integer slot as Int32 with integer dragging; all others bind to the
    // real slot as Double.
    if (f.format == FieldFormat_ShowPulsedFill::Integer) {
      FillDragLInt_ShowPulsedFill(f.position);
      bind(f.position, &v.integer, nullptr, VT::Int32);
    } else {
      FillDragLReal_ShowPulsedFill(f.position, f.unit, 3, 7, 7);
      bind(f.position, &v.real, nullptr, VT::Double);
    }
  }
  // Only the value types are set here; the flag pointers come from AssignFlagPtr_53 once a group
  // is active.
  for (int32_t p = 21; p <= 924; p += 3) {
    if (Exists(p + 1)) D.Items[p + 1]->ValueType = VT::Byte;
    if (Exists(p + 2)) D.Items[p + 2]->ValueType = VT::Byte;
  }
  for (int32_t item : {754, 925}) if (Exists(item)) D.Items[item]->ValueType = VT::Byte;
  for (int32_t level = 927; level <= 945; level += 3)
    for (int32_t item : {level, level + 1}) if (Exists(item)) D.Items[item]->ValueType = VT::Byte;
}

void SetPanes() {
  // Each entry is pane, first item, last item; pane 6 gets 756 to 926 and pane 7 gets 606 to 755,
  // out of item order.
  const int32_t ranges[][3] = {{1, 21, 62},   {2, 63, 140},  {3, 141, 251}, {4, 252, 392},
                               {5, 393, 605}, {6, 756, 926}, {7, 606, 755}};
  for (const auto& r : ranges) SetPaneRange_ModDialogUt(D, r[0], r[1], r[2]);
  // Each level's title row belongs to its level's pane.
  const int32_t titles[][2] = {{1, 945}, {2, 942}, {3, 939}, {4, 936}, {5, 933}, {6, 927}, {7, 930}};
  // Each title takes three items, so {1, 945} puts items 945 to 947 into pane 1.
  for (const auto& t : titles) SetPaneRange_ModDialogUt(D, t[0], t[1], t[1] + 2);
  // The two solution items, 1 and 9, belong to pane 5, the trace pane.
  SetPaneRange_ModDialogUt(D, 5, 1, 1);
  SetPaneRange_ModDialogUt(D, 5, 9, 9);
  // Pane 0, the collapsed view, is owned by the collapse button, item 2.
  SetPaneOwner_ModDialogUt(D, 0, 2);
  for (int32_t i = 0; i < 7; ++i) SetPaneOwner_ModDialogUt(D, i + 1, kPaneItems[i]);
}

}  // namespace

void InstallHooks_ShowPulsed(const Hooks_ShowPulsed& h) {
  // Each hook is replaced on its own: a null field keeps the default, so a partly filled record is
  // enough.
  hooks.createWindowSwitchList =
      h.createWindowSwitchList != nullptr ? h.createWindowSwitchList : kDefaults.createWindowSwitchList;
  hooks.listSwitch = h.listSwitch != nullptr ? h.listSwitch : kDefaults.listSwitch;
  hooks.locateSolution = h.locateSolution != nullptr ? h.locateSolution : kDefaults.locateSolution;
  hooks.editSolution = h.editSolution != nullptr ? h.editSolution : kDefaults.editSolution;
  hooks.scanParameters = h.scanParameters != nullptr ? h.scanParameters : kDefaults.scanParameters;
}

const Hooks_ShowPulsed& InstalledHooks_ShowPulsed() { return hooks; }

void CreateWindowSwitch_ShowPulsed(DialogRecord& dialog, int32_t item) { hooks.createWindowSwitchList(dialog, item); }

void InitModule_ShowPulsed() {
  InitModule_ShowPulsedBase();
  ResetLastTarget_ShowPulsed();
  InvalidateLayout_ShowPulsedFill();
  LastActivePane_8 = 1;
  AllowAddingSolutions_9 = false;
  std::fill(std::begin(paneValues), std::end(paneValues), uint8_t{0});
  switchValue = 0;
  InstallInfoGroup_ShowPulsedProcs(InfoGroup_ShowPulsed);
  ClearRecord_ModDialogUt(D);
}

bool Initialize_ShowPulsed() {
  // A second call while the dialog is open does nothing.
  if (D.Open) return true;
  AllowAddingSolutions_9 = Exists_TellTaleFile("AllowAddingSolutions.On");
  // Position 0 is zero only before defaults were ever written; SetDefaultFlags_65 sets it to 1.
  if (FlagGroup_ShowPulsedBase(1)[0] == 0) SetDefaultFlags_65();
  // Fills DialogWidth_ShowPulsedFill and DialogHeight_ShowPulsedFill, which the record needs next.
  GetDialogSize_ShowPulsedFill();
  SettingsRecord& s = Settings_Setup;
  bool ok = InitializeRecord_ModDialogUt(D, items, true, true, "Parameters", "Parameters", s.DialogFont,
                                         s.DialogFontSize, kItems_ShowPulsedBase, s.ShowParamLeft,
                                         s.ShowParamTop + DialogHeight_ShowPulsedFill, DialogWidth_ShowPulsedFill,
                                         DialogHeight_ShowPulsedFill, kLayoutVersion);
  ok = ok && Initialize_ModDialog(D, 0, FillDialog_ShowPulsedFill, CreateLists_ShowPulsedFill, true, true, false,
                                  false, false, "Parameters");
  if (!ok) {
    OK_Alert("ShowPulsed: could not initialize");
    return false;
  }
  // Other modules reach the items through ItemVector_ShowPulsedBase; Shutdown_ShowPulsed nulls it
  // again.
  for (int32_t item = 0; item <= kItems_ShowPulsedBase; ++item) ItemVector_ShowPulsedBase[item] = D.Items[item];
  FillProcs_84();
  // The toolkit gives an open dialog its colours: the switches' "on" colour
  // among them.
  SetColors_DialogUt(&D, CustomColors_ShowPulsedFill);
  SetPanes();
  SetProcs_ModDialog(D, CheckModification_76, nullptr, Activate_80, nullptr, nullptr, nullptr, nullptr, nullptr,
                     HideDialog_77, BroadcastCall_81, nullptr);
  const uint8_t* one = FlagGroup_ShowPulsedBase(1);
  // The highest marked group wins here: one[5] set and one[6] clear gives group 3; with none
  // marked, group 1.
  SetActiveBlock_55(one[6] != 0 ? 4 : one[5] != 0 ? 3 : one[4] != 0 ? 2 : 1);
  // The solution items start hidden.
  for (int32_t item : {1, 9}) if (Exists(item)) D.Items[item]->Visible = false;
  SyncItems_ShowPulsed();
  // Reopens the collapsed view when it was saved, otherwise the series pane, item 950.
  if (one[2] != 0)
    ShowPaneItems_ShowPulsedFill(2, true, true);
  else
    ShowPaneItems_ShowPulsedFill(950, true, false);
  if (s.ShowParamShow) {
    Show_ModDialog(&D);
    BringToFront_ModDialog(&D);
  }
  StoreAndAlert_ModDialog(D, "Parameters");
  Update_ModDialog(&D);
  return true;
}

void Shutdown_ShowPulsed() {
  Shutdown_ModDialog(D);
  std::fill(std::begin(ItemVector_ShowPulsedBase), std::end(ItemVector_ShowPulsedBase), nullptr);
}

void ShowWindow_ShowPulsed() {
  if (!D.Open) return;
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ShowPulsed();
}

int32_t EditedGroup_ShowPulsed() {
  const uint8_t* one = FlagGroup_ShowPulsedBase(1);
  // The first marked of groups 1 to 3 wins; with none of them marked, group 4 is taken.
  for (int32_t g = 1; g <= 3; ++g)
    if (one[2 + g] != 0) return g;
  return 4;
}

void SetEditedGroup_ShowPulsed(int32_t group) {
  // Out-of-range groups are pulled in: 0 becomes 1 and 9 becomes 4.
  SetActiveBlock_55(std::clamp(group, 1, 4));
  if (D.Open) Update_ModDialog(&D);
}

void SetDefaultFlags_65() {
  uint8_t* g = FlagGroup_ShowPulsedBase(1);
  // Only sets flags and never clears any; position 0 marks defaults as written, and 942, 939, 936
  // and 933 are the title rows of panes 2 to 5.
  for (int32_t p : {0, 942, 939, 936, 933, 63, 75, 141, 144, 156, 159, 162, 252, 255, 267, 270, 393, 396, 414})
    g[p] = 1;
  SetDefaultFlags_ShowAmplifier();
}

// "Gr.3" and "Gr.4" select their own groups: a user who chose a group gets
// that group's flags.
uint8_t* InfoGroup_ShowPulsed() {
  // A choice of 0 to 3 selects groups 1 to 4, so 2 gives group 3; anything above 3 falls back to
  // group 1.
  const uint8_t choice = FlagGroup_ShowPulsedBase(1)[7];
  return FlagGroup_ShowPulsedBase(choice <= 3 ? choice + 1 : 1);
}

void SetPane_56(int32_t paneItem) {
  if (!D.Open) return;
  // A pending edit is settled before the items move.
  RestoreLastValue_ModDialog(&D);
  uint8_t* one = FlagGroup_ShowPulsedBase(1);
  const bool wasCollapsed = one[2] != 0;
  one[2] = paneItem == 2 ? 1 : 0;
  // With an info group chosen, the edited group follows it: one[7] = 2 edits group 3, and the min
  // caps larger values at group 4.
  if (one[7] != 0) SetActiveBlock_55(int32_t(std::min<uint8_t>(one[7], 3)) + 1);
  const bool visible = D.Visible;
  Hide_ModDialog(&D);
  // The last argument is true only when the view switched between collapsed and expanded.
  ShowPaneItems_ShowPulsedFill(paneItem, false, wasCollapsed != (one[2] != 0));
  if (visible) {
    Show_ModDialog(&D);
    BringToFront_ModDialog(&D);
  }
  // The items moved: what the other arrangement drew must go.
  DoUpdate_66(&D, true);
}

// Zero while the dialog is closed.
int32_t ActivePane_ShowPulsed() { return D.Open ? D.ActivePane : 0; }

void EditSolution_73(StrRef title, int32_t number, bool internal) {
  TreeNode trace = LastTarget_ShowPulsed(4);
  // A new number is asked for only when the tell-tale file allowed it, the data file is open and
  // writable, a solution tree exists and a trace is shown.
  const bool may = AllowAddingSolutions_9 && H().dataFile.open && H().writable && H().solutionTree != nullptr &&
                   trace != nullptr;
  int32_t answer = number;
  if (may) {
    char prompt[128];
    Assign_Strings(prompt, title);
    Concat_Strings(prompt, ": new index:");
    answer = Number_Alert(prompt, number);
  }
  // Without permission, or with the same number given back, only the editor opens, on the existing
  // number.
  if (!may || answer == number) {
    hooks.editSolution(title, number, true);
    return;
  }
  // A number the solution base does not hold would leave the traces naming
  // a solution that does not exist: it is stored only when the user says so.
  if (!hooks.locateSolution(answer)) {
    char message[160];
    Assign_Strings(message, title);
    Concat_Strings(message, " with index ");
    Integer_Decode(answer, message, 0);
    Concat_Strings(message, " not found. Store it anyway?");
    if (!YesNo_Alert(message, false)) return;
  }
  // The new number is stored first, so the editor and the refreshed items show it.
  SetSolutionNumber_ShowPulsed(trace, answer, internal);
  hooks.editSolution(title, answer, false);
  SetSolutions_50(trace);
  SyncItems_ShowPulsed();
  if (D.Open) Update_ModDialog(&D);
}
