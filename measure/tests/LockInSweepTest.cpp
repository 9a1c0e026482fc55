#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/tests/LockInReference.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An acquired sweep in memory: the recorded current of a sine segment and
// the sweep's lock-in traces, as the acquisition engine leaves them.
class LockInSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironment_LockInCalc({0, 10, 0, false});
    InitModule_LockInCalc();
    Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::SineDC);
    Settings_LockInCalc.calibration = static_cast<uint8_t>(LockInCalibrationMode::Manual);
    StimulationRecord& s = pool.AddSequence("Lock", kDt);
    s.usesLockIn = true;
    sequence = pool.Sequence(1);
    StimChannelRecord& da = pool.AddChannel(sequence);
    da.stimOutputKind = 1;
    da.adcInputKind = 1;
    da.linkedChannel = 1;
    da.stimFlags |= LockIn_StimFlags;
    da.sineMode = 2;
    da.sineLockIn = true;
    da.sineCycle = kCycle;
    da.sineAmplitude = kAmplitude;
    da.lockInCount1 = 1;  // the first cycle is skipped
    da.lockInCount2 = 1;
    pool.AddSegment(pool.Channel(1, 1), kDv, 40 * kCycle, SegmentClass::Sine);
    for (int16_t kind : {1, 7}) {
      StimChannelRecord& c = pool.AddChannel(sequence);
      c.adcInputKind = 4;
      c.adcChannel = kind;
      c.linkedChannel = 1;
      pool.AddSegment(pool.Channel(1, Count_Stim(sequence)), 0.0, 40 * kCycle);
    }
    InitModule_Pulsed();
    tree = Define_Tree("LockInSweep.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    TreeNode root = Create_Tree(tree, nullptr);
    series = Create_Tree(tree, Create_Tree(tree, root));
    sweep = Create_Tree(tree, series);
    current = CellCurrent(CellModel{}, kCycle, kDt, 4000, kAmplitude, kDv);
    Trace(current.data(), 4000, 1, 1, 0);
    cm.assign(50, -1.0f);
    Trace(cm.data(), 50, 2, 4, 1);
    average.assign(4000, -1.0f);
    Trace(average.data(), 4000, 3, 4, 7);
  }
  void TearDown() override { Shutdown_Tree(tree); }

  PulsedTrace& Trace(float* samples, int32_t points, int32_t channel, int adcMode, int16_t kind) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(Create_Tree(tree, sweep));
    t.samples = samples;
    t.loadedPoints = t.dataPoints = points;
    t.adChannel = channel;
    t.daChannel = 1;
    t.adcMode = static_cast<char>(adcMode);
    t.sourceNumber = kind;
    t.traceCount = Entries_Tree(sweep);
    t.xInterval = kDt;
    t.timeOffset = 2.0;
    t.averageCount = 1;
    t.amplIndex = 1;
    t.gSeries = 1e-15;
    if (adcMode == 4) t.dataKind = Virtual_DataKind;
    return t;
  }
  const PulsedTrace& TraceAt(int32_t n) const { return *static_cast<const PulsedTrace*>(Get_Tree(sweep, n)); }

  TestPool_Stim pool;
  TreeNode sequence = nullptr;
  Tree tree = nullptr;
  TreeNode series = nullptr, sweep = nullptr;
  std::vector<float> current, cm, average;
};

TEST_F(LockInSweepTest, TheSweepsLockInTracesGetTheirValues) {
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  // 40 averages of one cycle, the skipped first NaN; the trace's other 10
  // points are 0.
  EXPECT_TRUE(std::isnan(cm[0]));
  for (int32_t i = 1; i < 40; ++i) EXPECT_NEAR(cm[static_cast<size_t>(i)], 10e-12, 0.005 * 10e-12) << i;
  for (int32_t i = 40; i < 50; ++i) EXPECT_EQ(cm[static_cast<size_t>(i)], 0.0f) << i;
  const PulsedTrace& t = TraceAt(2);
  EXPECT_STREQ(t.label, "CM_1");
  EXPECT_STREQ(t.yUnit, "F");
  EXPECT_DOUBLE_EQ(t.xInterval, kCycle);
  EXPECT_DOUBLE_EQ(t.timeOffset, 2.0 + kCycle / 2);
  EXPECT_EQ(t.yRange, Settings_LockInCalc.yRange[1]);
  // The Avg trace holds the mean cycle, not the sum of 40.
  const PulsedTrace& a = TraceAt(3);
  EXPECT_EQ(a.loadedPoints, 100);
  double expected = 0;
  for (int32_t c = 1; c < 40; ++c) expected += current[static_cast<size_t>(c * 100 + 25)];
  EXPECT_NEAR(average[25], expected / 39, 1e-15);
  EXPECT_STREQ(a.label, "Avg_1");
  // The parent keeps the means.
  EXPECT_NEAR(TraceAt(1).valueA, 10e-12, 0.005 * 10e-12);
  EXPECT_TRUE(LastResults_LockIn().valid);
}

TEST_F(LockInSweepTest, NothingIsComputedWithLockInOffOrWithoutALockInWave) {
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::Off);
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  EXPECT_EQ(cm[0], -1.0f);
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::SineDC);
  AsChannel_Stim(pool.Channel(1, 1))->sineLockIn = false;
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  EXPECT_EQ(cm[0], -1.0f);
}

}  // namespace
