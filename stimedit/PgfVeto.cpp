// The item veto of the editor window and the refresh each item asks for
// after its procedure.
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "settings/Setup.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimedit/PgfItemProcs.h"
#include "stimedit/PgfProcs.h"
#include "tree/RunState.h"

namespace {

DialogRecord& DV = Dialog_PgfDialog;

bool ExistsV(int32_t item) {
  return DV.Open && item >= 1 && item <= DV.ItemCount && DV.Items[item]->Kind != ItemKind::NotKnown;
}
bool BusyV() { return State_StimBase.protocolRunning || State_StimBase.acquiring; }
// The channel rows occupy items 235 to 290: four rows of 14 items each, counted from 221.
bool ChannelRowItem(int32_t item) { return item >= 235 && item <= 290; }

}  // namespace

// Returns true to veto the item and false to let it run; absent, disabled, hidden or
// non-executable items are vetoed with no message. Only allowed edits that reach the end, or the
// navigation columns of a shown row, set pgfModified.
bool CheckModification_PgfDialog(int32_t item) {
  if (!ExistsV(item) || !DV.Items[item]->Enabled || !DV.Items[item]->Visible || !DV.Items[item]->Executable) return true;
  const bool templateMode = ShowReplaySeq_PgfBase;
  const bool readOnly = State_StimBase.stimPoolReadOnly;
  // Column and row come from the offset past 221. Item 249 gives 28, so column 0 of row 2; with
  // ChnScrollOffset 3 that row shows channel 5, which counts only if the sequence has at least 5
  // channels.
  const int32_t column = ChannelRowItem(item) ? (item - 221) % 14 : -1;
  const bool rowNavigation = column == kChSwitch || column == kChCompM || column == kChLink;
  TreeNode s = ShownSequence_PgfDialog();
  const bool rowShowsChannel =
      ChannelRowItem(item) && s != nullptr && (item - 221) / 14 + ChnScrollOffset_PgfBase <= Count_Stim(s);
  // While busy, only the listed items pass, plus the switch and link columns of a row that shows a
  // channel; every other item writes the alert line and is vetoed.
  if (BusyV()) {
    const bool allowed = item <= 3 || item == kList || (item >= 130 && item <= 133) || item == kAnalEdit ||
                         (item >= 216 && item <= 220) || item == kPictMode || item == kWindowSwitch ||
                         (rowShowsChannel && (column == kChSwitch || column == kChLink));
    if (!allowed) WriteAlertLine_TermIO("Cannot modify pgf-templates: still executing or acquiring... ");
    return !allowed;
  }
  if (item <= 3 || item == kList || (item >= 216 && item <= 220) || item == kPictMode || item == kWindowSwitch) return false;
  const bool locked = State_StimBase.configLocked;
  // refuse writes its text and yields true, so "cond && refuse(...)" writes a message only when
  // cond holds and returns cond.
  auto refuse = [](const char* text) {
    WriteAlertLine_TermIO(StrRef::FromC(text));
    return true;
  };
  switch (item) {
    case kLoad: return locked && refuse("Cannot load new pgf-template: Configuration is locked.");
    case kSave:
      if (locked) return refuse("Cannot save pgf-template: Configuration is locked.");
      return readOnly && refuse("Cannot save a read-only pgf-template.");
    case kMerge:
      if (locked) return refuse("Cannot merge pgf-template: Configuration is locked.");
      return readOnly && refuse("Cannot modify a read-only pgf-template.");
    case kNew: return locked && refuse("Cannot create new pgf-template: Configuration is locked.");
    default: break;
  }
  // These items are refused only for a stored template and, when allowed, leave pgfModified
  // untouched.
  if ((item >= 5 && item <= 21) || item == kVmemb) return templateMode && refuse("Cannot modify a stored pgf-template.");
  if ((item >= 130 && item <= 133) || item == kExecute || (item >= 137 && item <= 141) || item == kAnalEdit ||
      item == kAnalName || item == kScanRate || item == kRelXSeg || item == kRelYSeg)
    return false;
  if (rowNavigation) {
    if (!rowShowsChannel) return true;
    // Choosing a channel, its link or its compression view changes nothing
    // that a stored template or a read-only pool keeps.
    if (!templateMode && !readOnly) State_StimBase.pgfModified = true;
    return false;
  }
  // Every remaining item edits the pool: it is refused in template mode or for a read-only pool,
  // and otherwise marked modified.
  if (templateMode) return refuse("Cannot modify a stored pgf-template.");
  if (readOnly) return refuse("Cannot modify a read-only pgf-template.");
  State_StimBase.pgfModified = true;
  return false;
}

// The branches are tried in order and only the first match refreshes; items matching none get no
// refresh.
void UpdateIfNeeded_PgfDialog(int32_t item) {
  if (item == kAmplMode && !ShowReplaySeq_PgfBase)
    CheckDacUnits_PgfProcs(ShownSequence_PgfDialog(), Settings_Setup.HoldOut);
  // Items 5 to 22 and 28 to 31 reset the active channel to 1 and scroll to the top before the full
  // update.
  const bool pool = (item >= 5 && item <= 22) || (item >= 28 && item <= 31);
  if (pool) {
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
    OldChnScrollOffset_PgfBase = 0;
    UpdateEverything_PgfBase(false);
  } else if (item == kMerge || (item >= 1 && item <= 3) || item == kPictMode || (item >= 130 && item <= 133) ||
             (item >= 216 && item <= 220) || (ChannelRowItem(item) && (item - 221) % 14 == kChSwitch)) {
    // The switch column of a channel row also lands here, while the other row columns reach the
    // last branch.
    UpdateEverything_PgfBase(false);
  } else if (item == 26 || item == 142 || item == 148 || item == 150 || item == 151 || item == 157 || item == 162 ||
             item == 171 || item == 172 || item == 174 || item == 175 || item == 178 || item == 184 || item == 186 ||
             (item >= 192 && item <= 212)) {
    FirstCheck_PgfBase = true;
    UpdateAll_PgfBase();
  } else if ((item >= 33 && item <= 129) || item == 143 || item == 145 || (item >= 153 && item <= 155) ||
             (item >= 158 && item <= 160) || item == 167 || item == 169 || item == 182 || item == 187 ||
             item == 189 || ChannelRowItem(item)) {
    FollowEditedRow_PgfItemProcs(item);
    UpdateAll_PgfBase();
  }
}
