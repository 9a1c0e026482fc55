// Deleting the target (or its marked part) from the open data file, and
// editing the texts and labels of the target, for TreeProcs.
#include "replay/TreeProcs.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIORemove.h"
#include "dialog/DialogUt.h"
#include "display/DisplayDraw.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

// Every function here reads and changes the replay tree through this one handle held in
// State_StimBase.
TreeHandle& H() { return State_StimBase.handle; }

// The target's texts and labels may change when the file is writable or the
// target's samples were acquired into the temporary file.
bool Editable() { return H().writable || AllTargetsAreInTempfile_TreeTools(H()); }

// Maps targetLevel 0 to 4 onto the level nodes cached in the handle, which are only current after
// Relatives_TreeProcs has run; any other level gives nullptr.
TreeNode TargetNode() {
  const TreeHandle& h = H();
  switch (h.targetLevel) {
    case 0: return h.root;
    case 1: return h.group;
    case 2: return h.series;
    case 3: return h.sweep;
    case 4: return h.trace;
    default: return nullptr;
  }
}

// Guard for text and label editing. Relatives are refreshed from the selected target first so that
// targetLevel and the cached nodes agree; a missing file gets an alert to answer, the other
// refusals only a notebook line.
bool TargetIsStored() {
  if (!H().dataFile.open) {
    OK_Alert("No open data file!");
    return false;
  }
  Relatives_TreeProcs(H().selectedTarget);
  TreeNode node = TargetNode();
  if (node == nullptr) {
    WriteAlertLine_TermIO("Target is nil.");
    return false;
  }
  if (!GetStore_Tree(node)) {
    WriteAlertLine_TermIO("Target is non-stored.");
    return false;
  }
  return true;
}

const char* LevelQuestion(int32_t level) {
  switch (level) {
    case 0: return "complete file?";
    case 1: return "Group?";
    case 2: return "Series?";
    case 3: return "Sweep?";
    default: return "Trace?";
  }
}

// Refuses while acquiring, running a protocol or a hooked activity. When all affected targets
// (only the marked ones with markedOnly) lie in the temporary file, deletion goes ahead with
// neither the read-only check nor a question. Otherwise, e.g. at level 2, the user is asked
// "Really delete Series?" plus the line about modified data, which level 0 leaves out.
void DeleteTraces() {
  const ProgramState& p = State_StimBase;
  if (p.acquiring || p.protocolRunning || InstalledHooks_TreeProcs().activityRunning()) {
    WriteAlertLine_TermIO("Cannot delete while performing another task such as acquiring! ");
    return;
  }
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  const bool inTemp =
      p.markedOnly ? AllMarkedTargetsAreInTempfile_TreeTools(h) : AllTargetsAreInTempfile_TreeTools(h);
  if (!inTemp) {
    if (!h.writable) {
      OK_Alert("Cannot delete: Data file is opend for read-only!");
      return;
    }
    char question[160] = "Really delete ";
    Concat_Strings(question, StrRef::FromC(p.markedOnly ? "marked Target and Children? " : LevelQuestion(h.targetLevel)));
    Concat_Strings(question, LF_Alert);
    if (h.targetLevel != 0) Concat_Strings(question, "Data in file will be modified.");
    if (!YesNo_Alert(question, false)) return;
  }
  DeleteTarget_TreeProcs();
}

// A node found again after the deletion; the first group (or the root) when
// nothing stands at that level any more.
TreeNode FoundAgain(const TargetAnchor& anchor) {
  // pulsedRoot is read after the removal, so the fallback sees the tree as it now stands.
  if (TreeNode n = AnkerToTarget_TreeProcs(anchor); n != nullptr) return n;
  TreeNode root = H().pulsedRoot;
  return Entries_Tree(root) > 0 ? Get_Tree(root, 1) : root;
}

// Returns the dialog's result only when editing is allowed; the read-only view always yields
// false, so callers never refresh parameters after it.
bool EditText(StrRef prompt, StrRef readOnlyPrompt, StrVar field, bool returnConfirms, bool editable) {
  if (editable) return EditBigString_Alert(prompt, field, returnConfirms);
  ShowBigString_Alert(readOnlyPrompt, field);
  return false;
}

}  // namespace

void DeleteIt_TreeProcs() {
  if (!H().dataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  // The arrow cursor comes back however DeleteTraces ends, since each of its refusals returns
  // normally.
  SetWaitCursor_Mouse();
  DeleteTraces();
  SetArrowCursor_Mouse();
}

// Positions are recorded as anchors before Remove_FileIO and resolved again on the changed tree
// afterwards, rather than kept as node pointers. Async dialog updates stay blocked across the
// whole change and are restored on both exits.
void DeleteTarget_TreeProcs() {
  TreeHandle& h = H();
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  TargetAnchor before, start, selection;
  // When the sister LastSister_Tree returns exists, the selection moves to her after deletion;
  // otherwise to whatever now stands where the selection was.
  TreeNode sister = h.selectedTarget != nullptr ? LastSister_Tree(h.selectedTarget) : nullptr;
  const bool hadSister = TargetToAnker_TreeProcs(sister, before);
  TargetToAnker_TreeProcs(h.selectionStart, start);
  TargetToAnker_TreeProcs(h.selectedTarget, selection);
  if (h.selectionStart == nullptr || h.selectedTarget == nullptr) {
    WriteAlertLine_TermIO(
        StrRef::FromC(h.selectionStart == nullptr ? "Delete: LastStart = NIL." : "Delete: LastSelection = NIL."));
    RestoreAsyncUpdates_DialogUt(saved);
    return;
  }
  Remove_FileIO(h.selectedTarget, false, true);
  TreeNode kept = AnkerToTarget_TreeProcs(selection);
  // With markedOnly the selected node may survive when only marked parts under it were removed; it
  // then stays selected and its remaining child marks are cleared.
  if (State_StimBase.markedOnly && TargetAtAnker_TreeProcs(kept, selection)) {
    h.selectionStart = FoundAgain(start);
    h.selectedTarget = kept;
    UnmarkAllChildren_TreeTools(h, kept, false);
  } else {
    h.selectionStart = FoundAgain(start);
    h.selectedTarget = FoundAgain(hadSister ? before : selection);
  }
  h.deleted = true;
  // Relatives are recomputed from the new selection before the windows and parameters are redrawn,
  // so they show the new target level.
  Relatives_TreeProcs(h.selectedTarget);
  UpdateTreeWindow_TreeProcs();
  UpdateParameters_TreeProcs();
  Erase_Display(true, true);
  RestoreAsyncUpdates_DialogUt(saved);
}

// Root text is editable only in a writable file, unlike group and series texts, which Editable
// also allows for targets in the temporary file.
bool SetRootText_TreeProcs(TreeNode root) {
  if (root == nullptr) return false;
  auto& r = *static_cast<PulsedRoot*>(root);
  return EditText("Enter the Root Text:", "Root Text (read only):", r.rootText, true, H().writable);
}

bool SetGroupText_TreeProcs(TreeNode group) {
  if (group == nullptr) return false;
  auto& g = *static_cast<PulsedGroup*>(group);
  return EditText("Enter Group Text:", "Group Text (read only):", g.text, false, Editable());
}

bool SetSeriesComment_TreeProcs(TreeNode series) {
  if (series == nullptr) return false;
  auto& s = *static_cast<PulsedSeries*>(series);
  return EditText("Enter Series Comment:", "Series Comment (read only):", s.comment, true, Editable());
}

// Only levels 0 to 2 carry a text; parameters are refreshed only after a confirmed edit in an
// editable state.
void TreeText_TreeProcs() {
  if (!TargetIsStored()) return;
  const TreeHandle& h = H();
  bool confirmed = false;
  switch (h.targetLevel) {
    case 0: confirmed = SetRootText_TreeProcs(h.root); break;
    case 1: confirmed = SetGroupText_TreeProcs(h.group); break;
    case 2: confirmed = SetSeriesComment_TreeProcs(h.series); break;
    default: WriteAlertLine_TermIO("This Level does not have a Text."); return;
  }
  if (confirmed && Editable()) UpdateParameters_TreeProcs();
}

void TreeLabel_TreeProcs() {
  if (!TargetIsStored()) return;
  const TreeHandle& h = H();
  if (h.targetLevel == 0) {
    WriteAlertLine_TermIO("This Level does not have a Label.");
    return;
  }
  const bool editable = Editable();
  // Example: editable at level 2 gives "Enter Series Label:"; read-only at level 3 gives "Sweep
  // Label (read only):".
  char prompt[64] = {};
  if (editable) Assign_Strings(prompt, "Enter ");
  static const char* const kLevels[] = {"", "Group", "Series", "Sweep", "Trace"};
  Concat_Strings(prompt, StrRef::FromC(kLevels[h.targetLevel]));
  char* label = nullptr;
  switch (h.targetLevel) {
    case 1: label = static_cast<PulsedGroup*>(h.group)->label; break;
    case 2: label = static_cast<PulsedSeries*>(h.series)->label; break;
    case 3: label = static_cast<PulsedSweep*>(h.sweep)->label; break;
    default: label = static_cast<PulsedTrace*>(h.trace)->label; break;
  }
  // The label is shown and edited as at most 31 characters.
  const StrVar field(label, 31);
  if (!editable) {
    Concat_Strings(prompt, " Label (read only):");
    ShowString_Alert(prompt, field);
    return;
  }
  Concat_Strings(prompt, " Label:");
  if (!EditString_Alert(prompt, field)) return;
  // The tree window and parameters are refreshed only after the edit was confirmed.
  UpdateTreeWindow_TreeProcs();
  UpdateParameters_TreeProcs();
}
