#include "measure/LockInOffline.h"
#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/tests/LockInReference.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

constexpr int32_t kPoints = 4000;
constexpr auto kCM = static_cast<int32_t>(LockInTraceKind::CM);
constexpr auto kRealY = static_cast<int32_t>(LockInTraceKind::RealY);
constexpr auto kImagY = static_cast<int32_t>(LockInTraceKind::ImagY);

// Stored data to recompute: a series of one sweep whose recorded current of
// a 1 kHz lock-in sine on the reference cell is in the data file, its
// samples held in memory, and whose sequence links a lock-in channel to it.
class LockInOfflineTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    SetEnvironment_LockInCalc({0, 10, 0, false});
    InitModule_LockInCalc();
    LockInSettings& s = Settings_LockInCalc;
    s.mode = static_cast<uint8_t>(LockInMode::SineDC);
    s.calibration = static_cast<uint8_t>(LockInCalibrationMode::Manual);
    s.manualPhaseShift = 0.0;
    s.manualAttenuation = 1.0;
    s.writeFlag = false;
    std::fill(std::begin(s.create), std::end(s.create), false);
    StimulationRecord& seq = pool.AddSequence("Lock", kDt);
    seq.usesLockIn = true;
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
    da.lockInCount1 = 1;
    da.lockInCount2 = 1;
    pool.AddSegment(pool.Channel(1, 1), kDv, 40 * kCycle, SegmentClass::Sine);
    // The acquisition's Real(Y) channel, computed from channel 1.
    StimChannelRecord& realY = pool.AddChannel(sequence);
    realY.adcInputKind = 4;
    realY.adcChannel = kRealY;
    realY.linkedChannel = 1;
    pool.AddSegment(pool.Channel(1, 2), 0.0, 40 * kCycle);

    series = NewSeries();
    sweep = NewSweep(series);
    parent = NewTrace(sweep, CellCurrent(cell, kCycle, kDt, kPoints, kAmplitude, kDv), 2, 1.0);
    PulsedTrace& p = T(parent);
    p.adcMode = 1;
    p.adChannel = p.daChannel = 1;
    p.xInterval = kDt;
    p.displaySlot = p.traceCount = 1;
    p.amplIndex = 1;
    p.gSeries = 1e-15;
    p.dataKind = 1;
    std::strcpy(p.label, "Imon");
    ASSERT_TRUE(StoreTrace_DataFile(parent, false, false, true));
  }
  void TearDown() override {
    State_StimBase.markedOnly = false;
    DataSetTest::TearDown();
  }

  // The trace's samples as the data file holds them.
  std::vector<float> FromFile(TreeNode trace) const {
    PulsedTrace& t = T(trace);
    if (!LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true)) return {};
    std::vector<float> out(t.samples, t.samples + t.loadedPoints);
    DeallocateTrace_DataFile(trace);
    t.loadedPoints = 0;
    return out;
  }

  TreeNode Labelled(const char* label) const {
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
      if (std::strcmp(T(Get_Tree(sweep, n)).label, label) == 0) return Get_Tree(sweep, n);
    return nullptr;
  }

  CellModel cell;
  TestPool_Stim pool;
  TreeNode sequence = nullptr, series = nullptr, sweep = nullptr, parent = nullptr;
};

// Only CM is ticked: the CM trace is made and stored, the Real(Y) trace the
// acquisition left in the sweep is brought up to date, nothing else
// appears; the parent keeps its label and count and gets the means.
TEST_F(LockInOfflineTest, TickedAndExistingTracesAreStoredFromTheParent) {
  TreeNode old = nullptr;
  ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, old, 0));
  PulsedTrace& realY = T(old);
  realY.adcMode = 4;
  realY.dataKind = Virtual_DataKind | 1;
  realY.sourceNumber = kRealY;
  realY.adChannel = 2;
  realY.amplIndex = 1;
  realY.dataPoints = 1;
  std::strcpy(realY.label, "Real(Y)");
  Settings_LockInCalc.create[kCM] = true;

  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));

  EXPECT_EQ(Entries_Tree(sweep), 3);
  EXPECT_STREQ(T(parent).label, "Imon");
  EXPECT_EQ(T(parent).displaySlot, 1);
  EXPECT_NEAR(T(parent).valueA, cell.cm, 0.005 * cell.cm);
  TreeNode cm = Labelled("CM_1");
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(T(cm).sourceNumber, kCM);
  EXPECT_EQ(T(cm).adChannel, 1) << "made here, it names its parent's channel";
  EXPECT_EQ(T(cm).samples, nullptr) << "stored and released";
  EXPECT_GT(T(cm).dataOffset, 0);
  const std::vector<float> stored = FromFile(cm);
  ASSERT_EQ(stored.size(), 40u);
  EXPECT_TRUE(std::isnan(stored[0])) << "the skipped cycle";
  for (size_t i = 1; i < stored.size(); ++i) EXPECT_NEAR(stored[i], cell.cm, 0.005 * cell.cm) << i;
  EXPECT_STREQ(realY.label, "Real(Y)_1");
  EXPECT_EQ(realY.dataPoints, 40);
  EXPECT_GT(realY.dataOffset, 0);
  const std::vector<float> re = FromFile(old);
  const double expected = cell.Admittance(2 * std::numbers::pi / kCycle).real();
  ASSERT_EQ(re.size(), 40u);
  EXPECT_NEAR(re[20], expected, 0.005 * expected);
}

// While the traversal takes marked targets an unmarked parent is left
// alone, and so is the parent of an amplifier whose bit is clear.
TEST_F(LockInOfflineTest, UnmarkedParentsAndAmplifiersLeftOutAreNotComputed) {
  Settings_LockInCalc.create[kCM] = true;
  State_StimBase.markedOnly = true;
  SetMark_Tree(parent, false);
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Entries_Tree(sweep), 1);
  SetMark_Tree(parent, true);
  Settings_LockInCalc.amplifierSet = 0xFFFE;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Entries_Tree(sweep), 1) << "amplifier 1 left out";
  Settings_LockInCalc.amplifierSet = 0x0001;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Entries_Tree(sweep), 2);
}

// CV and GP from the stored Real(Y) and Imag(Y), loaded from the file: the
// series-equivalent capacitance and conductance of the cell's admittance.
TEST_F(LockInOfflineTest, CVAndGPComeFromTheStoredRealAndImaginaryAdmittance) {
  Settings_LockInCalc.create[kRealY] = Settings_LockInCalc.create[kImagY] = true;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  ASSERT_EQ(Entries_Tree(sweep), 3);
  std::fill(std::begin(Settings_LockInCalc.create), std::end(Settings_LockInCalc.create), false);
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, true));
  TreeNode cv = Labelled("CV_1"), gp = Labelled("GP_1");
  ASSERT_NE(cv, nullptr);
  ASSERT_NE(gp, nullptr);
  const std::complex<double> y = cell.Admittance(2 * std::numbers::pi / kCycle);
  const double norm = std::norm(y);
  const double cvExpected = norm / (2 * std::numbers::pi / kCycle * y.imag()), gpExpected = norm / y.real();
  const std::vector<float> c = FromFile(cv), g = FromFile(gp);
  ASSERT_EQ(c.size(), 40u);
  ASSERT_EQ(g.size(), 40u);
  for (size_t i = 1; i < c.size(); ++i) {
    EXPECT_NEAR(c[i], cvExpected, 0.005 * cvExpected) << i;
    EXPECT_NEAR(g[i], gpExpected, 0.005 * gpExpected) << i;
  }
  EXPECT_EQ(Entries_Tree(sweep), 5) << "nothing but CV and GP made";
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, true));
  EXPECT_EQ(Entries_Tree(sweep), 5) << "a second run brings them up to date";
}

}  // namespace
