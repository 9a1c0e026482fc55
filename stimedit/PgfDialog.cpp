/*
 * Runs the stimulus editor window: it builds the dialog, sends every item to one dispatcher and
 * keeps the window in step with the pool or a replayed series' template. Initialize_PgfDialog
 * creates the items, binds them in FillProcs_42 and installs the event handlers. A click or macro
 * line then goes through Dispatch to paging, an installed edit or a built-in procedure, followed
 * by a refresh. In template mode InitAll_PgfBase rebuilds a private copy of the target's
 * stimulation and binds the items to that copy. Hooks_PgfDialog lets other modules replace the
 * window's outside actions, and each unset hook falls back to a default.
 */
#include "stimedit/PgfDialog.h"

#include "amplifier/Amplifier.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "protocol/ProtRun.h"
#include "replay/ShowPulsed.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfFill.h"
#include "stimedit/PgfIcons.h"
#include "stimedit/PgfItemProcs.h"
#include "stimedit/PgfItems.h"
#include "stimedit/PgfPicture.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The editor window's dialog record; D is the file's short alias for it.
DialogRecord Dialog_PgfDialog;

namespace {

DialogRecord& D = Dialog_PgfDialog;
// Item table handed to InitializeRecord_ModDialogUt and cleared to null on init and shutdown.
DialogItemPtr ItemVector_PgfDialog[kItems_PgfFill + 1];

// No-op defaults for hooks that have nothing to do when no other module installs one.
void NoSwitchList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void Nothing() {}

// Default execSequence: refuses with an alert while a protocol runs or a series is being acquired,
// otherwise selects the 1-based pool position and starts that sequence; false when selecting
// fails.
bool StartThroughInterpreter(int32_t position) {
  if (State_StimBase.protocolRunning) {
    WriteAlertLine_TermIO("Cannot start a Series while executing a protocol!");
    return false;
  }
  if (State_StimBase.acquiring) {
    WriteAlertLine_TermIO("Cannot start a Series while acquiring one!");
    return false;
  }
  if (!SetPoolSequence_PgfSelect(position)) return false;
  return StartSeq_ProtRun(CurrentSequence_PgfSelect(), false, true);
}

// With these defaults EditAnalysis always ends in its "not found" alert, while
// AnalysisFound_PgfDialog accepts every name.
bool NoAnalysis(StrRef) { return false; }
bool AnyAnalysis(StrRef) { return true; }
void NoExtension(bool) {}
bool NotInExtension() { return false; }
bool NoPhotoChannel(TreeNode, int32_t, int32_t, bool) { return false; }

// Aggregate initialization by position, so this order must follow the order of the fields in
// Hooks_PgfDialog, the same order InstallHooks_PgfDialog assigns them.
const Hooks_PgfDialog kDefaults{NoSwitchList, NoSwitch,    StartThroughInterpreter, Nothing,        Nothing,
                                NoAnalysis,   AnyAnalysis, NoExtension,             NotInExtension, NoExtension,
                                Nothing,      Nothing,     NoPhotoChannel};
// Starts as the defaults; InstallHooks_PgfDialog replaces it field by field.
Hooks_PgfDialog hooks = kDefaults;
// Per-item edit procedures indexed by the 1-based item number; index 0 is never used, and a null
// entry leaves the item to RunItem's built-in handling.
Edit_PgfDialog edits[kItems_PgfFill + 1] = {};

// The window's own values: the view tabs, the picture mode and the
// window-switch choice.
uint8_t viewValues[4] = {};
// Mirror of Settings_Setup.PgfPictMode, kept in 0..6.
int32_t pictMode = 0;
uint8_t switchValue = 0;
// Set by Dispatch once it has refreshed, so AfterFilterEvent_37 does not refresh again for the
// same event; cleared after every event.
bool refreshedInAction = false;

// The template of a replayed series is shown from a copy in a tree of the
// window's own: decoding a sequence resolves pool parameters into its
// fields, and the data file's record must never change by being shown.
Tree shadowTree = nullptr;
// Root of the private copy and, below it, the copied sequence, its first child; both stay null
// without a copy.
TreeNode shadowRoot = nullptr;
TreeNode shadowSequence = nullptr;

// Frees the copy's tree and clears all three pointers; with no copy it only clears them, so
// repeated calls are harmless.
void DropShadow() {
  if (shadowTree != nullptr) Shutdown_Tree(shadowTree);
  shadowTree = nullptr;
  shadowRoot = shadowSequence = nullptr;
}

// Items are unbound first because they may point into the old copy's records, which DropShadow
// frees. Returns the copied sequence; on any failure it returns null and leaves no copy behind.
TreeNode MakeShadow(TreeNode original) {
  UnbindRecords_PgfItems();
  DropShadow();
  if (original == nullptr) return nullptr;
  shadowTree = DefineTree_PgfPool("PgfTemplate.VX");
  if (shadowTree == nullptr) return nullptr;
  shadowRoot = Create_Tree(shadowTree, nullptr);
  if (shadowRoot == nullptr || !Copy_Tree(shadowTree, original, shadowRoot, 1)) {
    DropShadow();
    return nullptr;
  }
  shadowSequence = Child_Stim(shadowRoot, 1);
  return shadowSequence;
}

// Guard for every item access: the window is open, the number is within 1..ItemCount and the item
// has a known kind.
bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown;
}
bool Busy() { return State_StimBase.protocolRunning || State_StimBase.acquiring; }

// The sequence the window's items and picture show.
TreeNode Shown() {
  // In template mode this is the copy, never the data file's record, and it stays null until
  // InitAll_PgfBase has made the copy.
  if (!ShowReplaySeq_PgfBase) return GetCurrentSequence_PgfBase();
  return shadowSequence;
}
TreeNode ShownChannel() {
  TreeNode s = Shown();
  // ActiveChnIndex_PgfBase is a 1-based child index of the shown sequence.
  return s != nullptr ? Child_Stim(s, ActiveChnIndex_PgfBase) : nullptr;
}

// Only a visible window is drawn; a hidden one shows current values on its next full update.
void Redraw(int32_t item) {
  if (Exists(item) && D.Visible) UpdateItem_ModDialog(&D, item);
}

// Returns early when the visibility already matches, so nothing is drawn twice; in a hidden window
// only the flag changes.
void HideShow_36(int32_t item, bool show) {
  if (!Exists(item) || D.Items[item]->Visible == show) return;
  D.Items[item]->Visible = show;
  if (!D.Visible) return;
  if (show)
    UpdateItem_ModDialog(&D, item);
  else
    ClearItem_ModDialog(&D, item);
}

// Points the item at its own storage and writes the value in the item's type. Int32 items are
// rounded and clamped: 2.5 becomes 3, and 3e9 becomes 2147483647.
void SetFigure(int32_t item, double value) {
  if (!Exists(item)) return;
  DialogItem& it = *D.Items[item];
  it.ValueRef = it.OwnValue;
  if (it.ValueType == ItemValueType::Int32) {
    const int32_t v = int32_t(std::clamp<double>(std::round(value), -2147483647.0, 2147483647.0));
    std::memcpy(it.OwnValue, &v, sizeof v);
  } else {
    std::memcpy(it.OwnValue, &value, sizeof value);
  }
}

// The figures are computed before the open check. Each of the four channel rows is cleared, then
// the row is filled as channel minus ChnScrollOffset_PgfBase: with offset 2, channels 3..6 fill
// rows 1..4 and the rest are skipped. Point counts above the int32 range show as 2147483647.
void SizeFigures(TreeNode sequence) {
  const SizeFigures_PgfDialog f = ComputeSizeFigures_PgfDialog(sequence, Child_Stim(sequence, ActiveChnIndex_PgfBase));
  if (!D.Open) return;
  const int32_t count = Count_Stim(sequence);
  for (int32_t r = 1; r <= 4; ++r) *OwnValue_PgfItems(ChanBase_PgfFill(r) + kChPts) = 0;
  for (int32_t i = 1; i <= count && i <= int32_t(f.points.size()); ++i) {
    const int32_t row = i - ChnScrollOffset_PgfBase;
    if (row < 1 || row > 4) continue;
    *OwnValue_PgfItems(ChanBase_PgfFill(row) + kChPts) = int32_t(std::min<int64_t>(f.points[size_t(i - 1)], 2147483647));
  }
  int64_t shown = 0;
  char unit[8] = "";
  // Converts the byte count into a shown number and a unit name that fits the 8-character buffer.
  StoredSizeText_PgfBase(f.storedBytes, shown, unit);
  SetFigure(kTotSwpTime, f.templateLength);
  SetFigure(kTotSwpPoint, double(f.templatePoints));
  SetFigure(kStoredSwpTime, f.sweepLength);
  SetFigure(kStoredSwpBytes, double(shown));
  if (Exists(kStoredSwpBytes)) Assign_Strings(D.Items[kStoredSwpBytes]->Unit, unit);
  SetFigure(kStimChnTime, f.channelLength);
  SetFigure(kStimChnPoint, double(f.channelPoints));
  SetFigure(kTraces, f.traces);
}

// Template mode hides the pool-only items: the checking, execute, auto-sample and scan-rate items,
// 5..25 (which hold the six pool buttons and their numbers), 28..31 and the parameter items
// 193..212.
void ApplyPoolModeItems() {
  const bool pool = !ShowReplaySeq_PgfBase;
  for (int32_t item : {kAutoSample, kChecking, kExecute, kScanRate}) HideShow_36(item, pool);
  for (int32_t item = 5; item <= 25; ++item) HideShow_36(item, pool);
  for (int32_t item = 28; item <= 31; ++item) HideShow_36(item, pool);
  for (int32_t item = 193; item <= 212; ++item) HideShow_36(item, pool);
}

// --- item procedures ------------------------------------------------------

void ShowView(int32_t item) {
  // Arguments are full, condensed, cartoon; Initialize_PgfDialog passes view kind 0 as full, 1 as
  // cartoon and 2 as condensed.
  ShowViewItems_PgfFill(item == kFullView, item == kCondensedView, item == kCartoonView, true);
  UpdateCartoon_PgfBase();
}

// Buttons sit at 5, 7, ..., 15, so k runs 0..5; button 7 with scroll offset 12 selects pool
// position 14, matching InitSeqMenu_PgfBase's layout.
void DoSetPoolSequence(int32_t item) {
  const int32_t k = (item - 5) / 2;
  if (SetPoolSequence_PgfSelect(SeqScrollOffset_PgfBase + k + 1)) hooks.updateControlPool();
}

// Lists the shown sequence, whether from the pool or the template copy.
void DoList() {
  TreeNode s = Shown();
  if (s != nullptr) ShowStimulation_PgfPool(s, false);
}

// The Control window's pool is updated before the 1-based pool position offset plus active index
// is executed.
void ExecuteSequence() {
  hooks.updateControlPool();
  hooks.showOscilloscope();
  hooks.execSequence(SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase);
}

// An empty analysis name does nothing; an alert appears only when the showAnalysis hook declines
// the name.
void EditAnalysis() {
  TreeNode s = Shown();
  if (s == nullptr) return;
  const StimulationRecord& sequence = *AsStimulation_Stim(s);
  if (sequence.analysisName[0] == '\0') return;
  if (hooks.showAnalysis(StrRef(sequence.analysisName))) return;
  const std::string name(StrRef(sequence.analysisName).view());
  OK_Alert(StrRef("Analysis \"" + name + "\" not found."));
}

// A replayed series' traces learn which channel stimulated them; the
// template itself stays as it was stored.
void DoSetLink(int32_t item) {
  // Ignored while the dialog is in choosing selection mode, as are the other setters below.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  TreeNode s = Shown();
  // Channel rows are 14 items apart, with the row-1 items numbered 235..248: any of them, with
  // channel offset 2, gives channel 3.
  const int32_t channel = (item - 221) / 14 + ChnScrollOffset_PgfBase;
  TreeNode c = s != nullptr ? Child_Stim(s, channel) : nullptr;
  if (c == nullptr) return;
  TreeHandle& h = State_StimBase.handle;
  // Restore puts the item's previous value back; Done re-targets the replay display at the
  // handle's current group, series, sweep and trace.
  const PgfResult r = SetLink_PgfProcs(s, channel, AsChannel_Stim(c)->linkedChannel, h.series, h.trace);
  if (r == PgfResult::Restore)
    RestoreLastValue_ModDialog(&D);
  else if (r == PgfResult::Done)
    Target_ShowPulsed(h.root, h.group, h.series, h.sweep, h.trace, h.targetLevel);
}

// Choice 5 toggles breakOnNext on the sequence: it is set when bit 5 of the mark set was clear
// before the click. Choices 0..3 become the channel's break mode, and any other choice changes
// nothing.
void DoCondBreak() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  TreeNode s = Shown();
  TreeNode c = ShownChannel();
  if (s == nullptr || c == nullptr) return;
  const uint16_t before = *MarkSet_PgfItems(kCondBreakH);
  const int32_t chosen = *OwnValue_PgfItems(kCondBreakH);
  if (chosen == 5) {
    AsStimulation_Stim(s)->breakOnNext = (before & (1u << 5)) == 0;
  } else if (chosen >= 0 && chosen <= 3) {
    AsChannel_Stim(c)->breakMode = uint8_t(chosen);
  }
}

// Any parameter of the pool root that is NaN or infinite is reset to 0 before the parameter lists
// are redrawn.
void DoCheckParam() {
  if (PgfPoolRoot_PgfBase == nullptr) return;
  StimRootRecord* root = AsRoot_Stim(PgfPoolRoot_PgfBase);
  for (double& p : root->params)
    if (!std::isfinite(p)) p = 0;
  UpdateParamLists_PgfFill();
}

// Mode 0 means off, and then nothing is done. An interval below 1 s, allowing 0.999999 as 1, turns
// the mode back off with an alert; otherwise every channel gains the Real4 compression flag, and
// its other flags are kept.
void SetAutoRange() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  TreeNode s = Shown();
  if (s == nullptr) return;
  StimulationRecord* r = AsStimulation_Stim(s);
  if (r->runKindMode == 0) return;
  if (r->sampleInterval <= 0.999999) {
    OK_Alert("Sample Interval must be >= 1.0s for Auto Current Range!");
    r->runKindMode = 0;
    return;
  }
  for (int32_t i = 1; i <= Count_Stim(s); ++i) AsChannel_Stim(Child_Stim(s, i))->compressionFlags |= Real4_CompressionFlags;
}

// On failure the amplifier writes the alert text into the 80-character buffer.
void SetAutoSample() {
  char message[80] = "";
  if (!SetAutoSample_Amplifier(Shown(), StrVar(message))) OK_Alert(message);
}

// Only acts when checking was just switched on in pool mode; a failed full check switches it
// straight back off.
void EnableChecks() {
  TreeNode s = Shown();
  if (CheckingEnabled_PgfBase && s != nullptr && !ShowReplaySeq_PgfBase) {
    bool first = true;
    CheckingEnabled_PgfBase = Check_CheckStim(PgfPoolTree_PgfBase, s, first, true, true);
  }
}

// switchValue holds the choice bound to the window-switch item.
void SwitchToWindow() { hooks.listSwitch(switchValue); }

// The picture is drawn again whenever the window draws its items.
void DrawPicture(int32_t item) {
  // The frame is drawn as an ordinary window item before the picture is drawn into it.
  KindDraw_ModDialogTools.DrawWindowItem(item);
  DialogItem& picture = *D.Items[kPicture];
  if (picture.DrawWindow != nullptr)
    DrawByMode_PgfPicture(Settings_Setup.PgfPictMode, Shown(), ShownChannel(), picture.DrawWindow);
}

// Clamped before being stored in the int8 setting, so values outside 0..6 never reach the picture
// code.
void PictModeChanged() {
  Settings_Setup.PgfPictMode = int8_t(std::clamp(pictMode, 0, 6));
  UpdateCartoon_PgfBase();
}

// The picture, drawn once more into the clipboard, named after the data
// file and the sequence.
void CartoonToClipboard_30() {
  // The clipboard name is the default name, an underscore and the sequence's entry name. Drawing
  // goes to the clipboard only between SetOutput and ResetOutput, and savedUpdates carries the
  // state that ResetOutput restores.
  TreeNode s = Shown();
  DialogItem& picture = *D.Items[kPicture];
  if (s == nullptr || picture.DrawWindow == nullptr) return;
  char name[256] = {};
  DefaultName_CopyToClipboard(name);
  Concat_Strings(name, "_");
  Concat_Strings(name, AsStimulation_Stim(s)->entryName);
  bool savedUpdates = false;
  if (!SetOutput_CopyToClipboard(picture.DrawWindow, savedUpdates, name)) return;
  DrawByMode_PgfPicture(Settings_Setup.PgfPictMode, s, ShownChannel(), picture.DrawWindow);
  ResetOutput_CopyToClipboard(picture.DrawWindow, savedUpdates);
}

// The procedure of an item that is neither paging nor a channel choice.
void RunItem(int32_t item) {
  // An installed edit takes precedence, but only in pool mode, so no edit procedure runs on the
  // template copy. Edits of items 5..31 also refresh the Control window's pool.
  if (edits[item] != nullptr && !ShowReplaySeq_PgfBase) {
    UnbindRecords_PgfItems();
    edits[item](item);
    if (item >= 5 && item <= 31) hooks.updateControlPool();
    return;
  }
  if (item >= kFullView && item <= kCartoonView) {
    ShowView(item);
    return;
  }
  // Only the even offsets from 5 are pool buttons; the odd items 6..16 are their number labels and
  // fall through.
  if (item >= 5 && item <= 15 && (item - 5) % 2 == 0) {
    DoSetPoolSequence(item);
    return;
  }
  switch (item) {
    case kLeftSeq: DoLeftSeqScroll_PgfSelect(); hooks.updateControlPool(); break;
    case kRightSeq: DoRightSeqScroll_PgfSelect(); hooks.updateControlPool(); break;
    case kBeginSeq: DoBeginSeqScroll_PgfSelect(); hooks.updateControlPool(); break;
    case kEndSeq: DoEndSeqScroll_PgfSelect(); hooks.updateControlPool(); break;
    case kList: DoList(); break;
    case kExecute: ExecuteSequence(); break;
    case kAnalEdit: EditAnalysis(); break;
    case kChecking: EnableChecks(); break;
    case kCondBreakH: DoCondBreak(); break;
    case kAutoRange: SetAutoRange(); break;
    case kAutoSample: SetAutoSample(); break;
    case kPictMode: PictModeChanged(); break;
    case kWindowSwitch: SwitchToWindow(); break;
    case kSineWave: hooks.waveExtension(false); break;
    case kSquareWave: hooks.waveExtension(true); break;
    case kChirpWave: hooks.chirpExtension(); break;
    case kPhotometry:
    case kImaging: hooks.photoExtension(); break;
    default:
      // Parameter items trigger DoCheckParam; channel link items act only in template mode.
      if (item >= 193 && item <= 212) DoCheckParam();
      if (item >= 235 && item <= 290 && (item - 221) % 14 == kChLink && ShowReplaySeq_PgfBase) DoSetLink(item);
      break;
  }
}

// Every item runs this: the item's procedure, then the refresh the item
// asks for, so that a macro line and a click leave the window alike.
void Dispatch() {
  // Numbers outside the item table are ignored.
  const int32_t item = GetActiveItem_ModDialog(&D);
  if (item < 1 || item > kItems_PgfFill) return;
  // Navigate_PgfItemProcs returns true when it handled the item as paging or a channel choice, in
  // which case RunItem is skipped.
  if (!Navigate_PgfItemProcs(item)) RunItem(item);
  // The refresh is skipped when the item's procedure left the window closed.
  if (D.Open) {
    UpdateIfNeeded_PgfDialog(item);
    refreshedInAction = true;
  }
}

// The generic loop binds every non-text item to Dispatch with its current value first; the
// specific bindings after it then override that for the window-owned values. viewValues is indexed
// by item number, so the three view items must be numbered below 4.
void FillProcs_42() {
  for (int32_t item = 1; item <= D.ItemCount; ++item) {
    if (!Exists(item)) continue;
    DialogItem& it = *D.Items[item];
    if (it.Kind == ItemKind::Text || it.Kind == ItemKind::FramedText || it.Kind == ItemKind::GWindow) continue;
    FillProcField_ModDialogUt(D, item, it.ValueRef, Dispatch, nullptr);
  }
  for (int32_t item = kFullView; item <= kCartoonView; ++item) {
    D.Items[item]->ValueRef = &viewValues[item];
    D.Items[item]->ValueType = ItemValueType::Byte;
  }
  FillProcField_ModDialogUt(D, kChecking, &CheckingEnabled_PgfBase, Dispatch, nullptr);
  D.Items[kChecking]->ValueType = ItemValueType::Boolean;
  FillProcField_ModDialogUt(D, kPictMode, &pictMode, Dispatch, nullptr);
  D.Items[kPictMode]->ValueType = ItemValueType::Int32;
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchValue, Dispatch, nullptr);
  D.Items[kWindowSwitch]->ValueType = ItemValueType::Byte;
  FillProcField_ModDialogUt(D, kSetChan, OwnValue_PgfItems(kSetChan), Dispatch, nullptr);
  D.Items[kSetChan]->ValueType = ItemValueType::Int32;
  // Buttons carry a value so that macro lines reach them.
  for (int32_t item = 1; item <= D.ItemCount; ++item)
    if (Exists(item) && D.Items[item]->ValueRef == nullptr) D.Items[item]->ValueRef = D.Items[item]->OwnValue;
  // Arrow icons: left and right for sequence and segment paging, up and down for channel paging.
  for (int32_t item : {kLeftSeq, kBeginSeq, kLeftSeg, kBeginSeg}) if (Exists(item)) D.Items[item]->DrawProc = ArrowLeft_ModDialogIcons;
  for (int32_t item : {kRightSeq, kEndSeq, kRightSeg, kEndSeg}) if (Exists(item)) D.Items[item]->DrawProc = ArrowRight_ModDialogIcons;
  for (int32_t item : {kPageUpChan, kUpChan}) D.Items[item]->DrawProc = ArrowUp_ModDialogIcons;
  for (int32_t item : {kDownChan, kPageDownChan}) D.Items[item]->DrawProc = ArrowDown_ModDialogIcons;
  for (int32_t item : {kTotSwpTime, kStoredSwpTime, kStimChnTime}) D.Items[item]->DrawProc = DrawTime_PgfIcons;
  D.Items[kSampleInt]->DrawProc = DrawSampleInterval_PgfIcons;
  D.Items[kPicture]->DrawProc = DrawPicture;
  if (Exists(kFiltFactor)) D.Items[kFiltFactor]->DrawProc = DrawFilterFactor_PgfIcons;
  // Mark groups: choosing entry first + k toggles bit k of the list's set;
  // the value's own mark shows only from the first markable entry on.
  const struct { int32_t item, first, markable; } groups[] = {
      {kStartWait, 4, 1}, {kCondBreakH, 1, 1}};
  // A group stores its first entry in AuxCount, the first markable entry minus one in MarkStart
  // and the item's mark set as AuxRef: kStartWait gets AuxCount 4 and MarkStart 0.
  auto group = [](int32_t item, int32_t first, int32_t markable) {
    if (!Exists(item)) return;
    DialogItem& it = *D.Items[item];
    it.AuxCount = int16_t(first);
    it.MarkStart = uint8_t(markable - 1);
    it.AuxRef = MarkSet_PgfItems(item);
  };
  for (const auto& g : groups) group(g.item, g.first, g.markable);
  // Each of the four channel rows carries a stim-ID group, drawn by its own procedure, and a
  // compression group.
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = ChanBase_PgfFill(r);
    D.Items[b + kChStimID]->DrawProc = DrawStimToDacID_PgfIcons;
    group(b + kChStimID, StimIDItemsOffset_PgfFill, 2);
    group(b + kChCompM, 2, 2);
  }
  // Each of the six segment columns carries a voltage-mode group and a time-mode group.
  for (int32_t c = 1; c <= 6; ++c) {
    const int32_t b = SegBase_PgfFill(c);
    group(b + kSegVmode, 8, 1);
    group(b + kSegTmode, 7, 1);
  }
  // Without a configuration to change, the pool's file commands wait.
  for (int32_t item : {kLoad, kMerge, kSave, kCopy, kMove, kDelete})
    if (Exists(item)) D.Items[item]->Executable = !State_StimBase.configLocked;
}

// Runs after every event. A redraw requested by a check takes priority; otherwise, when the window
// is active and Dispatch has not refreshed already, event codes 2..49 refresh the last selected
// item; any remaining case only blinks. Both markers are reset at the end.
void AfterFilterEvent_37(EventCode& code, uint8_t&, ModifierSet&) {
  if (NeedsRedraw_PgfBase) {
    NeedsRedraw_PgfBase = false;
    UpdateEverything_PgfBase(true);
  } else if (D.Activated && !refreshedInAction && code >= 2 && code <= 49) {
    UpdateIfNeeded_PgfDialog(LastSelectedItem_ModDialog);
  } else {
    DoBlink_PgfItemProcs(GetTime_RealTime());
  }
  refreshedInAction = false;
  LastSelectedItem_ModDialog = 0;
}

// Ends any extension and leaves the window before hiding it; returning true lets the hide proceed.
bool HideDialog_35(int32_t) {
  hooks.endExtension(true);
  LeaveWindow_PgfItemProcs(D.Activated);
  Hide_ModDialog(&D);
  return true;
}

// A closed window ignores broadcasts. Message 2 reapplies colors and rebuilds the items, 3
// reapplies the font, 5 and 6 move the window-switch icon, and 7 re-reads the configuration lock
// for the file commands.
bool BroadcastCall_39(int32_t message) {
  if (!D.Open) return true;
  switch (message) {
    case 1: Update_ModDialog(&D); break;
    case 2:
      SetColors_DialogUt(&D, CustomColors_PgfFill);
      UpdateEverything_PgfBase(false);
      break;
    case 3:
      SetFont_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    case 5:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], true);
      Redraw(kWindowSwitch);
      break;
    case 6:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], false);
      Update_ModDialog(&D);
      break;
    case 7:
      for (int32_t item : {kLoad, kMerge, kSave, kCopy, kMove, kDelete})
        if (Exists(item)) D.Items[item]->Executable = !State_StimBase.configLocked;
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

}  // namespace

// Each null field resets to the default rather than keeping an earlier installed hook, so
// installing a set with a null field undoes a previous install of that field.
void InstallHooks_PgfDialog(const Hooks_PgfDialog& h) {
  hooks.createWindowSwitchList = h.createWindowSwitchList ? h.createWindowSwitchList : kDefaults.createWindowSwitchList;
  hooks.listSwitch = h.listSwitch ? h.listSwitch : kDefaults.listSwitch;
  hooks.execSequence = h.execSequence ? h.execSequence : kDefaults.execSequence;
  hooks.updateControlPool = h.updateControlPool ? h.updateControlPool : kDefaults.updateControlPool;
  hooks.showOscilloscope = h.showOscilloscope ? h.showOscilloscope : kDefaults.showOscilloscope;
  hooks.showAnalysis = h.showAnalysis ? h.showAnalysis : kDefaults.showAnalysis;
  hooks.analysisFound = h.analysisFound ? h.analysisFound : kDefaults.analysisFound;
  hooks.waveExtension = h.waveExtension ? h.waveExtension : kDefaults.waveExtension;
  hooks.inExtension = h.inExtension ? h.inExtension : kDefaults.inExtension;
  hooks.endExtension = h.endExtension ? h.endExtension : kDefaults.endExtension;
  hooks.chirpExtension = h.chirpExtension ? h.chirpExtension : kDefaults.chirpExtension;
  hooks.photoExtension = h.photoExtension ? h.photoExtension : kDefaults.photoExtension;
  hooks.setPhotoChannel = h.setPhotoChannel ? h.setPhotoChannel : kDefaults.setPhotoChannel;
}

bool AnalysisFound_PgfDialog(StrRef name) { return hooks.analysisFound(name); }

bool SetPhotoChannel_PgfDialog(TreeNode sequence, int32_t channel, int32_t kind, bool alert) {
  return hooks.setPhotoChannel(sequence, channel, kind, alert);
}

// Out-of-range numbers are ignored; passing a null edit removes an installed one.
void InstallItemEdit_PgfDialog(int32_t item, Edit_PgfDialog edit) {
  if (item >= 1 && item <= kItems_PgfFill) edits[item] = edit;
}

void CreateWindowSwitch_PgfDialog(DialogRecord& dialog, int32_t item) { hooks.createWindowSwitchList(dialog, item); }

// True only for values this file owns, including any byte within viewValues[0..3].
bool IsWindowValue_PgfDialog(const void* p) {
  return p == &CheckingEnabled_PgfBase || p == &pictMode || p == &switchValue ||
         (p >= static_cast<const void*>(viewValues) && p < static_cast<const void*>(viewValues + 4));
}

// Returns all module state to its start without opening the window.
void InitModules_PgfDialog() {
  InitModule_PgfBase();
  ResetLabels_PgfItems();
  DropShadow();
  std::fill(std::begin(viewValues), std::end(viewValues), uint8_t{0});
  pictMode = 0;
  switchValue = 0;
  refreshedInAction = false;
  ClearRecord_ModDialogUt(D);
  std::fill(std::begin(ItemVector_PgfDialog), std::end(ItemVector_PgfDialog), nullptr);
}

// Returns true at once when the window is already open. A stored view kind outside 0..2 falls back
// to 0. FillProcs_42 needs the items FillDialog_PgfFill created, so it runs after
// Initialize_ModDialog, and the handlers are installed before the first full update.
bool Initialize_PgfDialog() {
  if (D.Open) return true;
  SettingsRecord& s = Settings_Setup;
  if (s.PgfViewKind < 0 || s.PgfViewKind > 2) s.PgfViewKind = 0;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_PgfDialog, true, true, "PGF-Editor", "PgfEditor", s.DialogFont,
                                    s.DialogFontSize, kItems_PgfFill, s.PgfLeft, s.PgfTop + DialogHeight_PgfFill(),
                                    DialogWidth_PgfFill(), DialogHeight_PgfFill(), 1)) {
    OK_Alert("Cannot setup PgfDialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, FillDialog_PgfFill, CreateMenuLists_PgfFill, true, true, false, false, false,
                            "PgfEditor")) {
    OK_Alert("Cannot initialize PgfDialog");
    return false;
  }
  StoreItemPos_PgfFill();
  const int8_t view = s.PgfViewKind;
  ShowViewItems_PgfFill(view == 0, view == 2, view == 1, false);
  StoreAndAlert_ModDialog(D, "PgfEditor");
  pictMode = std::clamp<int32_t>(s.PgfPictMode, 0, 6);
  FillProcs_42();
  InstallItemProcs_PgfItemProcs();
  FillDragFields_PgfFill();
  SetProcs_ModDialog(D, CheckModification_PgfDialog, nullptr, Activate_PgfDialog, Deactivate_PgfDialog, nullptr,
                     nullptr, AfterFilterEvent_37, nullptr, HideDialog_35, BroadcastCall_39, nullptr);
  UpdateEverything_PgfBase(false);
  CheckAllValues_ModDialogUt(D);
  return true;
}

void Shutdown_PgfDialog() {
  // Items are unbound before the dialog and the copy they may point into are released.
  UnbindRecords_PgfItems();
  Shutdown_ModDialog(D);
  DropShadow();
  std::fill(std::begin(ItemVector_PgfDialog), std::end(ItemVector_PgfDialog), nullptr);
}

TreeNode GetCurrentSequence_PgfDialog() { return GetCurrentSequence_PgfBase(); }
// Unlike GetCurrentSequence_PgfDialog, this returns the template copy in template mode.
TreeNode ShownSequence_PgfDialog() { return Shown(); }
TreeNode GetCurrentChannel_PgfDialog() { return GetCurrentChannel_PgfBase(); }
TreeNode GetIndexedSequence_PgfDialog(int32_t position) { return GetIndexedSequence_PgfBase(position); }
TreeNode FindSequence_PgfDialog(StrRef name) { return FindSequence_PgfBase(name); }

// Pool mode needs a current pool sequence. Template mode needs an open data file and a target with
// a stimulation; the selected target's relatives are refreshed first, and the found stimulation
// becomes CurrentReplaySeq_PgfBase.
bool AllowToActivate_PgfDialog() {
  if (!ShowReplaySeq_PgfBase) {
    if (GetCurrentSequence_PgfBase() != nullptr) return true;
    OK_Alert("The Stimulation Tree is empty!");
    return false;
  }
  TreeHandle& h = State_StimBase.handle;
  if (!h.dataFile.open) {
    OK_Alert("No data file is open!");
    return false;
  }
  if (h.selectedTarget != nullptr) GetRelatives_TreeTools(h, h.selectedTarget);
  if (h.stimulation != nullptr) {
    CurrentReplaySeq_PgfBase = h.stimulation;
    return true;
  }
  OK_Alert("You must select a target in the data tree first!");
  return false;
}

// When activation is refused the window leaves template mode, hides and shows the oscilloscope.
// The segment-range maximum is the shown channel's child count in template mode and 16000
// otherwise, never below 1; pool-only items are hidden before the full update draws.
void Activate_PgfDialog() {
  if (!D.Open) return;
  if (!AllowToActivate_PgfDialog()) {
    if (ShowReplaySeq_PgfBase) LeaveTemplateMode_PgfBase();
    Hide_ModDialog(&D);
    hooks.showOscilloscope();
    return;
  }
  hooks.endExtension(false);
  SetTitle_PgfBase();
  CheckingEnabled_PgfBase = true;
  ApplyPoolModeItems();
  const double segments = ShowReplaySeq_PgfBase && ShownChannel() != nullptr ? Count_Stim(ShownChannel()) : 16000;
  for (int32_t item : {kRelXSeg, kRelYSeg}) if (Exists(item)) D.Items[item]->Max = std::max(1.0, segments);
  UpdateEverything_PgfBase(false);
  SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_PgfDialog, false, nullptr);
}

// View kind 1, the cartoon, copies the picture; any other view copies the stimulation listing.
void ToClipboard_PgfDialog() {
  if (!D.Open || OptionCopyDialog_CopyToClipboard()) return;
  if (Settings_Setup.PgfViewKind == 1)
    CartoonToClipboard_30();
  else if (TreeNode s = Shown())
    ShowStimulation_PgfPool(s, true);
}

// Skipped while an extension is active.
void Deactivate_PgfDialog() {
  if (!D.Open || hooks.inExtension()) return;
  LeaveWindow_PgfItemProcs(D.Activated);
  if (!ShowReplaySeq_PgfBase) hooks.updateControlPool();
}

// Undoes template mode in full, including the copy, and hides the window; in pool mode it does
// nothing.
void CloseIfShowReplay_PgfDialog() {
  if (!ShowReplaySeq_PgfBase) return;
  LeaveTemplateMode_PgfBase();
  UnbindRecords_PgfItems();
  DropShadow();
  if (D.Open) Hide_ModDialog(&D);
}

// Template mode is left first, so AllowToActivate_PgfDialog checks the pool conditions.
bool ToPGF_PgfDialog() {
  if (!D.Open) return false;
  if (ShowReplaySeq_PgfBase) {
    Deactivate_PgfDialog();
    LeaveTemplateMode_PgfBase();
    UnbindRecords_PgfItems();
    DropShadow();
  }
  if (!AllowToActivate_PgfDialog()) return false;
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Activate_PgfDialog();
  return true;
}

// The flag is set only for the check, so AllowToActivate_PgfDialog tests the template conditions,
// and is restored before EnterTemplateMode_PgfBase, which saves the pool page and channel choice.
// Coming from pool mode, the pool view is deactivated first.
bool ToReplayPGF_PgfDialog() {
  if (!D.Open) return false;
  TreeHandle& h = State_StimBase.handle;
  const bool was = ShowReplaySeq_PgfBase;
  if (!was) Deactivate_PgfDialog();
  ShowReplaySeq_PgfBase = true;
  if (!AllowToActivate_PgfDialog()) {
    ShowReplaySeq_PgfBase = was;
    return false;
  }
  ShowReplaySeq_PgfBase = was;
  EnterTemplateMode_PgfBase(h.stimulation);
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Activate_PgfDialog();
  return true;
}

// view starts from the current pool page and comes back with the page and channel choice the copy
// settles on; the pool's last entry is then initialized. The template is left only after a
// successful copy, so a failed copy keeps it shown.
bool CopyToPool_PgfDialog(TreeNode sequence) {
  if (sequence == nullptr || PgfPoolRoot_PgfBase == nullptr) return false;
  PgfScope scope = PoolScope_PgfProcs(CheckingEnabled_PgfBase);
  // The pool page stays as it was while a template is shown.
  PgfView view;
  view.seqOffset = SeqScrollOffset_PgfBase;
  view.seqActive = ActiveSeqIndex_PgfBase;
  if (!CopyToPool_PgfProcs(scope, view, sequence)) return false;
  const bool wasTemplate = ShowReplaySeq_PgfBase;
  if (wasTemplate) {
    LeaveTemplateMode_PgfBase();
    UnbindRecords_PgfItems();
    DropShadow();
  }
  SeqScrollOffset_PgfBase = view.seqOffset;
  ActiveSeqIndex_PgfBase = view.seqActive;
  ActiveChnIndex_PgfBase = view.chnActive;
  ChnScrollOffset_PgfBase = view.chnOffset;
  SegScrollOffset_PgfBase = view.segOffset;
  InitAll_PgfBase(Child_Stim(PgfPoolRoot_PgfBase, Count_Stim(PgfPoolRoot_PgfBase)), true, true);
  UpdateAll_PgfBase();
  if (wasTemplate && D.Open && D.Visible) Activate_PgfDialog();
  hooks.updateControlPool();
  return true;
}

// A null sequence gives all-zero figures. Template points are the length over the interval,
// rounded: 0.1 s at 2e-5 s gives 5000, and an interval of 0 gives 0. Channel figures are filled
// only for a channel whose output kind is nonzero.
SizeFigures_PgfDialog ComputeSizeFigures_PgfDialog(TreeNode sequence, TreeNode channel) {
  SizeFigures_PgfDialog f;
  if (sequence == nullptr) return f;
  const StimulationRecord* s = AsStimulation_Stim(sequence);
  f.sweepLength = MaxSweepLength_StimDecode(sequence);
  f.templateLength = MaxSweepTemplateLength_StimDecode(sequence);
  f.templatePoints = s->sampleInterval > 0 ? int64_t(std::llround(f.templateLength / s->sampleInterval)) : 0;
  if (channel != nullptr && AsChannel_Stim(channel)->stimOutputKind != 0) {
    f.channelLength = MaxChannelTemplateLength_StimDecode(sequence, channel);
    f.channelPoints = MaxChannelTemplatePoints_StimDecode(sequence, channel);
  }
  f.storedBytes = StoredBytes_PgfBase(sequence, &f.points);
  f.traces = GetNumberOfTraces_CheckStim(sequence);
  return f;
}

// Pool mode only: the sequence's pool position is scrolled into view, and when that changes the
// active button the channel choice returns to the first channel. Button k of 1..6 is item 3+2k
// with its number at 4+2k; an entry Child_Stim returns null for shows an empty name.
void InitSeqMenu_PgfBase(TreeNode sequence, bool redraw) {
  if (ShowReplaySeq_PgfBase || sequence == nullptr) return;
  for (int32_t p = 1; p <= PoolCount_PgfSelect(); ++p) {
    if (Child_Stim(PgfPoolRoot_PgfBase, p) != sequence) continue;
    const int32_t active = ActiveSeqIndex_PgfBase;
    CheckScrollOffset_PgfSelect(p);
    if (active != ActiveSeqIndex_PgfBase) {
      ActiveChnIndex_PgfBase = 1;
      ChnScrollOffset_PgfBase = 0;
    }
    break;
  }
  if (!D.Open) return;
  for (int32_t k = 1; k <= 6; ++k) {
    const int32_t p = SeqScrollOffset_PgfBase + k;
    const int32_t button = 3 + 2 * k;
    TreeNode entry = PgfPoolRoot_PgfBase != nullptr ? Child_Stim(PgfPoolRoot_PgfBase, p) : nullptr;
    DialogItem& b = *D.Items[button];
    b.ValueRef = b.OwnValue;
    b.OwnValue[0] = k == ActiveSeqIndex_PgfBase ? 1 : 0;
    Assign_Strings(StrVar(b.Text, kNameLength_ModDialog - 1),
                   entry != nullptr ? StrRef(AsStimulation_Stim(entry)->entryName) : StrRef(""));
    char number[16] = "";
    Integer_Decode(p, number, 0);
    Assign_Strings(StrVar(D.Items[button + 1]->Text, kNameLength_ModDialog - 1), number);
    if (redraw) {
      Redraw(button);
      Redraw(button + 1);
    }
  }
}

// In template mode a fresh copy is made from CurrentReplaySeq_PgfBase on every call, and the items
// bind to it. Only pool mode, outside a protocol or acquisition, is checked. A failed check with
// checking on restores the last value and checks again; a second failure disables checking with an
// alert. With checking off, a failed check resynchronizes the time segments.
void InitAll_PgfBase(TreeNode sequence, bool redraw, bool check) {
  if (sequence == nullptr) return;
  if (!ShowReplaySeq_PgfBase) CurrentReplaySeq_PgfBase = sequence;
  InitSeqMenu_PgfBase(sequence, redraw);
  if (ShowReplaySeq_PgfBase) {
    sequence = MakeShadow(CurrentReplaySeq_PgfBase);
    if (sequence == nullptr) return;
  } else {
    sequence = GetCurrentSequence_PgfBase();
    if (sequence == nullptr) return;
  }
  InitPGFMenu_PgfItems(sequence);
  if (!ShowReplaySeq_PgfBase) sequence = GetCurrentSequence_PgfBase();
  if (check && !Busy() && !ShowReplaySeq_PgfBase) {
    if (CheckingEnabled_PgfBase) {
      if (Check_CheckStim(PgfPoolTree_PgfBase, sequence, FirstCheck_PgfBase, true, true)) {
        bool accepted = false, changed = false;
        CheckSampleInterval_CheckStim(sequence, true, accepted, changed);
        if (changed) NeedsRedraw_PgfBase = true;
      } else {
        if (D.Open) RestoreLastValue_ModDialog(&D);
        bool first = true;
        CheckingEnabled_PgfBase = Check_CheckStim(PgfPoolTree_PgfBase, sequence, first, false, true);
        if (!CheckingEnabled_PgfBase) {
          Redraw(kChecking);
          OK_Alert("Checking disabled because of multiple errors !");
        }
        NeedsRedraw_PgfBase = CheckingEnabled_PgfBase;
      }
    } else {
      NeedsRedraw_PgfBase = false;
      bool first = false;
      if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, first, false, true))
        SyncTimeSegments_CheckStim(PgfPoolTree_PgfBase, sequence, false);
    }
  }
  // The check drops trailing channels that neither put out nor record, and
  // the active one may have been among them.
  if (!ShowReplaySeq_PgfBase && Count_Stim(sequence) > 0 && ActiveChnIndex_PgfBase > Count_Stim(sequence)) {
    PgfScope scope = PoolScope_PgfProcs(CheckingEnabled_PgfBase);
    PgfView view;
    view.chnActive = ActiveChnIndex_PgfBase;
    view.chnOffset = ChnScrollOffset_PgfBase;
    // The last remaining channel becomes the active one.
    int32_t last = Count_Stim(sequence);
    bool created = false;
    SetOrCreateChannel_PgfProcs(scope, view, sequence, last, false, false, created);
    ActiveChnIndex_PgfBase = view.chnActive;
    ChnScrollOffset_PgfBase = view.chnOffset;
    InitPGFMenu_PgfItems(sequence);
  }
  SizeFigures(sequence);
  ShowChecking_PgfItemProcs();
}

// Each full update starts a fresh check and drops a pending redraw; template mode rebuilds from
// the replayed stimulation rather than the pool.
void UpdateEverything_PgfBase(bool check) {
  LastSelectedItem_ModDialog = 0;
  FirstCheck_PgfBase = true;
  NeedsRedraw_PgfBase = false;
  TreeNode sequence = ShowReplaySeq_PgfBase ? CurrentReplaySeq_PgfBase : GetCurrentSequence_PgfBase();
  InitAll_PgfBase(sequence, false, check);
  if (!D.Open) return;
  SetTitle_PgfBase();
  // The window's redraw draws the picture with its item.
  if (D.Visible)
    Update_ModDialog(&D);
  else
    UpdateCartoon_PgfBase();
}

// The wait cursor covers a full update that includes checking.
void UpdateAll_PgfBase() {
  SetWaitCursor_Mouse();
  UpdateEverything_PgfBase(true);
  SetArrowCursor_Mouse();
}

// Skipped in choosing selection mode; Changed makes a visible window show the new picture.
void UpdateCartoon_PgfBase() {
  if (!D.Open || GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  DialogItem& picture = *D.Items[kPicture];
  if (picture.DrawWindow == nullptr) return;
  DrawByMode_PgfPicture(Settings_Setup.PgfPictMode, Shown(), ShownChannel(), picture.DrawWindow);
  if (D.Visible) D.Changed = true;
}

// Unless forced, it rebuilds only when the target's stimulation has changed; a null target keeps
// the one shown.
void UpdateReplay_PgfDialog(bool force) {
  if (!D.Open || !D.Visible || !ShowReplaySeq_PgfBase) return;
  TreeNode target = State_StimBase.handle.stimulation;
  if (!force && target == CurrentReplaySeq_PgfBase) return;
  if (target != nullptr) CurrentReplaySeq_PgfBase = target;
  UpdateEverything_PgfBase(false);
}

void UpdatePgfParams_PgfDialog() {
  // Redraws the parameter items 193..212, last first.
  for (int32_t item = 212; item >= 193; --item) Redraw(item);
}

void SetTitle_PgfBase() {
  if (!D.Open) return;
  TreeNode s = Shown();
  // The buffer has room beyond the title's 80-character limit.
  char title[96];
  Title_PgfBase(ShowReplaySeq_PgfBase, Settings_Setup.PgfFile, State_StimBase.handle.displayName,
                s != nullptr ? StrRef(AsStimulation_Stim(s)->entryName) : StrRef(""), title);
  SetTitle_ModDialog(&D, title);
}
