/*
 * Tests saving, loading and merging the analysis pool as ".onl" files through Save_OnlineProcs,
 * Load_OnlineProcs, LoadAtStart_OnlineProcs and DoMerge_OnlineProcs. Before each test the LoadTest
 * fixture points the common path and the pool-file setting into the test folder, and after it
 * clears them and the merge file name. Each test queues answers on the Responder ahead of the call
 * it drives, with Choose feeding the file chooser. It then checks the recorded questions, the
 * notebook notes and the method names. PoolFile writes pool files with the program's own tree
 * writer, so loads read data in the real format.
 */
#include "analysis/OnlineFile.h"
#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class LoadTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    // The common path ends in a slash; AFreshConfigurationStartsFromTheDefaultFile relies on it
    // naming the test folder, where it puts Setup_Protocols and expects DefAnal.onl to appear.
    SetPath(Settings_Setup.CommonPath, dir.folder + "/");
    SetPath(Settings_Setup.OnlineFile, dir.Path("pool.onl"));
  }
  void TearDown() override {
    // These settings are global fixed-size arrays, so zeroing them keeps a later test from
    // starting with a path into this test's folder.
    std::memset(Settings_Setup.CommonPath, 0, sizeof Settings_Setup.CommonPath);
    std::memset(Settings_Setup.OnlineFile, 0, sizeof Settings_Setup.OnlineFile);
    std::memset(MergeFile_OnlineProcs, 0, sizeof MergeFile_OnlineProcs);
    AnalysisTest::TearDown();
  }
  // Queues button 1 with the path as its text; the next file chooser takes that path as the chosen
  // file.
  static void Choose(const std::string& path) { PushAnswer_Responder(ModalAnswer{1, {path}}); }
  // Searches every text of every recorded question for the substring and stops at the first match.
  static bool WasAsked(const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // A pool file of the named methods, one Mean function each, written by our code.
  std::string PoolFile(const std::string& name, std::initializer_list<const char*> methods) {
    // Builds a fresh tree with one root, one method per name and one function of kind 10 under
    // each method; shutting the tree down after the store leaves the file as the only copy.
    Tree tree = DefineTree_OnlineProcs("OnlineWrite.VX");
    TreeNode root = Create_Tree(tree, nullptr);
    FillDefaultRoot_OnlineProcs(AsRoot_OnlineBase(root));
    for (const char* m : methods) {
      auto* method = AsMethod_OnlineBase(Create_Tree(tree, root));
      FillDefaultMethod_OnlineProcs(AsRoot_OnlineBase(root), method);
      std::strcpy(method->name, m);
      FillDefaultFunction_OnlineProcs(AsFunction_OnlineBase(Create_Tree(tree, method)), 10);
    }
    const std::string path = dir.Path(name);
    // Store_TreeFiles returns 0 on success, so a failed write shows up in the test that asked for
    // the file.
    EXPECT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);
    Shutdown_Tree(tree);
    return path;
  }
  std::string Names() {
    std::string names;
    // Methods are counted from 1; the names are joined with a trailing ";", so methods IV and Ramp
    // give "IV;Ramp;".
    for (int32_t i = 1; i <= Entries_Tree(OnlineRoot_OnlineBase); ++i) names += std::string(Method(i).name) + ";";
    return names;
  }
  // The same listing for any root, used when the pool in use and the master pool are different
  // trees.
  static std::string NamesOf(AnalysisRootRecord* root) {
    std::string names;
    for (int32_t i = 1; i <= Entries_Tree(root); ++i) names += std::string(GetMethod_OnlineBase(root, i)->name) + ";";
    return names;
  }
};

TEST_F(LoadTest, ASavedPoolLoadsBack) {
  MakePool(2);
  std::strcpy(OnlineMethod_OnlineBase->name, "Ramp");
  Function(2).kind = 9;
  // Marking the pool edited lets the test check that a successful save clears the flag.
  State_StimBase.onlineModified = true;
  Choose(dir.Path("saved.onl"));
  ASSERT_TRUE(Save_OnlineProcs());
  EXPECT_FALSE(State_StimBase.onlineModified);
  EXPECT_STREQ(Settings_Setup.OnlineFile, dir.Path("saved.onl").c_str());
  Shutdown_OnlineProcs();
  // After the shutdown a fresh default pool is built, so the load has to replace it with the saved
  // one.
  InitAnalyses_94();
  Choose(dir.Path("saved.onl"));
  ASSERT_TRUE(Load_OnlineProcs(true));
  EXPECT_EQ(Names(), "Ramp;");
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 2);
  EXPECT_EQ(Function(2).kind, 9);
  EXPECT_TRUE(OnlineRoot_OnlineBase->windowsValid);
  // After a plain load the master root and the root in use are the same tree again.
  EXPECT_EQ(MasterRoot_OnlineBase, OnlineRoot_OnlineBase);
  EXPECT_FALSE(State_StimBase.onlineModified);
}

// In the assigned mode the tree in use is the data file's own analysis tree.
// Saving writes the analysis pool and loading replaces the analysis pool
// only: the data file's tree stays whole and in use with its method.
TEST_F(LoadTest, TheAssignedModeSavesAndLoadsTheAnalysisPoolOnly) {
  MakePool(1);
  std::strcpy(OnlineMethod_OnlineBase->name, "Pool");
  // A second tree stands for the data file's analysis tree: one method "Data" with one function of
  // kind 7.
  Tree plot = DefineTree_OnlineProcs("LoadPlot.VX");
  TreeNode plotRoot = Create_Tree(plot, nullptr);
  FillDefaultRoot_OnlineProcs(AsRoot_OnlineBase(plotRoot));
  auto* data = AsMethod_OnlineBase(Create_Tree(plot, plotRoot));
  FillDefaultMethod_OnlineProcs(AsRoot_OnlineBase(plotRoot), data);
  std::strcpy(data->name, "Data");
  FillDefaultFunction_OnlineProcs(AsFunction_OnlineBase(Create_Tree(plot, data)), 7);
  State_StimBase.handle.onlinePlotTree = plot;
  State_StimBase.handle.onlinePlotRoot = plotRoot;
  Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  // The globals in use now point at that tree, as the assigned mode has them, while the master
  // pool still holds "Pool".
  OnlinePool_OnlineBase = plot;
  OnlineRoot_OnlineBase = AsRoot_OnlineBase(plotRoot);
  OnlineMethod_OnlineBase = data;
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(data, 1);

  const std::string saved = dir.Path("saved.onl");
  Choose(saved);
  ASSERT_TRUE(Save_OnlineProcs());
  // Load_OnlineProcs(false) takes its path from the OnlineFile setting; no chooser answer is
  // queued for it.
  SetPath(Settings_Setup.OnlineFile, PoolFile("other.onl", {"Other", "More"}));
  ASSERT_TRUE(Load_OnlineProcs(false));
  EXPECT_EQ(OnlinePool_OnlineBase, plot);
  EXPECT_EQ(OnlineMethod_OnlineBase, data);
  EXPECT_EQ(NamesOf(AsRoot_OnlineBase(State_StimBase.handle.onlinePlotRoot)), "Data;");
  EXPECT_EQ(Entries_Tree(data), 1);
  // The load went into a separate master pool holding "Other" and "More"; the data file's tree
  // kept its one method and function.
  ASSERT_NE(MasterPool_OnlineBase, plot);
  EXPECT_EQ(NamesOf(MasterRoot_OnlineBase), "Other;More;");
  SetPath(Settings_Setup.OnlineFile, saved);
  ASSERT_TRUE(Load_OnlineProcs(false));
  // Reloading the saved file shows that the save wrote the master pool ("Pool"), not the tree in
  // use ("Data").
  EXPECT_EQ(NamesOf(MasterRoot_OnlineBase), "Pool;") << "the file saved holds the analysis pool";
  EXPECT_EQ(OnlinePool_OnlineBase, plot);

  // The pointers in use go back to the master pool before the data file's tree is released, so the
  // fixture's teardown does not reach a tree that is already shut down.
  OnlinePool_OnlineBase = MasterPool_OnlineBase;
  OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
  State_StimBase.handle.onlinePlotTree = nullptr;
  State_StimBase.handle.onlinePlotRoot = nullptr;
  Shutdown_Tree(plot);
}

// Collects the hook's reports; the hook lambda captures nothing, so it records here.
std::vector<std::string> told;

// Whoever follows this program's files hears of methods stored or read, and
// of nothing that failed to read.
TEST_F(LoadTest, StoredOrReadMethodsAreToldAndAFailedReadIsNot) {
  told.clear();
  // The hook hears each tree file opened, with modify set for writes; the results read "modify
  // <path>" or "read <path>".
  InstallFileOpened_TreeHooks([](StrRef path, bool modify) {
    told.push_back((modify ? "modify " : "read ") + std::string(path.view()));
  });
  MakePool(1);
  const std::string saved = dir.Path("told.onl");
  Choose(saved);
  ASSERT_TRUE(Save_OnlineProcs());
  Choose(saved);
  ASSERT_TRUE(Load_OnlineProcs(true));
  const std::string broken = dir.Path("broken.onl");
  std::ofstream(broken) << "not a tree file at all";
  Choose(broken);
  EXPECT_FALSE(Load_OnlineProcs(true));
  InstallFileOpened_TreeHooks(nullptr);
  // The save reported one "modify" and the good load one "read"; the broken file left no report.
  EXPECT_EQ(told, (std::vector<std::string>{"modify " + saved, "read " + saved}));
}

TEST_F(LoadTest, AFailedReadKeepsThePoolInUse) {
  MakePool(3);
  std::strcpy(OnlineMethod_OnlineBase->name, "Mine");
  State_StimBase.onlineModified = true;
  const std::string mine = dir.Path("mine.onl");
  SetPath(Settings_Setup.OnlineFile, mine);
  const std::string broken = dir.Path("broken.onl");
  std::ofstream(broken) << "not a tree file at all";
  // Answer 2 goes to the "Save them before loading?" question, which comes before the chooser, so
  // its answer is queued first.
  PushAnswer_Responder(ModalAnswer{2, {}});  // "No": the edits may go
  Choose(broken);
  EXPECT_FALSE(Load_OnlineProcs(true));
  EXPECT_TRUE(WasAsked("Save them before loading?"));
  EXPECT_EQ(Names(), "Mine;");
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 3);
  // The pool in use is unchanged, so its edited flag and its file setting stay as they were before
  // the failed read.
  EXPECT_TRUE(State_StimBase.onlineModified);
  EXPECT_TRUE(WasAsked("Error reading Analysis Tree: "));
  EXPECT_STREQ(Settings_Setup.OnlineFile, mine.c_str()) << "the file of the pool in use";
}

TEST_F(LoadTest, UnsavedEditsAreNeverDroppedWithoutTheUser) {
  MakePool(1);
  std::strcpy(OnlineMethod_OnlineBase->name, "Mine");
  State_StimBase.onlineModified = true;
  const std::string other = PoolFile("other.onl", {"Other"});
  // Nobody answers: "Cancel" is the default, and the file chooser never opens.
  EXPECT_FALSE(Load_OnlineProcs(true));
  // The save question is the only question, which shows that the chooser was never reached.
  EXPECT_EQ(Asked_Responder().size(), 1u);
  EXPECT_EQ(Names(), "Mine;");
  // Remote control cannot ask: it is refused.
  State_StimBase.alertsAllowed = false;
  SetPath(Settings_Setup.OnlineFile, other);
  EXPECT_FALSE(Load_OnlineProcs(false));
  EXPECT_TRUE(Noted("Cannot load new analysis: the analysis has unsaved changes."));
  EXPECT_EQ(Names(), "Mine;");
  // Answered "No", the file replaces the pool.
  State_StimBase.alertsAllowed = true;
  // "No" to the save question comes first, then the chooser's file.
  PushAnswer_Responder(ModalAnswer{2, {}});
  Choose(other);
  EXPECT_TRUE(Load_OnlineProcs(true));
  EXPECT_EQ(Names(), "Other;");
  EXPECT_FALSE(State_StimBase.onlineModified);
}

TEST_F(LoadTest, AFailedFirstLoadLeavesADefaultPool) {
  SetPath(Settings_Setup.OnlineFile, dir.Path("missing.onl"));
  // The missing file makes the load return false, yet a default pool with method "Def-1" and one
  // function is left in place.
  EXPECT_FALSE(Load_OnlineProcs(false));
  ASSERT_NE(OnlineRoot_OnlineBase, nullptr);
  EXPECT_EQ(Names(), "Def-1;");
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 1);
}

TEST_F(LoadTest, RefusalsOfLockedAndReadOnlyAnalyses) {
  MakePool(1);
  State_StimBase.configLocked = true;
  // While the configuration is locked, the refused load still returns true and the refused save
  // returns false; every refusal is only noted, and no question is put, as the empty question list
  // at the end shows.
  EXPECT_TRUE(Load_OnlineProcs(true));
  EXPECT_FALSE(Save_OnlineProcs());
  DoMerge_OnlineProcs();
  EXPECT_TRUE(Noted("Cannot load new analysis: Configuration is locked."));
  EXPECT_TRUE(Noted("Cannot save analysis: Configuration is locked."));
  EXPECT_TRUE(Noted("Cannot merge to analysis: Configuration is locked."));
  State_StimBase.configLocked = false;
  State_StimBase.onlineReadOnly = true;
  EXPECT_FALSE(Save_OnlineProcs());
  DoMerge_OnlineProcs();
  EXPECT_TRUE(Noted("Cannot save analysis: Analysis is read-only."));
  EXPECT_TRUE(Noted("Cannot merge to analysis: Analysis is read-only."));
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(LoadTest, OldFilesGetTheirWindowsAndAxesRepaired) {
  MakePool(1);
  const std::string path = dir.Path("v9.onl");
  // The helper script writes the file this test loads; the note shows it was swapped on reading,
  // and the checks below show its graph windows and axis scaling after repair.
  RunPython_Analysis("make be 9 32 " + path);
  Choose(path);
  ASSERT_TRUE(Load_OnlineProcs(true));
  EXPECT_TRUE(Noted(" \".onl\"-file swapped. "));
  const AnalysisMethodRecord& m = Method(1);
  EXPECT_EQ(OnlineRoot_OnlineBase->graphWindow[3], 2);
  EXPECT_EQ(m.graphs[3].active, 1);
  EXPECT_EQ(OnlineRoot_OnlineBase->graphWindow[0], 1);
  const AxisScalingRecord& x = m.graphs[0].xScaling;
  EXPECT_EQ(x.gridFactor, 0.01);
  EXPECT_FALSE(x.niceValues);
  EXPECT_EQ(x.lastFixedMin, -1.0);
  EXPECT_EQ(x.lastFixedMax, 2.0);
  EXPECT_TRUE(m.graphs[0].yScaling.niceValues);
}

struct ScalingCase {
  double grid;
  uint8_t mode;
  double wantGrid;
  bool wantNice, wantCentered;
};

TEST_F(LoadTest, AxisRepairTable) {
  // Worked cases: grid 0 becomes 0.01 with nice values off and centring kept; mode 1 with grid 250
  // gives 100, nice values on and centring cleared; mode 2 keeps grid 3; mode 4 raises 1e-5 to
  // 0.01.
  const ScalingCase table[] = {{0.0, 0, 0.01, false, true}, {250.0, 1, 100.0, true, false},
                               {3.0, 2, 3.0, true, false}, {1e-5, 4, 0.01, true, false}};
  for (const ScalingCase& c : table) {
    AxisScalingRecord s{};
    InitScalingRecord_92(s);
    s.gridFactor = c.grid;
    s.mode = c.mode;
    s.centered = true;
    s.min = -4;
    s.max = 4;
    FixScaling_102(s);
    EXPECT_EQ(s.gridFactor, c.wantGrid);
    EXPECT_EQ(s.niceValues, c.wantNice);
    EXPECT_EQ(s.centered, c.wantCentered);
    EXPECT_EQ(s.lastFixedMin, 0.0);  // 0 and 1 differ: kept
  }
}

TEST_F(LoadTest, MergingAsksAboutNamesThePoolHas) {
  MakePool(1);
  std::strcpy(OnlineMethod_OnlineBase->name, "iv");
  const std::string merged = PoolFile("merge.onl", {"IV", "Ramp"});
  Choose(merged);
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Cancel" for "IV"
  // "IV" clashes with the pool's "iv" without regard to case; answer 2 cancels only that method,
  // so "Ramp" is added with its one function.
  DoMerge_OnlineProcs();
  EXPECT_TRUE(WasAsked("Method name \"IV\" already exists:"));
  EXPECT_EQ(Names(), "iv;Ramp;");
  EXPECT_EQ(Entries_Tree(&Method(2)), 1);
  EXPECT_TRUE(State_StimBase.onlineModified);
  // A merge marks the pool edited and remembers the merged file's path.
  EXPECT_STREQ(MergeFile_OnlineProcs, merged.c_str());
}

TEST_F(LoadTest, AFailedMergeLeavesThePoolAndMarksItModified) {
  MakePool(1);
  const std::string broken = dir.Path("broken.onl");
  std::ofstream(broken) << "Tree";
  Choose(broken);
  // Merging a file that is not a tree fails with a question naming the file; the pool stays
  // "Def-1;" but is still marked edited.
  DoMerge_OnlineProcs();
  EXPECT_EQ(Names(), "Def-1;");
  EXPECT_TRUE(State_StimBase.onlineModified);
  EXPECT_TRUE(WasAsked("Error Merging File \"" + broken + "\": "));
}

TEST_F(LoadTest, AFreshConfigurationStartsFromTheDefaultFile) {
  // A never-stored configuration with no pool file reads Setup_Protocols/DefAnal_Single.onl under
  // the common path, then stores the pool as DefAnal.onl and takes that as its pool file.
  Settings_Setup.NeverStored = true;
  std::filesystem::create_directories(dir.Path("Setup_Protocols"));
  RunPython_Analysis("make le 11 32 " + dir.Path("Setup_Protocols/DefAnal_Single.onl"));
  SetPath(Settings_Setup.OnlineFile, "");
  ASSERT_TRUE(Load_OnlineProcs(false));
  EXPECT_EQ(Names(), "Script;");
  EXPECT_STREQ(Settings_Setup.OnlineFile, dir.Path("DefAnal.onl").c_str());
  EXPECT_TRUE(std::filesystem::exists(dir.Path("DefAnal.onl")));
  EXPECT_FALSE(State_StimBase.onlineModified);
  // With DefAnal.onl present, nothing is stored and the pool counts as edited.
  Shutdown_OnlineProcs();
  std::filesystem::remove(dir.Path("DefAnal.onl"));
  std::ofstream(dir.Path("DefAnal.onl")) << "kept";
  ASSERT_TRUE(Load_OnlineProcs(false));
  EXPECT_EQ(Names(), "Script;");
  EXPECT_TRUE(State_StimBase.onlineModified);
  // Reading the file back proves that the existing DefAnal.onl was not overwritten.
  std::ifstream kept(dir.Path("DefAnal.onl"));
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");
}

TEST_F(LoadTest, TheStartKeepsTheDefaultPoolQuietlyWhenNoFileIsThere) {
  SetPath(Settings_Setup.OnlineFile, dir.Path("not-yet.onl"));
  // At start a missing file is no error: the default pool stays, with no note written.
  EXPECT_TRUE(LoadAtStart_OnlineProcs());
  EXPECT_EQ(Names(), "Def-1;");
  EXPECT_TRUE(notebook.empty());
  Shutdown_OnlineProcs();
  const std::string path = PoolFile("there.onl", {"IV", "Ramp"});
  SetPath(Settings_Setup.OnlineFile, path);
  EXPECT_TRUE(LoadAtStart_OnlineProcs());
  EXPECT_EQ(Names(), "IV;Ramp;");
  // After a start-up load the first method is the current one.
  EXPECT_EQ(OnlineMethod_OnlineBase, &Method(1));
}

}  // namespace
