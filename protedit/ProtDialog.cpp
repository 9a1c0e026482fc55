/*
 * Runs the protocol editor window, built on one dialog record `D` whose items are bound to
 * storage, a shared `Dispatch` procedure and per-item loaders. When an item changes, `Dispatch`
 * writes its value into the current protocol event. It rolls that back if the event's line would
 * be too long or a method check refuses it, and otherwise `Act` runs the item's own procedure. The
 * event list is drawn from `ProtocolSheet_2`, which `UpdateEventList_ProtDialog` rebuilds from the
 * scroll globals of the protocol base. Optional behaviour comes through `hooks`, which start as
 * no-op defaults and are replaced by `InstallHooks_ProtDialog`. `InitModules_ProtDialog` and then
 * `Initialize_ProtDialog` set the window up, and many entry points do nothing while `D` is not
 * open.
 */
#include "protedit/ProtDialog.h"

#include "amplifier/Amplifier.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "protedit/ProtEditBind.h"
#include "protedit/ProtEditInternal.h"
#include "protedit/ProtEditItems.h"
#include "protedit/ProtEditLayout.h"
#include "protedit/ProtEditLists.h"
#include "protedit/ProtEditMethodValues.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The window's record; inside this file it is reached through the alias `D`.
DialogRecord Dialog_ProtDialog;

namespace {

using K = ItemKind;
using VT = ItemValueType;

// Alias so every helper below works on the same record without naming the global.
DialogRecord& D = Dialog_ProtDialog;
// Item pointers handed to `InitializeRecord_ModDialogUt`; sized `Items_ProtEdit + 1` so the
// highest item number is a valid index.
DialogItemPtr ItemVector_ProtDialog[Items_ProtEdit + 1];

// The default hooks: no window switch list, no focus axis, no scan list, no debug pane and no
// Thales.
void NoSwitchList(DialogRecord&, int32_t) {}
bool NoFocusAxis() { return false; }
void NoScanModes(DialogRecord&, int32_t) {}
bool NoDebugPane() { return false; }
// The default method check accepts every value, so by default `Dispatch` rolls back a method item
// only when the line is too long.
bool AcceptMethod(ProtocolEventRecord&, int32_t) { return true; }
bool NoThales() { return false; }
std::string PeriodsLength(const EisPayload& eis) { return TimeText_ProtEdit(ImpedanceDuration_ProtEdit(eis)); }
// The initializer order must match the field order of `Hooks_ProtDialog`; the current ranges
// default to the amplifier's own query.
const Hooks_ProtDialog kDefaults{NoSwitchList,   NoFocusAxis,  NoScanModes, NoDebugPane, EIS_GetCurrentRanges_Amplifier,
                                 AcceptMethod, NoThales,     PeriodsLength};
// The live hook set; `InstallHooks_ProtDialog` overwrites it field by field.
Hooks_ProtDialog hooks = kDefaults;

// The text of the visible rows; each row ends with a return, the line end
// the list's text drawing breaks at.
constexpr int32_t kSheetHigh = 10241;
// Holds at most `kSheetHigh - 2` bytes of row text, so at least two zero bytes always end it.
char ProtocolSheet_2[kSheetHigh + 1];

// The window's own values.
int32_t protIndex = 0;
// Indexed 1 to 6, one per pool button (items 4, 6, …, 14); index 0 is not used by the bindings
// below.
uint8_t poolSwitches[7];
// The menu choices of the two insert popups; `Act` sets them back to 0 after each use so the
// popups show no choice.
uint8_t insertAfter = 0, insertBefore = 0;
uint8_t recordValue = 0, toggleValue = 0;
uint8_t switchValue = 0;
uint8_t ifRSource = 0;
// Edited with a limit of 31 characters, so the last byte stays zero.
char protName[32];
// The Command text as the pane last showed it: a text naming no item is
// set back to it.
char previousMacro[80];
// As `previousMacro`, for the Chain pane's protocol name.
char previousChain[80];
// The operations the SetDAC and Value panes last showed.
uint8_t previousDacOp = 0, previousValOp = 0, previousAmplMode = 0;

// Guard used by nearly every helper: the window is open, the item number is in range and the item
// has a known kind.
bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != K::NotKnown;
}

// Drawing is skipped while the window is hidden; the item's data still changes.
void Redraw(int32_t item) {
  if (Exists(item) && D.Visible) UpdateItem_ModDialog(&D, item);
}

// Null when there is no event at the current index.
ProtocolEventRecord* Current() { return EventAt_ProtProcs(CurrentEvent_ProtBase); }

// Clamps `index` to 0…max(`LastEvent_ProtBase`, 0), makes it current (tree positions are 1-based,
// hence `index + 1`) and falls back to 0 when no event is found. It then scrolls so one row of
// context shows above the current row. Example: 10 rows, first row 0, current 9,
// `MaxEvents_ProtBase` 20: 9 ≥ 0 + 9, so the first row becomes max(0, min(8, 12)) = 8 and event 9
// is the second row shown.
void ClipAndScroll_16(int32_t index) {
  index = std::clamp(index, 0, std::max(LastEvent_ProtBase, 0));
  CurrentEvent_ProtBase = index;
  Event_ProtBase = Protocol_ProtBase != nullptr ? Get_Tree(Protocol_ProtBase, index + 1) : nullptr;
  if (Event_ProtBase == nullptr) CurrentEvent_ProtBase = 0;
  const int32_t current = CurrentEvent_ProtBase;
  const int32_t rows = EventsInList_ProtBase;
  // Scrolling up keeps the event before the current one visible as the top row.
  if (current < FirstEvent_ProtBase) {
    FirstEvent_ProtBase = std::max(current - 1, 0);
  } else if (current >= FirstEvent_ProtBase + rows - 1) {
    // The upper bound stops scrolling past the last page.
    FirstEvent_ProtBase = std::max(0, std::min(current - 1, MaxEvents_ProtBase - rows + 2));
  }
}

// --- the items' procedures ---------------------------------------------------

// The default action of the pane items: the list and the blocking label
// follow the edit; a Series or Sweep without its sequence is warned of.
void UpdateEventInList_17() {
  // While a popup choice is still being made, nothing is checked or redrawn; the final choice
  // calls again.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  // Event kinds 2 and 3 carry a sequence name. It is trimmed of blanks and written back
  // zero-padded, so the stored name is the one that gets matched.
  if (ProtocolEventRecord* e = Current(); e != nullptr && (e->kind == 2 || e->kind == 3)) {
    SequencePayload& s = As_ProtPayload<SequencePayload>(*e);
    std::string name(s.SeqName, strnlen(s.SeqName, sizeof s.SeqName));
    // An all-blank name ends empty: `find_first_not_of` gives npos and the whole string is erased;
    // the next line then erases from npos + 1 = 0.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    std::memset(s.SeqName, 0, sizeof s.SeqName);
    // At most `sizeof SeqName - 1` bytes are copied, so the name stays zero-ended.
    std::memcpy(s.SeqName, name.data(), std::min(name.size(), sizeof s.SeqName - 1));
    bool found = false;
    // Searches the pool slots 1…`PoolCount_PgfSelect()` and stops at the first entry name that
    // matches.
    for (int32_t slot = 1; slot <= PoolCount_PgfSelect() && !found; ++slot) {
      const TreeNode q = GetIndexedSequence_PgfSelect(slot);
      found = q != nullptr && Equal_Strings(StrRef(AsStimulation_Stim(q)->entryName), StrRef(name));
    }
    // Only warns; the event keeps the name.
    if (name.empty()) WriteAlertLine_TermIO(" ## Warning: empty Sequence name ! ## ");
    else if (!found) WriteAlertLine_TermIO(" ## Warning: Sequence not found ! ## ");
  }
  Redraw(kList_ProtEdit);
  UpdateBlocking_ProtProcs();
}

// The fuller refresh, for items whose value changes what the rest of the pane shows.
void UpdateEventAndList_24() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  UpdateEvents_ProtDialog(true);
}

// The first byte of the item's own value storage, or 0 for a missing item; the slot lists keep
// their choice there.
uint8_t OwnByte(int32_t item) { return Exists(item) ? D.Items[item]->OwnValue[0] : 0; }

// TRUE refuses the item.
bool CheckModification_28(int32_t item) {
  if (!Exists(item)) return true;
  const DialogItem& it = *D.Items[item];
  if (!it.Executable || !it.Visible || !it.Enabled) return true;
  ProgramState& run = State_StimBase;
  // While a protocol runs, only the step, write-events, relative and window-switch items may be
  // used; everything else is refused with an alert.
  if (run.protocolRunning) {
    if (item == kStep_ProtEdit || item == kWriteEvents_ProtEdit || item == kRelative_ProtEdit ||
        item == kWindowSwitch_ProtEdit)
      return false;
    WriteAlertLine_TermIO("Cannot run: protocol is already executing. ");
    return true;
  }
  // These items pass even for a read-only protocol, and they do not set the modified flag.
  if (item == 1 || (item >= 3 && item <= 24) || item == 26 || item == 29 || item == 34 || item == 40 || item == 41 ||
      item == 54 || item == 176 || item == 201 || (item >= 447 && item <= 453) || item == 458)
    return false;
  if (run.protocolReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only protocol.");
    return true;
  }
  // Any other accepted change marks the protocol as modified.
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  return false;
}

// `final` is false while a popup choice is still being made; several cases act only on the final
// choice.
void Act(int32_t item) {
  const bool final = GetSelectionMode_ModDialog() != kSelectionChoosing;
  switch (item) {
    case kList_ProtEdit: MouseInEventList_ProtProcs(); return;
    case kProtIndex_ProtEdit: DoSetProtIndex_ProtProcs(protIndex); return;
    case kProtBegin_ProtEdit: DoBeginProtScroll_ProtProcs(); return;
    case kProtPageLeft_ProtEdit: DoLeftProtScroll_ProtProcs(); return;
    case kProtPageRight_ProtEdit: DoRightProtScroll_ProtProcs(); return;
    case kProtEnd_ProtEdit: DoEndProtScroll_ProtProcs(); return;
    case kToEnd_ProtEdit: DoToEnd_ProtProcs(); return;
    case kStep_ProtEdit: DoStep_ProtProcs(); return;
    case kLoad_ProtEdit: DoLoad_ProtProcs(); return;
    case kMerge_ProtEdit: DoMerge_ProtProcs(); return;
    case kName_ProtEdit: DoName_ProtProcs(StrVar(protName)); return;
    case kSave_ProtEdit: Save_ProtDialog(); return;
    case kMoveEvents_ProtEdit: DoMove_ProtProcs(); return;
    case kDelete_ProtEdit: DoDelete_ProtProcs(); return;
    case kListEvents_ProtEdit: DoListEvents_ProtProcs(); return;
    case kNew_ProtEdit: DoNew_ProtProcs(); return;
    case kCopy_ProtEdit: DoCopy_ProtProcs(); return;
    case kInsertAfter_ProtEdit:
    case kInsertBefore_ProtEdit: {
      if (!final) return;
      uint8_t& value = item == kInsertAfter_ProtEdit ? insertAfter : insertBefore;
      // A kind of 0 or 50 and above names no insertable event, so only the popup is redrawn.
      const uint8_t kind = SelectionToEvent_ProtFill(value);
      value = 0;
      if (kind == 0 || kind >= 50) {
        Redraw(item);
        return;
      }
      if (item == kInsertAfter_ProtEdit) DoAppend_ProtProcs(kind);
      else DoInsertBefore_ProtProcs(kind);
      UpdateEvents_ProtDialog(true);
      Redraw(item);
      return;
    }
    // The pool buttons map item to pool position as item / 2 − 1: item 4 is 1 and item 14 is 6,
    // the same mapping as `poolSwitches`.
    case 4:
    case 6:
    case 8:
    case 10:
    case 12:
    case 14:
      DoSetProtocolPool_ProtProcs(item / 2 - 1);
      UpdateEvents_ProtDialog(true);
      return;
    case 53:
      if (final) DoPgfList_ProtProcs(OwnByte(item));
      UpdateEvents_ProtDialog(true);
      return;
    case 54: DoEditPgf_ProtProcs(); return;
    case 327:
      // Choosing a fast scan, which returns by itself, sets "Go Back".
      if (ProtocolEventRecord* e = Current(); e != nullptr && final) {
        MuroveldePayload& m = As_ProtPayload<MuroveldePayload>(*e);
        // Only scan modes 10 to 13 qualify, and only when the popup offers at least 14 entries.
        if (m.SecmScanMode >= 10 && m.SecmScanMode <= 13 && D.Items[327]->EntryCount >= 14) m.SecmGoBack = 1;
      }
      UpdateEventAndList_24();
      return;
    case 56: DoPGFBreakKey_ProtProcs(); UpdateEventInList_17(); return;
    case kDuplEvent_ProtEdit: DoDuplEvent_ProtProcs(); return;
    case kDelEvent_ProtEdit: DoDeleteEvent_ProtProcs(); return;
    case kMoveEvent_ProtEdit: DoMoveEvent_ProtProcs(); return;
    // `recordValue` has already been set from the checkbox through its binding.
    case kRecordMacro_ProtEdit: SetMacroRecordMode_ProtEdit(recordValue != 0); return;
    case kToggleRelative_ProtEdit: ToggleRelative_ProtEdit(); return;
    case kSkip_ProtEdit:
      DoSkip_ProtProcs();
      UpdateEventInList_17();
      return;
    case kUp_ProtEdit: DoUp_ProtProcs(); return;
    case kDown_ProtEdit: DoDown_ProtProcs(); return;
    case kUpPage_ProtEdit: DoUpPage_ProtProcs(); return;
    case kDownPage_ProtEdit: DoDownPage_ProtProcs(); return;
    case kHome_ProtEdit: DoHome_ProtProcs(); return;
    case kEnd_ProtEdit: DoEnd_ProtProcs(); return;
    case kWindowSwitch_ProtEdit:
    case kSwitchW_ProtEdit:
      // The window-switch popup acts on its final choice; the other switch item, and a choice
      // still being made, only refresh the list.
      if (item == kWindowSwitch_ProtEdit && final) SwitchToWindow_ProtProcs(switchValue);
      else UpdateEventInList_17();
      return;
    case kWaitType_ProtEdit:
    case kRepeatMode_ProtEdit:
    case kPagmActionList_ProtEdit:
    case kIfOp_ProtEdit:
    case kTBufScale_ProtEdit: UpdateEventAndList_24(); return;
    case kWaitAny_ProtEdit: SetAnyKey_ProtProcs(); return;
    case kSetDacOperation_ProtEdit:
      if (final) SetDacOp_ProtProcs(previousDacOp);
      UpdateEventAndList_24();
      return;
    case kValOperation_ProtEdit:
      if (final) SetValOp1_ProtProcs(previousValOp);
      UpdateEventAndList_24();
      return;
    // The amplifier mode is told the mode the pane last showed; the list is not refreshed here.
    case 90:
      if (final) SetAmplMode_ProtEdit(previousAmplMode);
      return;
    case kValTargetOp_ProtEdit: SetValOp2_ProtProcs(); UpdateEventAndList_24(); return;
    case kValItemID1_ProtEdit: SetValText1_ProtProcs(); return;
    case kValItemID2_ProtEdit: SetValText2_ProtProcs(); return;
    case kValEdit_ProtEdit: DoEdit_ProtProcs(); return;
    case kDacEdit_ProtEdit: SetDacDoEdit_ProtProcs(); return;
    case kDigChannel_ProtEdit: CheckDigNumber_ProtProcs(State_StimBase.maxDigOutBit); UpdateEventInList_17(); return;
    // Both digital items send the event's current word, which the bound item has just changed.
    case kSetDigBits_ProtEdit:
    case kSetDigWord_ProtEdit: {
      const ProtocolEventRecord* e = Current();
      if (e != nullptr) SetDigWord_ProtProcs(As_ProtPayload<DigitalPayload>(*e).DigWord);
      return;
    }
    case kChainList_ProtEdit: if (final) DoProtList_ProtProcs(OwnByte(item)); return;
    case kChainEdit_ProtEdit: DoEditProt_ProtProcs(); return;
    // The chain lookup uses the name as the pane last showed it, not the text just typed.
    case kChain_ProtEdit: FindProtocol_ProtProcs(StrRef::FromC(previousChain)); return;
    case kMacroText_ProtEdit: SetMacroText_ProtProcs(StrRef::FromC(previousMacro)); UpdateEventInList_17(); return;
    case kAnalysisEdit_ProtEdit: DoEditOnline_ProtProcs(); return;
    case kAnalysisMode_ProtEdit: SetOnline_ProtProcs(); UpdateEventAndList_24(); return;
    case kPgfOperation_ProtEdit: SetPgfOp_ProtProcs(); UpdateEventAndList_24(); return;
    case 270: DoNewGroup_ProtProcs(); return;
    case 271: DoNewExperiment_ProtProcs(); return;
    case 276: DoFileUpdate_ProtProcs(); return;
    case 277: DoCloseFile_ProtProcs(); return;
    case 278: DoFileStatus_ProtProcs(); return;
    case kIfLSource_ProtEdit: if (final) DoIfLSource_ProtProcs(OwnByte(item)); UpdateEventAndList_24(); return;
    case kIfLChannel_ProtEdit: DoIfLChannel_ProtProcs(); return;
    case kIfRSource_ProtEdit: if (final) DoIfRSource_ProtProcs(ifRSource); UpdateEventAndList_24(); return;
    case kIfRChannel_ProtEdit: DoIfRChannel_ProtProcs(); return;
    case kTBufEdit_ProtEdit: DoEditEquation_ProtProcs(); return;
    case kTBufSource_ProtEdit: SetTraceCount_ProtEdit(); return;
    case kFilterSelect_ProtEdit: if (final) UpdateEvents_ProtDialog(true); return;
    case 430:
      if (final) DoSetEventMode_ProtProcs(OwnByte(item));
      return;
    case 445:
      if (final) DoSetThScanDir_ProtProcs(OwnByte(item));
      return;
    default:
      // A method's values decide what else its pane shows and enables.
      if (item >= 337 && item <= 429) UpdateEventAndList_24();
      else UpdateEventInList_17();
      return;
  }
}

// Every item runs this: its value into the event it names, then its
// procedure. A value that would make the event's line too long to be saved
// is not taken: the pool could not be written any more.
void Dispatch() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  if (item < 1 || item > Items_ProtEdit) return;
  ProtocolEventRecord* e = Current();
  const bool method = item >= 337 && item <= 445;
  if (e != nullptr && (Binding_ProtEdit(item) != nullptr || method)) {
    // A full copy of the event, restored if the new value is refused.
    const ProtocolEventRecord before = *e;
    Store_ProtEdit(item);
    if (method) TakeMethodValue_ProtEdit(item, *e);
    const bool fits = LineFits_ProtASCII(*e);
    // The methods' own checks correct what they can and refuse the rest.
    if (!fits || (method && GetSelectionMode_ModDialog() != kSelectionChoosing && !CheckMethod_ProtDialog(*e, item))) {
      *e = before;
      // After a rollback the item is reloaded so it shows the value that was kept again, and `Act`
      // does not run.
      Load_ProtEdit(item);
      // A refused method value may have been partly corrected by the check, so all panes are
      // reloaded; a too-long line only needs the item redrawn.
      if (fits) UpdateEvents_ProtDialog(true);
      else Redraw(item);
      if (!fits) WriteAlertLine_TermIO("Value not taken: the event's line would be too long to be saved.");
      return;
    }
  }
  Act(item);
}

// The loader of one item: it loads the item from the current event, and the wait and if key items
// also rebuild their key text.
template <int32_t Item>
void LoadItem() {
  Load_ProtEdit(Item);
  if constexpr (Item == kWaitKey_ProtEdit || Item == kIfKey_ProtEdit) UpdateKeyText_ProtEdit(Item);
}

// Builds, at compile time, one loader per item number from 0 to `Items_ProtEdit`, so
// `kLoaders[item]` is that item's loader.
template <size_t... I>
constexpr auto MakeLoaders(std::index_sequence<I...>) {
  return std::array<Proc_ModDialog, sizeof...(I)>{&LoadItem<int32_t(I)>...};
}
constexpr auto kLoaders = MakeLoaders(std::make_index_sequence<Items_ProtEdit + 1>{});

// Parameterless adapters, because item update procedures take no arguments.
void UpdateProtIndex() { UpdateProtIndex_ProtProcs(protIndex); }
void UpdateEventText() {
  if (!Exists(kEvent_ProtEdit)) return;
  Assign_Strings(StrVar(D.Items[kEvent_ProtEdit]->Text, kNameLength_ModDialog - 1), StrRef(UpdateEvent_ProtRun()));
}
void UpdateListRows() { UpdateEventList_ProtDialog(); }
void UpdateIfRSource() { ifRSource = uint8_t(UpdateIfRSource_ProtProcs()); }
void UpdateTraceCount() { UpdateTraceCount_ProtEdit(); }

// Binds an item to outside storage and its type; missing items are skipped.
void SetValue(int32_t item, void* value, VT type) {
  if (!Exists(item)) return;
  D.Items[item]->ValueRef = value;
  D.Items[item]->ValueType = type;
}

// The list's own drawing, kept when the list is given the highlight.
ItemProc_ModDialog drawListText = nullptr;

// Draws the list text with its original procedure, then inverts the frame item to highlight the
// current row. `UpdateEventList_ProtDialog` moves that frame.
void DrawEventList_29(int32_t item) {
  if (drawListText != nullptr) drawListText(item);
  if (Exists(kFrame_ProtEdit) && D.Visible) InvertItem_ModDialog(&D, kFrame_ProtEdit);
}

// Every non-text item first gets `Dispatch` and its loader. The later calls override some items
// with their own storage or procedures, so the order matters.
void FillProcs_40() {
  for (int32_t item = 1; item <= D.ItemCount; ++item) {
    if (!Exists(item)) continue;
    DialogItem& it = *D.Items[item];
    if (it.Kind == K::Text) continue;
    FillProcField_ModDialogUt(D, item, nullptr, Dispatch, kLoaders[size_t(item)]);
  }
  FillProcField_ModDialogUt(D, kProtIndex_ProtEdit, &protIndex, Dispatch, UpdateProtIndex);
  D.Items[kProtIndex_ProtEdit]->ValueType = VT::Int32;
  FillProcField_ModDialogUt(D, kList_ProtEdit, ProtocolSheet_2, Dispatch, UpdateListRows);
  D.Items[kList_ProtEdit]->Width = int16_t(kSheetHigh - 1);
  // Keeps the original draw procedure only once: if this ran a second time, `drawListText` would
  // point at `DrawEventList_29` and it would call itself forever.
  if (D.Items[kList_ProtEdit]->DrawProc != DrawEventList_29) drawListText = D.Items[kList_ProtEdit]->DrawProc;
  D.Items[kList_ProtEdit]->DrawProc = DrawEventList_29;
  FillProcField_ModDialogUt(D, kEvent_ProtEdit, nullptr, Dispatch, UpdateEventText);
  // Button k (1 to 6) is item 2k + 2 and shares `poolSwitches[k]`.
  for (int32_t k = 1; k <= 6; ++k) SetValue(2 * k + 2, &poolSwitches[k], VT::Boolean);
  SetValue(kWriteEvents_ProtEdit, &Settings_Setup.WriteEvents, VT::Boolean);
  SetValue(kRelative_ProtEdit, &RelativeChange_ModDialogTools, VT::Boolean);
  SetValue(kRecordMacro_ProtEdit, &recordValue, VT::Boolean);
  D.Items[kRecordMacro_ProtEdit]->SecondProc = UpdateMacroRecordMode_ProtEdit;
  SetValue(kToggleRelative_ProtEdit, &toggleValue, VT::Boolean);
  D.Items[kToggleRelative_ProtEdit]->SecondProc = UpdateRelativeMode_ProtEdit;
  SetValue(kInsertAfter_ProtEdit, &insertAfter, VT::Byte);
  SetValue(kInsertBefore_ProtEdit, &insertBefore, VT::Byte);
  SetValue(kWindowSwitch_ProtEdit, &switchValue, VT::Byte);
  SetValue(kIfRSource_ProtEdit, &ifRSource, VT::Byte);
  // The slot lists keep their choice in their own storage.
  for (int32_t item : {53, int32_t(kChainList_ProtEdit)})
    if (Exists(item)) SetValue(item, D.Items[item]->OwnValue, VT::Byte);
  // In the alternate filter form item 216 is the trace list, whose choice
  // stays in its own storage.
  if (AlternateDigFilter_ProtFill() && Exists(kFilterSelect_ProtEdit))
    SetValue(kFilterSelect_ProtEdit, D.Items[kFilterSelect_ProtEdit]->OwnValue, VT::Byte);
  if (Exists(kIfRSource_ProtEdit)) D.Items[kIfRSource_ProtEdit]->SecondProc = UpdateIfRSource;
  if (Exists(kTBufSource_ProtEdit)) D.Items[kTBufSource_ProtEdit]->SecondProc = UpdateTraceCount;
  FillEdittextField_ModDialogUt(D, kName_ProtEdit, protName, 31);
  // Re-binds the six pool buttons with no loader, replacing the one set in the first loop; the
  // state comes from `UpdatePoolButtons_ProtEdit` instead.
  for (int32_t item = 4; item <= 14; item += 2) FillProcField_ModDialogUt(D, item, &poolSwitches[item / 2 - 1], Dispatch, nullptr);
  for (int32_t item : {kHome_ProtEdit, kDownPage_ProtEdit, kDown_ProtEdit})
    if (Exists(item)) D.Items[item]->DrawProc = ArrowUp_ModDialogIcons;
  for (int32_t item : {kUp_ProtEdit, kUpPage_ProtEdit, kEnd_ProtEdit})
    if (Exists(item)) D.Items[item]->DrawProc = ArrowDown_ModDialogIcons;
  if (Exists(kScrollFrame_ProtEdit)) D.Items[kScrollFrame_ProtEdit]->DrawProc = SimpleFrame_ModDialogIcons;
  for (int32_t item : {kProtBegin_ProtEdit, kProtPageLeft_ProtEdit})
    if (Exists(item)) D.Items[item]->DrawProc = ArrowLeft_ModDialogIcons;
  for (int32_t item : {kProtPageRight_ProtEdit, kProtEnd_ProtEdit})
    if (Exists(item)) D.Items[item]->DrawProc = ArrowRight_ModDialogIcons;
  // Label-only check items: they are drawn but not executable, so `CheckModification_28` refuses
  // them.
  for (int32_t item : {kSetDigBitsL_ProtEdit, kOnlineGraphPosH_ProtEdit, kSetOTracesH_ProtEdit}) {
    if (!Exists(item)) continue;
    D.Items[item]->DrawProc = MultiCheckLabel_ModDialogIcons;
    D.Items[item]->Executable = false;
  }
  FillWaitKeyProcs_ProtEdit();
  // Both switch items get their list from the hook; the default leaves them as they are.
  hooks.createWindowSwitchList(D, kWindowSwitch_ProtEdit);
  hooks.createWindowSwitchList(D, kSwitchW_ProtEdit);
  UpdateProtocolList_ProtFill();
  UpdatePgfList_ProtFill();
  // Panes are numbered from 1, and each pane's owner is the first item of its range.
  for (int32_t p = 0; p < Panes_ProtEdit; ++p) {
    SetPaneRange_ModDialogUt(D, p + 1, PaneRanges_ProtEdit[p].first, PaneRanges_ProtEdit[p].last);
    SetPaneOwner_ModDialogUt(D, p + 1, PaneRanges_ProtEdit[p].first);
  }
}

// Hiding keeps the record open; returning true accepts the close request.
bool HideDialog_23(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

void SetFontAfter() { SetListFont_ProtFill(); }

// Messages: 1 redraws, 2 resets colours, 3 changes the font and then the list font, and 5 and 6
// move the hide icon. Other messages are ignored, and true is returned whether or not the window
// is open.
bool BroadcastCall_27(int32_t message) {
  if (!D.Open) return true;
  switch (message) {
    case 1: Update_ModDialog(&D); break;
    case 2: ResetColors_ProtFill(); break;
    case 3:
      SetFont_DialogUt(&D, SetFontAfter);
      Update_ModDialog(&D);
      break;
    case 5:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_ProtEdit], true);
      Redraw(kWindowSwitch_ProtEdit);
      break;
    case 6:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_ProtEdit], false);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

void Resize(int32_t code) { ResizeProc_ProtFill(code); }

}  // namespace

// Inclusive item ranges, where pane number = index + 1. Items in the gaps, such as 157 to 159 or
// 170, belong to no pane.
const PaneRange_ProtEdit PaneRanges_ProtEdit[Panes_ProtEdit] = {
    {49, 61},   {62, 69},   {70, 77},   {78, 90},   {91, 99},   {100, 110}, {111, 119}, {120, 122},
    {123, 127}, {128, 129}, {130, 136}, {137, 138}, {139, 140}, {141, 142}, {143, 149}, {150, 156},
    {160, 169}, {171, 173}, {174, 178}, {179, 182}, {183, 188}, {189, 190}, {191, 200}, {201, 209},
    {210, 213}, {214, 214}, {255, 267}, {268, 269}, {270, 279}, {280, 299}, {300, 314}, {315, 327},
    {328, 332}, {337, 376}, {377, 379}, {380, 410}, {411, 429}};

// Linear scan that returns the first range holding the item. Example: 380 lies in {380, 410} at
// index 35, giving pane 36; 158 gives 0.
int32_t PaneOf_ProtEdit(int32_t item) {
  for (int32_t p = 0; p < Panes_ProtEdit; ++p)
    if (item >= PaneRanges_ProtEdit[p].first && item <= PaneRanges_ProtEdit[p].last) return p + 1;
  return 0;
}

// A null field falls back to the built-in default, not to a hook installed earlier, so each call
// replaces the whole set.
void InstallHooks_ProtDialog(const Hooks_ProtDialog& h) {
  hooks.createWindowSwitchList = h.createWindowSwitchList ? h.createWindowSwitchList : kDefaults.createWindowSwitchList;
  hooks.hasFocusAxis = h.hasFocusAxis ? h.hasFocusAxis : kDefaults.hasFocusAxis;
  hooks.addScanList = h.addScanList ? h.addScanList : kDefaults.addScanList;
  hooks.amplifierDebugOn = h.amplifierDebugOn ? h.amplifierDebugOn : kDefaults.amplifierDebugOn;
  hooks.currentRanges = h.currentRanges ? h.currentRanges : kDefaults.currentRanges;
  hooks.checkMethod = h.checkMethod ? h.checkMethod : kDefaults.checkMethod;
  hooks.usingThales = h.usingThales ? h.usingThales : kDefaults.usingThales;
  hooks.impedanceLength = h.impedanceLength ? h.impedanceLength : kDefaults.impedanceLength;
}

// Thin forwards to the installed hooks, for the other protocol-edit modules.
bool HasFocusAxis_ProtDialog() { return hooks.hasFocusAxis(); }
void AddScanList_ProtDialog(DialogRecord& dialog, int32_t item) { hooks.addScanList(dialog, item); }
bool AmplifierDebugOn_ProtDialog() { return hooks.amplifierDebugOn(); }
int32_t CurrentRanges_ProtDialog() { return hooks.currentRanges(); }
bool CheckMethod_ProtDialog(ProtocolEventRecord& event, int32_t item) { return hooks.checkMethod(event, item); }
bool UsingThales_ProtDialog() { return hooks.usingThales(); }
std::string ImpedanceLength_ProtDialog(const EisPayload& eis) { return hooks.impedanceLength(eis); }

// Clears the record, the item pointers, the item bindings and the sheet; it does not open
// anything.
void InitModules_ProtDialog() {
  ClearRecord_ModDialogUt(D);
  std::fill(std::begin(ItemVector_ProtDialog), std::end(ItemVector_ProtDialog), nullptr);
  ClearBindings_ProtEdit();
  std::memset(ProtocolSheet_2, 0, sizeof ProtocolSheet_2);
}

// Calling this again while open does nothing. Read-only becomes set when the configuration is
// locked, and it is never cleared here.
bool Initialize_ProtDialog() {
  if (D.Open) return true;
  ProgramState& run = State_StimBase;
  run.protocolReadOnly = run.protocolReadOnly || run.configLocked;
  SettingsRecord& s = Settings_Setup;
  int32_t width = s.ProtWidth, height = s.ProtHeight;
  // Window size is limited to the usable screen, and the result is written back to the settings at
  // the end.
  UsableSize_ProtFill(width, height);
  if (!InitializeRecord_ModDialogUt(D, ItemVector_ProtDialog, true, true, "Protocol Editor", "Protocol", s.DialogFont,
                                    s.DialogFontSize, Items_ProtEdit, s.ProtLeft, s.ProtTop + height, width, height,
                                    1)) {
    OK_Alert("Cannot setup Protocol Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, FillDialog_ProtFill, CreateMenuLists_ProtFill, true, true, false, false, false,
                            "Protocol")) {
    OK_Alert("Cannot initialize Protocol Dialog");
    return false;
  }
  // A protocol that writes its events changes the panes at every step: they
  // are drawn once per frame.
  SetDefersDrawing_ModDialog(&D, true, DrawStalePane_ProtEdit);
  const double f = ScreenFactor_MacEnv;
  // Zoom limits scale with the screen factor: at factor 2 they become 106, 100, 1240 and 920.
  SetMaxZoom_ModDialogUt(&D, int32_t(53 * f), int32_t(50 * f), int32_t(620 * f), int32_t(460 * f), false, true);
  // Procedures are bound before the dialog procedures are set and before the first event update,
  // which loads the items through them.
  FillProcs_40();
  FillDragFields_ProtFill();
  SetProcs_ModDialog(D, CheckModification_28, Resize, Activate_ProtProcs, nullptr, nullptr, nullptr, nullptr, nullptr,
                     HideDialog_23, BroadcastCall_27, nullptr);
  UpdateEventLists_ProtFill();
  SetProtocolPool_ProtProcs(false);
  UpdateEvents_ProtDialog(false);
  UpdateMacroRecordMode_ProtEdit();
  CheckAllValues_ModDialogUt(D);
  EnableYmp5Items_ProtDialog();
  s.ProtWidth = int16_t(width);
  s.ProtHeight = int16_t(height);
  StoreAndAlert_ModDialog(D, "Protocol");
  return true;
}

// Bindings are cleared before the record is shut down, then the item pointers are nulled for a
// later `Initialize_ProtDialog`.
void Shutdown_ProtDialog() {
  // The pool itself is released by the protocol modules' own shutdown.
  ClearBindings_ProtEdit();
  Shutdown_ModDialog(D);
  std::fill(std::begin(ItemVector_ProtDialog), std::end(ItemVector_ProtDialog), nullptr);
}

void ToFront_ProtDialog() {
  if (!D.Open) return;
  UpdateEvents_ProtDialog(false);
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
}

// The title shows the protocol file name only when saving succeeded.
bool Save_ProtDialog() {
  const bool saved = Save_ProtProcs();
  SetTitle_ProtFill(saved);
  return saved;
}

// The pool list and the panes are refreshed whether or not loading succeeded.
bool Load_ProtDialog(bool ask, bool setupFile) {
  const bool loaded = Load_ProtProcs(ask, setupFile);
  SetTitle_ProtFill(loaded);
  UpdateProtocolList_ProtFill();
  UpdateEvents_ProtDialog(true);
  return loaded;
}

const char* Sheet_ProtDialog() { return ProtocolSheet_2; }

// Closed or hidden, the whole protocol counts as one page starting at 0. Visible, the row count is
// list height over line spacing, clamped to 2…`MaxEvents_ProtBase` + 1: a 150-pixel list with
// 15-pixel lines shows 10 rows.
void UpdateEventList_ProtDialog() {
  GetMaxEvents_ProtProcs();
  if (!D.Open || !D.Visible) {
    FirstEvent_ProtBase = 0;
    EventsInList_ProtBase = MaxEvents_ProtBase + 1;
    ClipAndScroll_16(CurrentEvent_ProtBase);
  } else {
    const DialogItem& list = *D.Items[kList_ProtEdit];
    // A spacing of at least 1 keeps the division defined.
    const int32_t spacing = std::max<int32_t>(list.LineSpacing, 1);
    EventsInList_ProtBase = std::clamp((list.Rect.bottom - list.Rect.top) / spacing, 2, MaxEvents_ProtBase + 1);
    ClipAndScroll_16(CurrentEvent_ProtBase);
  }
  std::string sheet;
  std::string row;
  // Each row is cut to 255 characters and ends with a return, the break the list's drawing uses.
  for (int32_t i = 0; i < EventsInList_ProtBase && FirstEvent_ProtBase + i <= LastEvent_ProtBase; ++i) {
    EventToString_ProtProcs(FirstEvent_ProtBase + i, 0, row);
    sheet += row.substr(0, 255);
    sheet += '\r';
  }
  std::memset(ProtocolSheet_2, 0, sizeof ProtocolSheet_2);
  std::memcpy(ProtocolSheet_2, sheet.data(), std::min<size_t>(sheet.size(), kSheetHigh - 2));
  // The sheet is rebuilt even while closed; only the highlight frame needs the window.
  if (!D.Open) return;
  EventListPlace_ProtProcs place;
  ReadEventList_ProtDialog(place);
  int32_t top = 0, bottom = 0;
  GetRectCoords_ProtProcs(place, CurrentEvent_ProtBase - FirstEvent_ProtBase, top, bottom);
  Rect16& frame = D.Items[kFrame_ProtEdit]->Rect;
  frame.top = int16_t(top);
  frame.bottom = int16_t(bottom);
}

// Fills the list geometry for the event procedures. The mouse row is read only while visible and
// is 0 otherwise; the result says whether the window is visible.
bool ReadEventList_ProtDialog(EventListPlace_ProtProcs& place) {
  if (!D.Open) return false;
  const DialogItem& list = *D.Items[kList_ProtEdit];
  place.fontSize = list.LineSpacing;
  place.firstTextRow = list.Rect.top + list.TextBase;
  int32_t h = 0, v = 0;
  if (D.Visible) GetMouseLocation_ProtEdit(h, v);
  place.mouseV = v;
  return D.Visible;
}

void EditorUpdate_ProtDialog() {
  if (!D.Open) return;
  UpdateEventList_ProtDialog();
  // While a running protocol does not write its events, only the list and the event line are
  // redrawn, and the panes are not reloaded at each step.
  if (Settings_Setup.WriteEvents || !State_StimBase.protocolRunning) {
    UpdateEvents_ProtDialog(D.Visible);
    return;
  }
  Redraw(kList_ProtEdit);
  Redraw(kEvent_ProtEdit);
}

void RedrawBlocking_ProtDialog() {
  if (!Exists(kBlockingProt_ProtEdit)) return;
  Assign_Strings(StrVar(D.Items[kBlockingProt_ProtEdit]->Text, kNameLength_ModDialog - 1),
                 StrRef::FromC(BlockingLabel_ProtProcs));
  Redraw(kBlockingProt_ProtEdit);
}

// A positive step highlights the Up item; zero or negative highlights the Down item.
void StepButton_ProtDialog(int32_t step, bool inverted) {
  const int32_t item = step > 0 ? kUp_ProtEdit : kDown_ProtEdit;
  if (!Exists(item)) return;
  D.Items[item]->Inverted = inverted;
  Redraw(item);
}

// Text longer than the item's name field is cut to `kNameLength_ModDialog - 1`.
void RepeatLine_ProtDialog(StrRef text) {
  if (!Exists(kStatus_ProtEdit)) return;
  Assign_Strings(StrVar(D.Items[kStatus_ProtEdit]->Text, kNameLength_ModDialog - 1), text);
  Redraw(kStatus_ProtEdit);
}

void ConditionLine_ProtDialog(StrRef text) {
  if (!Exists(kIfResult_ProtEdit)) return;
  Assign_Strings(StrVar(D.Items[kIfResult_ProtEdit]->Text, kNameLength_ModDialog - 1), text);
  Redraw(kIfResult_ProtEdit);
}

// The title gets the protocol file's name without path or extension and is cut to 80 characters.
// "Protocol Editor:  " takes 18, leaving 62 for the name.
void SetTitle_ProtFill(bool showName) {
  if (!D.Open) return;
  std::string title = "Protocol Editor";
  if (showName && Settings_Setup.ProtocolFile[0] != '\0') {
    char name[256] = {};
    ExtractNameFromPath_IOBase(StrRef::FromC(Settings_Setup.ProtocolFile), StrVar(name));
    StripExtension_IOBase(StrVar(name));
    title = (title + ":  " + name).substr(0, 80);
  }
  SetTitle_ModDialog(&D, StrRef(title));
}

// Item 80 shows only on a Ymp5N system, with entries enabled up to the number of amplifier boards;
// with 2 boards only entries 1 and 2 stay usable. Item 78's entries are enabled up to the probe
// count.
void EnableYmp5Items_ProtDialog() {
  if (!D.Open) return;
  const SettingsRecord& s = Settings_Setup;
  if (Exists(80)) {
    D.Items[80]->Visible = State_StimBase.isYmp5N;
    for (int32_t entry = 1; entry <= D.Items[80]->EntryCount; ++entry)
      EnableItemInList_ModDialogUt(D, 80, entry, entry <= s.AmplBoards);
  }
  if (Exists(78))
    for (int32_t entry = 1; entry <= D.Items[78]->EntryCount; ++entry)
      EnableItemInList_ModDialogUt(D, 78, entry, entry <= s.Probes);
  // Bits the interface does not have are offered no more.
  const std::vector<std::string> bits = CheckMaxDigBits_ProtProcs();
  // An empty name from the bit check disables that bit's entry.
  for (int32_t bit = 0; bit < int32_t(bits.size()) && Exists(kDigChannel_ProtEdit); ++bit)
    EnableItemInList_ModDialogUt(D, kDigChannel_ProtEdit, bit + 1, !bits[size_t(bit)].empty());
  UpdateEventLists_ProtFill();
  Redraw(80);
  Redraw(kInsertAfter_ProtEdit);
  Redraw(kInsertBefore_ProtEdit);
}

// --- shared with the panes ---------------------------------------------------

void RememberTexts_ProtEdit() {
  // With no current event both texts end empty and the three previous operations keep their last
  // values.
  std::memset(previousMacro, 0, sizeof previousMacro);
  std::memset(previousChain, 0, sizeof previousChain);
  const ProtocolEventRecord* e = Current();
  if (e == nullptr) return;
  const auto& t = As_ProtPayload<TextPayload>(*e);
  // The same event is read through several payload views; each copy stops one byte short, so the
  // buffers stay zero-ended.
  std::memcpy(previousMacro, t.text, sizeof previousMacro - 1);
  std::memcpy(previousChain, t.text, sizeof previousChain - 1);
  previousDacOp = As_ProtPayload<SetDacPayload>(*e).DacMode;
  previousValOp = As_ProtPayload<ValuePayload>(*e).ValMode;
  previousAmplMode = As_ProtPayload<AmplifierPayload>(*e).AmplMode;
}

void ScrollCurrent_ProtEdit() { ClipAndScroll_16(CurrentEvent_ProtBase); }

// The six pool buttons show the protocols at scroll offset + 1 to + 6. Item 2k + 2 gets the name
// and is on for the current protocol, and item 2k + 3 gets the position. With offset 3, item 4
// shows the 4th protocol and item 5 shows "4".
void UpdatePoolButtons_ProtEdit() {
  if (!D.Open) return;
  for (int32_t k = 1; k <= 6; ++k) {
    const int32_t position = ProtScrollOffset_ProtBase + k;
    const TreeNode p = ProtocolAt_ProtProcs(position);
    const int32_t item = 2 * k + 2;
    if (Exists(item)) {
      Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1),
                     p != nullptr ? StrRef(AsProtocol_ProtTree(p)->name) : StrRef::FromC(""));
      poolSwitches[k] = p != nullptr && p == Protocol_ProtBase ? 1 : 0;
    }
    if (Exists(item + 1))
      Assign_Strings(StrVar(D.Items[item + 1]->Text, kNameLength_ModDialog - 1), StrRef(std::to_string(position)));
  }
  std::memset(protName, 0, sizeof protName);
  // Empty when there is no current protocol; otherwise at most 31 bytes of its name.
  if (Protocol_ProtBase != nullptr) std::memcpy(protName, AsProtocol_ProtTree(Protocol_ProtBase)->name, sizeof protName - 1);
  UpdateProtIndex_ProtProcs(protIndex);
}

// Setters that let the other modules keep the checkbox storage in step with the mode they set.
void SetRecordValue_ProtEdit(bool on) { recordValue = on ? 1 : 0; }
void SetToggleValue_ProtEdit(bool on) { toggleValue = on ? 1 : 0; }
bool ItemExists_ProtEdit(int32_t item) { return Exists(item); }
void RedrawItem_ProtEdit(int32_t item) { Redraw(item); }
