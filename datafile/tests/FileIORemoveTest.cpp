#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOCommands.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIORemove.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<int32_t> deletedMethods;

// Runs work in a child process: TRUE when it ends within the limit and
// answers TRUE. A removal that loops for ever fails the test instead of
// stopping the test program.
bool EndsInTime(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RemoveTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    deletedMethods.clear();
    NeighbourHooks_FileIO n{};
    n.deleteMethod = [](void*, int32_t index) { deletedMethods.push_back(index); };
    InstallNeighbourHooks_FileIO(n);
    ASSERT_TRUE(CreateDataSet("Cell.dat"));
    h().methodStore = &methodStore;
    for (int s = 0; s < 3; ++s) {
      TreeNode series = NewSeries();
      static_cast<PulsedSeries*>(series)->methodIndex = s + 1;
      AcquireSweep(series, 1, 20, 0.0f);
    }
  }
  void TearDown() override {
    h().methodStore = nullptr;
    FileIOTest::TearDown();
  }
  TreeNode Group(int32_t i) { return Get_Tree(h().pulsedRoot, i); }
  TreeNode Series(int32_t i) { return Get_Tree(Group(1), i); }
  int methodStore = 0;
};

TEST_F(RemoveTest, TheOnlyTraceTakesItsSeriesStimulationMethodAndStatesAlong) {
  TreeNode trace = Get_Tree(Get_Tree(Series(1), 1), 1);
  const int32_t amplRef = static_cast<PulsedSeries*>(Series(1))->amplStateRef;
  ASSERT_NE(GetSeries_AmplTree(amplRef), nullptr);
  State_StimBase.lastAcquiredSeries = Series(1);
  h().referenceSeries = Series(1);
  ASSERT_TRUE(Remove_FileIO(trace, false, false));
  EXPECT_EQ(Entries_Tree(Group(1)), 2);
  EXPECT_EQ(Entries_Tree(h().stimRoot), 2);
  EXPECT_EQ(GetSeries_AmplTree(amplRef), nullptr);
  EXPECT_EQ(deletedMethods, std::vector<int32_t>{1});
  EXPECT_EQ(State_StimBase.lastAcquiredSeries, nullptr);
  EXPECT_EQ(h().referenceSeries, nullptr);
  // The later series still point at their own stimulations and blocks.
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(static_cast<PulsedSweep*>(Get_Tree(Series(i), 1))->stimIndex, i);
    EXPECT_EQ(static_cast<PulsedSeries*>(Series(i))->methodIndex, i);
    // The fake stimulus records carry 11 times their original index.
    EXPECT_EQ(static_cast<uint32_t*>(Get_Tree(h().stimRoot, i))[1], static_cast<uint32_t>(11 * (i + 1)));
  }
}

TEST_F(RemoveTest, TheLastRemainingGroupStaysOthersGoUnlessKept) {
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 20, 0.0f);
  ASSERT_TRUE(Remove_FileIO(series, true, false));
  EXPECT_EQ(Entries_Tree(h().pulsedRoot), 2);
  series = NewSeries();
  AcquireSweep(series, 1, 20, 0.0f);
  ASSERT_TRUE(Remove_FileIO(series, false, false));
  EXPECT_EQ(Entries_Tree(h().pulsedRoot), 1);
  // The one group left stays, empty, when its series all go.
  for (int32_t i = 3; i >= 1; --i) ASSERT_TRUE(Remove_FileIO(Series(i), false, false));
  EXPECT_EQ(Entries_Tree(h().pulsedRoot), 1);
  EXPECT_EQ(Entries_Tree(Group(1)), 0);
}

TEST_F(RemoveTest, MarkedOnlyRemovesOnlyMarkedTraces) {
  TreeNode sweep = AcquireSweep(Series(3), 3, 20, 0.0f);
  SetMark_Tree(Get_Tree(sweep, 2), true);
  State_StimBase.markedOnly = true;
  ASSERT_TRUE(Remove_FileIO(sweep, false, false));
  State_StimBase.markedOnly = false;
  ASSERT_EQ(Entries_Tree(sweep), 2);
  EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->traceCount, 1);
  EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(sweep, 2))->traceCount, 3);
}

// The last group ends in an unmarked trace that is not to be stored while the
// marked-only switch is on: the removal of the non-stored tail leaves it
// alone, and every command that removes that tail still ends.
TEST_F(RemoveTest, MarkedOnlyNeverLoopsOverANonStoredTail) {
  TreeNode sweep = AcquireSweep(Series(3), 2, 20, 1.0f);
  TreeNode tail = Get_Tree(sweep, 2);
  SetStore_Tree(tail, false);
  SetMark_Tree(Get_Tree(Get_Tree(Series(1), 1), 1), true);
  State_StimBase.markedOnly = true;
  struct Case {
    const char* command;
    std::function<bool()> run;
  };
  const Case cases[] = {
      {"delete marked", [&] { return Remove_FileIO(h().pulsedRoot, false, true) && Entries_Tree(Group(1)) == 2; }},
      // A trace the switch leaves alone is not reported as removed.
      {"delete unmarked", [&] { return !Remove_FileIO(tail, false, false) && Entries_Tree(sweep) == 2; }},
      {"new group", [&] { return NewGroup_FileIO() && Entries_Tree(h().pulsedRoot) == 2 && Entries_Tree(sweep) == 2; }},
      {"close",
       [&] {
         CloseFiles_FileIO(true);
         State_StimBase.markedOnly = false;
         return OpenDataSet("Cell.dat", false) && Count(2) == 3 && Count(4) == 4;
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(EndsInTime(c.run)) << c.command;
  State_StimBase.markedOnly = false;
}

TEST_F(RemoveTest, RemovingTheRootLeavesOneEmptySelectedGroup) {
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  AcquireSweep(NewSeries(), 1, 20, 0.0f);
  ASSERT_TRUE(Remove_FileIO(h().pulsedRoot, false, true));
  ASSERT_EQ(Entries_Tree(h().pulsedRoot), 1);
  EXPECT_EQ(Entries_Tree(Group(1)), 0);
  EXPECT_EQ(h().selectedTarget, Group(1));
  EXPECT_EQ(h().selectionStart, Group(1));
  EXPECT_TRUE(PulsedTreeIsEmpty_FileIO());
  EXPECT_EQ(Entries_Tree(h().stimRoot), 0);
  EXPECT_EQ(h().writePosition, 256);  // the next samples overwrite the old ones
}

TEST_F(RemoveTest, EmptinessOfThePulsedTree) {
  EXPECT_FALSE(PulsedTreeIsEmpty_FileIO());
  ASSERT_TRUE(Remove_FileIO(Series(3), false, false));
  ASSERT_TRUE(Remove_FileIO(Series(2), false, false));
  EXPECT_FALSE(PulsedTreeIsEmpty_FileIO());
  SetStore_Tree(Series(1), false);
  EXPECT_TRUE(PulsedTreeIsEmpty_FileIO());
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  EXPECT_FALSE(PulsedTreeIsEmpty_FileIO());
}

TEST_F(RemoveTest, ClosingAnEmptiedDataSetDeletesItsFiles) {
  ASSERT_TRUE(Remove_FileIO(h().pulsedRoot, false, true));
  CloseFiles_FileIO(true);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) ADD_FAILURE() << entry.path();
}

TEST_F(RemoveTest, NonStoredTailOfTheLastGroupGoes) {
  TreeNode series = NewSeries();
  TreeNode sweep = AcquireSweep(series, 1, 20, 0.0f);
  TreeNode extra = nullptr;
  ASSERT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, extra, 0));
  TreeNode trace = nullptr;
  ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, extra, trace, 0));
  SetStore_Tree(trace, false);
  h().selectedTarget = extra;
  bool changed = false;
  RemoveNonStored_FileIO(Group(1), changed, true);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Entries_Tree(series), 1);
  EXPECT_EQ(Get_Tree(series, 1), sweep);
  // A last series marked not to be stored goes whole.
  SetStore_Tree(series, false);
  changed = false;
  RemoveNonStored_FileIO(Group(1), changed, true);
  EXPECT_EQ(Entries_Tree(Group(1)), 3);
}

TEST_F(RemoveTest, DeletingFilesCreatesNone) {
  CloseFiles_FileIO(true);
  DeleteAllFiles_69(StrRef(Path("Cell.dat")), true);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) ADD_FAILURE() << entry.path();
}

// Version-8 data merged into a set keeps its pool numbering: series may share
// a stimulation. Removing one of them keeps the shared stimulation, and every
// other sweep still reaches the record it used.
TEST_F(RemoveTest, ASharedStimulationStaysWhileAnotherSweepUsesIt) {
  auto stimIndex = [&](int32_t series) { return static_cast<PulsedSweep*>(Get_Tree(Series(series), 1))->stimIndex; };
  // The fake stimulus records carry 11 times their original index.
  auto record = [&](int32_t series) { return static_cast<uint32_t*>(Get_Tree(h().stimRoot, stimIndex(series)))[1]; };
  static_cast<PulsedSweep*>(Get_Tree(Series(3), 1))->stimIndex = 1;
  ASSERT_TRUE(Remove_FileIO(Get_Tree(Get_Tree(Series(1), 1), 1), false, false));
  ASSERT_EQ(Entries_Tree(Group(1)), 2);
  EXPECT_EQ(Entries_Tree(h().stimRoot), 3);
  EXPECT_EQ(record(1), 22u);
  EXPECT_EQ(record(2), 11u);
  ASSERT_TRUE(Remove_FileIO(Series(2), false, false));
  EXPECT_EQ(Entries_Tree(h().stimRoot), 2);
  EXPECT_EQ(stimIndex(1), 1);
  EXPECT_EQ(record(1), 22u);
}

}  // namespace
