// Weighted averaging of marked sweeps and series into a new series, and
// duplication by byte copy, checked in memory and by the independent reader.
#include "replay/tests/OpsFixture.h"

#include "platform/FileSys.h"

#include <algorithm>
#include <cmath>

namespace {

class Average : public OpsFixture {};

// Sample generators taking sweep (ignored), trace and sample index: A(_,1,0) = 1 and B(_,1,0) = 3.
double A(int32_t, int32_t t, int32_t i) { return 0.001 * i + t; }
double B(int32_t, int32_t t, int32_t i) { return -0.002 * i + 3.0 * t; }

// Series a has average count 1 and b has count 3. Each sample is (A + 3B) / 4, so trace 1, sample
// 0 gives (1 + 9) / 4 = 2.5. The result count is 1 + 3 = 4, and the zero offset is weighted the
// same way: (0.5 + 4.5) / 4 = 1.25.
TEST_F(Average, CountsOneAndThreeGiveTheWeightedMean) {
  TreeNode a = OpsSeries(1, 2, A, 100, 1);
  TreeNode b = OpsSeries(1, 2, B, 100, 3);
  Tr(TraceAt(a, 1, 1)).zeroOffset = 0.5;
  Tr(TraceAt(b, 1, 1)).zeroOffset = 1.5;
  MarkBelow(a);
  MarkBelow(b);
  OpenReplay(group);
  AverageSweep_TreeProcs();
  TreeNode result = LastSeries();
  ASSERT_NE(GetParent_Tree(result), group) << "the result goes into a group of its own";
  ASSERT_EQ(Entries_Tree(result), 1);
  ASSERT_EQ(Entries_Tree(Get_Tree(result, 1)), 2);
  for (int32_t t = 1; t <= 2; ++t) {
    TreeNode r = TraceAt(result, 1, t);
    EXPECT_EQ(Tr(r).averageCount, 4);
    EXPECT_EQ(Tr(r).dataFormat, kReal32_DataFormat);
    const std::vector<float> got = Stored(r);
    ASSERT_EQ(got.size(), 100u);
    for (int32_t i = 0; i < 100; ++i) EXPECT_NEAR(got[i], (A(1, t, i) + 3 * B(1, t, i)) / 4, 1e-5) << i;
    // The independent reader checks the stored samples against the sources weighted 1 and 3.
    EXPECT_EQ(ReadBack("mean:1,3", r, {TraceAt(a, 1, t), TraceAt(b, 1, t)}), "ok");
  }
  EXPECT_DOUBLE_EQ(Tr(TraceAt(result, 1, 1)).zeroOffset, (0.5 + 3 * 1.5) / 4);
  // The result label is the source label with a star in front; the next test shows that a label
  // already starting with a star gets no second one.
  EXPECT_EQ(std::string(static_cast<PulsedSeries*>(result)->label), "*IV");
  EXPECT_FALSE(State_StimBase.markedOnly) << "the scope ends with the operation";
}

// Only trace 2 is marked, so the result holds a copy of it with its count 5 and zero offset 0.25.
// The unmarked trace 1 of the result stays with count 0.
TEST_F(Average, OneMarkedTraceIsCopiedWithItsCountAndZeroOffset) {
  TreeNode a = OpsSeries(1, 2, A, 50, 5, "*CC");
  TreeNode source = TraceAt(a, 1, 2);
  Tr(source).zeroOffset = 0.25;
  SetMark_TreeTools(source, &source, 4);
  OpenReplay(group);
  AverageSweep_TreeProcs();
  TreeNode result = LastSeries();
  TreeNode r = TraceAt(result, 1, 2);
  EXPECT_EQ(Tr(r).averageCount, 5);
  EXPECT_DOUBLE_EQ(Tr(r).zeroOffset, 0.25);
  EXPECT_EQ(ReadBack("same", r, {source}), "ok");
  EXPECT_EQ(Tr(TraceAt(result, 1, 1)).averageCount, 0) << "the unmarked count stays empty";
  EXPECT_EQ(std::string(static_cast<PulsedSeries*>(result)->label), "*CC") << "no second star";
}

// Counts of 0 used to copy each trace over the one before, so the "average"
// was the last trace alone.
TEST_F(Average, CountsOfZeroCountAsOne) {
  // Both counts are 0. Each trace is weighted as 1, giving count 2 and an equal mean; a weight sum
  // of 0 would otherwise give a zero offset that is not finite.
  TreeNode a = OpsSeries(1, 1, A, 40, 0);
  TreeNode b = OpsSeries(1, 1, B, 40, 0);
  MarkBelow(group);
  OpenReplay(group);
  AverageSweep_TreeProcs();
  TreeNode r = TraceAt(LastSeries(), 1, 1);
  EXPECT_EQ(Tr(r).averageCount, 2);
  EXPECT_EQ(ReadBack("mean:1,1", r, {TraceAt(a, 1, 1), TraceAt(b, 1, 1)}), "ok");
  EXPECT_TRUE(std::isfinite(Tr(r).zeroOffset));
}

// A trace whose samples cannot be read used to vanish from the mean without
// a word.
TEST_F(Average, UnreadableTracesAreCountedAndTold) {
  // The unreadable trace b is counted and reported. The result has count 1 and equals a alone.
  TreeNode a = OpsSeries(1, 1, A, 40, 1);
  TreeNode b = OpsSeries(1, 1, B, 40, 1);
  // An interleave that does not hold whole points cannot be read.
  Tr(TraceAt(b, 1, 1)).interleaveSize = 3;
  Tr(TraceAt(b, 1, 1)).interleaveSkip = 1;
  MarkBelow(group);
  OpenReplay(group);
  AverageSweep_TreeProcs();
  EXPECT_EQ(LastAverageSkips_TreeProcs.unreadable, 1);
  EXPECT_TRUE(NotebookHas("Average: 1 trace could not be read and is left out of the average."));
  TreeNode r = TraceAt(LastSeries(), 1, 1);
  EXPECT_EQ(Tr(r).averageCount, 1);
  EXPECT_EQ(ReadBack("same", r, {TraceAt(a, 1, 1)}), "ok");
}

// Series a has 3 sweeps, b has 2 and c has 4, and the result follows the first series with 3
// sweeps. Sweep 3 averages only a and c, because b has no sweep 3. Sweep 4 of c has no result
// sweep and counts as the one unmatched trace.
TEST_F(Average, SeriesAreAveragedSweepBySweepAndMissingCounterpartsSkipped) {
  TreeNode a = OpsSeries(3, 1, [](int32_t w, int32_t, int32_t i) { return w + 0.01 * i; });
  TreeNode b = OpsSeries(2, 1, [](int32_t w, int32_t, int32_t i) { return 10 * w - 0.01 * i; });
  TreeNode c = OpsSeries(4, 1, [](int32_t w, int32_t, int32_t) { return -w; });
  MarkBelow(group);
  OpenReplay(group);
  AverageSeries_TreeProcs();
  TreeNode result = LastSeries();
  ASSERT_EQ(Entries_Tree(result), 3) << "one sweep per sweep of the first series";
  EXPECT_EQ(ReadBack("mean:1,1,1", TraceAt(result, 1, 1), {TraceAt(a, 1, 1), TraceAt(b, 1, 1), TraceAt(c, 1, 1)}),
            "ok");
  EXPECT_EQ(ReadBack("mean:1,1,1", TraceAt(result, 2, 1), {TraceAt(a, 2, 1), TraceAt(b, 2, 1), TraceAt(c, 2, 1)}),
            "ok");
  EXPECT_EQ(ReadBack("mean:1,1", TraceAt(result, 3, 1), {TraceAt(a, 3, 1), TraceAt(c, 3, 1)}), "ok");
  EXPECT_EQ(LastAverageSkips_TreeProcs.unmatched, 1) << "sweep 4 of the third series";
  EXPECT_TRUE(NotebookHas("Average: 1 trace without a result trace of its number is left out."));
}

// First nothing is marked and the notebook says so. Then a sweep, one level below a series, is
// selected and the responder receives the refusal. Because the group count is unchanged, neither
// call made a result.
TEST_F(Average, WrongLevelAndNoMarksAreRefused) {
  TreeNode a = OpsSeries(1, 1, A);
  OpenReplay(group);
  const int32_t groups = Entries_Tree(h().pulsedRoot);
  AverageSweep_TreeProcs();
  EXPECT_TRUE(NotebookHas("There are no Marked Targets in the Replay Tree! "));
  MarkBelow(a);
  NewSelection_TreeProcs(Get_Tree(a, 1), true);
  // Clears earlier questions, so back() is the question from the next call.
  Reset_Responder();
  AverageSweep_TreeProcs();
  ASSERT_FALSE(Asked_Responder().empty());
  const std::vector<std::string>& texts = Asked_Responder().back().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "The selection in the tree must be a series, group, or root!"),
            texts.end());
  EXPECT_EQ(Entries_Tree(h().pulsedRoot), groups);
}

// The last argument 0 gives stored format 0, and the source group's label is emptied first. The
// copies go into a new group labelled TempData, and each copied series gets its own stimulation
// entry.
TEST_F(Average, DuplicatesCopyBytesIntoANewGroupLabelledTempData) {
  TreeNode a = OpsSeries(2, 2, A, 60, 1, "IV", 0);
  TreeNode b = OpsSeries(1, 1, B, 60, 1, "CC", 0);
  static_cast<PulsedGroup*>(group)->label[0] = '\0';
  MarkBelow(group);
  OpenReplay(group);
  const int32_t stims = Entries_Tree(h().stimRoot);
  Duplicate_TreeProcs();
  ASSERT_EQ(Entries_Tree(h().pulsedRoot), 2);
  TreeNode copies = Get_Tree(h().pulsedRoot, 2);
  EXPECT_EQ(std::string(static_cast<PulsedGroup*>(copies)->label), "TempData");
  ASSERT_EQ(Entries_Tree(copies), 2) << "both series in one new group";
  EXPECT_EQ(Entries_Tree(h().stimRoot), stims + 2) << "each copy has its own stimulation";
  const TreeNode pairs[][2] = {{TraceAt(a, 1, 1), TraceAt(Get_Tree(copies, 1), 1, 1)},
                               {TraceAt(a, 2, 2), TraceAt(Get_Tree(copies, 1), 2, 2)},
                               {TraceAt(b, 1, 1), TraceAt(Get_Tree(copies, 2), 1, 1)}};
  for (const auto& p : pairs) {
    // A different data offset shows that the samples were written again, not shared with the
    // source.
    EXPECT_NE(Tr(p[1]).dataOffset, Tr(p[0]).dataOffset);
    EXPECT_EQ(Tr(p[1]).dataFormat, 0) << "a byte copy keeps the stored format";
    EXPECT_EQ(ReadBack("same", p[1], {p[0]}), "ok");
  }
  EXPECT_EQ(std::string(static_cast<PulsedSeries*>(Get_Tree(copies, 1))->label), "IV");
}


// A copy that failed part-way used to stay in the file with the sweeps it had
// reached, looking like a complete duplicate.
TEST_F(Average, ADuplicateThatFailsPartWayLeavesNoPartialSeries) {
  // Series a has one sweep of two traces and b has three. Disk-full is injected on the fifth write
  // and cleared right after Duplicate, so it touches nothing else in the test. The new group keeps
  // only the finished IV copy, and b still has its three sweeps.
  TreeNode a = OpsSeries(1, 2, A, 60, 1, "IV", 0);
  TreeNode b = OpsSeries(3, 2, B, 60, 1, "CC", 0);
  MarkBelow(group);
  OpenReplay(group);
  const int32_t groups = Entries_Tree(h().pulsedRoot);
  FaultPlan_FileSys plan;
  plan.failWriteAt = 5;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  Duplicate_TreeProcs();
  ClearFaultPlan_FileSys();
  TreeNode copies = Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot));
  ASSERT_EQ(Entries_Tree(h().pulsedRoot), groups + 1);
  ASSERT_EQ(Entries_Tree(copies), 1) << "the complete copy stays, the partial one goes";
  TreeNode kept = Get_Tree(copies, 1);
  EXPECT_EQ(std::string(static_cast<PulsedSeries*>(kept)->label), "IV");
  EXPECT_EQ(ReadBack("same", TraceAt(kept, 1, 2), {TraceAt(a, 1, 2)}), "ok");
  EXPECT_EQ(Entries_Tree(b), 3) << "the source is untouched";
}

}  // namespace
