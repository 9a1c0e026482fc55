// The data file's stimulus tree in full records: the program registers them,
// files of the short records load into them, and the version-8 conversions'
// short records pass to and from them through the file form.
#include "stimulus/StimTree.h"

#include "base/Strings.h"
#include "datafile/FileIORepairs.h"
#include "datafile/StimTreeMin.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/TreeFiles.h"
#include "tree/TreeTools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class StimTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_StimTree();
    StimulationRecord& s = pool.AddSequence("IV", 2e-5, 7);
    s.numberLeaks = 3;
    s.leakDelay = 0.125;
    TreeNode sequence = pool.Sequence(1);
    StimChannelRecord& c = pool.AddChannel(sequence);
    c.holding = -0.07;
    c.leakSize = -0.25;
    c.dacChannel = 2;
    c.adcChannel = 5;
    c.compression = 2;
    Assign_Strings(c.adcUnit, "A");
    pool.AddSegment(pool.Channel(1, 1), -0.07, 0.01);
    StimSegmentRecord& step = pool.AddSegment(pool.Channel(1, 1), 0.02, 0.03, SegmentClass::Ramp);
    step.voltageIncrement = 0.005;
    step.voltageIncMode = static_cast<uint8_t>(IncrementMode::Alternate);
  }
  void TearDown() override { ClearTreeCodecs_TreeTools(); }

  // Every field the file form of both record kinds holds.
  static void ExpectSameSequence(TreeNode a, TreeNode b) {
    const StimulationRecord& x = *AsStimulation_Stim(a);
    const StimulationRecord& y = *AsStimulation_Stim(b);
    EXPECT_STREQ(x.entryName, y.entryName);
    EXPECT_EQ(x.sampleInterval, y.sampleInterval);
    EXPECT_EQ(x.numberSweeps, y.numberSweeps);
    EXPECT_EQ(x.numberLeaks, y.numberLeaks);
    EXPECT_EQ(x.leakDelay, y.leakDelay);
    ASSERT_EQ(Count_Stim(a), Count_Stim(b));
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(a, 1));
    const StimChannelRecord& d = *AsChannel_Stim(Child_Stim(b, 1));
    EXPECT_EQ(c.holding, d.holding);
    EXPECT_EQ(c.leakSize, d.leakSize);
    EXPECT_EQ(c.dacChannel, d.dacChannel);
    EXPECT_EQ(c.adcChannel, d.adcChannel);
    EXPECT_EQ(c.compression, d.compression);
    EXPECT_STREQ(c.adcUnit, d.adcUnit);
    ASSERT_EQ(Count_Stim(Child_Stim(a, 1)), 2);
    ASSERT_EQ(Count_Stim(Child_Stim(b, 1)), 2);
    for (int32_t k = 1; k <= 2; ++k) {
      const StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(a, 1), k));
      const StimSegmentRecord& h = *AsSegment_Stim(Child_Stim(Child_Stim(b, 1), k));
      EXPECT_EQ(g.segClass, h.segClass);
      EXPECT_EQ(g.voltage, h.voltage);
      EXPECT_EQ(g.duration, h.duration);
      EXPECT_EQ(g.voltageIncrement, h.voltageIncrement);
      EXPECT_EQ(g.voltageIncMode, h.voltageIncMode);
    }
  }

  TestPool_Stim pool;
  TempFolder_Stim dir;
};

TEST_F(StimTreeTest, TheProgramsDataTreeHoldsTheFullRecords) {
  const TreeCodec_TreeTools* codec = GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus);
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->ramSizes, RamSizes_Stim);
  EXPECT_EQ(codec->fileToRam, &FileToRam_StimFile);
  EXPECT_FALSE(StimMin::OwnRecords_StimTreeMin());
  // The short records' answers no longer read the full records ...
  EXPECT_EQ(ChannelPoints_FileIO(pool.Sequence(1), pool.Channel(1, 1)), 0);
  // ... the full ones do: 40 ms at 2 x 20 us.
  EXPECT_EQ(ChannelPoints_StimTree(pool.Sequence(1), pool.Channel(1, 1)), 1000);
  int32_t da = -1;
  double holding = 0.0;
  ASSERT_TRUE(ChannelDaHolding_StimTree(pool.Channel(1, 1), da, holding));
  EXPECT_EQ(da, 2);
  EXPECT_EQ(holding, -0.07);
}

// An older file's traces get the holding of their stimulus channel in the
// sweep they belong to: a channel that holds its last segment carries it
// over from the sweeps before.
TEST_F(StimTreeTest, AnOlderFilesTraceHoldingFollowsTheSweepAndTheCarriedSegment) {
  struct Case {
    const char* name;
    bool holdLastSeg;
    int32_t sweep;
    uint8_t amplMode;
    int16_t traceChannel;
    double expected;
  };
  // Segment 2 alternates around 0.02 V in steps of 5 mV: sweep 1 ends at
  // 0.02, sweep 2 at 0.05 (N = 7).
  const Case cases[] = {
      {"the channel's holding", false, 3, 1, 1, -0.07},
      {"carried, sweep 1", true, 1, 1, 1, -0.07},
      {"carried, sweep 2", true, 2, 1, 1, 0.02},
      {"carried, sweep 3", true, 3, 1, 1, 0.05},
      {"current clamp in the trace's units", true, 3, 2, 1, 0.05e-9},
      {"no stimulus channel", true, 3, 1, 4, 0.0},
  };
  StimChannelRecord& c = *AsChannel_Stim(pool.Channel(1, 1));
  for (const Case& k : cases) {
    c.holdLastSeg = k.holdLastSeg;
    c.amplMode = k.amplMode;
    PulsedTrace trace{};
    trace.daChannel = k.traceChannel;
    double holding = 1.0;
    ASSERT_TRUE(OldTraceHolding_StimTree(&trace, k.sweep, pool.Sequence(1), holding)) << k.name;
    EXPECT_NEAR(holding, k.expected, 1e-15) << k.name;
  }
}

// The short records of the version-8 conversions and the full ones hand a
// tree to each other through the file form, both ways.
TEST_F(StimTreeTest, ShortAndFullRecordsPassTreesBothWays) {
  Tree shortTree = nullptr;
  TreeNode shortRoot = StimMin::ShortRecords_StimTreeMin(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, shortTree);
  ASSERT_NE(shortTree, nullptr);
  ASSERT_NE(shortRoot, PgfPoolRoot_PgfBase);
  const StimMin::StimChannelRecord& shortChannel = StimMin::AsStimChannel(Get_Tree(Get_Tree(shortRoot, 1), 1));
  EXPECT_EQ(shortChannel.holding, -0.07);
  EXPECT_EQ(shortChannel.compression, 2);
  EXPECT_EQ(StimMin::AsStimSegment(Get_Tree(Get_Tree(Get_Tree(shortRoot, 1), 1), 2)).voltageIncMode,
            StimMin::IncrementMode::Alternate);
  ASSERT_TRUE(StimMin::ToRegistered_StimTreeMin(shortTree, shortRoot, "BackBuf.VX"));
  ExpectSameSequence(pool.Sequence(1), Child_Stim(shortRoot, 1));
  Shutdown_Tree(shortTree);
}

// A data file written while its stimulus tree held the short records loads
// into the full ones with every stored field.
TEST_F(StimTreeTest, AFileOfShortRecordsLoadsIntoFullRecords) {
  Tree shortTree = nullptr;
  TreeNode shortRoot = StimMin::ShortRecords_StimTreeMin(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, shortTree);
  ASSERT_NE(shortRoot, nullptr);
  const std::string path = dir.Path("Old.pgf");
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, shortTree, true), 0);
  Shutdown_Tree(shortTree);

  const TreeCodec_TreeTools& codec = *GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus);
  Tree full = Define_Tree("LoadBuf.VX", codec.levels, std::span<const int32_t>(codec.ramSizes, 4),
                          std::span<const int32_t>(codec.fileSizes, 4), codec.fileToRam, codec.ramToFile,
                          codec.recordInit);
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  TreeNode root = nullptr;
  ASSERT_EQ(Load_TreeFiles(StrRef(path), nullptr, full, levels, sizes, root), 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(levels, Levels_Stim);
  ExpectSameSequence(pool.Sequence(1), Child_Stim(root, 1));
  Shutdown_Tree(full);
}

// A record a codec refuses leaves no half-built tree behind.
TEST_F(StimTreeTest, ARefusedRecordGivesNoTree) {
  TreeCodec_TreeTools refusing = *GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus);
  refusing.fileToRam = [](void*, int32_t level, int32_t, bool) { return level < 2; };
  TreeNode root = reinterpret_cast<TreeNode>(1);
  EXPECT_EQ(Recode_TreeTools(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, refusing, "RefuseBuf.VX", root), nullptr);
  EXPECT_EQ(root, nullptr);
  // A subtree is no root.
  EXPECT_EQ(Recode_TreeTools(PgfPoolTree_PgfBase, pool.Sequence(1), refusing, "RefuseBuf.VX", root), nullptr);
}

}  // namespace
