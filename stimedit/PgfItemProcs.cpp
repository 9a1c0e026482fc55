// The editing operations behind the window's items: each item's procedure
// takes the editor's position and switches, runs the operation on the shown
// sequence, and hands the position back. A refused operation shows the
// item's previous value again.
#include "stimedit/PgfItemProcs.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimedit/PgfItems.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/PgfSelect.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>

namespace {

DialogRecord& DP = Dialog_PgfDialog;

// The editor's position lives in PgfBase globals. Each procedure copies it into a PgfView, hands
// that view by reference to the operation, and writes it back with TakeView. An operation given a
// view changes the position only if TakeView follows it.
PgfView ViewNow() {
  PgfView v;
  v.seqOffset = SeqScrollOffset_PgfBase;
  v.seqActive = ActiveSeqIndex_PgfBase;
  v.chnActive = ActiveChnIndex_PgfBase;
  v.chnOffset = ChnScrollOffset_PgfBase;
  v.segOffset = SegScrollOffset_PgfBase;
  return v;
}

void TakeView(const PgfView& v) {
  SeqScrollOffset_PgfBase = v.seqOffset;
  ActiveSeqIndex_PgfBase = v.seqActive;
  ActiveChnIndex_PgfBase = v.chnActive;
  ChnScrollOffset_PgfBase = v.chnOffset;
  SegScrollOffset_PgfBase = v.segOffset;
}

// Only the checking flag of the scope is written back by TakeScope; any other changes an operation
// makes to the scope are dropped.
PgfScope ScopeNow() {
  PgfScope scope = PoolScope_PgfProcs(CheckingEnabled_PgfBase);
  scope.firstCheck = FirstCheck_PgfBase;
  return scope;
}

void TakeScope(const PgfScope& scope) { CheckingEnabled_PgfBase = scope.checking; }

void Restore() { RestoreLastValue_ModDialog(&DP); }
// When an operation returns Restore (it refused the edit), the item shows its value from before
// the edit again.
void Apply(PgfResult r) {
  if (r == PgfResult::Restore) Restore();
}

// False while the user is still choosing in a list. Most list procedures act only on the final
// choice.
bool Final() { return GetSelectionMode_ModDialog() != kSelectionChoosing; }
TreeNode Sequence() { return GetCurrentSequence_PgfBase(); }
int32_t& Own(int32_t item) { return *OwnValue_PgfItems(item); }
uint16_t Marks(int32_t item) { return *MarkSet_PgfItems(item); }
// The 1-based row (1..4) or column (1..6) of an item of a repeated block.
int32_t Row(int32_t item) { return (item - 221) / 14; }
// For example, item 77 (column 3's duration, 74 + kSegDur) gives (77 - 32) / 14 = 3, and item 250
// (row 2's DA list, 249 + kChDA) gives (250 - 221) / 14 = 2.
int32_t Column(int32_t item) { return (item - 32) / 14; }
// The shown rows and columns are scrolled, so adding the scroll offset gives the real channel or
// segment number: row 2 at channel offset 3 is channel 5.
int32_t RowChannel(int32_t item) { return Row(item) + ChnScrollOffset_PgfBase; }
int32_t ColumnSegment(int32_t item) { return Column(item) + SegScrollOffset_PgfBase; }

// --- pool ---------------------------------------------------------------------

void PoolButton(int32_t item) {
  PgfScope scope = ScopeNow();
  PgfView view = ViewNow();
  // Sequence buttons are items 5, 7, …, 15, so item 9 gives k = 2, and the pool sequence taken is
  // seqOffset + 3.
  const int32_t k = (item - 5) / 2;
  SetPoolSequence_PgfProcs(scope, view, view.seqOffset + k + 1, true, true);
  TakeView(view);
  TakeScope(scope);
}

void PoolCommand(int32_t item) {
  PgfScope scope = ScopeNow();
  PgfView view = ViewNow();
  bool redraw = false;
  switch (item) {
    case kLoad: DoLoad_PgfProcs(scope, view, redraw); break;
    case kSave: DoSave_PgfProcs(scope, view, redraw); break;
    case kMerge: DoMerge_PgfProcs(); break;
    case kNew: DoNewSequence_PgfProcs(scope, view); break;
    case kCopy: DoCopySequence_PgfProcs(scope, view); break;
    case kMove: DoMoveSequence_PgfProcs(scope, view); break;
    case kDelete: DoDeleteSequence_PgfProcs(scope, view); break;
    default: break;
  }
  TakeView(view);
  TakeScope(scope);
  if (redraw) NeedsRedraw_PgfBase = true;
  // The parameter names come from the pool root, which a pool command may have replaced, so the
  // source lists are renamed after every command.
  UpdateParamLists_PgfFill();
}

void EntryName(int32_t) {
  TreeNode s = Sequence();
  if (s == nullptr) return;
  PgfScope scope = ScopeNow();
  Apply(DoEntryName_PgfProcs(scope, s, EntryText_PgfItems()));
}

void AnalysisName(int32_t) {
  TreeNode s = Sequence();
  if (s != nullptr) DoAnalName_PgfProcs(s, AnalysisText_PgfItems(), AnalysisFound_PgfDialog);
}

void StartWait(int32_t) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  // Own value 1 is the second entry, "No wait before 1. Sweep". The marks carry the HT-template
  // choices, which depend on the probe count.
  AsStimulation_Stim(s)->noStartWait = Own(kStartWait) == 1;
  DoStartWait_PgfProcs(s, Marks(kStartWait), Settings_Setup.Probes);
}

// --- segments -----------------------------------------------------------------

void ClassList(int32_t item) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  const int32_t n = ColumnSegment(item);
  TreeNode segment = Child_Stim(Child_Stim(s, ActiveChnIndex_PgfBase), n);
  // A column past the last segment has no segment; the default class then stands in as the
  // previous class for the insert or delete.
  const uint8_t oldClass = segment != nullptr ? AsSegment_Stim(segment)->segClass : DefaultClass_PgfProcs;
  PgfScope scope = ScopeNow();
  const PgfResult r = DoInsertDelete_PgfProcs(scope, s, ActiveChnIndex_PgfBase, n, Own(item), oldClass);
  TakeScope(scope);
  Apply(r);
}

void StoreList(int32_t item) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  const int32_t n = ColumnSegment(item);
  // Acts only on a column beyond the existing segments. If the store check succeeds, the columns
  // page once to the right (paging kind 1, as in Navigate_PgfItemProcs).
  if (Child_Stim(Child_Stim(s, ActiveChnIndex_PgfBase), n) != nullptr) return;
  PgfScope scope = ScopeNow();
  if (DoCheckStore_PgfProcs(scope, s, ActiveChnIndex_PgfBase, n))
    TryScrollSeg_PgfProcs(Count_Stim(Child_Stim(s, ActiveChnIndex_PgfBase)), SegScrollOffset_PgfBase, 1);
  TakeScope(scope);
}

// With scan rates in use a ramp's rate, amplitude and duration are kept
// consistent: an edited rate or amplitude gives the durations, an edited
// duration gives the rates.
bool UsesScanRates(TreeNode s) { return s != nullptr && Final() && AsStimulation_Stim(s)->useScanRates; }

void RateOrAmplitude(int32_t) {
  TreeNode s = Sequence();
  if (UsesScanRates(s)) ScanRateToDuration_PgfProcs(s, ActiveChnIndex_PgfBase);
}

void DurationField(int32_t) {
  TreeNode s = Sequence();
  if (UsesScanRates(s)) DurationToScanRate_PgfProcs(s, ActiveChnIndex_PgfBase);
}

void SourceList(int32_t item, bool duration) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  TreeNode channel = Child_Stim(s, ActiveChnIndex_PgfBase);
  // A duration source is set on the timing channel: a channel without its own timing uses channel
  // 1's segments.
  if (duration && channel != nullptr && !AsChannel_Stim(channel)->ownTiming) channel = Child_Stim(s, 1);
  TreeNode segment = Child_Stim(channel, ColumnSegment(item));
  if (segment == nullptr) return;
  StimSegmentRecord& g = *AsSegment_Stim(segment);
  // Entries map to sources 0 to 11: 0 is "val", 1 is the holding (a separator for durations), and
  // 2 to 11 are the parameters p1 to p10.
  const int32_t source = std::clamp(Own(item), 0, 11);
  // A duration cannot take the holding: that entry is a separator.
  if (duration && source == Holding_Source) return;
  if (duration) {
    g.durationSource = source;
    // After a new source the scan rates or durations are recomputed, as for a typed value.
    DurationField(item);
  } else {
    g.voltageSource = source;
    RateOrAmplitude(item);
  }
}

void IncModeList(int32_t item, bool duration) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  SetIncMode_PgfProcs(s, ActiveChnIndex_PgfBase, ColumnSegment(item), duration, uint8_t(Own(item)), Marks(item));
}

void ScanRateList(int32_t) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  // Own value 1 is "Use Scan Rates". The toggle then converts the active channel's segments.
  AsStimulation_Stim(s)->useScanRates = Own(kScanRate) == 1;
  ToggleScanRate_PgfProcs(s, ActiveChnIndex_PgfBase);
}

// --- sequence values ----------------------------------------------------------

void SweepInterval(int32_t) {
  TreeNode s = Sequence();
  if (s != nullptr) CheckSweepInterval_PgfProcs(s, Final());
}

void SampleInterval(int32_t) {
  TreeNode s = Sequence();
  if (s != nullptr && CheckSampleInterval_PgfProcs(s)) NeedsRedraw_PgfBase = true;
}

void Checking(int32_t) {
  TreeNode s = Sequence();
  if (s == nullptr) return;
  PgfScope scope = ScopeNow();
  bool redraw = false;
  EnableChecks_PgfProcs(scope, s, redraw);
  TakeScope(scope);
  if (redraw) NeedsRedraw_PgfBase = true;
  // Updates the switch's text before redrawing it, so the redraw shows the new checking state.
  ShowChecking_PgfItemProcs();
  if (DP.Visible) UpdateItem_ModDialog(&DP, kChecking);
}

void OwnTime(int32_t) {
  TreeNode s = Sequence();
  // Channel 1 is the timing reference and keeps common timing; its switch does nothing. Own value
  // 1 is "Separate Timing".
  if (s == nullptr || !Final() || ActiveChnIndex_PgfBase == 1) return;
  AsChannel_Stim(Child_Stim(s, ActiveChnIndex_PgfBase))->ownTiming = Own(kOwnTime) == 1;
  PgfScope scope = ScopeNow();
  CheckTimeSegments_PgfProcs(scope, s);
  TakeScope(scope);
}

void LeakComp(int32_t) {
  TreeNode s = Sequence();
  if (s == nullptr) return;
  PgfScope scope = ScopeNow();
  Apply(SetLeakComp_PgfProcs(scope, s));
}

void LeakNumber(int32_t) {
  TreeNode s = Sequence();
  // The value from before the edit is passed along.
  if (s != nullptr) SetNoLeaks_PgfProcs(s, DP.LastValue.Integer);
}

void StartSegment(int32_t) {
  TreeNode s = Sequence();
  if (s != nullptr) SetStartSeg_PgfProcs(s);
}

void StartTime(int32_t) {
  TreeNode s = Sequence();
  if (s != nullptr) SetStartTime_PgfProcs(s);
}

// --- channels -----------------------------------------------------------------

void DaList(int32_t item) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  PgfScope scope = ScopeNow();
  PgfView view = ViewNow();
  const PgfResult r = SetDac_PgfProcs(scope, view, s, RowChannel(item), Own(item));
  TakeView(view);
  TakeScope(scope);
  Apply(r);
}

void AdList(int32_t item) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  char text[80] = "";
  // Own values count from 0 and list entries from 1, hence Own + 1. The entry's text and the menu
  // position converted to an ADC choice are passed together.
  GetListText_ModDialogUt(DP, item, Own(item) + 1, text);
  PgfScope scope = ScopeNow();
  PgfView view = ViewNow();
  const PgfResult r =
      SetAdc_PgfProcs(scope, view, s, RowChannel(item), MenuSelectionToAdcList_DialogUt(uint8_t(Own(item))), text);
  TakeView(view);
  TakeScope(scope);
  Apply(r);
}

void CompressionList(int32_t item) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  const int32_t channel = RowChannel(item);
  // Trace math is edited only when setting the compression mode reports that this is wanted.
  if (SetCompMode_PgfProcs(s, channel, Marks(item))) {
    PgfScope scope = ScopeNow();
    EditTraceMath_PgfProcs(scope, s, channel);
  }
}

void StimIdChoice(int32_t item) {
  TreeNode s = Sequence();
  if (s == nullptr || !Final()) return;
  TreeNode channel = Child_Stim(s, RowChannel(item));
  if (channel == nullptr) return;
  // The channel's current flags are passed with the marks, so the operation can compare old and
  // new.
  SetStimID_PgfProcs(s, RowChannel(item), Marks(item), AsChannel_Stim(channel)->stimFlags);
}

void LeakBox(int32_t item) {
  TreeNode s = Sequence();
  if (s != nullptr) SetLeakOn_PgfProcs(s, RowChannel(item));
}

}  // namespace

void LoadPool_PgfItemProcs() {
  // The window's items point into the pool the load replaces.
  UnbindRecords_PgfItems();
  PoolCommand(kLoad);
}

void InstallItemProcs_PgfItemProcs() {
  // Capture-free lambdas below convert to plain procedures, binding the source or duration variant
  // per column.
  for (int32_t k = 0; k <= 5; ++k) InstallItemEdit_PgfDialog(SeqButton_PgfFill(k), PoolButton);
  for (int32_t item : {kLoad, kSave, kMerge, kNew, kCopy, kMove, kDelete}) InstallItemEdit_PgfDialog(item, PoolCommand);
  InstallItemEdit_PgfDialog(kEntry, EntryName);
  InstallItemEdit_PgfDialog(kAnalName, AnalysisName);
  InstallItemEdit_PgfDialog(kStartWait, StartWait);
  for (int32_t c = 1; c <= 6; ++c) {
    const int32_t b = SegBase_PgfFill(c);
    InstallItemEdit_PgfDialog(b + kSegClass, ClassList);
    InstallItemEdit_PgfDialog(b + kSegStore, StoreList);
    InstallItemEdit_PgfDialog(b + kSegVtype, [](int32_t item) { SourceList(item, false); });
    InstallItemEdit_PgfDialog(b + kSegTtype, [](int32_t item) { SourceList(item, true); });
    InstallItemEdit_PgfDialog(b + kSegVmode, [](int32_t item) { IncModeList(item, false); });
    InstallItemEdit_PgfDialog(b + kSegTmode, [](int32_t item) { IncModeList(item, true); });
    InstallItemEdit_PgfDialog(b + kSegScanRate, RateOrAmplitude);
    InstallItemEdit_PgfDialog(b + kSegAmpl, RateOrAmplitude);
    InstallItemEdit_PgfDialog(b + kSegDur, DurationField);
  }
  InstallItemEdit_PgfDialog(kScanRate, ScanRateList);
  InstallItemEdit_PgfDialog(kSweepInt, SweepInterval);
  InstallItemEdit_PgfDialog(kSampleInt, SampleInterval);
  InstallItemEdit_PgfDialog(kChecking, Checking);
  InstallItemEdit_PgfDialog(kOwnTime, OwnTime);
  InstallItemEdit_PgfDialog(kLeakComp, LeakComp);
  InstallItemEdit_PgfDialog(kLeakNo, LeakNumber);
  InstallItemEdit_PgfDialog(kStartSeg, StartSegment);
  InstallItemEdit_PgfDialog(kStartTime, StartTime);
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = ChanBase_PgfFill(r);
    InstallItemEdit_PgfDialog(b + kChDA, DaList);
    InstallItemEdit_PgfDialog(b + kChAD, AdList);
    InstallItemEdit_PgfDialog(b + kChCompM, CompressionList);
    InstallItemEdit_PgfDialog(b + kChStimID, StimIdChoice);
    InstallItemEdit_PgfDialog(b + kChLeakOn, LeakBox);
  }
}

// Returns false for items that do not navigate, leaving them to the caller. Returns true for
// navigation items even when no sequence is shown, which consumes the click.
bool Navigate_PgfItemProcs(int32_t item) {
  const bool segmentPaging = item >= kLeftSeg && item <= kEndSeg;
  const bool channelPaging = item >= kPageUpChan && item <= kPageDownChan;
  // Only the switch item of each channel row (235, 249, 263, 277) counts as a channel switch.
  const bool channelSwitch = item >= ChanBase_PgfFill(1) && item <= ChanBase_PgfFill(4) && (item - 221) % 14 == kChSwitch;
  if (!segmentPaging && !channelPaging && !channelSwitch && item != kSetChan) return false;
  TreeNode s = ShownSequence_PgfDialog();
  if (s == nullptr) return true;
  PgfScope scope = ScopeNow();
  scope.templateMode = ShowReplaySeq_PgfBase;
  PgfView view = ViewNow();
  if (segmentPaging) {
    // The items stand in the order left, right, begin, end: the paging kinds.
    TreeNode channel = Child_Stim(s, view.chnActive);
    TryScrollSeg_PgfProcs(channel != nullptr ? Count_Stim(channel) : 0, view.segOffset, uint8_t(item - kLeftSeg));
  } else if (channelPaging) {
    constexpr uint8_t kDirection[] = {2, 0, 1, 3};  // page up, up, down, page down
    TryScrollChn_PgfProcs(scope, view, s, kDirection[item - kPageUpChan]);
  } else if (item == kSetChan) {
    int32_t& typed = Own(kSetChan);
    if (!Final())
      typed = std::min(typed, Count_Stim(s));
    else
      DoSetChn_PgfProcs(scope, view, s, typed);
  } else {
    // A row's switch selects the channel shown in that row, passing false for both creation
    // options.
    int32_t number = RowChannel(item);
    bool created = false;
    SetOrCreateChannel_PgfProcs(scope, view, s, number, false, false, created);
  }
  // Another channel shows its own segments from the first.
  if (view.chnActive != ActiveChnIndex_PgfBase) view.segOffset = 0;
  TakeView(view);
  return true;
}

void FollowEditedRow_PgfItemProcs(int32_t item) {
  TreeNode s = Sequence();
  // Nothing is followed while the replay sequence is shown.
  if (s == nullptr || ShowReplaySeq_PgfBase) return;
  PgfScope scope = ScopeNow();
  PgfView view = ViewNow();
  SetRelevantDac_PgfProcs(scope, view, s, item);
  TakeView(view);
}

void LeaveWindow_PgfItemProcs(bool windowActive) {
  PgfScope scope = ScopeNow();
  scope.templateMode = ShowReplaySeq_PgfBase;
  AllowToSwitch_PgfProcs(scope, ViewNow(), windowActive);
  // Leaving the window always turns checking back on, whatever the switch operation decided.
  CheckingEnabled_PgfBase = true;
}

void ShowChecking_PgfItemProcs() {
  if (!DP.Open) return;
  PgfScope scope = ScopeNow();
  scope.templateMode = ShowReplaySeq_PgfBase;
  // In replay mode no sequence is passed. The result picks one of three texts for the checking
  // switch.
  const CheckingShow show = UpdateChecks_PgfProcs(scope, ShowReplaySeq_PgfBase ? nullptr : Sequence());
  CheckingEnabled_PgfBase = scope.checking;
  const char* text = show == CheckingShow::ReadOnly ? "Read only"
                     : show == CheckingShow::NotChecking ? "NOT Checking"
                                                         : "Checking";
  Assign_Strings(StrVar(DP.Items[kChecking]->Text, kNameLength_ModDialog - 1), StrRef::FromC(text));
}

void DoBlink_PgfItemProcs(double now) {
  if (!DP.Open || CheckingEnabled_PgfBase || ShowReplaySeq_PgfBase || State_StimBase.stimPoolReadOnly) return;
  // The switch's value is the checking flag itself, so its own value is
  // free to hold the time of the next blink.
  DialogItem& it = *DP.Items[kChecking];
  double next = 0;
  std::memcpy(&next, it.OwnValue, sizeof next);
  // With the switch off, it is inverted at most every 0.5 s. Each inversion stores the time of the
  // next one in the item's own value.
  if (now < next) return;
  next = now + 0.5;
  std::memcpy(it.OwnValue, &next, sizeof next);
  if (DP.Visible) InvertItem_ModDialog(&DP, kChecking);
}
