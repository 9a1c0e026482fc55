#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOHooks.h"
#include "datafile/FileIORemove.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FileMerge.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <cstdio>

namespace {

class MergeTest : public FileIOTest {
 protected:
  // A closed data set of `series` series, one sweep of `traces` traces each.
  void MakeSet(const std::string& name, int32_t series, int32_t traces, float base,
               std::vector<double> markerTimes = {}) {
    ASSERT_TRUE(CreateDataSet(name));
    for (int32_t s = 0; s < series; ++s) AcquireSweep(NewSeries(), traces, 40 + 10 * s, base + static_cast<float>(s));
    for (double t : markerTimes) {
      int32_t index = 0;
      char message[128] = {};
      ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, t, "m", index, message));
    }
    CloseFiles_FileIO(true);
  }
  bool Merge(const std::string& name) {
    cap.chosenFiles = {Path(name)};
    DoMerge_FileIO();
    return cap.Saw("File merged: ");
  }
  std::vector<double> MarkerTimes() {
    std::vector<double> times;
    for (int32_t i = 0; i < GetEntries_MarkerProcs(); ++i) times.push_back(GetMarkerTime_MarkerProcs(i));
    return times;
  }
};

TEST_F(MergeTest, MergedReferencesShiftBehindTheOpenRecords) {
  MakeSet("B.dat", 3, 1, 100.0f);
  ASSERT_TRUE(OpenDataSet("B.dat", false));
  const auto mergedSamples = AllSamples();
  CloseFiles_FileIO(false);
  MakeSet("A.dat", 5, 2, 0.0f);
  ASSERT_TRUE(OpenDataSet("A.dat", true));
  const auto openSamples = AllSamples();
  ASSERT_TRUE(Merge("B.dat"));
  ASSERT_EQ(Count(1), 2);
  TreeNode merged = Get_Tree(h().pulsedRoot, 2);
  ASSERT_EQ(Entries_Tree(merged), 3);
  int32_t expectedOffset = h().writePosition;
  for (int32_t s = 3; s >= 1; --s) {
    TreeNode series = Get_Tree(merged, s);
    EXPECT_EQ(static_cast<PulsedSeries*>(series)->amplStateRef, 5 + s);
    TreeNode sweep = Get_Tree(series, 1);
    EXPECT_EQ(static_cast<PulsedSweep*>(sweep)->stimIndex, 5 + s);
    // The copy of the merged stimulation s (its record says 11 * s).
    EXPECT_EQ(static_cast<uint32_t*>(Get_Tree(h().stimRoot, 5 + s))[1], static_cast<uint32_t>(11 * s));
    const auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
    expectedOffset -= trace.dataPoints * 2;
    EXPECT_EQ(trace.dataOffset, expectedOffset) << s;
    EXPECT_NE(GetSeries_AmplTree(5 + s), nullptr);
  }
  auto all = openSamples;
  all.insert(all.end(), mergedSamples.begin(), mergedSamples.end());
  EXPECT_EQ(AllSamples(), all);
  EXPECT_FALSE(Exists_FilePaths(Path("A.old")));
  EXPECT_TRUE(Exists_FilePaths(Path("B.dat")));  // "Delete merged data file" not answered Yes
  const auto structure = Structure();
  CloseFiles_FileIO(true);
  ASSERT_TRUE(OpenDataSet("A.dat", false));
  EXPECT_EQ(Structure(), structure);
  EXPECT_EQ(AllSamples(), all);
}

TEST_F(MergeTest, AFileWithoutAmplifierRecordsIsRefused) {
  Settings_Setup.UseBundle = false;
  MakeSet("B.dat", 1, 1, 1.0f);
  std::remove(Path("B.amp").c_str());
  Settings_Setup.UseBundle = true;
  MakeSet("A.dat", 2, 1, 0.0f);
  ASSERT_TRUE(OpenDataSet("A.dat", true));
  const auto structure = Structure();
  EXPECT_FALSE(Merge("B.dat"));
  EXPECT_TRUE(cap.Saw("Cannot merge: "));
  EXPECT_TRUE(h().dataFile.open);
  EXPECT_EQ(Structure(), structure);
}

TEST_F(MergeTest, MarkersStayInTimeOrder) {
  MakeSet("B.dat", 1, 1, 1.0f, {20.0, 40.0});
  MakeSet("A.dat", 1, 1, 0.0f, {10.0, 30.0});
  ASSERT_TRUE(OpenDataSet("A.dat", true));
  ASSERT_TRUE(Merge("B.dat"));
  EXPECT_EQ(MarkerTimes(), (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
}

TEST_F(MergeTest, EveryMergedMethodReferenceShifts) {
  ASSERT_TRUE(CreateDataSet("X.dat"));
  for (int32_t s = 0; s < 3; ++s) AcquireSweep(NewSeries(), 1, 10, 0.0f);
  const int32_t refs[3] = {1, 0, 2};
  for (int32_t s = 0; s < 3; ++s) static_cast<PulsedSeries*>(Get_Tree(Get_Tree(h().pulsedRoot, 1), s + 1))->methodIndex = refs[s];
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  TreeNode series = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(h().pulsedTree, group, series, 0));
  static_cast<PulsedSeries*>(series)->methodIndex = 3;
  FixupMethodsInPulsedTree_4(h().pulsedRoot, 1, 4);
  // Even leading references below the old block count point past the old blocks.
  EXPECT_EQ(static_cast<PulsedSeries*>(Get_Tree(Get_Tree(h().pulsedRoot, 1), 1))->methodIndex, 5);
  EXPECT_EQ(static_cast<PulsedSeries*>(Get_Tree(Get_Tree(h().pulsedRoot, 1), 2))->methodIndex, 0);
  EXPECT_EQ(static_cast<PulsedSeries*>(Get_Tree(Get_Tree(h().pulsedRoot, 1), 3))->methodIndex, 6);
  EXPECT_EQ(static_cast<PulsedSeries*>(series)->methodIndex, 7);
}

TEST_F(MergeTest, AnsweringYesDeletesOnlyTheMergedDataFile) {
  Settings_Setup.UseBundle = false;
  MakeSet("B.dat", 1, 1, 1.0f);
  Settings_Setup.UseBundle = true;
  MakeSet("A.dat", 1, 1, 0.0f);
  ASSERT_TRUE(OpenDataSet("A.dat", true));
  cap.choices = {3};
  ASSERT_TRUE(Merge("B.dat"));
  EXPECT_FALSE(Exists_FilePaths(Path("B.dat")));
  EXPECT_TRUE(Exists_FilePaths(Path("B.pul")));
}

// The open data set chosen as the file to merge is the data set itself: its
// records come twice, and it is never offered for deletion, whatever the
// scripted answer would have been.
TEST_F(MergeTest, MergingTheOpenFileIntoItselfNeverDeletesIt) {
  MakeSet("A.dat", 2, 1, 0.0f);
  ASSERT_TRUE(OpenDataSet("A.dat", true));
  const auto before = AllSamples();
  cap.choices = {3};
  ASSERT_TRUE(Merge("./A.dat"));
  EXPECT_FALSE(cap.Saw("Delete merged data file"));
  ASSERT_TRUE(Exists_FilePaths(Path("A.dat")));
  auto twice = before;
  twice.insert(twice.end(), before.begin(), before.end());
  EXPECT_EQ(AllSamples(), twice);
  CloseFiles_FileIO(true);
  ASSERT_TRUE(OpenDataSet("A.dat", false));
  EXPECT_EQ(AllSamples(), twice);
}

// Whatever write fails during a merge, the data set on disk opens complete:
// as it was before, or with the merged data when the merge got through.
TEST_F(MergeTest, AFailureAnywhereLeavesACompleteDataSet) {
  auto prepare = [&] {
    MakeSet("B.dat", 2, 1, 50.0f);
    MakeSet("A.dat", 2, 1, 0.0f);
    ASSERT_TRUE(OpenDataSet("A.dat", true));
    DoUpdate_FileIO();
  };
  prepare();
  const auto before = AllSamples();
  SetFaultPlan_FileSys(FaultPlan_FileSys{});
  ASSERT_TRUE(Merge("B.dat"));
  const int32_t writes = WriteCount_FileSys();
  ClearFaultPlan_FileSys();
  const auto after = AllSamples();
  CloseFiles_FileIO(false);
  ASSERT_GT(writes, 3);
  for (int32_t n = 1; n <= writes; ++n) {
    EmptyFolder();
    prepare();
    cap.lines.clear();
    FaultPlan_FileSys plan;
    plan.failWriteAt = n;
    SetFaultPlan_FileSys(plan);
    const bool merged = Merge("B.dat");
    ClearFaultPlan_FileSys();
    CloseFiles_FileIO(false);
    ASSERT_TRUE(OpenDataSet("A.dat", false)) << n;
    EXPECT_EQ(AllSamples(), merged ? after : before) << n;
    EXPECT_FALSE(Exists_FilePaths(Path("A.old"))) << n;
    EXPECT_FALSE(Exists_FilePaths(Path("A.pul.old"))) << n;
    CloseFiles_FileIO(false);
  }
}

// A machine stop at any write of a merge: the next open finds the data set
// complete, as before the merge or with it, never the packed image read
// through trees stored for the image before it (a removed series leaves a
// hole, so the two images differ).
TEST_F(MergeTest, AMachineStopAnywhereLeavesACompleteDataSet) {
  auto prepare = [&] {
    MakeSet("B.dat", 2, 1, 50.0f);
    MakeSet("A.dat", 3, 1, 0.0f);
    ASSERT_TRUE(OpenDataSet("A.dat", true));
    ASSERT_TRUE(Remove_FileIO(Get_Tree(Get_Tree(h().pulsedRoot, 1), 1), true, false));
    DoUpdate_FileIO();
  };
  prepare();
  const auto before = AllSamples();
  SetFaultPlan_FileSys(FaultPlan_FileSys{});
  ASSERT_TRUE(Merge("B.dat"));
  const int32_t writes = WriteCount_FileSys();
  ClearFaultPlan_FileSys();
  const auto after = AllSamples();
  CloseFiles_FileIO(false);
  ASSERT_GT(writes, 3);
  int32_t refused = 0;
  for (int32_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(n);
    EmptyFolder();
    prepare();
    FaultPlan_FileSys plan;
    plan.crashAfterWrites = n;
    SetFaultPlan_FileSys(plan);
    Merge("B.dat");
    CloseFiles_FileIO(false);
    ClearFaultPlan_FileSys();
    refused += OpenAfterStop("A.dat") ? 1 : 0;
    ASSERT_TRUE(h().dataFile.open);
    const auto samples = AllSamples();
    EXPECT_TRUE(samples == before || samples == after);
    CloseFiles_FileIO(false);
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
