// A stored series analysed again sweep by sweep (what a replay does): the
// analysis window shows an ordinary graph of one value per sweep, the
// histograms and the power spectra of the sweeps' traces, read back from
// the data file. The picture is saved and probed where each graph draws.
#include "analysis/tests/GraphsFixture.h"

#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Kind = AnalysisFunctionKind;

class OfflineGraphs : public GraphsFixture {
 protected:
  void SetUp() override {
    GraphsFixture::SetUp();
    Settings_Setup.Graph1Height = 480;
    pool = std::make_unique<TestPool_Stim>();
    pool->AddSequence("IV", 1e-4, 3);
    stimulation = pool->Sequence(1);
    StimChannelRecord& c = pool->AddChannel(stimulation);
    c.linkedChannel = 1;
    c.relevantXSegment = 2;
    c.relevantYSegment = 2;
    std::strcpy(c.dacUnit, "V");
    std::strcpy(c.adcUnit, "V");
    pool->AddSegment(pool->Channel(1, 1), 0.0, 0.01);
    pool->AddSegment(pool->Channel(1, 1), -0.08, 0.05);
    pool->AddSegment(pool->Channel(1, 1), 0.0, 0.01);
  }
  void TearDown() override {
    pool.reset();
    GraphsFixture::TearDown();
  }

  // Sweep k: a 500 Hz sine of amplitude 2 + k, stored in the data file and
  // released, so every curve is read back from the file.
  void StoreSweep(int32_t k) {
    TreeNode sweep = NewSweep(series);
    auto& w = *static_cast<PulsedSweep*>(sweep);
    w.sweepCount = GetEntry_Tree(sweep);
    w.stimIndex = 1;
    w.time = 1000.0 + k;
    TreeNode trace = NewTrace(sweep, Samples(700, [k](int32_t i) { return (2 + k) * std::sin(i * 0.1 * M_PI); }), 1);
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.traceCount = 1;
    t.adChannel = 1;
    t.daChannel = 1;
  }

  void Entry(int32_t g, int16_t x, int16_t y, const RGBColor& colour) {
    tree->Plot(g, 0, x, y);
    AnalysisGraphRecord& graph = tree->method->graphs[g];
    graph.overlaySweeps = true;
    for (AxisScalingRecord* a : {&graph.xScaling, &graph.yScaling}) {
      a->mode = 2;
      a->ticCount = 4;
      a->niceValues = true;
    }
    GraphEntryRecord& e = graph.entries[0];
    e.color = colour;
    e.marker = static_cast<uint8_t>(GraphMarkerKind::Square);
    e.markerSize = 5;
    e.connect = true;
  }

  std::unique_ptr<TestPool_Stim> pool;
  TreeNode stimulation = nullptr;
};

TEST_F(OfflineGraphs, AStoredSeriesShowsItsGraphHistogramAndSpectrum) {
  OpenWindows();
  tree->Add(Kind::SweepCount);
  tree->Add(Kind::Maximum).doFit = false;
  for (Kind k : {Kind::HistoBins, Kind::HistoAmpl, Kind::Frequency, Kind::Density}) {
    AnalysisFunctionRecord& f = tree->Add(k);
    f.cursorMode = 1;
    f.leftOperand = 20;
  }
  const RGBColor red{0xFFFF, 0, 0}, green{0, 0x9000, 0}, blue{0, 0, 0xFFFF};
  Entry(0, 1, 2, red);
  Entry(1, 3, 4, green);
  Entry(2, 5, 6, blue);
  tree->method->graphs[1].entries[0].marker = 0;
  for (int32_t k = 0; k < 3; ++k) StoreSweep(k);
  for (int32_t k = 1; k <= 3; ++k)
    OfflineAnalysis_OnlineRun(series, Get_Tree(series, k), stimulation, k == 1, true);
  // The maximum of the measured segment is the sine's amplitude.
  ASSERT_EQ(HighestRow_OnlineRun(0), 2);
  EXPECT_NEAR(GetResult_Y_OnlineRun(2, 0, 0), 4.0, 0.01);
  EXPECT_EQ(HighestRow_OnlineRun(1), 2);
  EXPECT_EQ(HighestRow_OnlineRun(2), 2);
  // The spectra of all rows span the frequencies up to half the sample rate.
  EXPECT_LT(D(2).xMax, std::log10(5000.0) + 0.5);
  EXPECT_GT(D(2).xMax, std::log10(5000.0) - 0.5);

  DrawLast_OnlineRun(1);
  const Surface s = Picture("offline.png");
  const Rect plots[3] = {ScreenRect(0, D(0).xMin, D(0).yMin, D(0).xMax, D(0).yMax),
                         ScreenRect(1, D(1).xMin, D(1).yMin, D(1).xMax, D(1).yMax),
                         ScreenRect(2, D(2).xMin, D(2).yMin, D(2).xMax, D(2).yMax)};
  const RGBColor colours[3] = {red, green, blue};
  for (int32_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    EXPECT_GT(PixelsOf_Test(s, plots[g], ToPixel(colours[g])), 20);
    // Each graph's colour stays in its own cell.
    for (int32_t other = 0; other < 3; ++other) {
      if (other != g) {
        EXPECT_EQ(PixelsOf_Test(s, plots[other], ToPixel(colours[g])), 0) << other;
      }
    }
  }
  // The markers of the ordinary graph sit at the sweeps' maxima: 2, 3 and 4.
  for (int32_t k = 1; k <= 3; ++k) {
    const double y = GetResult_Y_OnlineRun(k - 1, 0, 0);
    EXPECT_GT(PixelsOf_Test(s, ScreenRect(0, k - 0.05, y - 0.05, k + 0.05, y + 0.05), ToPixel(red)), 2) << k;
  }
}

}  // namespace
