#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileDialog.h"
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

class FileDialogTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    InitModule_FileDialog();
    Put_FilePaths(Settings_Setup.DataFile, Path("Start.dat"));
  }
  void TearDown() override {
    Shutdown_FileDialog();
    ProgramKind_StimBase = 0;
    AmplifierOnly_FileDialog = false;
    FileIOTest::TearDown();
  }
  const FileDialogItem& Item(int32_t i) { return Window_FileDialog().items[i]; }
};

TEST_F(FileDialogTest, LayoutOfTheWindow) {
  ASSERT_TRUE(Initialize_FileDialog());
  const FileDialogWindow& w = Window_FileDialog();
  EXPECT_STREQ(w.identifier, "GetFile");
  EXPECT_STREQ(w.title, "Get File");
  EXPECT_EQ(w.width, 246);
  EXPECT_STREQ(Item(1).text, "Open Data File");
  struct Row {
    int32_t item;
    const char* name;
    const char* text;
    int16_t top;
  };
  const Row rows[] = {{4, "Modify", "Modify", 68},   {5, "ModifyH", "Modify an existing file", 67},
                      {6, "Read", "Read", 102},      {7, "ReadH", "Read and display old file", 101},
                      {2, "Quit", "Quit", 136},      {3, "QuitH", "Quit without change", 135},
                      {8, "Create", "Create", 170},  {9, "CreateH", "Create a new file", 169}};
  for (const Row& r : rows) {
    EXPECT_STREQ(Item(r.item).name, r.name);
    EXPECT_STREQ(Item(r.item).text, r.text);
    EXPECT_EQ(Item(r.item).top, r.top) << r.name;
    EXPECT_EQ(Item(r.item).left, Item(r.item).isButton ? 176 : 12) << r.name;
  }
  EXPECT_TRUE(Item(8).isDefault);
}

TEST_F(FileDialogTest, ReturnCreatesANewDataFile) {
  ASSERT_TRUE(Initialize_FileDialog());
  cap.chosenFiles = {Path("Fresh.dat")};
  EXPECT_TRUE(HandleKey_FileDialog(kReturn_FileDialog, true));
  EXPECT_TRUE(Window_FileDialog().finished);
  EXPECT_TRUE(h().dataFile.open);
  EXPECT_TRUE(h().writable);
  EXPECT_EQ(std::string(h().dataFileName), Path("Fresh.dat"));
  EXPECT_EQ(cap.controlToFront, 1);
}

TEST_F(FileDialogTest, EscapeLeavesNoFileAndTheControlWindowInFront) {
  ASSERT_TRUE(Initialize_FileDialog());
  EXPECT_FALSE(HandleKey_FileDialog(kEscape_FileDialog, false));  // key-up: nothing
  EXPECT_TRUE(HandleKey_FileDialog(kEscape_FileDialog, true));
  EXPECT_FALSE(Window_FileDialog().visible);
  EXPECT_FALSE(h().dataFile.open);
  EXPECT_EQ(cap.controlToFront, 1);
  EXPECT_TRUE(cap.filePrompts.empty());
}

TEST_F(FileDialogTest, AnalysisOnlyTextsAndKey) {
  ProgramKind_StimBase = 1;
  ASSERT_TRUE(Initialize_FileDialog());
  EXPECT_EQ(Window_FileDialog().width, 286);
  EXPECT_STREQ(Item(1).text, "Open Files");
  EXPECT_STREQ(Item(8).text, "Analysis");
  EXPECT_STREQ(Item(9).name, "AnalysisH");
  EXPECT_EQ(Item(8).key, 'A');
  EXPECT_EQ(Item(8).left, 286 - 70);
  EXPECT_TRUE(HandleKey_FileDialog('r', true));
  EXPECT_EQ(cap.filePrompts.back(), "Select 'read-only' data file:");
}

TEST_F(FileDialogTest, HiddenForAmplifierOnlyAndModifyOffInAuditMode) {
  AmplifierOnly_FileDialog = true;
  EXPECT_FALSE(Initialize_FileDialog());
  AmplifierOnly_FileDialog = false;
  State_StimBase.glp = true;
  ASSERT_TRUE(Initialize_FileDialog());
  EXPECT_FALSE(Item(4).enabled);
  EXPECT_FALSE(HandleKey_FileDialog('M', true));
  HandleButton_FileDialog(4);
  EXPECT_TRUE(Window_FileDialog().visible);
  State_StimBase.glp = false;
}

}  // namespace
