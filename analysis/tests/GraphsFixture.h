// The analysis graph windows on the headless desktop: the display's data
// file in a scratch folder, an analysis method with its graphs placed in
// "Analysis1", the result matrix, and sweeps whose function values the test
// gives directly, stored, scaled and drawn as a run does after each sweep.
#pragma once

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRunDraw.h"
#include "analysis/OnlineRunState.h"
#include "analysis/ParametricPlot.h"
#include "analysis/tests/AnalysisFixture.h"
#include "display/tests/DisplayFixture.h"
#include "platform/Png.h"
#include "platform/tests/PictureFolder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class GraphsFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    ResultSettings(100, 32);
    Settings_Setup.MultiChannels = 1;
    Settings_Setup.OnlineFont = int16_t(Helvetica_Graphics);
    Settings_Setup.OnlineFontSize = 10;
    Settings_Setup.Graph1Show = true;
    Settings_Setup.Graph1Left = 20;
    Settings_Setup.Graph1Top = 40;
    Settings_Setup.Graph1Width = 400;
    Settings_Setup.Graph1Height = 300;
    Settings_Setup.Graph2Show = false;
    Settings_Setup.OsciBackRGB = RGBColor_Setup{0xFFFF, 0xFFFF, 0xFFFF};
    Settings_Setup.GridRGB = RGBColor_Setup{0, 0, 0};
    Settings_Setup.CompressVectors = false;
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
    InitModule_ParametricPlot();
    InitModule_OnlineGraphs();
    ActiveGraphIndex_OnlineBase = 0;
    // The analysis tree lives in the buffers the desk has just made.
    tree = std::make_unique<AnalysisTree>();
    series = NewSeries(1.0);
  }
  void TearDown() override {
    Shutdown_OnlineGraphs();
    tree.reset();
    Shutdown_ParametricPlot();
    Shutdown_OnlineRun();
    DisplayFixture::TearDown();
  }

  void OpenWindows() {
    ASSERT_TRUE(Initialize_OnlineGraphs());
    RunLoop();
  }

  // Graph g plots function y against x with markers only, both axes in the
  // given modes, without nice values.
  AnalysisGraphRecord& Graph(int32_t g, uint8_t xMode, uint8_t yMode, int16_t x = 1, int16_t y = 2) {
    while (Entries_Tree(tree->method) < std::max(x, y)) tree->Add(AnalysisFunctionKind::Constant);
    tree->Plot(g, 0, x, y);
    AnalysisGraphRecord& graph = tree->method->graphs[g];
    graph.overlay = false;
    for (AxisScalingRecord* a : {&graph.xScaling, &graph.yScaling}) {
      a->niceValues = false;
      a->ticCount = 5;
      a->min = 0;
      a->max = 1;
    }
    graph.xScaling.mode = xMode;
    graph.yScaling.mode = yMode;
    GraphEntryRecord& e = graph.entries[0];
    e.connect = false;
    e.marker = static_cast<uint8_t>(GraphMarkerKind::Square);
    e.markerSize = 4;
    e.color = RGBColor{0xFFFF, 0, 0};
    return graph;
  }

  // One sweep whose functions 1, 2, ... give the values.
  void Sweep(const std::vector<double>& values, bool first, bool last = false) {
    ++sweepIndex;
    if (first) sweepIndex = 1;
    StartSweep_OnlineRun();
    for (double v : values) {
      AnalysisFunctionRecord f{};
      PutInMatrix_OnlineRun(f, v, false, "v", "");
    }
    SetLastShown_OnlineRun(series, sweepIndex);
    DoDraw_OnlineRun(series, nullptr, sweepIndex, first, false, last, false, true, 1, 2);
    onlinerun::Cleared = false;
  }

  static const AnalysisGraphDescription& D(int32_t g) { return GraphDescr_OnlineGraphs[g]; }

  Surface Picture(const char* name) {
    RunLoop();
    EXPECT_TRUE(pictures.SaveScreen(name));
    Surface image;
    EXPECT_EQ(ReadPng_Surface(pictures.Path(name).c_str(), image), 0) << Error_Png;
    return image;
  }
  // The screen rectangle of a world rectangle of graph g's plot area.
  static Rect ScreenRect(int32_t g, double x0, double y0, double x1, double y1) {
    int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
    WindowToGlobal_Graphics(D(g).graph.plotArea, x0, y0, h0, v0);
    WindowToGlobal_Graphics(D(g).graph.plotArea, x1, y1, h1, v1);
    return Rect{std::min(h0, h1), std::min(v0, v1), std::max(h0, h1) + 1, std::max(v0, v1) + 1};
  }

  std::unique_ptr<AnalysisTree> tree;
  TreeNode series = nullptr;
  int32_t sweepIndex = 0;
  PictureFolder_Test pictures;
};
