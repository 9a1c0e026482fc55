// The data file's own copies of the methods that analysed its series: what a
// series set-up copies in each online control mode, the placeholder of a new
// file giving way only to a copy that is there, and the switching into the
// assigned mode when the assigned pool is off.
#include "anedit/OnlineControl.h"
#include "anedit/OnlineDialog.h"
#include "anedit/tests/OnlineWindowFixture.h"
#include "analysis/OnlineFile.h"
#include "base/Buffer.h"
#include "protocol/ProtOnline.h"
#include "stimulus/tests/StimTestSupport.h"

#include <span>
#include <string>

namespace {

using CopyPlot = AnalysisWindow;

std::string Names(const AnalysisRootRecord* root) {
  std::string names;
  for (int32_t n = 1; n <= Entries_Tree(const_cast<AnalysisRootRecord*>(root)); ++n)
    names += std::string(GetMethod_OnlineBase(root, n)->name) + ";";
  return names;
}

// A data file's tree with only the placeholder a new file gets.
AnalysisRootRecord* NewFileTree(Tree& tree, const char* heap, int32_t levels = Levels_OnlineBase) {
  if (FileSizes_OnlineFile[0] == 0) InitModule_OnlineFile();
  tree = Define_Tree(StrRef::FromC(heap), levels, std::span(RamSizes_OnlineTree, levels),
                     std::span(FileSizes_OnlineFile, levels), FileToRam_OnlineFile, RamToFile_OnlineFile,
                     RecordInit_OnlineFile);
  TreeNode root = Create_Tree(tree, nullptr);
  FillDefaultRoot_OnlineProcs(AsRoot_OnlineBase(root));
  auto* placeholder = AsMethod_OnlineBase(Create_Tree(tree, root));
  std::strcpy(placeholder->name, "unnamed");
  State_StimBase.handle.onlinePlotTree = tree;
  State_StimBase.handle.onlinePlotRoot = root;
  return AsRoot_OnlineBase(root);
}

// Releases that tree and takes it out of the data file's handle.
void CloseFileTree(Tree& tree) {
  Shutdown_Tree(tree);
  State_StimBase.handle.onlinePlotTree = nullptr;
  State_StimBase.handle.onlinePlotRoot = nullptr;
}

// The series' sequence names a method; what the data file's tree holds after
// the set-up and what the series' copy of the sequence names, by mode.
TEST_F(CopyPlot, EachModeCopiesTheMethodThatAnalysesTheSeries) {
  struct Case {
    int8_t mode;
    uint8_t assignedPool;
    const char* named;
    const char* tree;
    const char* nameAfter;
  } cases[] = {
      {1, 1, "ramp", "Ramp;", "ramp"},       // the pool's method of that name, letter case aside
      {2, 1, "Tail", "Tail;", "Tail"},       // likewise in the assigned mode
      {0, 1, "IV", "Step;", "Step"},         // the active method, whose name the sequence takes
      {3, 1, "Ramp", "unnamed;", "Ramp"},    // no analysis, no copy
      {1, 0, "Ramp", "unnamed;", "Ramp"},    // without the assigned pool nothing is copied
      {1, 1, "Missing", "unnamed;", "Missing"},
  };
  for (const Case& c : cases) {
    Tree tree = nullptr;
    AnalysisRootRecord* assigned = NewFileTree(tree, "CopyPlotModes.VX");
    MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
    SwitchMethod_96(GetMethod_OnlineBase(OnlineRoot_OnlineBase, 4));  // Step
    Settings_Setup.OnlineControl = c.mode;
    UseAssignedPool_OnlineBase = c.assignedPool;
    char name[32] = {};
    std::strcpy(name, c.named);

    EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(name)) << c.named;

    EXPECT_EQ(Names(assigned), c.tree) << int(c.mode) << " " << c.named;
    EXPECT_STREQ(name, c.nameAfter);
    if (std::string(c.tree) != "unnamed;") {
      EXPECT_EQ(Entries_Tree(GetMethod_OnlineBase(assigned, 1)), 1) << "the copy holds the method's function";
    }
    CloseFileTree(tree);
  }
  EXPECT_TRUE(NotebookHas("Creating Analysis-Plot failed: Analysis method \"Missing\" not found"));
}

// A second series of the same sequence finds its method in the data file
// and copies nothing; a method a sequence of the file names is no
// placeholder and stays beside the new copy.
TEST_F(CopyPlot, AMethodTheFileHoldsIsNotCopiedAgain) {
  UseAssignedPool_OnlineBase = 1;
  Settings_Setup.OnlineControl = 1;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  AnalysisRootRecord* assigned = Assigned({"RAMP"});
  char ramp[32] = "Ramp";
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(ramp));
  EXPECT_EQ(Names(assigned), "RAMP;");

  TestPool_Stim stimulus;
  std::strcpy(stimulus.AddSequence("Slope").analysisName, "Ramp");
  State_StimBase.handle.stimRoot = PgfPoolRoot_PgfBase;
  char tail[32] = "Tail";
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(tail));
  EXPECT_EQ(Names(assigned), "RAMP;Tail;");
  State_StimBase.handle.stimRoot = nullptr;
}

// A copy that cannot be made answers FALSE and leaves the data file's tree
// as it was: the placeholder is not deleted before the copy is there. The
// tree here cannot hold functions, so no copy of a method fits.
TEST_F(CopyPlot, AFailedCopyLeavesTheDataFilesTreeAsItWas) {
  UseAssignedPool_OnlineBase = 1;
  Settings_Setup.OnlineControl = 1;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  Tree tree = nullptr;
  AnalysisRootRecord* assigned = NewFileTree(tree, "CopyPlotShallow.VX", 2);
  char ramp[32] = "Ramp";
  EXPECT_FALSE(CopyOnlinePlot_OnlineDialog(ramp));
  EXPECT_EQ(Names(assigned), "unnamed;");
  EXPECT_STREQ(ramp, "Ramp");

  // Switching into the assigned mode: the active method stays out, the
  // placeholder stays in use, and the user is told.
  std::string message;
  EXPECT_TRUE(SwitchOnlineControl_ProtOnline(OnlineControlMode::AutoStimControlAssigned, message));
  EXPECT_EQ(message, "Method failed to be copied to data tree.");
  EXPECT_EQ(Names(assigned), "unnamed;");
  EXPECT_EQ(OnlineMethod_OnlineBase, GetMethod_OnlineBase(assigned, 1));
  std::string back;
  EXPECT_TRUE(SwitchOnlineControl_ProtOnline(OnlineControlMode::AutoStimControlPool, back));
  CloseFileTree(tree);

  // No data file's tree at all.
  EXPECT_FALSE(CopyOnlinePlot_OnlineDialog(ramp));
}

// In the assigned mode the placeholder is the method in use; the copy that
// replaces it becomes the method in use with its own function, so nothing
// points into the deleted placeholder.
TEST_F(CopyPlot, TheCopyReplacingThePlaceholderInUseBecomesTheMethodInUse) {
  UseAssignedPool_OnlineBase = 1;
  Settings_Setup.OnlineControl = 2;
  Tree tree = nullptr;
  AnalysisRootRecord* assigned = NewFileTree(tree, "CopyPlotInUse.VX");
  InitializeOnlineControl_40();
  Open();
  ASSERT_EQ(OnlinePool_OnlineBase, tree);
  ASSERT_EQ(OnlineMethod_OnlineBase, GetMethod_OnlineBase(assigned, 1));

  char tail[32] = "tail";
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(tail));

  EXPECT_EQ(Names(assigned), "Tail;");
  EXPECT_EQ(OnlineMethod_OnlineBase, GetMethod_OnlineBase(assigned, 1));
  EXPECT_EQ(OnlineFunction_OnlineBase, GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1));
  EXPECT_TRUE(SelectAnalysis_OnlineDialog(StrRef("Tail")));
  std::string back;
  EXPECT_TRUE(SwitchOnlineControl_ProtOnline(OnlineControlMode::AutoStimControlPool, back));
  CloseFileTree(tree);
}

// The assigned mode asked for while the assigned pool is off is the
// automatic mode on the analysis pool: the data file's tree is never put in
// use behind a popup that cannot show it.
TEST_F(CopyPlot, TheAssignedModeIsThePoolsWhileTheAssignedPoolIsOff) {
  UseAssignedPool_OnlineBase = 0;
  Settings_Setup.OnlineControl = 0;
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  Tree pool = OnlinePool_OnlineBase;
  AnalysisRootRecord* assigned = Assigned({"IV"});
  std::string message;
  EXPECT_TRUE(SwitchOnlineControl_ProtOnline(OnlineControlMode::AutoStimControlAssigned, message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(Settings_Setup.OnlineControl, 1);
  EXPECT_EQ(OnlinePool_OnlineBase, pool);
  EXPECT_EQ(Names(assigned), "IV;");
}

// An opened data file without methods gets the placeholder only while the
// assigned pool is on; otherwise its tree stays as it was read.
TEST_F(CopyPlot, AnOpenedFileGetsItsPlaceholderOnlyWithTheAssignedPool) {
  Settings_Setup.OnlineControl = 1;
  for (uint8_t on : {uint8_t(0), uint8_t(1)}) {
    UseAssignedPool_OnlineBase = on;
    Tree tree = nullptr;
    AnalysisRootRecord* root = NewFileTree(tree, "CopyPlotOpened.VX");
    TreeNode placeholder = GetMethod_OnlineBase(root, 1);
    Delete_Tree(tree, placeholder);
    ResetOnlineControl_ProtOnline();
    ASSERT_EQ(Entries_Tree(root), on) << int(on);
    if (on) {
      EXPECT_EQ(Entries_Tree(GetMethod_OnlineBase(root, 1)), 1) << "with its function";
    }
    CloseFileTree(tree);
  }
}

// At the program's end the data file's trees go before the analysis: the
// end of the analysis then releases its pool and leaves the data file's
// tree, in use in the assigned mode, alone (a second release of that tree
// ends the program with a fatal buffer error).
TEST_F(CopyPlot, TheEndReleasesThePoolOnceTheDataFilesTreeIsGone) {
  UseAssignedPool_OnlineBase = 1;
  Settings_Setup.OnlineControl = 2;
  Tree tree = nullptr;
  NewFileTree(tree, "CopyPlotEnd.VX");
  InitializeOnlineControl_40();
  ASSERT_EQ(OnlinePool_OnlineBase, tree);
  ASSERT_NE(Lookup_Buffer("Online.VX"), nullptr);
  CloseFileTree(tree);

  Shutdown_OnlineProcs();

  EXPECT_EQ(Lookup_Buffer("Online.VX"), nullptr);
  EXPECT_EQ(OnlinePool_OnlineBase, nullptr);
}

}  // namespace
