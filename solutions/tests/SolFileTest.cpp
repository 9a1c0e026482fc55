/*
 * Tests the solution base: loading it from disk or creating a default one in memory, copying its
 * solutions into the data file's solution tree, switching it on and off, saving it, and the
 * Solution editor letting go of tree nodes. A World records every hook call and feeds scripted
 * answers and chosen files from queues, so each test plays the user's side of the dialogs. Base
 * files are written and read back by a Python helper in a scratch directory. TearDown releases the
 * base and the data file's tree before it empties the hooks and removes the directory.
 */
#include "solutions/SolFile.h"
#include "solutions/Solution.h"
#include "solutions/SolutionEditor.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/Tree.h"
#include "tree/TreeHooks.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct World {
  // Each vector records one kind of hook call in order: alert texts, question texts, opened files
  // with their mode, and editor events.
  std::vector<std::string> alerts, choices, opened, events;
  std::deque<int32_t> answers;          // empty: the default button
  std::deque<std::string> chosenFiles;  // empty: the chooser is cancelled
  int32_t menus = 0;
};
// Global so the captureless hooks can reach the current test's World; SetUp points it at the
// fixture member.
World* world = nullptr;

// Three solutions, each given as number, name, numeric value, numeric name, pH, pH compound,
// osmolarity and a list of [concentration, name] chemicals. The saved-file dump below uses the
// same order, and two of the solutions share number 5.
constexpr const char* kRinger =
    "'[[1,\"Ringer\",0.5,\"Ca\",7.2,\"NaOH\",0.3,[[0.14,\"NaCl\"],[0.002,\"KCl\"]]],"
    "[5,\"Bath\",1.0,\"K\",7.4,\"KOH\",0.29,[[0.1,\"KCl\"]]],"
    "[5,\"Second five\",2.0,\"\",7.0,\"\",0.3,[]]]'";

class SolFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = &w;
    InitModule_Bytes();
    InitAllModules_SolFile();
    dir = ScratchDir_TreeTest();
    Hooks_SolFile hooks{};
    hooks.okAlert = [](StrRef t) { world->alerts.emplace_back(t.view()); };
    hooks.choice = [](StrRef t, StrRef, StrRef, StrRef, int32_t def, int32_t) {
      world->choices.emplace_back(t.view());
      if (world->answers.empty()) return def;
      const int32_t a = world->answers.front();
      world->answers.pop_front();
      return a;
    };
    hooks.selectFile = [](StrVar path, bool) {
      if (world->chosenFiles.empty()) return false;
      Assign_Strings(path, StrRef(world->chosenFiles.front()));
      world->chosenFiles.pop_front();
      return true;
    };
    hooks.updateMenus = [] { ++world->menus; };
    hooks.closeEditor = [] {
      // The tree the window shows is still there to be let go of.
      const Tree shown = Editor_SolutionEditor.tree;
      world->events.push_back(shown != nullptr && GetRoot_Tree(shown) != nullptr ? "editor closed over a live base"
                                                                                 : "editor closed");
    };
    InstallHooks_SolFile(hooks);
    InstallFileOpened_TreeHooks([](StrRef path, bool modify) {
      world->opened.push_back(std::string(path.view()) + (modify ? " modify" : " read"));
    });
    // The base is on with no file named, so a load first asks "No Solution Base defined yet:".
    Settings_Setup.SolBaseOn = true;
    Settings_Setup.SolBaseFile[0] = '\0';
    ProgramKind_StimBase = 0;
    State_StimBase.noInterface = false;
    State_StimBase.solutionReadOnly = false;
  }
  void TearDown() override {
    // The base is released first and then the data tree, with its root pointer and file flags
    // cleared, so the next test starts with nothing open.
    ShutdownSolBase_SolFile();
    TreeHandle& h = State_StimBase.handle;
    Shutdown_Tree(h.solutionTree);
    h.solutionRoot = nullptr;
    h.dataFile.open = false;
    h.writable = false;
    InstallHooks_SolFile(Hooks_SolFile{});
    InstallHooks_SolutionEditor(Hooks_SolutionEditor{});
    Close_SolutionEditor();
    InstallFileOpened_TreeHooks(nullptr);
    RemoveScratch_TreeTest(dir);
    world = nullptr;
  }

  std::string WriteBase(const std::string& name, const std::string& order, const std::string& solutions) {
    const std::string path = dir + "/" + name;
    // The 1000 and the empty string passed here come back in the dump's root line, as in the save
    // test.
    RunPython_TreeTest("tree_file.py", "write-sol " + path + " " + order + " 1000 '' " + solutions);
    return path;
  }
  void UseBase(const std::string& path) { Assign_Strings(StrVar(Settings_Setup.SolBaseFile), StrRef(path)); }
  void OpenDataTree() {
    TreeHandle& h = State_StimBase.handle;
    // An ASSERT in a void helper ends only the helper, so the calling test goes on after a failure
    // here.
    ASSERT_TRUE(DefineSolTree_SolFile(h.solutionTree));
    h.solutionRoot = Create_Tree(h.solutionTree, nullptr);
    DefaultSolRoot_SolFile(h.solutionRoot);
  }
  static std::vector<int32_t> DataNumbers() {
    std::vector<int32_t> numbers;
    // The numbers of the root's children, in tree order from 1 to Entries_Tree.
    TreeNode root = State_StimBase.handle.solutionRoot;
    for (int32_t i = 1; i <= Entries_Tree(root); ++i)
      numbers.push_back(static_cast<SolutionRecord*>(Get_Tree(root, i))->number);
    return numbers;
  }

  World w;
  std::string dir;
  NotebookCapture_TreeTest notebook;
};

// strnlen stops at the array size, so a field filled to its end still gives a bounded string.
std::string Field(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

TEST_F(SolFileTest, ANewBaseHoldsTheDefaultSolutionOnlyInMemory) {
  UseBase(dir + "/New.sol");
  w.answers = {2};  // "Create New"
  ASSERT_TRUE(DoLoad_SolFile(true));
  EXPECT_EQ(w.choices, std::vector<std::string>{"Cannot find Solution Base:\r\t\"" + dir + "/New.sol\""});
  EXPECT_TRUE(SolBaseModified_SolFile);
  EXPECT_EQ(w.menus, 1);
  ASSERT_EQ(BaseCount_SolFile(), 1);
  TreeNode node = nullptr;
  // Entry 1 is the default solution, and its four chemicals are children of its node, read by
  // index from 1.
  ASSERT_TRUE(GetEntry_SolFile(1, node));
  const auto& s = *static_cast<SolutionRecord*>(node);
  EXPECT_EQ(s.number, 1);
  EXPECT_EQ(Field(s.name, 80), "Normal Frog Ringer");
  EXPECT_EQ(Field(s.numericName, 30), "Free Ca");
  EXPECT_EQ(s.numericValue, 0.0018);
  EXPECT_EQ(s.pH, 7.2);
  EXPECT_EQ(Field(s.pHCompound, 30), "NaOH");
  EXPECT_EQ(s.osmolarity, 0.285);
  const std::vector<std::pair<std::string, double>> expected = {
      {"NaCl", 0.14}, {"KCl", 0.0025}, {"CaCl2", 0.0018}, {"Hepes", 0.01}};
  ASSERT_EQ(Entries_Tree(node), 4);
  for (int32_t i = 1; i <= 4; ++i) {
    const auto& c = *static_cast<ChemicalRecord*>(Get_Tree(node, i));
    EXPECT_EQ(Field(c.name, 30), expected[i - 1].first);
    EXPECT_EQ(c.concentration, expected[i - 1].second);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing is written until saved";
}

TEST_F(SolFileTest, LoadingTheBaseAsksOnlyWhenItCannotBeLoaded) {
  const std::string good = WriteBase("Good.sol", "be", kRinger);
  const std::string empty = WriteBase("Empty.sol", "le", "'[]'");
  struct Case {
    const char* name;
    std::string configured;
    std::deque<int32_t> answers;
    std::deque<std::string> files;
    bool loaded;
    std::vector<std::string> choices, alerts;
  };
  // Answer 1 cancels, and answer 3 opens the file chooser, whose queued path is then loaded. An
  // empty base is refused with an alert, followed by the question for a base that cannot be found.
  const Case cases[] = {
      {"loads directly", good, {}, {}, true, {}, {}},
      {"nothing configured, cancelled", "", {1}, {}, false, {"No Solution Base defined yet:"}, {}},
      {"found by the user", "", {3}, {good}, true, {"No Solution Base defined yet:"}, {}},
      {"chooser cancelled", "", {3}, {}, false, {"No Solution Base defined yet:"}, {}},
      {"a base without solutions is refused",
       empty,
       {1},
       {},
       false,
       {"Cannot find Solution Base:\r\t\"" + empty + "\""},
       {"LoadTree: Solution Base has no entries!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's base is released and the World reset, so each case loads from nothing.
    ShutdownSolBase_SolFile();
    w = World{};
    w.answers = c.answers;
    w.chosenFiles = c.files;
    notebook.lines.clear();
    UseBase(c.configured);
    EXPECT_EQ(DoLoad_SolFile(false), c.loaded);
    EXPECT_EQ(SolBase_SolFile.tree != nullptr, c.loaded);
    EXPECT_EQ(w.choices, c.choices);
    EXPECT_EQ(w.alerts, c.alerts);
    if (!c.loaded) continue;
    EXPECT_EQ(BaseCount_SolFile(), 3);
    EXPECT_FALSE(SolBaseModified_SolFile);
    // Even when the user picks the file, it is opened once, for modification, and the notebook
    // shows a single swap line.
    EXPECT_EQ(w.opened, std::vector<std::string>{good + " modify"});
    EXPECT_EQ(notebook.lines, std::vector<std::string>{" Solution Base swapped. "});
  }
}

TEST_F(SolFileTest, ASweepsSolutionsAreCopiedOncePerNumber) {
  UseBase(WriteBase("Base.sol", "le", kRinger));
  ASSERT_TRUE(DoLoad_SolFile(false));
  struct Step {
    uint8_t programKind;
    int32_t internal, external;
    bool result;
    std::vector<int32_t> numbers;
    std::vector<std::string> alertLines;
  };
  // Number 0 copies nothing, and a number already in the data tree is not copied again. Step 4
  // fails on the missing 7 yet still copies external 1, and step 5's negative number changes
  // nothing and still succeeds.
  const Step steps[] = {
      {0, 0, 5, true, {5}, {}},
      {0, 0, 5, true, {5}, {}},
      {2, 1, 5, true, {5}, {}},  // electrochemistry: no internal solution
      {0, 7, 1, false, {5, 1}, {" # Failed to locate the solution with index: 7 # "}},
      {0, 1, -3, true, {5, 1}, {}},
  };
  OpenDataTree();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.internal) + "," + std::to_string(s.external));
    notebook.alertLines.clear();
    ProgramKind_StimBase = s.programKind;
    EXPECT_EQ(AddSolution_SolFile(s.internal, s.external, true), s.result);
    EXPECT_EQ(DataNumbers(), s.numbers);
    EXPECT_EQ(notebook.alertLines, s.alertLines);
  }
  // The copy is whole, chemicals included; the first of two equal numbers wins.
  TreeNode copy = nullptr;
  ASSERT_TRUE(GetDataEntry_SolFile(5, copy));
  EXPECT_EQ(Field(static_cast<SolutionRecord*>(copy)->name, 80), "Bath");
  ASSERT_EQ(Entries_Tree(copy), 1);
  EXPECT_EQ(Field(static_cast<ChemicalRecord*>(Get_Tree(copy, 1))->name, 30), "KCl");
  // The data root keeps the path of the base the solutions came from.
  EXPECT_EQ(Field(static_cast<SolutionRootRecord*>(State_StimBase.handle.solutionRoot)->baseFileName, 80),
            dir + "/Base.sol");
}

TEST_F(SolFileTest, NothingIsCopiedWithoutABase) {
  OpenDataTree();
  // Without a loaded base, AddSolution_SolFile still succeeds but copies nothing. Switching the
  // base off with a configured file does not change that.
  EXPECT_TRUE(AddSolution_SolFile(1, 5, true));
  Settings_Setup.SolBaseOn = false;
  UseBase(WriteBase("Base.sol", "le", kRinger));
  EXPECT_TRUE(AddSolution_SolFile(1, 5, true));
  EXPECT_TRUE(DataNumbers().empty());
}

TEST_F(SolFileTest, SwitchingTheBaseFollowsTheDataFileOpenForWriting) {
  UseBase(WriteBase("Base.sol", "le", kRinger));
  TreeHandle& h = State_StimBase.handle;
  // A data file open for writing blocks Activate_SolFile in both directions, each refusal with its
  // own alert; the data tree is opened between the two attempts.
  h.dataFile.open = true;
  h.writable = true;
  Settings_Setup.SolBaseOn = true;
  EXPECT_FALSE(Activate_SolFile());
  OpenDataTree();
  Settings_Setup.SolBaseOn = false;
  EXPECT_FALSE(Activate_SolFile());
  EXPECT_EQ(w.alerts, (std::vector<std::string>{"Cannot turn it ON, if a data file is open for read-write!",
                                                "Cannot turn it OFF, if a data file is open for read-write!"}));
  h.writable = false;  // read-only: both allowed
  EXPECT_TRUE(Activate_SolFile());
  Settings_Setup.SolBaseOn = true;
  // Switching on with a read-only data file loads the configured base, which gives the three
  // entries.
  EXPECT_TRUE(Activate_SolFile());
  EXPECT_TRUE(Settings_Setup.SolBaseOn);
  EXPECT_EQ(BaseCount_SolFile(), 3);
}

TEST_F(SolFileTest, TheBaseStaysOnWithoutAnInterface) {
  UseBase(WriteBase("Base.sol", "le", kRinger));
  State_StimBase.noInterface = true;
  // Without an interface, Initialize_SolFile loads the configured base and keeps it switched on.
  ASSERT_TRUE(Initialize_SolFile());
  EXPECT_TRUE(Settings_Setup.SolBaseOn);
  EXPECT_EQ(BaseCount_SolFile(), 3);
}

// Continue switches the base off for good; a question nobody answers
// (kNobody_SolFile) only for this run, the configuration keeping it on.
TEST_F(SolFileTest, AStartWithoutABaseAsksToAbortOrContinue) {
  for (int32_t answer : {1, 3, kNobody_SolFile}) {
    SCOPED_TRACE(answer);
    w = World{};
    w.answers = {1, answer};  // the load cancelled, then Abort, Continue or nobody
    Settings_Setup.SolBaseOn = true;
    // Only Abort (1) fails, and it alone keeps SolBaseOn set; only Continue (3) makes
    // SolBaseOnToStore_SolFile false.
    EXPECT_EQ(Initialize_SolFile(), answer != 1);
    EXPECT_EQ(w.choices.back(), "Solution Base cound not be initialized:");
    EXPECT_EQ(Settings_Setup.SolBaseOn, answer == 1);
    EXPECT_EQ(SolBaseOnToStore_SolFile(), answer != 3);
  }
}

// The Solution window shows nodes of a tree: it lets go of them before the
// tree is released, whichever way the tree goes (the base loaded anew, the
// data file's tree closed), and what follows touches nothing released.
TEST_F(SolFileTest, TheEditorLetsGoOfATreeBeforeItIsReleased) {
  Hooks_SolutionEditor editor{};
  editor.yesNo = [](StrRef, bool) { return true; };
  InstallHooks_SolutionEditor(editor);
  UseBase(WriteBase("Base.sol", "le", kRinger));
  Edit_SolFile();
  ASSERT_TRUE(IsOpen_SolutionEditor());
  // Loading the base anew closes the editor while the old tree is still alive, and clears
  // BaseSolution_SolutionEditor.
  ASSERT_TRUE(LoadTree_SolFile());
  EXPECT_EQ(w.events, std::vector<std::string>{"editor closed over a live base"});
  EXPECT_FALSE(IsOpen_SolutionEditor());
  EXPECT_EQ(BaseSolution_SolutionEditor, nullptr);
  // These editor calls run with the editor closed and must not touch the released tree.
  Undo_SolutionEditor(true);
  DoDelete_SolutionEditor();
  Done_SolutionEditor();
  // The base remembers the solution shown at Done; deleting it moves on.
  Edit_SolFile();
  // DoNext shows the second solution, number 5 "Bath", which Done then records as the base
  // solution.
  DoNext_SolutionEditor();
  Done_SolutionEditor();
  ASSERT_EQ(static_cast<SolutionRecord*>(BaseSolution_SolutionEditor)->number, 5);
  Edit_SolFile();
  // Deleting the recorded solution moves the record to the other number 5, "Second five"; Undo
  // then points it at the shown solution.
  DoDelete_SolutionEditor();
  EXPECT_EQ(static_cast<SolutionRecord*>(BaseSolution_SolutionEditor)->number, 5) << "the second five";
  Undo_SolutionEditor(true);
  EXPECT_EQ(BaseSolution_SolutionEditor, Editor_SolutionEditor.shown);
  // A solution of the data file's tree, shown alone, and the tree closed.
  OpenDataTree();
  ASSERT_TRUE(AddSolution_SolFile(1, 5, true));
  w.events.clear();
  // Shows data solution 5 on its own; releasing the data tree then closes the editor through the
  // same hook.
  EditSolution_SolFile("Parameters", 5, true);
  ASSERT_TRUE(IsOpen_SolutionEditor());
  Shutdown_Tree(State_StimBase.handle.solutionTree);
  State_StimBase.handle.solutionRoot = nullptr;
  EXPECT_FALSE(IsOpen_SolutionEditor());
  EXPECT_EQ(w.events, std::vector<std::string>{"editor closed over a live base"});
  Done_SolutionEditor();
  Shutdown_SolFile();
  EXPECT_EQ(SolBase_SolFile.tree, nullptr);
}

TEST_F(SolFileTest, SavingStoresTheBaseWhereTheUserChooses) {
  w.answers = {2};
  // With no file configured, answer 2 creates the default base in memory.
  ASSERT_TRUE(DoLoad_SolFile(false));
  const std::string saved = dir + "/Saved.sol";
  // The first chosen path lies in a missing folder, so the first save fails with an alert and the
  // base stays modified. The second path is saved and read back by the helper.
  w.chosenFiles = {dir + "/missing/folder/x.sol", saved};
  EXPECT_FALSE(Save_SolFile());
  EXPECT_EQ(w.alerts, std::vector<std::string>{"Error storing Solution Base '" + dir + "/missing/folder/x.sol'"});
  EXPECT_TRUE(SolBaseModified_SolFile);
  EXPECT_TRUE(Save_SolFile());
  EXPECT_FALSE(SolBaseModified_SolFile);
  EXPECT_EQ(RunPython_TreeTest("tree_file.py", "sol " + saved),
            "root 1000 \"\"\nsolution 1 \"Normal Frog Ringer\" 0.0018 \"Free Ca\" 7.2 \"NaOH\" 0.285 0\n"
            "chemical 0.14 \"NaCl\" 0\nchemical 0.0025 \"KCl\" 0\nchemical 0.0018 \"CaCl2\" 0\n"
            "chemical 0.01 \"Hepes\" 0\nend=452 size=452\n");
  // With solutionReadOnly set, the save is refused.
  State_StimBase.solutionReadOnly = true;
  EXPECT_FALSE(Save_SolFile());
}

}  // namespace
