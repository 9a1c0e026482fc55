/*
 * Tests how a stimulus row is tied to recorded traces. LinkTest builds one group holding one
 * series of three sweeps, each with two traces; each trace's source number equals its index and
 * its DA channel is 1. The target is sweep 1, trace 2. GetTraceID_PgfProcs finds the trace that a
 * row's channel maps to, and SetLink_PgfProcs writes a DA channel into that trace in every sweep.
 * The trees are deleted before the base fixture tears down.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cstdio>

namespace {

// A replayed series of three sweeps, two traces each: trace 1 recorded by
// stimulus channel 1, trace 2 by channel 2.
class LinkTest : public PgfEditTest {
 protected:
  void SetUp() override {
    PgfEditTest::SetUp();
    InitModule_Pulsed();
    ASSERT_TRUE(CreateTrees_TreeTools(handle));
    TreeNode group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(handle.pulsedTree, handle.pulsedRoot, group, 1, 0));
    ASSERT_TRUE(AddSeries_TreeTools(handle.pulsedTree, group, series, 0));
    for (int32_t w = 1; w <= 3; ++w) {
      TreeNode sweep = nullptr;
      ASSERT_TRUE(AddSweep_TreeTools(handle.pulsedTree, series, sweep, 0));
      for (int32_t t = 1; t <= 2; ++t) {
        TreeNode trace = nullptr;
        ASSERT_TRUE(AddTrace_TreeTools(handle.pulsedTree, sweep, trace, t));
        static_cast<PulsedTrace*>(trace)->sourceNumber = static_cast<int16_t>(t);
        static_cast<PulsedTrace*>(trace)->daChannel = 1;
      }
    }
    target = Get_Tree(Get_Tree(series, 1), 2);
  }
  void TearDown() override {
    DeleteTrees_TreeTools(handle);
    PgfEditTest::TearDown();
  }
  // Reads the DA channel of a given sweep and trace in the series.
  int32_t Da(int32_t sweep, int32_t trace) const {
    return static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, sweep), trace))->daChannel;
  }

  TreeHandle handle;
  TreeNode series = nullptr;
  TreeNode target = nullptr;
};

TEST_F(LinkTest, TheLinkOfARowIsWrittenIntoItsTraceInEverySweep) {
  TreeNode s = Sequence("Replayed", 2, 1);
  EXPECT_EQ(GetTraceID_PgfProcs(s, 2, target), 2);
  // Linking row 2 to DA 2 sets trace 2 to 2 in all three sweeps and leaves trace 1 at 1.
  EXPECT_EQ(SetLink_PgfProcs(s, 2, 2, series, target), PgfResult::Done);
  for (int32_t w = 1; w <= 3; ++w) {
    EXPECT_EQ(Da(w, 2), 2) << w;
    EXPECT_EQ(Da(w, 1), 1) << w;
  }
  // Linking to DA 3 returns Restore, and trace 2 keeps DA 2.
  EXPECT_EQ(SetLink_PgfProcs(s, 2, 3, series, target), PgfResult::Restore);
  EXPECT_EQ(Da(1, 2), 2);
}

// The recording channel is named by the AD-channel field; the source number
// then names the input, which must not be taken for a channel.
TEST_F(LinkTest, TheADChannelFieldNamesTheRecordingChannel) {
  TreeNode s = Sequence("Replayed", 2, 1);
  for (int32_t w = 1; w <= 3; ++w) {
    for (int32_t t = 1; t <= 2; ++t) {
      auto* trace = static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, w), t));
      // The AD field equals the trace index while the source numbers are swapped (trace 1 has
      // source 2), yet the IDs still follow the AD field.
      trace->adChannel = t;
      trace->sourceNumber = static_cast<int16_t>(3 - t);
    }
  }
  EXPECT_EQ(GetTraceID_PgfProcs(s, 2, target), 2);
  EXPECT_EQ(GetTraceID_PgfProcs(s, 1, target), 1);
}

TEST_F(LinkTest, TheBuildInstructionsTraceCountNamesTheTrace) {
  TreeNode s = Sequence("Replayed", 2, 1);
  // TCOUNT=1 in the build instruction makes row 2 resolve to trace 1. The link then writes DA 2
  // there and trace 2 keeps its DA 1.
  std::snprintf(Channel(s, 2).buildInstruction, 128, "T1*2;TCOUNT=1");
  EXPECT_EQ(GetTraceID_PgfProcs(s, 2, target), 1);
  EXPECT_EQ(SetLink_PgfProcs(s, 2, 2, series, target), PgfResult::Done);
  EXPECT_EQ(Da(3, 1), 2);
  EXPECT_EQ(Da(3, 2), 1);
}

}  // namespace
