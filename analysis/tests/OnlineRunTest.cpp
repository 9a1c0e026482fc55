#include "analysis/OnlineRun.h"
#include "amplifier/ProbeSelector.h"
#include "analysis/OnlineFit.h"
#include "analysis/tests/AnalysisFixture.h"
#include "analysis/tests/AnalysisReference.h"
#include "analysis/tests/NotebookLines.h"
#include "base/RealTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

namespace {

using Kind = AnalysisFunctionKind;

// 700 samples: 100 of baseline at 1, then a peak of 5 at sample 300 on the
// measured segment (100..599), then 100 at 1 again.
std::vector<float> Samples() {
  std::vector<float> y(700, 1.0f);
  for (int i = 100; i < 600; ++i) y[i] = static_cast<float>(1.0 + 4.0 * std::exp(-std::pow((i - 300) / 40.0, 2)));
  return y;
}

double MaxOf(const std::vector<float>& y, int first, int last) {
  return *std::max_element(y.begin() + first, y.begin() + last + 1);
}

TEST(OnlineRunBounds, CursorBoundsRoundTheFirstAndTruncateTheLast) {
  AnalysisTree tree;
  AnalysisFunctionRecord& anchor = tree.Add(Kind::Maximum);
  AnalysisFunctionRecord& f = tree.Add(Kind::Mean);
  struct Case {
    double left, right;
    int32_t points, segmentStart;
    int64_t segmentPoints;
    int16_t anchorFunction;
    double anchorTime;
    int32_t first, count;
  };
  const Case cases[] = {
      {0.2, 0.5, 2000, 100, 1001, 0, 0, 300, 300},    // round(200.2) + 100 .. 100 + trunc(500.5) - 1
      {0.0, 1.0, 500, 100, 1001, 0, 0, 100, 400},     // clamped to the trace
      {-0.5, 0.1, 2000, 0, 1000, 0, 0, 0, 100},       // and to its start
      {0.6, 0.4, 2000, 0, 1000, 0, 0, 600, -200},     // right below left: nothing to measure
      {0.2, 0.5, 2000, 100, 1001, 1, 0.01, 400, 300}, // anchored: shifted by 100 points
  };
  for (const Case& c : cases) {
    f.leftBound = c.left;
    f.rightBound = c.right;
    f.anchorFunction = c.anchorFunction;
    anchor.resultTime = c.anchorTime;
    int32_t first = -1, count = -1;
    TraceBounds_OnlineRun(f, tree.method, 1e-4, c.points, c.segmentStart, c.segmentPoints, first, count);
    EXPECT_EQ(first, c.first) << c.left << " " << c.right;
    EXPECT_EQ(count, c.count) << c.left << " " << c.right;
  }
}

TEST_F(RunFixture, EvaluatesTheMethodInListOrder) {
  const std::vector<float> y = Samples();
  TreeNode sweep = AddSweep(y);
  static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->gSeries = 0.0;
  AnalysisFunctionRecord& max = tree.Add(Kind::Maximum, "Max");  // 1
  max.doFit = false;
  tree.Add(Kind::Mean, "Mean");                                 // 2
  AnalysisFunctionRecord& c = tree.Add(Kind::Constant);          // 3
  c.constant = 2.5;
  AnalysisFunctionRecord& add = tree.Add(Kind::Add);             // 4: f1 + f3
  add.leftOperand = 1;
  add.rightOperand = 3;
  AnalysisFunctionRecord& later = tree.Add(Kind::Subtract);      // 5: refers to f6, below it
  later.leftOperand = 6;
  later.rightOperand = 1;
  AnalysisFunctionRecord& eq = tree.Add(Kind::MathEquation);     // 6
  std::strcpy(eq.equation, "f[2]*2");
  AnalysisFunctionRecord& yx = tree.Add(Kind::YOfX);             // 7: beyond the trace
  yx.constant = 1.0;
  tree.Add(Kind::RSeries);                                       // 8
  AnalysisFunctionRecord& t = tree.Add(Kind::ThreshTime);        // 9
  t.constant = 3.0;
  tree.Add(Kind::SweepCount);                                    // 10
  AnalysisFunctionRecord& ampl = tree.Add(Kind::Amplitude);      // 11
  std::strcpy(ampl.label, "Ampl");
  AnalysisFunctionRecord& rate = tree.Add(Kind::ScanRate);       // 12: not a ramp
  AnalysisFunctionRecord& target = tree.Add(Kind::Constant);     // 13: into user value 7
  target.constant = 42.0;
  target.targetValue = 7;
  (void)rate;

  OnlineAnalysis_OnlineRun(series, sweep, stimulation, true, false);

  const double peak = MaxOf(y, 100, 599);
  double sum = 0;
  for (int i = 100; i < 600; ++i) sum += y[i];
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(1), peak);
  EXPECT_NEAR(GetLastResult_OnlineRun(2), sum / 500, 1e-9);
  EXPECT_EQ(GetLastResult_OnlineRun(3), 2.5);
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(4), peak + 2.5);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(5)));
  EXPECT_NEAR(GetLastResult_OnlineRun(6), 2 * sum / 500, 1e-9);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(7)));
  EXPECT_EQ(GetLastResult_OnlineRun(8), 0.0);  // no series conductance: 0, not infinity
  // The mean of one sample first reaches 3 between the samples around it;
  // the time counts from the segment's start.
  int up = 100;
  while (y[up] < 3.0f) ++up;
  const double position = up - 100 - (y[up] - 3.0) / (y[up] - y[up - 1]);
  EXPECT_NEAR(GetLastResult_OnlineRun(9), position * 1e-4, 1e-9);
  EXPECT_NEAR(t.resultTime, position * 1e-4, 1e-9);
  EXPECT_EQ(GetLastResult_OnlineRun(10), 1.0);
  EXPECT_NEAR(GetLastResult_OnlineRun(11), -0.08, 1e-12);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(12)));
  EXPECT_EQ(Settings_Setup.Value[6], 42.0);
  EXPECT_EQ(max.resultTime, 200 * 1e-4);
  EXPECT_EQ(max.rangeFirst, 100);
  EXPECT_EQ(max.rangeCount, 500);
  EXPECT_STREQ(max.unit, "A");
  EXPECT_EQ(eq.yTrace, 1);
}

// The scan values of a series whose block names a matrix point (column 3,
// row 2): the indices, and the 3-D display's offsets from the left operand
// by the group's matrix size and the trace's range; nothing without a point.
TEST_F(RunFixture, ScanValuesOfTheSeriesMatrixPoint) {
  TreeNode sweep = AddSweep(Samples());
  auto& group = *static_cast<PulsedGroup*>(GetParent_Tree(series));
  group.matrixWidth = 4.0;
  group.matrixHeight = 2.0;
  Settings_Setup.GraphdX = 0.5;
  Settings_Setup.GraphdY = 0.25;
  static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->yRange = 10.0;
  AnalysisFunctionRecord& c = tree.Add(Kind::Constant);  // 1
  c.constant = 1.0;
  tree.Add(Kind::MatrixX);                                // 2
  tree.Add(Kind::MatrixY);                                // 3
  tree.Add(Kind::X3D).leftOperand = 1;                    // 4
  tree.Add(Kind::Y3D).leftOperand = 1;                    // 5
  OnlineAnalysis_OnlineRun(series, sweep, stimulation, true, false);
  for (int32_t n = 2; n <= 5; ++n) EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(n))) << n;

  InstallScanIndices_OnlineRun([](const SecmScanBlock&, uint16_t& x, uint16_t& y) {
    x = 3;
    y = 2;
    return true;
  });
  OnlineAnalysis_OnlineRun(series, sweep, stimulation, true, false);
  InstallScanIndices_OnlineRun(nullptr);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 3.0);
  EXPECT_EQ(GetLastResult_OnlineRun(3), 2.0);
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(4), 1.0 + 2.0 * 0.5 * 2);
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(5), 1.0 + 2.0 / 4.0 * 0.25 * 2 * 10.0);
}

TEST_F(RunFixture, WritesOneNotebookLinePerSweepAfterTheHeader) {
  AnalysisFunctionRecord& sc = tree.Add(Kind::SweepCount, "SweepC");
  sc.toNotebook = true;
  AnalysisFunctionRecord& mean = tree.Add(Kind::Mean, "Mean");
  mean.toNotebook = true;
  NotebookLines notebook;
  for (int i = 0; i < 3; ++i) {
    TreeNode sweep = AddSweep(Samples());
    OnlineAnalysis_OnlineRun(series, sweep, stimulation, i == 0, i == 2);
  }
  ASSERT_EQ(notebook.lines.size(), 4u);
  EXPECT_EQ(notebook.lines[0], "Sweep #     SweepC    Mean[A]");
  EXPECT_EQ(notebook.lines[1].rfind("      1          1", 0), 0u) << notebook.lines[1];
  EXPECT_EQ(notebook.lines[3].rfind("      3          3", 0), 0u) << notebook.lines[3];
  EXPECT_EQ(SweepNumber_OnlineRun, 3);
}

TEST_F(RunFixture, NoAnalysisEvaluatesNothing) {
  AnalysisFunctionRecord& sc = tree.Add(Kind::SweepCount);
  sc.toNotebook = true;
  tree.Plot(0, 0, 1, 1);
  Settings_Setup.OnlineControl = 3;
  NotebookLines notebook;
  OnlineAnalysis_OnlineRun(series, AddSweep(Samples()), stimulation, true, false);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
  EXPECT_TRUE(notebook.lines.empty());
  EXPECT_EQ(LastRow_OnlineRun(0), -1);
}

TEST_F(RunFixture, WhatCannotBeMeasuredIsNaNAndTheRunGoesOn) {
  tree.Add(Kind::Mean).yTrace = 5;                  // no such trace
  tree.Add(Kind::Mean).ySegOffset = 7;              // no such segment
  AnalysisFunctionRecord& empty = tree.Add(Kind::Mean);
  empty.leftBound = 0.8;
  empty.rightBound = 0.2;                           // empty range
  tree.Add(Kind::Trace);                            // a curve: no number
  AnalysisFunctionRecord& unknown = tree.Add(Kind::Mean);
  unknown.kind = 200;                               // a kind from a newer file
  tree.Add(Kind::SweepCount);
  OnlineAnalysis_OnlineRun(series, AddSweep(Samples()), stimulation, true, false);
  for (int32_t n = 1; n <= 5; ++n) EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(n))) << n;
  EXPECT_EQ(GetLastResult_OnlineRun(6), 1.0);
}

TEST_F(RunFixture, GraphsStoreARowPerSweepAndAPlotOnlyRunKeepsThem) {
  tree.Add(Kind::SweepCount);
  tree.Add(Kind::Maximum).doFit = false;
  tree.Plot(0, 0, 1, 2);
  for (int i = 0; i < 3; ++i) OnlineAnalysis_OnlineRun(series, AddSweep(Samples()), stimulation, i == 0, false);
  ASSERT_EQ(LastRow_OnlineRun(0), 2);
  EXPECT_EQ(GetResult_X_OnlineRun(2, 0, 0), 3.0);
  EXPECT_DOUBLE_EQ(GetResult_Y_OnlineRun(2, 0, 0), MaxOf(Samples(), 100, 599));
  const int32_t sweeps = SweepNumber_OnlineRun;
  OnlinePlot_OnlineRun(series, Get_Tree(series, 3), stimulation, false);
  EXPECT_EQ(LastRow_OnlineRun(0), 2);
  EXPECT_EQ(HighestRow_OnlineRun(0), 2);
  EXPECT_EQ(GetResult_X_OnlineRun(2, 0, 0), 3.0);
  EXPECT_EQ(SweepNumber_OnlineRun, sweeps);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 3.0);
}

TEST_F(RunFixture, TimeKeepsCountingAcrossMidnight) {
  tree.Add(Kind::Time);
  const double midnight = Midnight_RealTime();
  OnlineAnalysis_OnlineRun(series, AddSweep(Samples(), midnight - 1.5), stimulation, true, false);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 0.0);
  OnlineAnalysis_OnlineRun(series, AddSweep(Samples(), midnight + 2.0), stimulation, false, false);
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(1), 3.5);
}

TEST_F(RunFixture, ActionPotentialOfTheMeasuredSegment) {
  // Baseline segment at 1; in the measured segment a triangle up by 10 over
  // 50 samples and down over 100.
  std::vector<float> y(700, 1.0f);
  for (int i = 0; i <= 50; ++i) y[150 + i] = static_cast<float>(1.0 + 10.0 * i / 50);
  for (int i = 1; i <= 100; ++i) y[200 + i] = static_cast<float>(11.0 - 10.0 * i / 100);
  TreeNode sweep = AddSweep(y);
  const Kind kinds[] = {Kind::ApBaseline, Kind::ApAmplitude, Kind::ApTimeToMax, Kind::ApRiseTime, Kind::ApDecayTime};
  for (Kind k : kinds) {
    AnalysisFunctionRecord& f = tree.Add(k);
    f.constant = 0.2;
  }
  OnlineAnalysis_OnlineRun(series, sweep, stimulation, true, false);
  EXPECT_NEAR(GetLastResult_OnlineRun(1), 1.0, 1e-9);
  EXPECT_NEAR(GetLastResult_OnlineRun(2), 10.0, 1e-5);
  EXPECT_NEAR(GetLastResult_OnlineRun(3), 100 * 1e-4, 1e-9);  // sample 200, 100 after the segment's start
  EXPECT_NEAR(GetLastResult_OnlineRun(4), 30 * 1e-4, 1e-7);   // 20 % to 80 % of 50 samples
  EXPECT_NEAR(GetLastResult_OnlineRun(5), 60 * 1e-4, 1e-7);   // 80 % to 20 % of 100 samples
}

}  // namespace

namespace {

TEST_F(RunFixture, AutomaticPeakSearchNarrowsTheRangeToThePeak) {
  AnalysisFunctionRecord& max = tree.Add(Kind::Maximum);
  max.baselineMode = 2;
  max.doFit = false;
  max.leftBound = 0.3;
  max.rightBound = 0.4;
  NotebookLines notebook;
  const std::vector<float> y = Samples();
  OnlineAnalysis_OnlineRun(series, AddSweep(y), stimulation, true, false);
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(1), MaxOf(y, 100, 599));
  const int32_t last = max.rangeFirst + max.rangeCount - 1;
  EXPECT_GT(max.rangeFirst, 100);
  EXPECT_LT(max.rangeFirst, 300);
  EXPECT_GT(last, 300);
  EXPECT_LT(last, 599);
  EXPECT_NEAR(max.leftBound, (max.rangeFirst - 100) / 500.0, 1e-12);
  EXPECT_NEAR(max.rightBound, (last - 100) / 500.0, 1e-12);
  EXPECT_TRUE(notebook.alerts.empty());

  // A segment that only rises has no peak: the whole segment is measured
  // and the notebook says so.
  std::vector<float> ramp(700, 0.0f);
  for (int i = 0; i < 700; ++i) ramp[i] = static_cast<float>(i);
  OnlineAnalysis_OnlineRun(series, AddSweep(ramp), stimulation, false, false);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 599.0);
  EXPECT_EQ(max.rangeFirst, 100);
  EXPECT_EQ(max.rangeCount, 500);
  ASSERT_EQ(notebook.alerts.size(), 1u);
  EXPECT_EQ(notebook.alerts[0], "Automatic Peak Detection failed. Please check your Cursor Bounds");
}

}  // namespace

namespace {

// The amplitude at the peak is read from a second trace at the same time;
// where the second trace ends before that time there is no amplitude.
TEST_F(RunFixture, AmplitudeInASecondTraceStaysInsideIt) {
  AnalysisFunctionRecord& f = tree.Add(Kind::MaxAmplitude);
  f.doFit = false;
  f.rightOperand = 2;
  const std::vector<float> y = Samples();
  for (int32_t length : {700, 250}) {
    TreeNode sweep = AddSweep(y);
    std::vector<float> x(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) x[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
    TreeNode second = NewTrace(sweep, x, 2, 1.0);
    static_cast<PulsedTrace*>(second)->displaySlot = 2;
    std::strcpy(static_cast<PulsedTrace*>(second)->yUnit, "V");
    OnlineAnalysis_OnlineRun(series, sweep, stimulation, length == 700, false);
    if (length == 700) {
      EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(1), 0.5 * 300);
    } else {
      EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
    }
  }
}

TEST_F(RunFixture, FirstAndLastSweepFollowTheMarksInMarkedOnlyReplay) {
  TreeNode a = AddSweep(Samples());
  TreeNode b = AddSweep(Samples());
  TreeNode c = AddSweep(Samples());
  State_StimBase.markedOnly = false;
  EXPECT_TRUE(IsFirstSweep_OnlineRun(series, a));
  EXPECT_FALSE(IsFirstSweep_OnlineRun(series, b));
  EXPECT_TRUE(IsLastSweep_OnlineRun(series, c));
  State_StimBase.markedOnly = true;
  SetMark_Tree(b, true);
  EXPECT_TRUE(IsFirstSweep_OnlineRun(series, b));
  EXPECT_TRUE(IsLastSweep_OnlineRun(series, b));
  SetMark_Tree(c, true);
  EXPECT_FALSE(IsLastSweep_OnlineRun(series, b));
  State_StimBase.markedOnly = false;
}

// A graph of spectra stores where each sweep's curve comes from, and the
// sweep is found again in the open file.
TEST_F(RunFixture, TraceValuedRowsFindTheirSweepAgain) {
  tree.Add(Kind::Frequency);
  tree.Add(Kind::Density);
  tree.Plot(0, 0, 1, 2);
  TreeNode first = AddSweep(Samples());
  OnlineAnalysis_OnlineRun(series, first, stimulation, true, false);
  TreeNode second = AddSweep(Samples());
  OnlineAnalysis_OnlineRun(series, second, stimulation, false, false);
  TreeNode s = nullptr, w = nullptr;
  ASSERT_TRUE(GetEntryTarget_OnlineRun(0, 0, 1, s, w));
  EXPECT_EQ(s, series);
  EXPECT_EQ(w, second);
  TraceValueEntry t{};
  ASSERT_TRUE(GetEntryParams_OnlineRun(0, 0, 1, t));
  EXPECT_EQ(t.y.firstPoint, 100);  // the measured segment
  EXPECT_EQ(t.y.pointCount, 500);
  EXPECT_FALSE(GetEntryTarget_OnlineRun(0, 0, 2, s, w));
}

// The segment kinds read the stimulus of the measured trace: an amplitude
// relative to the holding takes, during acquisition, the holding the probe
// selector stored for the trace's amplifier; the scan rate of a ramp comes
// from the amplitudes of the ramp and of the segment before it.
TEST_F(RunFixture, SegmentAmplitudesAndSolutionValuesOfTheMeasuredTrace) {
  pool.AsSegment(1, 1, 1).voltageSource = Holding_Source;
  StimChannelRecord& channel = *AsChannel_Stim(pool.Channel(1, 1));
  channel.holding = -0.07;
  pool.AsSegment(1, 1, 3).segClass = static_cast<uint8_t>(SegmentClass::Ramp);
  TreeNode sweep = AddSweep(Samples());
  TreeNode trace = Get_Tree(sweep, 1);
  auto& t = *static_cast<PulsedTrace*>(trace);
  t.amplIndex = 3;
  t.intSolutionValue = 0.15;
  t.extSolutionValue = 0.002;

  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 2), -0.08);
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 1), -0.07);
  for (int32_t outside : {0, 4}) EXPECT_TRUE(std::isnan(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, outside)));
  EXPECT_TRUE(std::isnan(SegmentAmplitude_OnlineFit(sweep, trace, nullptr, 2)));

  // A trace that is an imaging ROI trace has its frames' wavelength instead.
  InstallFrameWavelength_OnlineFit([](const PulsedTrace& w, int32_t sweepCount, TreeNode, double& wavelength) {
    wavelength = 340.0 + sweepCount;
    return w.amplIndex == 3;
  });
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 2), 341.0);
  t.amplIndex = 2;
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 2), -0.08);
  t.amplIndex = 3;
  InstallFrameWavelength_OnlineFit(nullptr);

  ASSERT_TRUE(StoreChannel_ProbeSelector(3, -0.05, 1, 1));
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 1), -0.07);  // not acquiring
  IsOnlineAnalysis_OnlineBase = 1;
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 1), -0.05);
  IsOnlineAnalysis_OnlineBase = 0;
  EXPECT_EQ(channel.holding, -0.07);
  for (ProbeStoreEntry& e : TempStore_ProbeSelector) e = ProbeStoreEntry{};

  AnalysisFunctionRecord& rate = tree.Add(Kind::ScanRate);
  rate.xSegOffset = 1;  // the ramp, segment 3
  tree.Add(Kind::IntSolValue);
  tree.Add(Kind::ExtSolValue);
  OnlineAnalysis_OnlineRun(series, sweep, stimulation, false, false);
  EXPECT_NEAR(GetLastResult_OnlineRun(1), (0.0 - -0.08) / 0.01, 1e-9);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 0.15);
  EXPECT_EQ(GetLastResult_OnlineRun(3), 0.002);
  EXPECT_EQ(SolutionToValue_OnlineFit(trace, true), 0.15);
  EXPECT_TRUE(std::isnan(SolutionToValue_OnlineFit(nullptr, false)));
}

// The lock-in kinds: CM, GM, GS and the phase are the lock-in's means kept
// in the measured trace; the frequency and the sine amplitude are those of
// the driving channel's lock-in wave, named with the segment's number, and
// NaN while no lock-in answers.
TEST_F(RunFixture, LockInValuesOfTheTraceAndOfItsWave) {
  for (const Kind k : {Kind::LockInCM, Kind::LockInGM, Kind::LockInGS, Kind::LockInPhase}) tree.Add(k);
  tree.Add(Kind::LockInFrequency, "LI_Hz").toNotebook = true;
  tree.Add(Kind::LockInAmpl, "LI_Ampl");
  TreeNode sweep = AddSweep(Samples());
  auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  t.valueA = 20e-12;
  t.valueB = 2e-9;
  t.valueC = 5e-8;
  t.valueD = 21.5;
  OnlineAnalysis_OnlineRun(series, sweep, stimulation, true, false);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 20e-12);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 2e-9);
  EXPECT_EQ(GetLastResult_OnlineRun(3), 5e-8);
  EXPECT_EQ(GetLastResult_OnlineRun(4), 21.5);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(5)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(6)));

  static TreeNode driving = nullptr;
  driving = nullptr;
  InstallLockInHooks_OnlineRun({[](TreeNode da) {
                                  driving = da;
                                  return 1e-3;
                                },
                                [](TreeNode) { return 0.005; }});
  NotebookLines notebook;
  OnlineAnalysis_OnlineRun(series, AddSweep(Samples()), stimulation, true, false);
  InstallLockInHooks_OnlineRun({});
  EXPECT_EQ(driving, pool.Channel(1, 1));
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(5), 1000.0);
  EXPECT_EQ(GetLastResult_OnlineRun(6), 0.005);
  ASSERT_FALSE(notebook.lines.empty());
  const size_t at = notebook.lines[0].find("LI_Hz");
  ASSERT_NE(at, std::string::npos) << notebook.lines[0];
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(notebook.lines[0][at + 5]))) << notebook.lines[0];
}

// A stored sweep is measured from the holding it was recorded with, not from
// the channel's holding of the sequence: a channel that carries its last
// segment over, or one whose holding was changed, recorded another one.
TEST_F(RunFixture, SegmentAmplitudesStartFromTheSweepsRecordedHolding) {
  pool.AsSegment(1, 1, 1).voltageSource = Holding_Source;
  StimChannelRecord& channel = *AsChannel_Stim(pool.Channel(1, 1));
  channel.holding = -0.07;
  channel.dacChannel = 1;
  channel.stimFlags = static_cast<uint16_t>(channel.stimFlags | Relative_StimFlags);
  TreeNode sweep = AddSweep(Samples());
  static_cast<PulsedSweep*>(sweep)->daHoldings[1] = -0.03;
  TreeNode trace = Get_Tree(sweep, 1);
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 1), -0.03);
  EXPECT_DOUBLE_EQ(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, 2), -0.03 - 0.08);
}

// Measured times are on the trace's own time axis: its X start is added when
// it applies to the trace, and the anchor's shift stays in samples.
TEST_F(RunFixture, MeasuredTimesIncludeTheXStartOfATraceThatUsesIt) {
  AnalysisFunctionRecord& peak = tree.Add(Kind::PeakTime);
  peak.doFit = false;
  AnalysisFunctionRecord& threshold = tree.Add(Kind::ThreshTime);
  threshold.constant = 3.0;
  const std::vector<float> y = Samples();
  int up = 100;
  while (y[up] < 3.0f) ++up;
  const double crossing = (up - 100 - (y[up] - 3.0) / (y[up] - y[up - 1])) * 1e-4;
  for (bool applies : {false, true}) {
    TreeNode sweep = AddSweep(y);
    auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
    t.xStart = 0.25;
    t.traceFlag = applies;
    OnlineAnalysis_OnlineRun(series, sweep, stimulation, !applies, false);
    const double shift = applies ? 0.25 : 0.0;
    EXPECT_NEAR(GetLastResult_OnlineRun(1), 200e-4 + shift, 1e-12) << applies;
    EXPECT_NEAR(GetLastResult_OnlineRun(2), crossing + shift, 1e-9) << applies;
    EXPECT_NEAR(peak.resultTime, 200e-4, 1e-12) << applies;
  }
}

// A sine around a slow ramp, below zero in places: every measurement over a
// range depends on each sample in it.
std::vector<float> Wave(int32_t n) {
  std::vector<float> y(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) y[k] = static_cast<float>(std::sin(k * 0.013) - 0.3 + 2e-4 * k);
  return y;
}

// The kinds measured over the cursor range, in the order of the reference's
// values after first point and count.
struct RangeFunctions {
  explicit RangeFunctions(AnalysisTree& tree) {
    for (Kind k : {Kind::Mean, Kind::Integral, Kind::Slope, Kind::CathodicQ, Kind::Intercept}) {
      AnalysisFunctionRecord& f = tree.Add(k);
      f.cursorMode = 1;
      all.push_back(&f);
    }
  }
  void Bounds(double left, double right) {
    for (AnalysisFunctionRecord* f : all) {
      f->leftBound = left;
      f->rightBound = right;
    }
  }
  std::vector<AnalysisFunctionRecord*> all;
};

void ExpectClose(double value, double expected, const std::string& what) {
  EXPECT_NEAR(value, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// The cursor range is counted in points, never through seconds: at 0.1 ms,
// 3000 points x dt / dt is 2999.9999999999995, and a decimal bound times the
// points can fall just short of the point it names (0.58 x 100). Over trace
// lengths and bounds, the range and every measurement over it agree with an
// independent reference that counts exactly.
TEST_F(RunFixture, CursorRangesCountEveryPointAtAnyTraceLength) {
  RangeFunctions functions(tree);
  const int32_t lengths[] = {100, 115, 173, 500, 1001, 2999, 3000, 7777, 10000};
  const char* bounds[][2] = {{"0", "1"}, {"0.25", "1"}, {"0.29", "0.58"}, {"0.1", "0.7"}, {"0.0005", "0.3"}};
  ReferenceFolder reference;
  for (int32_t n : lengths) {
    const std::vector<float> y = Wave(n);
    std::string args = "1e-4 0";
    for (const auto& b : bounds) args += std::string(" ") + b[0] + " " + b[1];
    const std::vector<double> expected = reference.Run("ranges", y, args);
    ASSERT_EQ(expected.size(), std::size(bounds) * 7u) << n;
    for (size_t b = 0; b < std::size(bounds); ++b) {
      const double* e = &expected[b * 7];
      const std::string what = std::to_string(n) + " points, " + bounds[b][0] + ".." + bounds[b][1];
      functions.Bounds(std::strtod(bounds[b][0], nullptr), std::strtod(bounds[b][1], nullptr));
      OnlineAnalysis_OnlineRun(series, AddSweep(y), stimulation, false, false);
      for (const AnalysisFunctionRecord* f : functions.all) {
        EXPECT_EQ(f->rangeFirst, static_cast<int32_t>(e[0])) << what;
        EXPECT_EQ(f->rangeCount, static_cast<int32_t>(e[1])) << what;
      }
      for (int32_t i = 0; i < 5; ++i) {
        ExpectClose(GetLastResult_OnlineRun(i + 1), e[2 + i], what + " f" + std::to_string(i + 1));
      }
    }
  }
}

// A trace whose time axis starts at its X start is measured on that axis:
// Y(x) reads the sample at time x and Intercept is the regression line at
// time 0, as the reference computes it on the trace's times.
TEST_F(RunFixture, YOfXAndInterceptCountTimeFromTheXStart) {
  AnalysisFunctionRecord& intercept = tree.Add(Kind::Intercept);
  intercept.cursorMode = 1;
  intercept.leftBound = 0.2;
  intercept.rightBound = 0.8;
  AnalysisFunctionRecord& yx = tree.Add(Kind::YOfX);
  const std::vector<float> y = Wave(700);
  struct Case {
    double xStart;
    bool applies;
    double x;
    int32_t sample;  // -1: outside the trace
  };
  const Case cases[] = {
      {0.25, true, 0.26, 100},    // 10 ms after the start
      {0.25, false, 0.026, 260},  // the X start does not apply: time from the first sample
      {0.25, true, 0.2, -1},      // before the trace starts
      {-0.01, true, 0.005, 150},
  };
  ReferenceFolder reference;
  for (const Case& c : cases) {
    yx.constant = c.x;
    TreeNode sweep = AddSweep(y);
    auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
    t.xStart = c.xStart;
    t.traceFlag = c.applies;
    OnlineAnalysis_OnlineRun(series, sweep, stimulation, false, false);
    const std::vector<double> e =
        reference.Run("ranges", y, "1e-4 " + std::to_string(c.applies ? c.xStart : 0.0) + " 0.2 0.8");
    ASSERT_EQ(e.size(), 7u);
    const std::string what = std::to_string(c.xStart) + (c.applies ? " applies" : " does not apply");
    ExpectClose(GetLastResult_OnlineRun(1), e[6], what);
    if (c.sample < 0) {
      EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(2))) << what;
    } else {
      EXPECT_EQ(GetLastResult_OnlineRun(2), y[c.sample]) << what;
      EXPECT_EQ(yx.rangeFirst, c.sample) << what;
    }
  }
}

}  // namespace
