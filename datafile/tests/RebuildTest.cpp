// A rebuild of the raw data replaces the data file by a packed copy: whatever
// write fails on the way, the data set on disk stays complete, either as it
// was or fully rebuilt, because the old image goes only after the trees that
// describe the new file are stored.
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIORemove.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/Pulsed.h"

#include <filesystem>
#include <fstream>

namespace {

class RebuildTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    Hooks_DataFile hooks{};
    hooks.choice = [](StrRef, StrRef, StrRef) { return true; };  // the user answers "Rebuild"
    InstallHooks_DataFile(hooks);
  }
  // Three series of which the middle one is removed: a hole in the samples,
  // the trees stored for the file as it is.
  void MakeHoledSet() {
    ASSERT_TRUE(CreateDataSet("A.dat"));
    for (int32_t s = 0; s < 3; ++s) AcquireSweep(NewSeries(), 2, 150 + 20 * s, static_cast<float>(s));
    CloseFiles_FileIO(true);
    ASSERT_TRUE(OpenDataSet("A.dat", true));
    ASSERT_TRUE(Remove_FileIO(Get_Tree(Get_Tree(h().pulsedRoot, 1), 2), false, true));
    DoUpdate_FileIO();
    ASSERT_FALSE(IsSequential_DataFile(h()).sequential);
  }
  // Where the traces of the pulsed tree say their samples are.
  static std::vector<int32_t> Offsets() {
    std::vector<int32_t> offsets;
    for (TreeNode t = SearchFirst_Tree(h().pulsedRoot, 4); t != nullptr; t = NextSister_Tree(t)) {
      offsets.push_back(static_cast<const PulsedTrace*>(t)->dataOffset);
    }
    return offsets;
  }
  // What a reopened data set holds.
  void Reopen(std::vector<std::string>& structure, std::vector<std::vector<float>>& samples) {
    CloseFiles_FileIO(false);
    ASSERT_TRUE(OpenDataSet("A.dat", false));
    structure = Structure();
    samples = AllSamples();
    CloseFiles_FileIO(false);
  }
};

TEST_F(RebuildTest, AFailureAnywhereLeavesACompleteDataSet) {
  MakeHoledSet();
  const auto holed = Structure();
  const auto samples = AllSamples();
  SetFaultPlan_FileSys(FaultPlan_FileSys{});
  ASSERT_TRUE(Compact_DataFile());
  const int32_t writes = WriteCount_FileSys();
  ClearFaultPlan_FileSys();
  ASSERT_GT(writes, 3);
  EXPECT_TRUE(IsSequential_DataFile(h()).sequential);
  EXPECT_FALSE(Exists_FilePaths(Path("A.old")));
  // Closed without storing: the rebuilt file's trees are on disk already.
  std::vector<std::string> rebuilt;
  std::vector<std::vector<float>> rebuiltSamples;
  Reopen(rebuilt, rebuiltSamples);
  EXPECT_EQ(rebuiltSamples, samples);
  EXPECT_NE(rebuilt, holed);
  for (int32_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(n);
    EmptyFolder();
    MakeHoledSet();
    const auto offsets = Offsets();
    FaultPlan_FileSys plan;
    plan.failWriteAt = n;
    SetFaultPlan_FileSys(plan);
    const bool ok = Compact_DataFile();
    ClearFaultPlan_FileSys();
    // A failed rebuild leaves the traces describing the old image, which is
    // the data file again.
    if (!ok) {
      EXPECT_EQ(Offsets(), offsets);
      if (h().dataFile.open) {
        EXPECT_EQ(AllSamples(), samples);
      }
    }
    std::vector<std::string> reopened;
    std::vector<std::vector<float>> reloaded;
    Reopen(reopened, reloaded);
    EXPECT_EQ(reloaded, samples);
    EXPECT_EQ(reopened, ok ? rebuilt : holed);
    EXPECT_FALSE(Exists_FilePaths(Path("A.old")));
    EXPECT_FALSE(Exists_FilePaths(Path("A.pul.old")));
  }
}

// A machine stop at any write of the rebuild leaves the old image beside the
// tree files kept for it; the next open for modification gives them their
// names back, so the set never opens with trees describing the other image.
// A read-only open before it writes nothing and tells the user.
TEST_F(RebuildTest, AMachineStopAnywhereLeavesACompleteDataSet) {
  MakeHoledSet();
  const auto holed = Structure();
  const auto samples = AllSamples();
  SetFaultPlan_FileSys(FaultPlan_FileSys{});
  ASSERT_TRUE(Compact_DataFile());
  const int32_t writes = WriteCount_FileSys();
  ClearFaultPlan_FileSys();
  std::vector<std::string> rebuilt;
  std::vector<std::vector<float>> rebuiltSamples;
  Reopen(rebuilt, rebuiltSamples);
  int32_t refused = 0;
  for (int32_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(n);
    EmptyFolder();
    MakeHoledSet();
    FaultPlan_FileSys plan;
    plan.crashAfterWrites = n;
    SetFaultPlan_FileSys(plan);
    Compact_DataFile();
    CloseFiles_FileIO(false);
    ClearFaultPlan_FileSys();
    refused += OpenAfterStop("A.dat") ? 1 : 0;
    ASSERT_TRUE(h().dataFile.open);
    const auto reopened = Structure();
    EXPECT_EQ(AllSamples(), samples);
    EXPECT_TRUE(reopened == holed || reopened == rebuilt);
    EXPECT_FALSE(Exists_FilePaths(Path("A.pul.old")) && Exists_FilePaths(Path("A.old")));
    CloseFiles_FileIO(false);
  }
  EXPECT_GT(refused, 0);
}

// What a finished run may leave behind is no evidence of a stopped one: an
// empty old image (its deletion failed) or an old image without kept tree
// files. Opening leaves the data set as it is.
TEST_F(RebuildTest, LeftoversOfAFinishedRunAreNotRestored) {
  ASSERT_TRUE(CreateDataSet("A.dat"));
  AcquireSweep(NewSeries(), 1, 50, 3.0f);
  CloseFiles_FileIO(true);
  ASSERT_TRUE(OpenDataSet("A.dat", false));
  const auto samples = AllSamples();
  CloseFiles_FileIO(false);
  struct Case {
    const char* image;
    bool keptTree;
  };
  for (const Case& c : {Case{"", true}, Case{"stale image", false}}) {
    SCOPED_TRACE(c.keptTree);
    std::ofstream(Path("A.old")) << c.image;
    if (c.keptTree) std::ofstream(Path("A.pul.old")) << "stale tree";
    ASSERT_TRUE(OpenDataSet("A.dat", false));
    EXPECT_EQ(AllSamples(), samples);
    CloseFiles_FileIO(false);
    EXPECT_TRUE(Exists_FilePaths(Path("A.old")));
    std::filesystem::remove(Path("A.old"));
    std::filesystem::remove(Path("A.pul.old"));
  }
}

}  // namespace
