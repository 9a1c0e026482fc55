// What the "Solution" window edits, apart from the window itself: one tree
// of solutions (the solution base or a data file's), the solution shown, the
// modes (the whole tree or one solution; read-only), the pending operations
// of the chemical rows, the one-level undo copy of the shown solution, and
// the entry operations: paging, selecting by number, creating, duplicating
// and deleting solutions with numbers kept sorted and unique, the check
// that lets an item act, and saving the solution base. The window binds its
// items to the shown records and redraws through the installed procedures.
#pragma once

#include "base/BaseTypes.h"
#include "solutions/Solution.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t kMaxChemicals_SolutionEditor = 12;

// The pending operation of a chemical row, as its list shows it.
enum class RowOp_SolutionEditor : uint8_t { None = 0, Insert = 1, Append = 2, Delete = 3 };

struct State_SolutionEditor {
  Tree tree = nullptr;
  TreeNode root = nullptr;
  TreeNode shown = nullptr;  // never a released node
  bool single = false;       // only the solution it was opened on
  bool readOnly = false;
  uint8_t rowOps[kMaxChemicals_SolutionEditor] = {};
  SolutionRecord undoSolution{};
  ChemicalRecord undoChemicals[kMaxChemicals_SolutionEditor] = {};
  int32_t undoChemicalCount = 0;
  bool previousModified = false;  // the base's modified flag when the undo copy was taken
};
extern State_SolutionEditor Editor_SolutionEditor;
// The base's solution the editor shows first; null: the first one.
extern TreeNode BaseSolution_SolutionEditor;

// The window's side. Defaults: no dialogs (every question cancelled), alerts
// to the notebook, no window to refresh.
struct Hooks_SolutionEditor {
  // An integer dialog with its prompt and field label; FALSE when cancelled.
  bool (*askNumber)(StrRef prompt, StrRef label, int32_t& value);
  bool (*yesNo)(StrRef text, bool yesIsDefault);
  void (*alert)(StrRef text);
  // The window shows the state anew: a new record drops pending row
  // operations; hide erases rows no chemical uses any more.
  void (*refresh)(bool newRecord, bool redraw, bool hide);
};
void InstallHooks_SolutionEditor(const Hooks_SolutionEditor& hooks);

// The items of the window the modification check knows apart.
enum class Item_SolutionEditor : uint8_t {
  Done,
  Undo,
  Save,
  Index,
  Create,
  Duplicate,
  Delete,
  Next,
  Last,
  Label,
  List,
  Field
};
// TRUE when the item may act now; a refusal is told as the window tells it.
// An accepted edit of a field marks the base modified; Create, Duplicate and
// Delete mark it only when they change the tree.
bool MayAct_SolutionEditor(Item_SolutionEditor item);

// Opens on `solution` of `tree`; nothing when either is null.
void Open_SolutionEditor(Tree tree, TreeNode solution, bool single, bool readOnly);
// Forgets the tree: the window no longer shows it.
void Close_SolutionEditor();
bool IsOpen_SolutionEditor();
// Closes when the editor shows nodes of `tree`, before the tree is released.
void Release_SolutionEditor(Tree tree);

void StoreToUndoRecords_SolutionEditor();
void Undo_SolutionEditor(bool redraw);
// Shows the solution at `position` (1-based) when there is one.
void ActivateSolution_SolutionEditor(int32_t position);
void DoNext_SolutionEditor();
void DoLast_SolutionEditor();
void DoSelect_SolutionEditor();
int32_t NextFreeNumber_SolutionEditor(int32_t start);
// found: the position of `number`; else the position it belongs at.
bool Locate_SolutionEditor(int32_t number, int32_t& position);
bool DoCreateNew_SolutionEditor();
void DoCreate_SolutionEditor();
void DoDuplicate_SolutionEditor();
void DoDelete_SolutionEditor();
// Carries out at most one pending row operation of the shown solution;
// TRUE when a chemical was deleted (its row is to be erased).
bool ApplyRowOperation_SolutionEditor();
// The position of the shown solution among the tree's (1-based), 0 none.
int32_t ShownPosition_SolutionEditor();
int32_t Entries_SolutionEditor();
// Done: a single solution drops its unsaved edits; the base remembers the
// one shown.
void Done_SolutionEditor();
