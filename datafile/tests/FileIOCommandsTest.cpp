/*
 * Tests the File commands: experiment and group numbering, File > New and another store path
 * answered through the responder's scripted chooser and alerts, the refusal texts, Close and Info,
 * and New in analysis-only mode. The fixture is the data-file world unchanged, and each test opens
 * its own data set.
 */
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOCommands.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <fstream>
#include <iterator>

namespace {

using CommandsTest = FileIOTest;

// Experiment number of the i-th group under the state's pulsed root.
int32_t GroupNumber(int32_t i) {
  return static_cast<PulsedGroup*>(Get_Tree(State_StimBase.handle.pulsedRoot, i))->experimentNumber;
}

TEST_F(CommandsTest, NewExperimentsCountOnNewGroupsKeepTheNumber) {
  // Counting from 3, each new experiment raises the counter and numbers its group with it, so
  // groups 2 and 3 get 4 and 5, and the counter ends at 5.
  Settings_Setup.NextExpNumber = 3;
  Settings_Setup.LowShow = 1;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(NewSeries(), 1, 10, 0.0f);
  ASSERT_TRUE(NewExperiment_FileIO());
  AcquireSweep(NewSeries(), 1, 10, 0.0f);
  ASSERT_TRUE(NewExperiment_FileIO());
  EXPECT_EQ(Settings_Setup.NextExpNumber, 5);
  ASSERT_EQ(Entries_Tree(h().pulsedRoot), 3);
  EXPECT_EQ(GroupNumber(2), 4);
  EXPECT_EQ(GroupNumber(3), 5);
  EXPECT_TRUE(cap.Saw("New Experiment \"E-5\" created. "));
  AcquireSweep(NewSeries(), 1, 10, 0.0f);
  // A new group keeps the current number 5 and becomes the selected target.
  ASSERT_TRUE(NewGroup_FileIO());
  EXPECT_EQ(GroupNumber(4), 5);
  EXPECT_EQ(h().selectedTarget, Get_Tree(h().pulsedRoot, 4));
}

// File > New and the chooser of another path for a tree, through the
// program's own chooser and alerts: a name that exists is replaced only after
// "Replace", however it was typed; "Cancel", the default, keeps the file.
TEST_F(CommandsTest, NewNeverReplacesAnExistingFileWithoutAsking) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(NewSeries(), 2, 500, 1.0f);
  CloseFiles_FileIO(true);
  // Other.pul holds a short known text that must survive a cancelled replace.
  std::ofstream(Path("Other.pul")) << "kept";
  auto bytes = [&](const char* name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string cell = bytes("Cell.dat");
  // A file over 1000 bytes makes any rewrite show up in the byte comparison.
  ASSERT_GT(cell.size(), 1000u);
  // Empty UI hooks let the program's own chooser and alerts run against the responder's queued
  // answers.
  InstallUiHooks_FileIO(UiHooks_FileIO{});
  auto asked = [](const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder()) {
      for (const std::string& t : q.texts) {
        if (t == text) return true;
      }
    }
    return false;
  };
  const std::string question = "Replace existing \"" + Path("Cell.dat") + "\" ?";
  // A name typed without its extension must lead to the same question about Cell.dat.
  for (const char* typed : {"Cell.dat", "Cell"}) {
    SCOPED_TRACE(typed);
    Reset_Responder();
    Put_FilePaths(Settings_Setup.DataFile, Path("Start.dat"));
    // Only the chooser answer is queued, so the replace question falls to its default, Cancel.
    PushAnswer_Responder(ModalAnswer{1, {typed}});  // the chooser; the question takes its default
    EXPECT_FALSE(DoNew_FileIO());
    EXPECT_TRUE(asked(question));
    EXPECT_EQ(bytes("Cell.dat"), cell);
  }
  // Another path for a tree that cannot be stored: "New Path" is the default
  // of the error; the existing name typed there is kept the same way.
  ASSERT_TRUE(CreateDataSet("Fresh.dat"));
  AcquireSweep(NewSeries(), 1, 50, 0.0f);
  Reset_Responder();
  FaultPlan_FileSys plan;
  // The first open fails, so StoreTree raises its error. The queued answers then pick New Path,
  // type Other.pul and cancel the replace question.
  plan.failOpenAt = 1;
  SetFaultPlan_FileSys(plan);
  PushAnswer_Responder(ModalAnswer{4, {}});  // "New Path"
  PushAnswer_Responder(ModalAnswer{1, {"Other.pul"}});
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Cancel" in the question
  EXPECT_FALSE(StoreTree_FileIO(h().dataFileName, h().pulsedTree, ".pul"));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(asked("Replace existing \"" + Path("Other.pul") + "\" ?"));
  EXPECT_EQ(bytes("Other.pul"), "kept");
  CloseFiles_FileIO(false);
  // "Replace" makes the new file.
  Reset_Responder();
  PushAnswer_Responder(ModalAnswer{1, {"Cell.dat"}});
  // Answer 4 to the replace question is Replace, so the old file is rewritten.
  PushAnswer_Responder(ModalAnswer{4, {}});
  EXPECT_TRUE(DoNew_FileIO());
  EXPECT_EQ(std::string(h().dataFileName), Path("Cell.dat"));
  EXPECT_NE(bytes("Cell.dat"), cell);
  Reset_Responder();
}

TEST_F(CommandsTest, ANewGroupReusesTheEmptyGroupOfANewFile) {
  // With LowShow at 2, a new group in a fresh file reuses its empty first group. The group count
  // stays 1 and the selection is kept.
  Settings_Setup.LowShow = 2;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode selected = h().selectedTarget;
  ASSERT_TRUE(NewGroup_FileIO());
  EXPECT_EQ(Entries_Tree(h().pulsedRoot), 1);
  EXPECT_TRUE(cap.Saw("New Group \"E-1\" created. "));
  EXPECT_EQ(h().selectedTarget, selected);
  Settings_Setup.LowShow = 1;
}

TEST_F(CommandsTest, RefusalsUseTheirTexts) {
  EXPECT_FALSE(NewGroup_FileIO());
  // Without a file the refusal goes to the text lines; while acquiring it goes to the alerts.
  EXPECT_EQ(cap.lines.back(), "Cannot create new Group: no open file. ");
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  State_StimBase.acquiring = true;
  EXPECT_FALSE(NewGroup_FileIO());
  EXPECT_EQ(cap.alertLines.back(), "Cannot create new Group while acquiring !");
  EXPECT_FALSE(NewExperiment_FileIO());
  EXPECT_EQ(cap.alertLines.back(), "Cannot create new Experiment while acquiring !");
  DoClose_FileIO();
  EXPECT_EQ(cap.alertLines.back(), "Cannot access files: still acquiring or busy... ");
  // A refused Close leaves the file open.
  EXPECT_TRUE(h().dataFile.open);
  State_StimBase.acquiring = false;
}

TEST_F(CommandsTest, CloseWithoutFileIsSilentInfoListsOnlyWithOption) {
  DoClose_FileIO();
  EXPECT_TRUE(cap.lines.empty());
  EXPECT_TRUE(cap.alertLines.empty());
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  cap.lines.clear();
  DoInfo_FileIO();
  EXPECT_TRUE(cap.Saw("Storing to disk ENABLED,"));
  EXPECT_TRUE(cap.Saw("read-write file:  \"" + Path("Cell.dat") + "\"."));
  EXPECT_FALSE(cap.Saw("bundle file - signature: "));
  // The bundle signature line is added only while the option key is down.
  cap.optionKey = true;
  DoInfo_FileIO();
  EXPECT_TRUE(cap.Saw("bundle file - signature: DAT1"));
}

TEST_F(CommandsTest, AnalysisOnlyNewOpensAnExistingFileReadOnly) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(NewSeries(), 1, 10, 0.0f);
  CloseFiles_FileIO(true);
  State_StimBase.analysisOnly = true;
  NeighbourHooks_TreeTools analysis{};
  // The stubbed analysis-tree hook succeeds, so only the opening of the data file is tested; the
  // hooks are restored before the checks.
  analysis.createAnalysisTree = [](TreeHandle&) { return true; };
  InstallNeighbourHooks_TreeTools(analysis);
  cap.chosenFiles = {Path("Cell.dat")};
  EXPECT_TRUE(DoNew_FileIO());
  InstallNeighbourHooks_TreeTools(NeighbourHooks_TreeTools{});
  State_StimBase.analysisOnly = false;
  EXPECT_FALSE(h().writable);
  EXPECT_EQ(cap.filePrompts.back(), "Select 'read-only' data file:");
}

}  // namespace
