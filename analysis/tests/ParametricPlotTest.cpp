// Trace-valued entries: which entries are valid, the curves computed from a
// row's sweep (samples, charge, slope, logarithms, time axis, stimulus,
// histograms, ramps only), the screen compression, and the bounds that keep
// a curve inside the samples and the histogram inside its bins.
#include "analysis/ParametricPlot.h"
#include "analysis/tests/AnalysisFixture.h"
#include "analysis/tests/NotebookLines.h"

#include "base/TermIO.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Kind = AnalysisFunctionKind;

class ParametricPlot : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    InitModule_ParametricPlot();
  }
  void TearDown() override {
    if (savedStimRoot != nullptr) h().stimRoot = savedStimRoot;
    Shutdown_ParametricPlot();
    RunFixture::TearDown();
  }

  // The curve of one function kind over the samples of a new sweep.
  std::vector<double> Curve(Kind kind, const std::vector<float>& samples, double dt, int32_t first = 0,
                            int32_t count = -1, int32_t bins = 0, uint8_t rampsOnly = 0) {
    TreeNode sweep = AddSweep(samples);
    static_cast<PulsedSweep*>(sweep)->stimIndex = 1;
    TreeNode trace = Get_Tree(sweep, 1);
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.xInterval = dt;
    t.yRange = 10.0;
    t.traceCount = 1;
    EntryTraceParams p{};
    p.traceCount = 1;
    p.kind = static_cast<uint8_t>(kind);
    p.firstPoint = first;
    p.pointCount = count < 0 ? static_cast<int32_t>(samples.size()) : count;
    p.leftOperand = bins;
    p.fitOption = rampsOnly;
    const bool isLong = GetFunctionCategory_ParametricPlot(p.kind) == FunctionCategory::Spectrum;
    std::vector<double> out(1 << 20);
    std::vector<float> values(1 << 20);
    int32_t n = 0;
    TreeNode found = nullptr;
    if (!GetFunctionData_ParametricPlot(0, 0, isLong ? static_cast<void*>(out.data()) : values.data(), n, series,
                                        sweep, p, found))
      return {};
    if (isLong) return std::vector<double>(out.begin(), out.begin() + n);
    return std::vector<double>(values.begin(), values.begin() + n);
  }

  // The sweeps find sequence 1 of the fixture's pool as their stimulation:
  // the pool stands for the data file's stimulus tree.
  void StimulusOfTheDataFile() {
    savedStimRoot = h().stimRoot;
    h().stimRoot = PgfPoolRoot_PgfBase;
  }
  TreeNode savedStimRoot = nullptr;
};

struct ValidityCase {
  Kind x, y;
  bool xRamps, yRamps;
  const char* message;
};

TEST_F(ParametricPlot, ValidityOfEntries) {
  const ValidityCase cases[] = {
      {Kind::HistoBins, Kind::HistoAmpl, false, false, ""},
      {Kind::HistoAmpl, Kind::HistoBins, false, false, ""},
      {Kind::HistoAmpl, Kind::HistoAmpl, false, false, "Entry contains invalid combination of function types."},
      {Kind::Frequency, Kind::Trace, false, false, "Entry contains invalid combination of function types."},
      {Kind::Trace, Kind::Stimulus, true, false, "The \"Ramps\" flag must be equal in both entries."},
      {Kind::TraceX, Kind::Trace, true, true, ""},
      {Kind::Frequency, Kind::Density, false, false, ""},
      {Kind::Maximum, Kind::Minimum, false, false, ""},
  };
  for (const ValidityCase& c : cases) {
    AnalysisTree fresh;
    AnalysisFunctionRecord& x = fresh.Add(c.x);
    x.doFit = c.xRamps;
    AnalysisFunctionRecord& y = fresh.Add(c.y);
    y.doFit = c.yRamps;
    GraphEntryRecord e{};
    e.active = true;
    e.xFunction = 1;
    e.yFunction = 2;
    char message[81] = {};
    EXPECT_EQ(IsEntryValid_ParametricPlot(e, message), c.message[0] == '\0') << c.message;
    EXPECT_STREQ(message, c.message);
  }
}

TEST_F(ParametricPlot, FunctionNumbersBelowOneBecomeOneAndMissingOnesAreRefused) {
  tree.Add(Kind::Trace);
  GraphEntryRecord e{};
  e.xFunction = 0;
  e.yFunction = -2;
  char message[81] = {};
  EXPECT_TRUE(IsEntryValid_ParametricPlot(e, message));
  EXPECT_EQ(e.xFunction, 1);
  EXPECT_EQ(e.yFunction, 1);
  e.yFunction = 5;
  EXPECT_FALSE(IsEntryValid_ParametricPlot(e, message));
  EXPECT_STREQ(message, "NIL function.");
}

TEST_F(ParametricPlot, AGraphOfSingleValuesIsValidButNotGraphable) {
  tree.Add(Kind::Maximum);
  tree.Add(Kind::Minimum);
  tree.Plot(0, 0, 1, 2);
  EXPECT_TRUE(IsGraphValid_ParametricPlot(tree.method->graphs[0]));
  EXPECT_FALSE(IsGraphable_ParametricPlot(tree.method->graphs[0]));
  tree.Add(Kind::Trace);
  tree.Add(Kind::TraceX);
  tree.Plot(1, 0, 4, 3);
  EXPECT_TRUE(IsParametric_ParametricPlot(tree.method->graphs[1]));
}

struct CurveCase {
  const char* name;
  Kind kind;
  std::vector<float> samples;
  double dt;
  std::vector<double> curve;
};

TEST_F(ParametricPlot, DerivedCurves) {
  const CurveCase cases[] = {
      {"charge", Kind::Charge, {1, 1, 1}, 1.0, {1, 2}},
      {"slope", Kind::TraceDt, {0, 2, 6}, 2.0, {1, 2}},
      {"ln of zero", Kind::LnTrace, {0, std::exp(1.0f)}, 1.0, {-73.682724, 1}},
      {"log", Kind::LogTrace, {-100, 0}, 1.0, {2, -32}},
      {"reciprocal", Kind::InverseTrace, {0.5f, 4}, 1.0, {2, 0.25}},
      {"samples", Kind::Trace, {3, -1, 2}, 1.0, {3, -1, 2}},
  };
  for (const CurveCase& c : cases) {
    const std::vector<double> curve = Curve(c.kind, c.samples, c.dt);
    ASSERT_EQ(curve.size(), c.curve.size()) << c.name;
    for (size_t i = 0; i < curve.size(); ++i) EXPECT_NEAR(curve[i], c.curve[i], 1e-5) << c.name << " " << i;
  }
}

TEST_F(ParametricPlot, TimeAxisStartsAtTheOffsetOfTheFirstPoint) {
  TreeNode sweep = AddSweep(std::vector<float>(400, 0.0f));
  auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  t.timeOffset = 0.01;
  t.traceCount = 1;
  EntryTraceParams p{};
  p.traceCount = 1;
  p.kind = static_cast<uint8_t>(Kind::TraceX);
  p.firstPoint = 100;
  p.pointCount = 3;
  float values[8] = {};
  int32_t n = 0;
  TreeNode found = nullptr;
  ASSERT_TRUE(GetFunctionData_ParametricPlot(0, 0, values, n, series, sweep, p, found));
  ASSERT_EQ(n, 3);
  EXPECT_NEAR(values[0], 0.02, 1e-7);
  EXPECT_NEAR(values[2], 0.0202, 1e-7);
  t.traceFlag = true;
  t.xStart = 1.0;
  ASSERT_TRUE(GetFunctionData_ParametricPlot(0, 0, values, n, series, sweep, p, found));
  EXPECT_NEAR(values[0], 1.02, 1e-6);
}

// Four bins over a Y-range of 10: edges -10, -5, 0, 5; 2.4 counts in bin 2,
// -12 in bin 0, and 10 lies beyond the last bin.
TEST_F(ParametricPlot, HistogramBinsAndCounts) {
  const std::vector<double> edges = Curve(Kind::HistoBins, {0}, 1e-4, 0, 1, 4);
  EXPECT_EQ(edges, (std::vector<double>{-10, -5, 0, 5}));
  const std::vector<double> counts = Curve(Kind::HistoAmpl, {2.4f, -12, 10}, 1e-4, 0, 3, 4);
  EXPECT_EQ(counts, (std::vector<double>{1, 0, 1, 0}));
}

// A bin count beyond the count buffer is refused with a notebook line
// instead of writing past the buffer.
TEST_F(ParametricPlot, MoreThanTenTwentyFourBinsAreRefused) {
  NotebookLines notebook;
  EXPECT_TRUE(Curve(Kind::HistoAmpl, {1, 2, 3}, 1e-4, 0, 3, 2000).empty());
  EXPECT_TRUE(Curve(Kind::HistoBins, {1}, 1e-4, 0, 1, 1025).empty());
  Flush_TermIO();
  ASSERT_FALSE(notebook.alerts.empty());
  EXPECT_NE(notebook.alerts.back().find("at most 1024 bins"), std::string::npos);
  EXPECT_EQ(Curve(Kind::HistoBins, {1}, 1e-4, 0, 1, 1024).size(), 1024u);
}

// A cursor range past the samples held gives only the samples there are.
TEST_F(ParametricPlot, TheCursorRangeIsBoundedByTheSamplesHeld) {
  std::vector<float> samples(300);
  for (int i = 0; i < 300; ++i) samples[i] = float(i);
  const std::vector<double> curve = Curve(Kind::Trace, samples, 1e-4, 250, 100);
  ASSERT_EQ(curve.size(), 50u);
  EXPECT_EQ(curve.front(), 250);
  EXPECT_EQ(curve.back(), 299);
  EXPECT_TRUE(Curve(Kind::Trace, samples, 1e-4, 400, 10).empty());
}

// Samples 0..99 of a step at 0 V, 100..199 of a ramp to 0.1 V, 200..299 of a
// step: the stimulus curve from sample 50, with and without ramps only.
TEST_F(ParametricPlot, StimulusAndRampsOnly) {
  StimSegmentRecord& ramp = pool.AsSegment(1, 1, 2);
  ramp.segClass = static_cast<uint8_t>(SegmentClass::Ramp);
  ramp.voltage = 0.1;
  ramp.duration = 0.01;
  StimulusOfTheDataFile();
  std::vector<float> samples(300);
  for (int i = 0; i < 300; ++i) samples[i] = float(i);
  const std::vector<double> stimulus = Curve(Kind::Stimulus, samples, 1e-4, 50, 250);
  ASSERT_GE(stimulus.size(), 150u);
  EXPECT_EQ(stimulus[49], 0.0);
  EXPECT_NEAR(stimulus[50], 0.001, 1e-7);
  EXPECT_NEAR(stimulus[149], 0.1, 1e-7);
  const std::vector<double> ramps = Curve(Kind::Stimulus, samples, 1e-4, 50, 250, 0, 1);
  ASSERT_EQ(ramps.size(), 100u);
  EXPECT_NEAR(ramps[0], 0.001, 1e-7);
  const std::vector<double> kept = Curve(Kind::Trace, samples, 1e-4, 0, 300, 0, 1);
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front(), 100);
  EXPECT_EQ(kept.back(), 199);
  // A curve that ends inside the ramp keeps its own values only.
  const std::vector<double> part = Curve(Kind::Trace, samples, 1e-4, 0, 150, 0, 1);
  ASSERT_EQ(part.size(), 50u);
  EXPECT_EQ(part.back(), 149);
}

TEST_F(ParametricPlot, CompressionForTheScreen) {
  // 1 s pages of 10 µs samples in a window of 500 pixels: groups of 64.
  EXPECT_EQ(CompressionFactor_ParametricPlot(1.0, 1e-5, 500), 64);
  EXPECT_EQ(100000 / CompressionFactor_ParametricPlot(1.0, 1e-5, 500), 1562);
  EXPECT_EQ(CompressionFactor_ParametricPlot(0.001, 1e-5, 500), 1);
  // No open window: no compression, and no endless halving.
  EXPECT_EQ(CompressionFactor_ParametricPlot(1.0, 1e-5, 0), 1);
}

}  // namespace
