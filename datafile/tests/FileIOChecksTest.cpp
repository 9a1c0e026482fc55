/*
 * Tests the checks run on a pulsed tree: holding repairs steered by the root's conversion flags,
 * the report of conflicting trace assignments, and filling in missing y ranges. The fixture
 * installs neighbour hooks that read fake channel bytes and derive trace holdings and display
 * slots from trace counts. It then creates Cell.dat, so each test starts with an open data set
 * whose first stimulation exists.
 */
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOChecks.h"
#include "datafile/FileIOHooks.h"
#include "base/Strings.h"
#include "datafile/FileIOStore.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <cstring>
#include <string>

namespace {

// Fake stimulus channels: int32 DA channel at 0, real64 holding at 8.
TreeNode AddChannel(Tree stim, TreeNode stimulation, int32_t da, double holding) {
  // The bytes are written at the same offsets that the channelDaHolding hook in SetUp reads back:
  // the DA channel in bytes 0 to 3 and the holding in bytes 8 to 15.
  TreeNode channel = Create_Tree(stim, stimulation);
  std::memcpy(channel, &da, 4);
  std::memcpy(static_cast<char*>(channel) + 8, &holding, 8);
  return channel;
}

class ChecksTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    NeighbourHooks_FileIO n{};
    n.channelDaHolding = [](TreeNode channel, int32_t& da, double& holding) {
      std::memcpy(&da, channel, 4);
      std::memcpy(&holding, static_cast<char*>(channel) + 8, 8);
      return true;
    };
    n.oldTraceHolding = [](TreeNode trace, int32_t, TreeNode, double& holding) {
      // The holding is 0.01 times the trace count, so a trace with count 2 gets the 0.02 checked
      // in the holding test.
      holding = 0.01 * static_cast<PulsedTrace*>(trace)->traceCount;
      return true;
    };
    n.assignTraceKind = [](TreeNode, TreeNode, TreeNode trace, TreeNode) {
      auto& t = *static_cast<PulsedTrace*>(trace);
      // The display slot is copied from the trace count.
      t.displaySlot = t.traceCount;
    };
    n.assignDefaultTraceCounts = [](TreeNode) {};
    // Names come out as "kind K/E", which lets the conflict test match the printed table exactly.
    n.traceKindName = [](uint8_t kind, int32_t enumerator, StrVar name) {
      const std::string text = "kind " + std::to_string(kind) + "/" + std::to_string(enumerator);
      Assign_Strings(name, StrRef(text));
    };
    InstallNeighbourHooks_FileIO(n);
    ASSERT_TRUE(CreateDataSet("Cell.dat"));
  }
  PulsedRoot& Root() { return *static_cast<PulsedRoot*>(h().pulsedRoot); }
};

TEST_F(ChecksTest, HoldingRepairsFollowTheConversionFlags) {
  TreeNode series = NewSeries();
  TreeNode first = AcquireSweep(series, 2, 10, 0.0f);
  TreeNode second = AcquireSweep(series, 2, 10, 0.0f);
  TreeNode stimulation = Get_Tree(h().stimRoot, 1);
  AddChannel(h().stimTree, stimulation, 3, -0.07);
  AddChannel(h().stimTree, stimulation, 16, 0.5);  // no DA holding of its own
  auto holdings = [&](TreeNode sweep) { return static_cast<PulsedSweep*>(sweep)->daHoldings; };
  auto traceHolding = [&](TreeNode sweep, int32_t t) { return static_cast<PulsedTrace*>(Get_Tree(sweep, t))->holding; };

  // Bit 2 set means no repair at all, so the zeros from acquisition stay.
  Root().conversionFlags = 4 | 1;  // bit 2 set: nothing, whatever bit 1 says
  FixPulsedHolding_52();
  EXPECT_EQ(holdings(first)[3], 0.0);
  EXPECT_EQ(traceHolding(first, 2), 0.0);

  // Bit 1 marks trace holdings as valid, so only the DA holdings are filled: slot 3 of each sweep
  // gets the holding of the channel with DA 3. Afterwards bits 1 and 2 are both set.
  Root().conversionFlags = 2 | 1;  // trace holdings valid, DA holdings not
  FixPulsedHolding_52();
  EXPECT_EQ(holdings(first)[3], -0.07);
  EXPECT_EQ(holdings(second)[3], -0.07);
  EXPECT_EQ(traceHolding(first, 2), 0.0);
  EXPECT_EQ(Root().conversionFlags & 6, 6);

  // With only bit 0 set, the trace holdings come from the old-trace hook.
  Root().conversionFlags = 1;
  FixPulsedHolding_52();
  EXPECT_DOUBLE_EQ(traceHolding(first, 2), 0.02);
  EXPECT_DOUBLE_EQ(traceHolding(second, 2), 0.02);
  // The channel with DA 16 writes into none of the 16 slots checked, so only slot 3 is non-zero.
  for (int k = 0; k < 16; ++k) {
    if (k != 3) {
      EXPECT_EQ(holdings(second)[k], 0.0) << k;
    }
  }
}

TEST_F(ChecksTest, ASeriesWithoutSweepsEndsTheRepairOfItsGroupOnly) {
  TreeNode withSweeps = NewSeries();
  TreeNode sweep = AcquireSweep(withSweeps, 1, 10, 0.0f);
  TreeNode empty = NewSeries();
  (void)empty;
  TreeNode later = NewSeries();
  TreeNode laterSweep = AcquireSweep(later, 1, 10, 0.0f);
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  TreeNode next = NewSeries();
  TreeNode nextSweep = AcquireSweep(next, 1, 10, 0.0f);
  // Every stimulation gets a channel with DA 1 and holding 0.1, so any stimulus index finds one.
  for (int32_t i = 1; i <= Entries_Tree(h().stimRoot); ++i) AddChannel(h().stimTree, Get_Tree(h().stimRoot, i), 1, 0.1);
  // The sweep in the next group points to stimulation 4 and is still repaired.
  static_cast<PulsedSweep*>(nextSweep)->stimIndex = 4;
  Root().conversionFlags = 1;
  FixPulsedHolding_52();
  EXPECT_EQ(static_cast<PulsedSweep*>(sweep)->daHoldings[1], 0.1);
  // The series that follows the empty one in the same group keeps 0.0, while the next group is
  // repaired again.
  EXPECT_EQ(static_cast<PulsedSweep*>(laterSweep)->daHoldings[1], 0.0);
  EXPECT_EQ(static_cast<PulsedSweep*>(nextSweep)->daHoldings[1], 0.1);
}

TEST_F(ChecksTest, TraceKindConflictsNeedKindAndIndexToDiffer) {
  TreeNode series = NewSeries();
  AcquireSweep(series, 3, 10, 0.0f);
  Settings_Setup.ShownTraces = 3;
  for (int i = 0; i < 3; ++i) {
    Root().traceKinds[i] = 1;
    Root().traceEnumerators[i] = 1;
    Settings_Setup.TcKind[i] = 1;
    Settings_Setup.TcEnumerator[i] = 1;
  }
  // Trace 1 differs only in kind and trace 2 differs in both, so exactly one conflict row is
  // expected.
  Settings_Setup.TcKind[1] = 2;  // kind alone differs: no conflict
  Settings_Setup.TcKind[2] = 2;
  Settings_Setup.TcEnumerator[2] = 5;
  FixTraceKind_50();
  ASSERT_EQ(cap.lines.size(), 4u) << cap.lines.size();
  const std::size_t at = cap.lines.size() - 3;
  EXPECT_EQ(cap.lines[at], "Conflicting Trace Assignments:");
  EXPECT_EQ(cap.lines[at + 1], "          in data file         -> in application");
  // Each kind name is padded with 12 spaces on both sides of the arrow.
  EXPECT_EQ(cap.lines[at + 2], "trace  2: kind 1/1" + std::string(12, ' ') + " -> kind 2/5" + std::string(12, ' '));
  EXPECT_TRUE(cap.Saw("Trace Assignments in data file differ"));
  // Reset so the shown-trace count does not carry into later tests.
  Settings_Setup.ShownTraces = 0;
}

TEST_F(ChecksTest, YRangesAreFilledOnlyWhereMissing) {
  TreeNode series = NewSeries();
  TreeNode sweep = AcquireSweep(series, 2, 50, 1.0f);
  auto& a = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  auto& b = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
  a.yRangeValid = false;
  b.yRangeValid = true;
  // The second trace is marked valid with a flat range of 42 that must survive.
  b.yMin = b.yMax = 42.0;
  ComputeYrange_FileIO();
  EXPECT_TRUE(a.yRangeValid);
  EXPECT_LT(a.yMin, a.yMax);
  EXPECT_NEAR(a.yMin, 0.0, 0.05);
  EXPECT_EQ(b.yMax, 42.0);
  // No samples stay attached to the trace once its range has been computed.
  EXPECT_EQ(a.samples, nullptr);
}

}  // namespace
