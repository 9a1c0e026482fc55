#include "acquisition/tests/ReadoutFixture.h"

#include "tree/tests/TreeTestSupport.h"

#include <sstream>

using acqtest::ReadoutTest;

namespace {

class AverageTest : public ReadoutTest {
 protected:
  // A sweep of `traces` traces of 100 points, the last `leaks` of them leak traces.
  void SweepOf(int32_t traces, int32_t leaks = 0) {
    Sequence(leaks, {{0.01}});
    SetUpSweep(100, 100);
    data_.assign(traces, std::vector<float>(100, 0.0f));
    for (int32_t i = 1; i <= traces; ++i) {
      TreeNode t = AddTrace(i, i > traces - leaks, 0, 0);
      Mutable(t).samples = data_[i - 1].data();
      Mutable(t).dataPoints = Mutable(t).loadedPoints = 100;
      Mutable(t).averageCount = 1;
    }
  }
  static PulsedTrace& Mutable(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
  TreeNode Trace(int32_t i) const { return Get_Tree(AqDescr_StimRun.CurrentSweep, i); }
  // One repetition: the trace reads `value` with that zero offset.
  void Repetition(float value, double zero) {
    std::fill(data_[0].begin(), data_[0].end(), value);
    Mutable(Trace(1)).zeroOffset = zero;
  }

  std::vector<std::vector<float>> data_;
};

// Repetitions reading 3, 6 and 12: the trace holds 3, then 4.5, then 7; its
// zero offset is the mean of the three; its average count rises with the
// second and third repetition.
TEST_F(AverageTest, EachRepetitionLeavesTheMeanSoFarInMemory) {
  SweepOf(1);
  AqDescr_StimRun.StoreSeries = false;
  ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
  struct Step {
    float value;
    double zero;
    float mean;
    double meanZero;
    int32_t averageCount;
    bool again;
  };
  for (const Step s : {Step{3, 1, 3, 1, 1, true}, Step{6, 2, 4.5f, 1.5, 2, true}, Step{12, 6, 7, 3, 3, false}}) {
    Repetition(s.value, s.zero);
    // An unstored series is averaged when the sweep is done; its trace is
    // overwritten in place from the second repetition on.
    EXPECT_EQ(StoreAveraged_TraceBuffer(Trace(1)), s.averageCount > 1);
    EXPECT_EQ(StillAveraging_TraceBuffer(), s.again) << s.value;
    EXPECT_FLOAT_EQ(data_[0][50], s.mean);
    EXPECT_DOUBLE_EQ(P(Trace(1)).zeroOffset, s.meanZero);
    EXPECT_EQ(P(Trace(1)).averageCount, s.averageCount);
  }
  EXPECT_EQ(AverageCount_TraceBuffer(), 3);
}

// A stored series: the first repetition is appended, later ones overwrite it
// in place, and the file always holds the mean so far.
TEST_F(AverageTest, StoredSeriesHoldsTheMeanAtOnePlaceInTheFile) {
  Sequence(0, {{0.01}, {0.01}});
  SetUpSweep(200, 200);
  TreeNode trace = AddTrace(1, false, 0, 0, 0, 0.01);
  ASSERT_TRUE(InitAverage_TraceBuffer(2, false));
  ASSERT_TRUE(Zuzev(0, std::vector<int16_t>(200, 100), true));
  const int32_t offset = P(trace).dataOffset;
  EXPECT_TRUE(StillAveraging_TraceBuffer());
  ASSERT_TRUE(Zuzev(0, std::vector<int16_t>(200, 300), true));
  EXPECT_FALSE(StillAveraging_TraceBuffer());
  EXPECT_EQ(P(trace).dataOffset, offset);
  EXPECT_EQ(h().writePosition, offset + 400);
  std::ostringstream a;
  a << datPath << ' ' << offset << ",200,0," << P(trace).dataKind << ",0.01,0";
  std::istringstream out(RunPython_TreeTest("data_file.py", a.str()));
  std::string line;
  std::getline(out, line);
  std::getline(out, line);
  std::istringstream values(line);
  double x = 0;
  values >> x;
  EXPECT_NEAR(x, 200.0, 0.006);
}

TEST_F(AverageTest, NoAverageRunsOrTheSetUpIsRefused) {
  struct Case {
    int32_t traces, leaks, wanted;
    bool continuous, regular, accepted, active;
  };
  for (const Case k : {Case{5, 0, 2, false, true, false, false}, Case{5, 2, 2, false, true, false, false},
                       Case{4, 1, 2, false, true, true, true}, Case{1, 0, 1, false, true, true, false},
                       Case{1, 0, 3, true, true, true, false}, Case{1, 0, 3, false, false, true, false}}) {
    Reset_Responder();
    NewPool();
    SweepOf(k.traces, k.leaks);
    AqDescr_StimRun.RegularRun = k.regular;
    EXPECT_EQ(InitAverage_TraceBuffer(k.wanted, k.continuous), k.accepted) << k.traces << ' ' << k.wanted;
    EXPECT_EQ(acqtest::AlertShown("Running Average cannot handle more than 4 traces and leaks!"), !k.accepted);
    EXPECT_EQ(Average_TraceBuffer.AverageActive, k.active);
    if (!k.active) {
      EXPECT_FALSE(StoreAveraged_TraceBuffer(Trace(1))) << "every trace is appended";
    }
  }
}

TEST_F(AverageTest, StartingAnAverageClearsOnlyTheBuffersItUses) {
  SweepOf(4);
  AqDescr_StimRun.StoreSeries = false;
  ASSERT_TRUE(InitAverage_TraceBuffer(2, false));
  for (auto& d : data_) std::fill(d.begin(), d.end(), 9.0f);
  StillAveraging_TraceBuffer();
  NewPool();
  SweepOf(2);
  AqDescr_StimRun.StoreSeries = false;
  ASSERT_TRUE(InitAverage_TraceBuffer(2, false));
  EXPECT_EQ((*Average_TraceBuffer.Entries[0].Samples)[5], 0.0f);
  EXPECT_EQ((*Average_TraceBuffer.Entries[1].Samples)[5], 0.0f);
  EXPECT_EQ((*Average_TraceBuffer.Entries[2].Samples)[5], 9.0f);
  EXPECT_EQ((*Average_TraceBuffer.Entries[3].Samples)[5], 9.0f);
}

// A repetition cut short by a break stays out of the mean: the accumulator
// keeps the mean so far, and the trace takes the longest length seen.
TEST_F(AverageTest, ARepetitionCutShortByABreakStaysOutOfTheMean) {
  SweepOf(1);
  AqDescr_StimRun.StoreSeries = false;
  ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
  for (const float v : {2.0f, 4.0f}) {
    Repetition(v, 0);
    EXPECT_TRUE(StillAveraging_TraceBuffer());
  }
  ASSERT_FLOAT_EQ(data_[0][10], 3.0f);
  Repetition(100, 0);
  Mutable(Trace(1)).dataPoints = 40;
  State_StimBase.runStatus = RunStatus::Break;
  StillAveraging_TraceBuffer();
  State_StimBase.runStatus = RunStatus::Run;
  EXPECT_EQ(P(Trace(1)).dataPoints, 100);
  EXPECT_EQ(P(Trace(1)).loadedPoints, 100);
  EXPECT_FLOAT_EQ((*SampleArea_TraceBuffer(0))[10], 3.0f) << "the mean so far";
  EXPECT_EQ(P(Trace(1)).averageCount, 2);
}

// A break closes the average: a sweep whose traces were averaged at least
// twice counts as complete with the longest length seen; a break in the
// first sweep of a series leaves the average running.
TEST_F(AverageTest, BreakDecidesWhetherThePartialAverageIsASweep) {
  struct Case {
    int32_t sweep;
    int32_t averageCount;
    bool active, complete;
  };
  for (const Case k : {Case{1, 3, true, false}, Case{2, 1, false, false}, Case{2, 2, false, true}}) {
    NewPool();
    SweepOf(1);
    AqDescr_StimRun.StoreSeries = false;
    ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
    Repetition(1, 0);
    StillAveraging_TraceBuffer();
    State_StimBase.runStatus = RunStatus::Break;
    AqDescr_StimRun.SweepNumber = k.sweep;
    AqDescr_StimRun.SweepComplete = false;
    Mutable(Trace(1)).averageCount = k.averageCount;
    Mutable(Trace(1)).dataPoints = 40;
    FinishedAverage_TraceBuffer();
    State_StimBase.runStatus = RunStatus::Run;
    EXPECT_EQ(Average_TraceBuffer.AverageActive, k.active) << k.sweep << ' ' << k.averageCount;
    EXPECT_EQ(AqDescr_StimRun.SweepComplete, k.complete);
    if (k.complete) {
      EXPECT_EQ(P(Trace(1)).dataPoints, 100);
    }
  }
}

}  // namespace
