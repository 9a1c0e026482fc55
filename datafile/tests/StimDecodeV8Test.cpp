/*
 * Exercises the version-8 stimulus decoding on stimulation records built in memory. It covers
 * per-sweep increments, segment durations, sample positions of segments and triggers, trigger and
 * output counts, and holding potentials. SetUp defines the stimulus tree and creates its root
 * before any Make call. TearDown shuts that tree down before the base teardown runs.
 */
#include "datafile/Convert8to9.h"
#include "datafile/StimDecodeV8.h"
#include "datafile/tests/V8TestSupport.h"

#include <vector>

namespace {

// One segment as Make writes it. By default its duration factor is 1, it has no voltage increment,
// and it is not a holding segment.
struct Seg {
  SegmentClassV8 cls;
  double voltage, duration;
  double durationFactor = 1.0;
  double voltageIncrement = 0.0;
  bool holding = false;
};

class StimDecodeV8Test : public V8Test {
 protected:
  Tree tree = nullptr;
  TreeNode root = nullptr;
  void SetUp() override {
    V8Test::SetUp();
    tree = DefineStimTreeV8_Convert8to9();
    ASSERT_NE(tree, nullptr);
    root = Create_Tree(tree, nullptr);
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    V8Test::TearDown();
  }
  // Appends one stimulation under the root with three sweeps and holding mode 1, then adds its
  // segments as children in the given order, each with voltage factor 1. The default interval of
  // 1e-4 s gives 100 samples for each 0.01 s of segment duration.
  TreeNode Make(const std::vector<Seg>& segments, double interval = 1.0e-4) {
    TreeNode stim = Create_Tree(tree, root);
    StimulationV8& s = AsStimulationV8(stim);
    s.sampleInterval = interval;
    s.numberSweeps = 3;
    s.holdingMode = 1;
    for (const Seg& g : segments) {
      SegmentV8& seg = AsSegmentV8(Create_Tree(tree, stim));
      seg.segClass = g.cls;
      seg.voltage = g.voltage;
      seg.duration = g.duration;
      seg.voltageFactor = 1.0;
      seg.durationFactor = g.durationFactor;
      seg.voltageIncrement = g.voltageIncrement;
      seg.isHolding = g.holding;
    }
    return stim;
  }
};

TEST_F(StimDecodeV8Test, IncrementModesStepThroughTheSweeps) {
  struct Case {
    uint8_t mode;
    int32_t steps[6];
  };
  // Each row lists the step count expected for sweeps 1 to 6 in one increment mode. With start
  // value 0, increment 1 and factor 1, the result equals that step count. Mode 9 expects the same
  // steps as mode 0.
  const Case cases[] = {
      {0, {0, 1, 2, 3, 4, 5}}, {1, {5, 4, 3, 2, 1, 0}}, {2, {0, 2, 1, 4, 3, 5}},
      {3, {5, 3, 4, 1, 2, 0}}, {4, {0, 5, 1, 4, 2, 3}}, {9, {0, 1, 2, 3, 4, 5}},
  };
  StimulationV8 s{};
  s.numberSweeps = 6;
  for (const Case& c : cases) {
    s.incrementMode = c.mode;
    for (int32_t n = 1; n <= 6; ++n) {
      EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(n, s, 0.0, 1.0, 1.0), c.steps[n - 1])
          << "mode " << int(c.mode) << " sweep " << n;
    }
  }
}

TEST_F(StimDecodeV8Test, FactorsScaleTheValueOrTheIncrement) {
  StimulationV8 s{};
  s.numberSweeps = 6;
  // In linear mode with factor 2, sweep 3 scales the value by 2 twice (10 to 40) and adds the
  // increment twice (+10). A factor of 0 or below leaves the plain value.
  EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(3, s, 10.0, 5.0, 2.0), 10.0 * 4 + 5.0 * 2);
  EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(1, s, 10.0, 5.0, 2.0), 10.0);
  EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(3, s, 10.0, 5.0, 0.0), 10.0);
  EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(3, s, 10.0, 5.0, -1.0), 10.0);
  s.logIncrement = true;
  // With logIncrement set, sweep 3 gives 10 + 5·2 and sweep 4 gives 10 + 5·4, so the factor
  // multiplies the increment and the value stays unscaled.
  EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(3, s, 10.0, 5.0, 2.0), 10.0 + 5.0 * 2);
  EXPECT_DOUBLE_EQ(IncrementedValue_StimDecodeV8(4, s, 10.0, 5.0, 2.0), 10.0 + 5.0 * 4);
}

TEST_F(StimDecodeV8Test, RampsGivenByScanRatesTakeTheirDurationFromTheVoltageStep) {
  TreeNode stim = Make({{SegmentClassV8::Ramp, -0.1, 0.5, 4.0},
                        {SegmentClassV8::Constant, -0.1, 0.01, 3.0},
                        {SegmentClassV8::Ramp, 0.1, 0.5, 2.0},
                        {SegmentClassV8::Ramp, 0.3, 0.5, 0.0}});
  AsStimulationV8(stim).flags = ScanRates_StimFlagsV8;
  const double expected[] = {0.0, 0.01, 0.1, 0.0};
  for (int32_t k = 1; k <= 4; ++k) {
    // Here the duration factor acts as the ramp's scan rate. The third segment climbs from -0.1 to
    // 0.1, so 0.2 / 2.0 = 0.1 s. A rate of 0 gives zero, and the constant segment keeps its 0.01
    // s.
    EXPECT_NEAR(SegmentDuration_StimDecodeV8(1, stim, Get_Tree(stim, k)), expected[k - 1], 1e-15) << k;
  }
  AsStimulationV8(stim).flags = 0;
  // Without the flag, sweep 2 scales 0.01 by the factor 3 once.
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecodeV8(2, stim, Get_Tree(stim, 2)), 0.03);
}

TEST_F(StimDecodeV8Test, SamplePositionsSkipUnstoredSegmentsAndFollowTheFirstTrigger) {
  TreeNode stim = Make({{SegmentClassV8::Constant, 0.0, 0.01},
                        {SegmentClassV8::Constant, 0.0, 0.02},
                        {SegmentClassV8::ConstantNotStored, 0.0, 0.005},
                        {SegmentClassV8::Ramp, 0.0, 0.01}});
  int32_t first = -1;
  int32_t points = -1;
  GetSegmentIndex_StimDecodeV8(1, stim, 4, first, points);
  // The segments hold 100, 200, not-stored and 100 samples, so the ramp starts at 300. The
  // unstored segment has no points, and segment 5, which does not exist, gives zeros.
  EXPECT_EQ(first, 300);
  EXPECT_EQ(points, 100);
  GetSegmentIndex_StimDecodeV8(1, stim, 3, first, points);
  EXPECT_EQ(first, 300);
  EXPECT_EQ(points, 0);
  GetSegmentIndex_StimDecodeV8(1, stim, 5, first, points);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(DataDelay_StimDecodeV8(1, stim), 0);

  StimulationV8& s = AsStimulationV8(stim);
  s.numberTriggers = 1;
  s.triggers[0].segment = 2;
  s.triggers[0].time = 0.002;
  // The trigger lies 0.002 s into segment 2, after the 100 samples of segment 1, so the delay is
  // 100 + 20 = 120 samples.
  EXPECT_EQ(DataDelay_StimDecodeV8(1, stim), 120);
  struct Case {
    int32_t count, first, points;
  };
  // Positions count from the trigger. Segment 1 ends before it, so it gives no points. Segments 1
  // to 2 give 300 − 120 = 180 points. The ramp then starts at 180.
  for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 180}, Case{4, 180, 100}}) {
    SegmentPoints_StimDecodeV8(1, stim, c.count, first, points);
    EXPECT_EQ(first, c.first) << c.count;
    EXPECT_EQ(points, c.points) << c.count;
  }
}

// A damaged record may claim any number of triggers; only the three blocks
// that exist are ever read.
TEST_F(StimDecodeV8Test, TriggerCountsOutsideTheBlocksAreClamped) {
  StimulationV8 s{};
  s.triggers[0].codeLow = 1;
  s.triggers[1].codeLow = 2;
  s.triggers[2].codeLow = 3;
  struct Case {
    int16_t stored;
    int32_t inUse, outputs;
  };
  // Stored counts above 3 clamp to 3, and negative counts clamp to 0. In these rows the output
  // count is one more than the triggers in use.
  for (const Case& c : {Case{7, 3, 4}, Case{32767, 3, 4}, Case{-2, 0, 1}, Case{2, 2, 3}}) {
    s.numberTriggers = c.stored;
    EXPECT_EQ(TriggersInUse_StimDecodeV8(s), c.inUse) << c.stored;
    EXPECT_EQ(GetAdcChannels_StimDecodeV8(s), c.outputs) << c.stored;
  }
}

TEST_F(StimDecodeV8Test, OutputsCountDistinctDaChannelsAndOneDigitalWord) {
  struct Case {
    uint16_t codes[3];
    int32_t outputs;
  };
  const Case cases[] = {{{0, 3, 3}, 3}, {{5, 12, 7}, 2}, {{14, 16, 4}, 1}, {{2, 9, 2}, 3}};
  StimulationV8 s{};
  s.numberTriggers = 3;
  for (const Case& c : cases) {
    for (int32_t i = 0; i < 3; ++i) s.triggers[i].codeLow = c.codes[i];
    EXPECT_EQ(GetAdcChannels_StimDecodeV8(s), c.outputs);
  }
}

TEST_F(StimDecodeV8Test, HoldingFollowsRecordingModeAndHoldingMode) {
  PulsedSeriesV8 series{};
  series.holding = 0.07;
  series.cellPotential = 0.01;
  struct Case {
    uint8_t mode;
    double holding;
  };
  // Expected values by recording mode: mode 5 gives the cell potential, mode 1 gives the cell
  // potential minus the holding, mode 0 gives the negated holding, and modes 3 and 4 give the
  // holding itself.
  for (const Case& c : {Case{5, 0.01}, Case{1, 0.01 - 0.07}, Case{0, -0.07}, Case{3, 0.07}, Case{4, 0.07}}) {
    series.recordingMode = c.mode;
    EXPECT_DOUBLE_EQ(SeriesHolding_StimDecodeV8(series), c.holding) << int(c.mode);
  }
  series.recordingMode = 3;
  series.holding = -0.07;
  TreeNode stim = Make({{SegmentClassV8::Constant, 0.0, 0.01, 1.0, 0.0, true},
                        {SegmentClassV8::Constant, 0.05, 0.01, 1.0, 0.01}});
  StimulationV8& s = AsStimulationV8(stim);
  s.holdingMode = 0;
  s.holdingIncrement = 0.01;
  // With holding mode 0, sweep 3 adds two holding increments, so -0.07 + 0.02 = -0.05. The first
  // segment is a holding segment, so its voltage follows the same value.
  EXPECT_NEAR(SweepHolding_StimDecodeV8(&series, 3, stim), -0.05, 1e-12);
  EXPECT_NEAR(SegmentVoltage_StimDecodeV8(&series, 3, stim, Get_Tree(stim, 1)), -0.05, 1e-12);
  s.holdingMode = 3;
  EXPECT_NEAR(SweepHolding_StimDecodeV8(&series, 3, stim), 0.06, 1e-12);
  s.voltageMode = 1;
  EXPECT_NEAR(SweepHolding_StimDecodeV8(&series, 3, stim), -0.07 + 0.05 + 0.05 + 0.01, 1e-12);
  s.holdingMode = 1;
  // The expected voltage adds the segment's 0.05, the series holding of -0.07 and one 0.01
  // increment for sweep 2.
  EXPECT_NEAR(SegmentVoltage_StimDecodeV8(&series, 2, stim, Get_Tree(stim, 2)), 0.05 - 0.07 + 0.01, 1e-12);
}

}  // namespace
