#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOCommands.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

namespace {

using CommandsTest = FileIOTest;

int32_t GroupNumber(int32_t i) {
  return static_cast<PulsedGroup*>(Get_Tree(State_StimBase.handle.pulsedRoot, i))->experimentNumber;
}

TEST_F(CommandsTest, NewExperimentsCountOnNewGroupsKeepTheNumber) {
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
  ASSERT_TRUE(NewGroup_FileIO());
  EXPECT_EQ(GroupNumber(4), 5);
  EXPECT_EQ(h().selectedTarget, Get_Tree(h().pulsedRoot, 4));
}

TEST_F(CommandsTest, ANewGroupReusesTheEmptyGroupOfANewFile) {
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
  EXPECT_EQ(cap.lines.back(), "Cannot create new Group: no open file. ");
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  State_StimBase.acquiring = true;
  EXPECT_FALSE(NewGroup_FileIO());
  EXPECT_EQ(cap.alertLines.back(), "Cannot create new Group while acquiring !");
  EXPECT_FALSE(NewExperiment_FileIO());
  EXPECT_EQ(cap.alertLines.back(), "Cannot create new Experiment while acquiring !");
  DoClose_FileIO();
  EXPECT_EQ(cap.alertLines.back(), "Cannot access files: still acquiring or busy... ");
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
