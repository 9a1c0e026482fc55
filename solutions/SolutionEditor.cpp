/*
 * Keeps the editor state over one solution tree, either the base or a data file's tree: the shown
 * solution, its undo copy, pending row operations and the base's remembered solution.
 * Open_SolutionEditor must come first, and each move to another solution stores a fresh undo copy.
 * Prompts, alerts and redraws go through hooks whose defaults cancel, answer no, write to the
 * notebook and redraw nothing. Solution numbers under the root are kept ascending: the lookups
 * stop at the first larger number, and creation inserts at the position found.
 */
#include "solutions/SolutionEditor.h"

#include "base/Strings.h"
#include "solutions/SolFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>

State_SolutionEditor Editor_SolutionEditor;
// Set by Done when the base was edited, moved by Replaced and cleared when the base tree is
// released.
TreeNode BaseSolution_SolutionEditor = nullptr;

namespace {

using Item = Item_SolutionEditor;
constexpr char kIndexLabel[] = "     New solution index";

bool Cancelled(StrRef, StrRef, int32_t&) { return false; }
bool NoAnswer(StrRef, bool) { return false; }
void ToNotebook(StrRef text) { WriteAlertLine_TreeHooks(text); }
void NoRefresh(bool, bool, bool) {}

constexpr Hooks_SolutionEditor kEditorDefaults{Cancelled, NoAnswer, ToNotebook, NoRefresh};
Hooks_SolutionEditor editor = kEditorDefaults;

State_SolutionEditor& E() { return Editor_SolutionEditor; }
SolutionRecord& Sol(TreeNode node) { return *static_cast<SolutionRecord*>(node); }
ChemicalRecord& Chem(TreeNode node) { return *static_cast<ChemicalRecord*>(node); }

// Redraws with every flag set, so ShowState may apply and clear row operations.
void Refresh() { editor.refresh(true, true, true); }

// The base's remembered solution follows a node that is replaced or goes.
void Replaced(TreeNode old, TreeNode now) {
  if (BaseSolution_SolutionEditor == old) BaseSolution_SolutionEditor = now;
}

// Creates a child under the solution and copies the record in; FALSE when the tree cannot create
// one.
bool AppendChemical(TreeNode solution, const ChemicalRecord& record) {
  TreeNode c = Create_Tree(E().tree, solution);
  if (c == nullptr) return false;
  Chem(c) = record;
  return true;
}

}  // namespace

// Null fields fall back to the defaults, so a caller may set only some hooks.
void InstallHooks_SolutionEditor(const Hooks_SolutionEditor& h) {
  editor.askNumber = h.askNumber != nullptr ? h.askNumber : kEditorDefaults.askNumber;
  editor.yesNo = h.yesNo != nullptr ? h.yesNo : kEditorDefaults.yesNo;
  editor.alert = h.alert != nullptr ? h.alert : kEditorDefaults.alert;
  editor.refresh = h.refresh != nullptr ? h.refresh : kEditorDefaults.refresh;
}

bool MayAct_SolutionEditor(Item item) {
  const ProgramState& p = State_StimBase;
  // While acquiring or running a protocol, only Done, Save, Index, Next and Last are allowed.
  // Label and List are refused silently and the rest are refused with a notebook line.
  if (p.acquiring || p.protocolRunning) {
    if (item == Item::Done || item == Item::Save || item == Item::Index || item == Item::Next || item == Item::Last)
      return true;
    if (item == Item::Label || item == Item::List) return false;
    WriteAlertLine_TreeHooks("Cannot modify: still executing or acquiring... ");
    return false;
  }
  switch (item) {
    case Item::Done:
    case Item::Undo:
    case Item::Index:
    case Item::Next:
    case Item::Last:
    case Item::Label:
    case Item::List:
      return true;
    case Item::Save:
      if (!p.configLocked) return true;
      WriteAlertLine_TreeHooks("Cannot save Solution Base: Configuration is locked.");
      return false;
    default:
      break;
  }
  // Every item not allowed above, from field edits to Create, Duplicate and Delete, is refused on
  // a read-only solution.
  if (E().readOnly) {
    WriteAlertLine_TreeHooks("Cannot modify a stored solution record.");
    return false;
  }
  // Create, Duplicate and Delete may still be cancelled: they mark the base
  // themselves once they change it.
  if (item == Item::Field) SolBaseModified_SolFile = true;
  return true;
}

// Null arguments leave the state unchanged. The root is the solution's parent. The window is
// refreshed as for a new record without redraw, and only then is the undo copy taken.
void Open_SolutionEditor(Tree tree, TreeNode solution, bool single, bool readOnly) {
  if (tree == nullptr || solution == nullptr) return;
  State_SolutionEditor& e = E();
  e.tree = tree;
  e.root = GetParent_Tree(solution);
  e.shown = solution;
  e.single = single;
  e.readOnly = readOnly;
  e.undoChemicalCount = 0;
  e.previousModified = SolBaseModified_SolFile;
  editor.refresh(true, false, false);
  StoreToUndoRecords_SolutionEditor();
}

// The undo copy and the base's remembered solution are kept.
void Close_SolutionEditor() {
  State_SolutionEditor& e = E();
  e.tree = nullptr;
  e.root = e.shown = nullptr;
  std::fill(std::begin(e.rowOps), std::end(e.rowOps), uint8_t{0});
}

bool IsOpen_SolutionEditor() { return E().shown != nullptr; }

// Called before a tree is freed, so no pointer into it outlives it.
void Release_SolutionEditor(Tree tree) {
  if (tree == nullptr) return;
  if (E().tree == tree) Close_SolutionEditor();
  if (tree == SolBase_SolFile.tree) BaseSolution_SolutionEditor = nullptr;
}

// Only the first kMaxChemicals_SolutionEditor chemicals are copied.
void StoreToUndoRecords_SolutionEditor() {
  State_SolutionEditor& e = E();
  if (e.shown == nullptr) return;
  e.undoSolution = Sol(e.shown);
  e.undoChemicalCount = std::min(Entries_Tree(e.shown), kMaxChemicals_SolutionEditor);
  for (int32_t i = 0; i < e.undoChemicalCount; ++i) e.undoChemicals[i] = Chem(Get_Tree(e.shown, i + 1));
  e.previousModified = SolBaseModified_SolFile;
}

void Undo_SolutionEditor(bool redraw) {
  State_SolutionEditor& e = E();
  if (e.shown == nullptr) return;
  // A read-only record is copied back in place, over as many chemicals as both the copy and the
  // tree hold.
  if (e.readOnly) {
    Sol(e.shown) = e.undoSolution;
    const int32_t n = std::min(e.undoChemicalCount, Entries_Tree(e.shown));
    for (int32_t i = 0; i < n; ++i) Chem(Get_Tree(e.shown, i + 1)) = e.undoChemicals[i];
  } else {
    // Otherwise a fresh solution is built from the copy at the shown one's position and the old
    // one is deleted. This also undoes rows inserted or deleted since the copy. On failure the
    // partial copy is removed and the shown solution stays.
    TreeNode copy = Insert_Tree(e.tree, e.root, GetEntry_Tree(e.shown));
    if (copy == nullptr) {
      editor.alert(StrRef("Error undoing Solution entry"));
      return;
    }
    Sol(copy) = e.undoSolution;
    for (int32_t i = 0; i < e.undoChemicalCount; ++i) {
      if (AppendChemical(copy, e.undoChemicals[i])) continue;
      editor.alert(StrRef("Error undoing Chemical entry"));
      Delete_Tree(e.tree, copy);
      return;
    }
    TreeNode old = e.shown;
    Delete_Tree(e.tree, old);
    Replaced(e.shown, copy);
    e.shown = copy;
    SolBaseModified_SolFile = e.previousModified;
  }
  if (redraw) Refresh();
}

// 1-based position under the root, 0 when nothing is shown.
int32_t ShownPosition_SolutionEditor() { return E().shown != nullptr ? GetEntry_Tree(E().shown) : 0; }

int32_t Entries_SolutionEditor() {
  if (E().shown == nullptr) return 0;
  return E().single ? 1 : Entries_Tree(E().root);
}

// Out-of-range positions are ignored, so Prev at 1 and Next at the end do nothing. Reselecting the
// shown node only refreshes and keeps its undo copy.
void ActivateSolution_SolutionEditor(int32_t position) {
  State_SolutionEditor& e = E();
  if (e.root == nullptr || position < 1 || position > Entries_Tree(e.root)) return;
  TreeNode node = Get_Tree(e.root, position);
  if (node != e.shown) {
    e.shown = node;
    StoreToUndoRecords_SolutionEditor();
  }
  Refresh();
}

void DoNext_SolutionEditor() { ActivateSolution_SolutionEditor(ShownPosition_SolutionEditor() + 1); }

void DoLast_SolutionEditor() { ActivateSolution_SolutionEditor(ShownPosition_SolutionEditor() - 1); }

// Starts the prompt from the shown number; a cancelled, negative or unchanged answer does nothing.
void DoSelect_SolutionEditor() {
  State_SolutionEditor& e = E();
  if (e.shown == nullptr) return;
  int32_t number = Sol(e.shown).number;
  if (!editor.askNumber(StrRef("Select new Solution:"), StrRef(kIndexLabel), number) || number < 0 ||
      number == Sol(e.shown).number)
    return;
  TreeNode node = nullptr;
  if (!Locate_SolFile(e.root, number, node)) {
    editor.alert(StrRef("This index does not exists."));
    return;
  }
  e.shown = node;
  StoreToUndoRecords_SolutionEditor();
  Refresh();
}

// Walks the ascending numbers while n matches. With numbers 1, 2, 3, 7 and start 2, it steps to 3
// and then 4, then stops at 7, so it returns 4.
int32_t NextFreeNumber_SolutionEditor(int32_t start) {
  int32_t n = start;
  const int32_t count = Entries_Tree(E().root);
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t number = Sol(Get_Tree(E().root, i)).number;
    if (n == number)
      ++n;
    else if (n < number)
      break;
  }
  return n;
}

// When not found, position is the insertion point. With numbers 1, 2, 5, searching 3 stops at
// position 3; a number above all gives count+1.
bool Locate_SolutionEditor(int32_t number, int32_t& position) {
  const int32_t count = Entries_Tree(E().root);
  for (position = 1; position <= count; ++position) {
    const int32_t n = Sol(Get_Tree(E().root, position)).number;
    if (n == number) return true;
    if (n > number) return false;
  }
  return false;
}

// Needs a shown solution. It asks until an unused number is given, starting from the next free one
// after the shown number. The new record is zeroed except pH 7.2 and osmolarity 0.3. It stores no
// undo copy, since the callers do that.
bool DoCreateNew_SolutionEditor() {
  State_SolutionEditor& e = E();
  int32_t number = 0, position = 0;
  for (;;) {
    number = NextFreeNumber_SolutionEditor(Sol(e.shown).number + 1);
    if (!editor.askNumber(StrRef("Create new solution record:"), StrRef(kIndexLabel), number) || number < 0) return false;
    if (!Locate_SolutionEditor(number, position)) break;
    editor.alert(StrRef("This index already exists. Try again."));
  }
  TreeNode node = Insert_Tree(e.tree, e.root, position);
  if (node == nullptr) {
    editor.alert(StrRef("Creation of new entry failed"));
    return false;
  }
  SolutionRecord& s = Sol(node);
  s = SolutionRecord{};
  s.number = number;
  s.pH = 7.2;
  s.osmolarity = 0.3;
  SolBaseModified_SolFile = true;
  e.shown = node;
  return true;
}

// A new solution gets one empty chemical; if that fails, the new solution is removed and the
// previous one is shown again.
void DoCreate_SolutionEditor() {
  State_SolutionEditor& e = E();
  if (e.readOnly || e.shown == nullptr) return;
  TreeNode previous = e.shown;
  if (!DoCreateNew_SolutionEditor()) return;
  if (!AppendChemical(e.shown, ChemicalRecord{})) {
    editor.alert(StrRef("Creation of new chem. entry failed"));
    Delete_Tree(e.tree, e.shown);
    e.shown = previous;
  } else {
    StoreToUndoRecords_SolutionEditor();
  }
  Refresh();
}

// Every field but the number is copied, together with up to kMaxChemicals_SolutionEditor
// chemicals.
void DoDuplicate_SolutionEditor() {
  State_SolutionEditor& e = E();
  if (e.readOnly || e.shown == nullptr) return;
  TreeNode previous = e.shown;
  if (!DoCreateNew_SolutionEditor()) return;
  const int32_t number = Sol(e.shown).number;
  Sol(e.shown) = Sol(previous);
  Sol(e.shown).number = number;
  const int32_t chemicals = std::min(Entries_Tree(previous), kMaxChemicals_SolutionEditor);
  for (int32_t i = 1; i <= chemicals; ++i) {
    if (AppendChemical(e.shown, Chem(Get_Tree(previous, i)))) continue;
    editor.alert(StrRef("Creation of new chem. entry failed"));
    Delete_Tree(e.tree, e.shown);
    e.shown = previous;
    return;
  }
  StoreToUndoRecords_SolutionEditor();
  Refresh();
}

// The last solution is kept. After a deletion the one now at the same position is shown, or the
// last one. With 3 entries, deleting position 3 shows position 2.
void DoDelete_SolutionEditor() {
  State_SolutionEditor& e = E();
  if (e.readOnly || e.shown == nullptr) return;
  if (Entries_Tree(e.root) <= 1) {
    editor.alert(StrRef("Last entry cannot be deleted!"));
    return;
  }
  if (!editor.yesNo(StrRef("Really delete this solution from data base?"), true)) return;
  SolBaseModified_SolFile = true;
  const int32_t position = GetEntry_Tree(e.shown);
  TreeNode gone = e.shown;
  Delete_Tree(e.tree, gone);
  const int32_t count = Entries_Tree(e.root);
  TreeNode now = Get_Tree(e.root, std::min(position, count));
  Replaced(e.shown, now);
  e.shown = now;
  StoreToUndoRecords_SolutionEditor();
  Refresh();
}

// Only the first pending row is acted on and cleared; later rows keep their op. A Delete leaves
// the last chemical alone and returns TRUE. Insert goes at the row's position and Append at the
// end, both only below the maximum, and both return FALSE.
bool ApplyRowOperation_SolutionEditor() {
  State_SolutionEditor& e = E();
  const int32_t chemicals = std::min(Entries_Tree(e.shown), kMaxChemicals_SolutionEditor);
  for (int32_t row = 0; row < chemicals; ++row) {
    const auto op = static_cast<RowOp_SolutionEditor>(e.rowOps[row]);
    if (op == RowOp_SolutionEditor::None) continue;
    e.rowOps[row] = 0;
    if (op == RowOp_SolutionEditor::Delete) {
      if (Entries_Tree(e.shown) > 1) {
        TreeNode chem = Get_Tree(e.shown, row + 1);
        Delete_Tree(e.tree, chem);
      } else {
        editor.alert(StrRef("The last entry cannot be deleted."));
      }
      return true;
    }
    if (Entries_Tree(e.shown) < kMaxChemicals_SolutionEditor) {
      const int32_t at = op == RowOp_SolutionEditor::Append ? Entries_Tree(e.shown) + 1 : row + 1;
      TreeNode chem = Insert_Tree(e.tree, e.shown, at);
      if (chem != nullptr) Chem(chem) = ChemicalRecord{};
    }
    return false;
  }
  return false;
}

// A single solution's edits are undone without redraw; for the base, the shown solution is
// remembered.
void Done_SolutionEditor() {
  State_SolutionEditor& e = E();
  if (e.shown == nullptr) return;
  if (e.single) {
    Undo_SolutionEditor(false);
    return;
  }
  if (e.tree == SolBase_SolFile.tree) BaseSolution_SolutionEditor = e.shown;
}
