/*
 * Exercises the solution editor through its hook table. SetUp installs fake dialogs that read
 * scripted answers from a shared `Dialogs` record, so each test queues numbers and a yes/no answer
 * and then checks what was proposed, alerted and left in the tree. `Build` makes a fresh solution
 * tree, opens the editor on one of its records and takes the undo snapshot. `Numbers` and `Shown`
 * read back the outcome. Tests that call `Build` more than once must close the editor and shut the
 * tree down between calls, because TearDown runs only once, at the end.
 */
#include "solutions/SolutionEditor.h"

#include "base/Strings.h"
#include "solutions/SolFile.h"
#include "solutions/Solution.h"
#include "tree/RunState.h"
#include "tree/Tree.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Scripted answers and recorded calls for the editor's dialogs; the hooks are captureless lambdas,
// so they reach this record through the file-scope pointer `dialogs`, which SetUp sets and
// TearDown clears.
struct Dialogs {
  std::deque<int32_t> numbers;  // answers of the number dialog; -100: Cancel
  // The value each number dialog opened with, in call order, recorded before any scripted answer
  // overwrites it.
  std::vector<int32_t> proposed;
  std::vector<std::string> alerts;
  // The answer every yes/no question receives; false declines a confirmation.
  bool yes = true;
  int32_t refreshes = 0;
};
Dialogs* dialogs = nullptr;

class SolutionEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = &d;
    InitAllModules_SolFile();
    Hooks_SolutionEditor h{};
    // Records the proposal first. An empty queue, or -100 at its front, acts as Cancel and returns
    // false, popping the -100 only when one is there. Otherwise it pops the front into `value`:
    // with {7, 5}, the first call answers 7 and the second answers 5.
    h.askNumber = [](StrRef, StrRef, int32_t& value) {
      dialogs->proposed.push_back(value);
      if (dialogs->numbers.empty() || dialogs->numbers.front() == -100) {
        if (!dialogs->numbers.empty()) dialogs->numbers.pop_front();
        return false;
      }
      value = dialogs->numbers.front();
      dialogs->numbers.pop_front();
      return true;
    };
    h.yesNo = [](StrRef, bool) { return dialogs->yes; };
    h.alert = [](StrRef t) { dialogs->alerts.emplace_back(t.view()); };
    h.refresh = [](bool, bool, bool) { ++dialogs->refreshes; };
    InstallHooks_SolutionEditor(h);
    // Starts each test idle and unlocked, so that MayAct checks only see the flags a test sets
    // itself.
    State_StimBase.acquiring = State_StimBase.protocolRunning = State_StimBase.configLocked = false;
    SolBaseModified_SolFile = false;
  }
  void TearDown() override {
    // Closes the editor before shutting down the tree it points into, then installs empty hooks so
    // that no later call reaches lambdas that would dereference a null `dialogs`.
    Close_SolutionEditor();
    Shutdown_Tree(tree);
    InstallHooks_SolutionEditor(Hooks_SolutionEditor{});
    dialogs = nullptr;
  }
  // Solutions with these numbers, each with `chemicals` chemicals; opened
  // on the solution at `shown`.
  void Build(const std::vector<int32_t>& numbers, int32_t shown, int32_t chemicals = 1, bool readOnly = false) {
    // A failed ASSERT here returns only from Build, not from the test that called it.
    ASSERT_TRUE(DefineSolTree_SolFile(tree));
    root = Create_Tree(tree, nullptr);
    for (int32_t n : numbers) {
      auto& s = *static_cast<SolutionRecord*>(Create_Tree(tree, root));
      s.number = n;
      // Each record is named "S<number>" with pH 7.0; chemical c is named "C<c>" and gets 0.001 ×
      // c, so the second chemical holds 0.002.
      std::snprintf(s.name, sizeof s.name, "S%d", n);
      s.pH = 7.0;
      for (int32_t c = 0; c < chemicals; ++c) {
        auto& chem = *static_cast<ChemicalRecord*>(Create_Tree(tree, &s));
        chem.concentration = 0.001 * (c + 1);
        std::snprintf(chem.name, sizeof chem.name, "C%d", c + 1);
      }
    }
    // `shown` is a 1-based position among the root's children, not a solution number; in these
    // tests the two coincide for the early entries.
    Open_SolutionEditor(tree, Get_Tree(root, shown), false, readOnly);
    // Any mark left by opening is cleared, so a test sees only its own changes; the snapshot taken
    // next is the state that Undo goes back to.
    SolBaseModified_SolFile = false;
    StoreToUndoRecords_SolutionEditor();
  }
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= Entries_Tree(root); ++i)
      out.push_back(static_cast<SolutionRecord*>(Get_Tree(root, i))->number);
    return out;
  }
  // The record the editor currently displays; both helpers read the editor's global state, not the
  // fixture.
  static SolutionRecord& Shown() { return *static_cast<SolutionRecord*>(Editor_SolutionEditor.shown); }
  static int32_t ShownChemicals() { return Entries_Tree(Editor_SolutionEditor.shown); }

  Dialogs d;
  Tree tree = nullptr;
  TreeNode root = nullptr;
  NotebookCapture_TreeTest notebook;
};

// Number 4 is the first free number from 3, and 8 is already free. Create proposes 4, the answer 7
// already exists and triggers an alert and a second prompt that again proposes 4, and 5 is
// accepted and sorted in between 3 and 7 with default values.
TEST_F(SolutionEditorTest, NewNumbersKeepTheSolutionsSortedAndUnique) {
  Build({1, 2, 3, 7}, 2);
  EXPECT_EQ(NextFreeNumber_SolutionEditor(3), 4);
  EXPECT_EQ(NextFreeNumber_SolutionEditor(8), 8);
  d.numbers = {7, 5};
  DoCreate_SolutionEditor();
  EXPECT_EQ(d.proposed, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(d.alerts, std::vector<std::string>{"This index already exists. Try again."});
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 3, 5, 7}));
  EXPECT_EQ(Shown().number, 5);
  EXPECT_EQ(Shown().pH, 7.2);
  EXPECT_EQ(Shown().osmolarity, 0.3);
  EXPECT_EQ(ShownChemicals(), 1);
  EXPECT_TRUE(SolBaseModified_SolFile);
  // Undo right after Create restores the record as created.
  std::strcpy(Shown().name, "edited");
  Undo_SolutionEditor(true);
  EXPECT_STREQ(Shown().name, "");
  EXPECT_EQ(Shown().number, 5);
}

// The copy keeps the name and all twelve chemicals, down to the last one; only the number typed
// into the dialog differs.
TEST_F(SolutionEditorTest, ADuplicateTakesEveryFieldButTheNumber) {
  Build({1, 2}, 2, 12);
  d.numbers = {9};
  DoDuplicate_SolutionEditor();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 9}));
  EXPECT_EQ(Shown().number, 9);
  EXPECT_STREQ(Shown().name, "S2");
  ASSERT_EQ(ShownChemicals(), 12);
  EXPECT_STREQ(static_cast<ChemicalRecord*>(Get_Tree(Editor_SolutionEditor.shown, 12))->name, "C12");
}

TEST_F(SolutionEditorTest, DeletingShowsTheSolutionAtThePlaceOrTheOneBefore) {
  struct Case {
    int32_t shown;
    std::vector<int32_t> left;
    int32_t nowShown;
  };
  // Deleting the last position shows the one before it; deleting the first or a middle position
  // shows the record that moves into that place.
  for (const Case& c : {Case{3, {1, 2}, 2}, Case{1, {2, 3}, 2}, Case{2, {1, 3}, 3}}) {
    Build({1, 2, 3}, c.shown);
    DoDelete_SolutionEditor();
    EXPECT_EQ(Numbers(), c.left);
    EXPECT_EQ(Shown().number, c.nowShown);
    EXPECT_TRUE(SolBaseModified_SolFile);
    // Undo after Delete leaves the deletion in place.
    Undo_SolutionEditor(true);
    EXPECT_EQ(Numbers(), c.left);
    EXPECT_TRUE(SolBaseModified_SolFile);
    // Each case builds its own tree, so this one is torn down here rather than in TearDown.
    Close_SolutionEditor();
    Shutdown_Tree(tree);
  }
  // A base with a single solution refuses the delete with an alert.
  Build({4}, 1);
  DoDelete_SolutionEditor();
  EXPECT_EQ(d.alerts, std::vector<std::string>{"Last entry cannot be deleted!"});
  EXPECT_EQ(Numbers(), std::vector<int32_t>{4});
}

// The button's check passes before its dialog: a Create, Duplicate or
// Delete the user cancels changes nothing and leaves the base unmodified.
TEST_F(SolutionEditorTest, ACancelledEntryOperationLeavesTheBaseUnmodified) {
  Build({1, 2}, 1);
  d.yes = false;
  using Op = void (*)();
  // The -100 cancels the number dialog of Create and Duplicate, and `yes = false` declines the
  // confirmation of Delete, even though the check itself passed.
  for (auto [item, op] :
       {std::pair<Item_SolutionEditor, Op>{Item_SolutionEditor::Create, DoCreate_SolutionEditor},
        std::pair<Item_SolutionEditor, Op>{Item_SolutionEditor::Duplicate, DoDuplicate_SolutionEditor},
        std::pair<Item_SolutionEditor, Op>{Item_SolutionEditor::Delete, DoDelete_SolutionEditor}}) {
    d.numbers = {-100};
    ASSERT_TRUE(MayAct_SolutionEditor(item));
    op();
    EXPECT_FALSE(SolBaseModified_SolFile);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2}));
  }
  // Unlike the entry operations, passing the check for a field edit is what sets the modified
  // flag.
  EXPECT_TRUE(MayAct_SolutionEditor(Item_SolutionEditor::Field));
  EXPECT_TRUE(SolBaseModified_SolFile) << "an edit of a field marks the base";
}

TEST_F(SolutionEditorTest, TheCheckRefusesWhatTheStateForbids) {
  using I = Item_SolutionEditor;
  struct Case {
    bool acquiring, readOnly, locked;
    I item;
    bool passes;
    const char* line;
  };
  // While acquiring, Next, Save and Undo pass, Label fails without a notebook line, and Field
  // fails with one. A read-only record refuses Field and Create but allows Undo, and a locked
  // configuration refuses Save.
  const Case cases[] = {
      {true, false, false, I::Next, true, nullptr},
      {true, false, false, I::Save, true, nullptr},
      {true, false, false, I::Label, false, nullptr},
      {true, false, false, I::Field, false, "Cannot modify: still executing or acquiring... "},
      {false, true, false, I::Field, false, "Cannot modify a stored solution record."},
      {false, true, false, I::Create, false, "Cannot modify a stored solution record."},
      {false, true, false, I::Undo, true, nullptr},
      {false, false, true, I::Save, false, "Cannot save Solution Base: Configuration is locked."},
  };
  for (const Case& c : cases) {
    Build({1}, 1, 1, c.readOnly);
    State_StimBase.acquiring = c.acquiring;
    State_StimBase.configLocked = c.locked;
    notebook.alertLines.clear();
    EXPECT_EQ(MayAct_SolutionEditor(c.item), c.passes) << static_cast<int>(c.item);
    // Refusals are reported through the notebook capture, not through the editor's alert hook.
    EXPECT_EQ(notebook.alertLines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    State_StimBase.acquiring = State_StimBase.configLocked = false;
    Close_SolutionEditor();
    Shutdown_Tree(tree);
  }
}

// On a read-only record, Create and Delete leave the list unchanged; Undo then writes the snapshot
// back into the same node, so the pointer stays the same while the name and the edited
// concentration revert.
TEST_F(SolutionEditorTest, ReadOnlyUndoCopiesTheSolutionBackInPlace) {
  Build({1, 2}, 2, 2, true);
  TreeNode node = Editor_SolutionEditor.shown;
  std::strcpy(Shown().name, "changed");
  static_cast<ChemicalRecord*>(Get_Tree(node, 2))->concentration = 9;
  DoCreate_SolutionEditor();
  DoDelete_SolutionEditor();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2}));
  Undo_SolutionEditor(true);
  EXPECT_EQ(Editor_SolutionEditor.shown, node);
  EXPECT_STREQ(Shown().name, "S2");
  EXPECT_EQ(static_cast<ChemicalRecord*>(Get_Tree(node, 2))->concentration, 0.002);
}

// DoLast steps back one record, so on the first record it has nothing to go to. In the Select
// script, 7 exists and is shown, 4 does not exist and raises the one alert, -3 changes nothing
// without an alert, and -100 cancels. Each prompt proposes the number on display: 2 first, then 7.
TEST_F(SolutionEditorTest, PagingAndSelectingByNumber) {
  Build({1, 2, 3, 7}, 1);
  DoLast_SolutionEditor();
  EXPECT_EQ(Shown().number, 1) << "nothing before the first";
  DoNext_SolutionEditor();
  EXPECT_EQ(Shown().number, 2);
  d.numbers = {7, 4, -3, -100};
  DoSelect_SolutionEditor();
  EXPECT_EQ(Shown().number, 7);
  DoSelect_SolutionEditor();
  DoSelect_SolutionEditor();
  DoSelect_SolutionEditor();
  EXPECT_EQ(Shown().number, 7);
  EXPECT_EQ(d.alerts, std::vector<std::string>{"This index does not exists."});
  EXPECT_EQ(d.proposed, (std::vector<int32_t>{2, 7, 7, 7}));
}

TEST_F(SolutionEditorTest, RowOperationsKeepOneToTwelveChemicals) {
  Build({1}, 1, 2);
  using Op = RowOp_SolutionEditor;
  auto names = [] {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= ShownChemicals(); ++i)
      out.emplace_back(static_cast<ChemicalRecord*>(Get_Tree(Editor_SolutionEditor.shown, i))->name);
    return out;
  };
  // A `rowOps` slot is the requested operation for that 0-based row. Insert at slot 1 puts a blank
  // chemical before C2 and returns false; Delete at slot 0 removes C1 and returns true.
  Editor_SolutionEditor.rowOps[1] = static_cast<uint8_t>(Op::Insert);
  EXPECT_FALSE(ApplyRowOperation_SolutionEditor());
  EXPECT_EQ(names(), (std::vector<std::string>{"C1", "", "C2"}));
  Editor_SolutionEditor.rowOps[0] = static_cast<uint8_t>(Op::Append);
  ApplyRowOperation_SolutionEditor();
  EXPECT_EQ(names(), (std::vector<std::string>{"C1", "", "C2", ""}));
  Editor_SolutionEditor.rowOps[0] = static_cast<uint8_t>(Op::Delete);
  EXPECT_TRUE(ApplyRowOperation_SolutionEditor());
  EXPECT_EQ(names(), (std::vector<std::string>{"", "C2", ""}));
  while (ShownChemicals() < 12) {
    Editor_SolutionEditor.rowOps[0] = static_cast<uint8_t>(Op::Append);
    ApplyRowOperation_SolutionEditor();
  }
  // Once there are twelve chemicals an Insert is dropped, and its slot is reset to 0 so that it
  // does not fire again.
  Editor_SolutionEditor.rowOps[3] = static_cast<uint8_t>(Op::Insert);
  ApplyRowOperation_SolutionEditor();
  EXPECT_EQ(ShownChemicals(), 12) << "a thirteenth is ignored";
  EXPECT_EQ(Editor_SolutionEditor.rowOps[3], 0);
  Close_SolutionEditor();
  Shutdown_Tree(tree);
  // A solution with one chemical refuses to delete it and raises an alert.
  Build({1}, 1, 1);
  Editor_SolutionEditor.rowOps[0] = static_cast<uint8_t>(Op::Delete);
  ApplyRowOperation_SolutionEditor();
  EXPECT_EQ(ShownChemicals(), 1);
  EXPECT_EQ(d.alerts, std::vector<std::string>{"The last entry cannot be deleted."});
}

TEST_F(SolutionEditorTest, UndoAfterSaveRestoresTheFirstShownRecordAndKeepsTheFlagClear) {
  Build({1, 2}, 1);
  // The Field check comes before the edit, as the editor's buttons do it; the flag is then cleared
  // by hand to stand for the state a successful save leaves.
  ASSERT_TRUE(MayAct_SolutionEditor(Item_SolutionEditor::Field));
  std::strcpy(Shown().name, "edited");
  SolBaseModified_SolFile = false;  // as a successful save leaves it
  Undo_SolutionEditor(true);
  EXPECT_STREQ(Shown().name, "S1");
  EXPECT_FALSE(SolBaseModified_SolFile);
}

}  // namespace
