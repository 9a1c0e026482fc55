// The analysis graphs: ranges by scaling mode, wrapped pages, shared X axes,
// what a sweep draws, and the windows' cells, labels and pictures.
#include "analysis/tests/GraphsFixture.h"
#include "dialog/ModDialogTools.h"
#include "shell/GraphicsOutput.h"
#include "shell/Mouse.h"
#include "shell/Shell.h"

#include <gtest/gtest.h>

namespace {

using Kind = AnalysisFunctionKind;

struct RangeCase {
  const char* name;
  bool includeZero;
  double lo[3], hi[3];
};

class GraphScaling : public GraphsFixture {};

// X in "Auto after each Sweep" over the values 1, 3, 2: equal limits are
// widened by a tenth; zero joins the range when asked.
TEST_F(GraphScaling, AutoAfterEachSweepRangesAndOnlyTheNewestPointDrawn) {
  const RangeCase cases[] = {
      {"plain", false, {0.9, 1, 1}, {1.1, 3, 3}},
      {"include zero", true, {0, 0, 0}, {1, 3, 3}},
  };
  OpenWindows();
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisGraphRecord& g = Graph(0, 2, 0);
    g.xScaling.includeZero = c.includeZero;
    const double xs[] = {1, 3, 2};
    for (int i = 0; i < 3; ++i) {
      ResetDrawOperations_OnlineRun();
      Sweep({xs[i], 0.5}, i == 0);
      EXPECT_DOUBLE_EQ(D(0).xMin, c.lo[i]) << i;
      EXPECT_DOUBLE_EQ(D(0).xMax, c.hi[i]) << i;
    }
    // The range did not change on the third sweep: one marker, no more.
    EXPECT_EQ(DrawOperations_OnlineRun(), 1);
  }
}

TEST_F(GraphScaling, AutoAfterASeriesDrawsOnlyAtTheLastSweep) {
  OpenWindows();
  Graph(0, 1, 1);
  for (int i = 0; i < 4; ++i) {
    ResetDrawOperations_OnlineRun();
    Sweep({double(i), double(10 * i)}, i == 0, i == 3);
    if (i < 3) {
      EXPECT_EQ(DrawOperations_OnlineRun(), 0) << i;
    }
  }
  EXPECT_EQ(DrawOperations_OnlineRun(), 4);
  EXPECT_DOUBLE_EQ(D(0).xMin, 0);
  EXPECT_DOUBLE_EQ(D(0).xMax, 3);
  EXPECT_DOUBLE_EQ(D(0).yMax, 30);
}

TEST_F(GraphScaling, WrapAndWipeRestartsTheRowsOnTheNextPage) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.max = 10;
  g.yScaling.max = 10;
  g.wrap = 1;
  Sweep({5, 1}, true);
  Sweep({7, 1}, false);
  Sweep({12, 1}, false);
  EXPECT_DOUBLE_EQ(D(0).xMin, 10);
  EXPECT_DOUBLE_EQ(D(0).xMax, 20);
  EXPECT_EQ(HighestRow_OnlineRun(0), 0);
  EXPECT_EQ(GetResult_X_OnlineRun(0, 0, 0), 12);
}

TEST_F(GraphScaling, WrapWithoutWipeKeepsTheRows) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.max = 10;
  g.yScaling.max = 10;
  g.wrap = 2;
  Sweep({5, 1}, true);
  Sweep({12, 1}, false);
  EXPECT_DOUBLE_EQ(D(0).xMin, 10);
  EXPECT_DOUBLE_EQ(D(0).xMax, 20);
  EXPECT_EQ(HighestRow_OnlineRun(0), 1);
}

// A fixed axis from 5 to 15: the page of x = 24 is 15..25, both where the
// page is found and where it is drawn.
TEST_F(GraphScaling, AWrappedPageStartsAtTheFixedMinimum) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.min = 5;
  g.xScaling.max = 15;
  g.yScaling.max = 10;
  g.wrap = 1;
  Sweep({6, 1}, true);
  Sweep({24, 1}, false);
  EXPECT_DOUBLE_EQ(D(0).xMin, 15);
  EXPECT_DOUBLE_EQ(D(0).xMax, 25);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(D(0).graph.plotArea, x0, y0, x1, y1);
  EXPECT_DOUBLE_EQ(x0, 15);
  EXPECT_DOUBLE_EQ(x1, 25);
}

// Include zero on an axis without any valid value keeps the range it has
// instead of one from zero down to the lowest number.
TEST_F(GraphScaling, IncludeZeroWithoutValuesKeepsTheRange) {
  AnalysisGraphRecord& g = Graph(0, 0, 2);
  g.yScaling.includeZero = true;
  g.yScaling.min = -1;
  g.yScaling.max = 4;
  Sweep({1, 2}, true);
  ASSERT_DOUBLE_EQ(D(0).yMin, 0);
  ASSERT_DOUBLE_EQ(D(0).yMax, 2);
  g.yScaling.transform = static_cast<uint8_t>(AxisTransform::Log);
  Sweep({2, -5}, true);
  EXPECT_DOUBLE_EQ(D(0).yMin, 0);
  EXPECT_DOUBLE_EQ(D(0).yMax, 2);
}

TEST_F(GraphScaling, ALogAxisIgnoresValuesAtOrBelowZero) {
  AnalysisGraphRecord& g = Graph(0, 2, 0);
  g.xScaling.transform = static_cast<uint8_t>(AxisTransform::Log);
  Sweep({10, 1}, true);
  Sweep({-3, 1}, false);
  Sweep({0, 1}, false);
  Sweep({100, 1}, false);
  EXPECT_DOUBLE_EQ(D(0).xMin, 10);
  EXPECT_DOUBLE_EQ(D(0).xMax, 100);
  EXPECT_FALSE(CheckValidAxisValue_OnlineRun(0, 1));
  EXPECT_TRUE(CheckValidAxisValue_OnlineRun(0.5, 1));
}

TEST_F(GraphScaling, SharedXGivesTheGraphsOfAWindowTheirUnion) {
  OpenWindows();
  Graph(0, 2, 0, 1, 2);
  Graph(1, 2, 0, 3, 2);
  Graph(2, 2, 0, 1, 2);
  OnlineRoot_OnlineBase->graphWindow[2] = 2;
  tree->method->sharedX1 = true;
  Sweep({0, 1, 2}, true);
  Sweep({5, 1, 8}, false);
  for (int32_t g : {0, 1}) {
    EXPECT_DOUBLE_EQ(D(g).xMin, 0) << g;
    EXPECT_DOUBLE_EQ(D(g).xMax, 8) << g;
  }
  EXPECT_DOUBLE_EQ(D(2).xMax, 5);
}

TEST_F(GraphScaling, TransformsOfTheAxes) {
  struct Case {
    AxisTransform t;
    double x, y;
  } const cases[] = {
      {AxisTransform::Linear, -2, -2}, {AxisTransform::Log, 100, 2},  {AxisTransform::Inverse, 4, 0.25},
      {AxisTransform::Sqrt, 9, 3},     {AxisTransform::Square, -3, 9},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TransformToAxisType_OnlineRun(c.x, static_cast<uint8_t>(c.t)), c.y);
  EXPECT_TRUE(std::isnan(TransformToAxisType_OnlineRun(NAN, 1)));
  EXPECT_FALSE(CheckValidAxisValue_OnlineRun(-4, static_cast<uint8_t>(AxisTransform::Sqrt)));
}

class GraphWindows : public GraphsFixture {};

TEST_F(GraphWindows, ThreeGraphsStackInWindowOneAndOneFillsWindowTwo) {
  Settings_Setup.Graph2Show = true;
  OpenWindows();
  for (int32_t g = 0; g < 4; ++g) Graph(g, 2, 2);
  OnlineRoot_OnlineBase->graphWindow[3] = 2;
  int32_t columns = 0, rows = 0;
  GridSize_OnlineGraphs(1, columns, rows);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 3);
  GridSize_OnlineGraphs(2, columns, rows);
  EXPECT_EQ(rows, 1);
  Sweep({1, 2}, true);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int32_t g = 0; g < 3; ++g) {
    GetWindow_Graphics(D(g).cell, GraphDialog_OnlineGraphs(1)->Items[2]->DrawWindow, x0, y0, x1, y1);
    ASSERT_NE(D(g).cell, nullptr) << g;
  }
  EXPECT_NE(D(3).cell, nullptr);
}

TEST_F(GraphWindows, FourAmplifiersLayTwoColumnsOfFourRows) {
  Settings_Setup.MultiChannels = 4;
  for (int32_t g = 0; g < 8; ++g) Graph(g, 2, 2);
  int32_t columns = 0, rows = 0, column = 0, row = 0;
  GridSize_OnlineGraphs(1, columns, rows);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 4);
  ASSERT_TRUE(CellOf_OnlineGraphs(5, 5, column, row));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  tree->method->graphs[0].active = false;
  ASSERT_TRUE(CellOf_OnlineGraphs(5, 4, column, row));
  EXPECT_EQ(column, 0);
  GridSize_OnlineGraphs(1, columns, rows);
  EXPECT_EQ(columns, 1);
}

TEST_F(GraphWindows, TimeOfDayLabelsFromSixHundredSeconds) {
  struct Case {
    double min, max;
    uint8_t format;
    int16_t digits;
  } const cases[] = {{0, 599, 4, 6}, {0, 600, 6, 0}, {598, 601, 6, 6}};
  tree->Add(Kind::Time);
  tree->Add(Kind::Constant);
  tree->Plot(0, 0, 1, 2);
  for (const Case& c : cases) {
    tree->method->graphs[0].xScaling.min = c.min;
    tree->method->graphs[0].xScaling.max = c.max;
    InitGraphProperties_OnlineGraphs(*tree->method, 0);
    EXPECT_EQ(D(0).graph.xAxis.labelFormat, c.format) << c.max;
    EXPECT_EQ(D(0).graph.xAxis.digits, c.digits) << c.max;
  }
}

TEST_F(GraphWindows, OmittedUnitsOnBothAxesShowNone) {
  Graph(0, 2, 2);
  std::strcpy(GetFunction_OnlineBase(tree->method, 1)->unit, "s");
  std::strcpy(GetFunction_OnlineBase(tree->method, 2)->unit, "A");
  InitGraphProperties_OnlineGraphs(*tree->method, 0);
  EXPECT_STREQ(D(0).graph.xAxis.unit, "s");
  EXPECT_STREQ(D(0).graph.yAxis.unit, "A");
  tree->method->graphs[0].xScaling.omitUnit = tree->method->graphs[0].yScaling.omitUnit = true;
  InitGraphProperties_OnlineGraphs(*tree->method, 0);
  EXPECT_STREQ(D(0).graph.xAxis.unit, "");
  EXPECT_STREQ(D(0).graph.yAxis.unit, "");
}

TEST_F(GraphWindows, MeasureTextAddsTheDifferenceOnceThePointLeavesTheAnchor) {
  Graph(0, 2, 2);
  std::strcpy(GraphDescr_OnlineGraphs[0].graph.xAxis.unit, "s");
  std::strcpy(GraphDescr_OnlineGraphs[0].graph.yAxis.unit, "A");
  char text[256] = {};
  MeasureText_OnlineGraphs(0, 1, 2, 1, 2, text);
  EXPECT_EQ(std::string(text).find("diff:"), std::string::npos) << text;
  MeasureText_OnlineGraphs(0, 1.5, 2, 1, 2, text);
  EXPECT_NE(std::string(text).find(",   diff: "), std::string::npos) << text;
}

// A point mirrored about zero from its anchor (-2 mA to +2 mA) differs from
// it by the whole 4 mA, although the two values sum to zero.
TEST_F(GraphWindows, MeasureTextShowsTheDifferenceAcrossZero) {
  Graph(0, 2, 2);
  char text[256] = {};
  MeasureText_OnlineGraphs(0, 1, 2, 1, -2, text);
  EXPECT_NE(std::string(text).find(",   diff: "), std::string::npos) << text;
  MeasureText_OnlineGraphs(0, -3, 0, 3, 0, text);
  EXPECT_NE(std::string(text).find(",   diff: "), std::string::npos) << text;
  MeasureText_OnlineGraphs(0, 0, 0, 0, 0, text);
  EXPECT_EQ(std::string(text).find("diff:"), std::string::npos) << text;
}

TEST_F(GraphWindows, AHeightBelowTwentyKeepsTheGraphs) {
  OpenWindows();
  Graph(0, 2, 2);
  Sweep({1, 2}, true);
  GraphicsWindow cell = D(0).cell;
  ASSERT_NE(cell, nullptr);
  DialogRecord& d = *GraphDialog_OnlineGraphs(1);
  d.Items[0]->Rect.bottom = static_cast<int16_t>(d.Items[0]->Rect.top + 19);
  d.Handlers.ResizeProc(0);
  EXPECT_EQ(D(0).cell, cell);
}

// The markers of the rows land where their values say, in the entry's colour.
TEST_F(GraphWindows, MarkersAreDrawnAtTheirValues) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.max = 10;
  g.yScaling.max = 10;
  Sweep({2, 3}, true);
  Sweep({8, 7}, false);
  const Surface s = Picture("markers.png");
  const Pixel red = ToPixel(RGBColor{0xFFFF, 0, 0});
  EXPECT_GT(PixelsOf_Test(s, ScreenRect(0, 1.7, 2.7, 2.3, 3.3), red), 4);
  EXPECT_GT(PixelsOf_Test(s, ScreenRect(0, 7.7, 6.7, 8.3, 7.3), red), 4);
  EXPECT_EQ(PixelsOf_Test(s, ScreenRect(0, 4.5, 4.5, 5.5, 5.5), red), 0);
}

}  // namespace

namespace {

// Cells laid out on a printing page take their own size in pixels: the axis
// frame of each graph stays inside its cell.
TEST_F(GraphWindows, PrintedCellsKeepTheirFramesInsideThemselves) {
  OpenWindows();
  Graph(0, 2, 2);
  Graph(1, 2, 2);
  Sweep({1, 2}, true);
  GraphicsWindow page = GraphDialog_OnlineGraphs(1)->Items[2]->DrawWindow;
  SetScaling_Graphics(page, 0, 0, 1, 1);
  StartPrinting_OnlineGraphs();
  GraphInit_OnlineGraphs(page, true, false);
  for (int32_t g = 0; g < 2; ++g) {
    ASSERT_NE(D(g).graph.plotArea, nullptr) << g;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, dx = 0, dy = 0;
    GetWindow_Graphics(D(g).graph.plotArea, D(g).cell, x0, y0, x1, y1);
    GetResolution_Graphics(D(g).cell, dx, dy);
    // Room for two lines of labels below the frame and one above it.
    const double line = TextHeight_Graphics(D(g).cell) / dy;
    EXPECT_NEAR(y0 / dy, 2 * line, 2.0) << g;
    EXPECT_NEAR((1.0 - y1) / dy, line, 2.0) << g;
  }
  EndPrinting_OnlineGraphs();
  EXPECT_FALSE(Printing_OnlineGraphs);
}

}  // namespace

namespace {

// Y in "Auto after each Sweep" over overlaid curves: the first curve 0..10
// gives its range with 2 % on either side, a wider one widens it, a narrower
// one leaves it.
TEST_F(GraphScaling, TraceValuedCurvesWidenTheirAutomaticRange) {
  OpenWindows();
  for (AnalysisFunctionKind k : {AnalysisFunctionKind::TraceX, AnalysisFunctionKind::Trace}) {
    AnalysisFunctionRecord& f = tree->Add(k);
    f.cursorMode = 1;
    f.rangeFirst = 0;
    f.rangeCount = 101;
  }
  tree->Plot(0, 0, 1, 2);
  AnalysisGraphRecord& g = tree->method->graphs[0];
  g.overlay = false;
  g.overlaySweeps = true;
  g.xScaling.mode = 0;
  g.xScaling.min = 0;
  g.xScaling.max = 0.01;
  g.yScaling.mode = 2;
  g.yScaling.niceValues = false;
  const double tops[3][2] = {{0, 10}, {0, 12}, {2, 8}};
  const double expected[3][2] = {{-0.2, 10.2}, {-0.24, 12.24}, {-0.24, 12.24}};
  for (int32_t k = 0; k < 3; ++k) {
    TreeNode sweep = NewSweep(series);
    const double lo = tops[k][0], hi = tops[k][1];
    NewTrace(sweep, Samples(101, [lo, hi](int32_t i) { return lo + (hi - lo) * i / 100.0; }), 1);
    static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->traceCount = 1;
    Sweep({0, 0}, k == 0);
    EXPECT_NEAR(D(0).yMin, expected[k][0], 1e-6) << k;
    EXPECT_NEAR(D(0).yMax, expected[k][1], 1e-6) << k;
  }
}

}  // namespace

namespace {

// The notebook's last line, each time the measuring loop hands a step to
// the program's periodic work while the pointer is the cross-hair.
std::vector<std::string> LinesWhileMeasuring;
BufferHandle NotebookOfTheTest = nullptr;
void WatchTheNotebook(TerminalHandle, DialogPtr, EventCode&, uint8_t&, ModifierSet&, bool) {
  if (GetCursorShape_Mouse() != CursorShape::CrossHair || NotebookOfTheTest == nullptr) return;
  const std::vector<std::string> lines = NotebookLines_DialogTest(NotebookOfTheTest);
  if (!lines.empty()) LinesWhileMeasuring.push_back(lines.back());
}

// A drag in a graph writes one notebook line: the point where the button
// came up and its difference to where it went down. The line is there while
// the button is still down and follows the pointer.
TEST_F(GraphWindows, MeasuringADragWritesOneLineWithTheDifference) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.max = 10;
  g.yScaling.max = 10;
  Sweep({2, 3}, true);
  Sweep({8, 7}, false);
  DialogRecord& d = *GraphDialog_OnlineGraphs(1);
  ActiveDialogPtr_6 = &d;
  ActiveTerminal_5 = d.Terminal;
  BringToFront_ModDialog(&d);
  RunLoop();
  int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
  WindowToGlobal_Graphics(D(0).graph.plotArea, 2, 3, h0, v0);
  WindowToGlobal_Graphics(D(0).graph.plotArea, 6, 7, h1, v1);
  const size_t before = NotebookLines().size();
  NotebookOfTheTest = list;
  const TextBuffer notebook = List_Shell;
  List_Shell = list;  // the notebook whose last line the measuring replaces
  LinesWhileMeasuring.clear();
  const FilterProc_ModDialog saved = UserEventFilter_ModDialogTools;
  UserEventFilter_ModDialogTools = WatchTheNotebook;
  Script("wait 600\ndown " + std::to_string(h0) + " " + std::to_string(v0) + "\nwait 50\nmove " +
         std::to_string(h1) + " " + std::to_string(v1) + "\nwait 300\nup " + std::to_string(h1) + " " +
         std::to_string(v1) + "\n");
  RunLoop();
  UserEventFilter_ModDialogTools = saved;
  NotebookOfTheTest = nullptr;
  List_Shell = notebook;
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_NE(lines.back().find(",   diff: "), std::string::npos) << lines.back();
  // While the button was down the line stood already, first at the anchor
  // alone, then with the difference of the point reached.
  const auto shown = [](const std::string& line) {
    return line.rfind("  ", 0) == 0 && line.find(",  ") != std::string::npos;
  };
  bool anchor = false, moved = false;
  for (const std::string& line : LinesWhileMeasuring) {
    if (!shown(line)) continue;
    (line.find("diff:") == std::string::npos ? anchor : moved) = true;
  }
  EXPECT_TRUE(anchor);
  EXPECT_TRUE(moved);
}

}  // namespace

namespace {

TEST_F(GraphWindows, CopyingAWindowWithoutACurrentSeriesDoesNothing) {
  OpenWindows();
  Graph(0, 2, 2);
  Sweep({1, 2}, true);
  TreeNode const shownGroup = h().group, shownSeries = h().series;
  h().group = nullptr;
  h().series = nullptr;
  ResetDrawOperations_OnlineRun();
  ToClipboard_OnlineGraphs(1);
  EXPECT_EQ(DrawOperations_OnlineRun(), 0);
  h().group = group;
  h().series = series;
  ToClipboard_OnlineGraphs(1);
  EXPECT_GT(DrawOperations_OnlineRun(), 0);
  h().group = shownGroup;
  h().series = shownSeries;
}

}  // namespace

namespace {

// A sorted entry whose new X sinks to the front redraws every row.
TEST_F(GraphScaling, ASortedEntryMovingToTheFrontRedrawsAllRows) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.max = 10;
  g.yScaling.max = 10;
  g.sort = true;
  Sweep({2, 1}, true);
  Sweep({3, 1}, false);
  ResetDrawOperations_OnlineRun();
  Sweep({1, 1}, false);
  EXPECT_EQ(GetResult_X_OnlineRun(0, 0, 0), 1);
  EXPECT_EQ(DrawOperations_OnlineRun(), 3);
}

// A redraw after another method became current draws each graph with the
// method whose results it holds.
TEST_F(GraphScaling, ARedrawUsesTheMethodTheRowsCameFrom) {
  OpenWindows();
  AnalysisGraphRecord& g = Graph(0, 0, 0);
  g.xScaling.max = 10;
  g.yScaling.max = 10;
  Sweep({2, 3}, true);
  Sweep({4, 5}, false);
  AnalysisMethodRecord* first = tree->method;
  auto* other = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
  for (AnalysisGraphRecord& graph : other->graphs) graph = AnalysisGraphRecord{};
  OnlineMethod_OnlineBase = other;
  ResetDrawOperations_OnlineRun();
  DrawLast_OnlineRun(1);
  EXPECT_EQ(DrawOperations_OnlineRun(), 2);
  EXPECT_EQ(OnlineMethod_OnlineBase, other);
  OnlineMethod_OnlineBase = first;
}

TEST_F(GraphScaling, PrintingASeriesWithoutSweepsDrawsNothing) {
  OpenWindows();
  Graph(0, 2, 2);
  ResetDrawOperations_OnlineRun();
  PrintGraph_OnlineRun(series, GraphDialog_OnlineGraphs(1)->Items[2]->DrawWindow, 1);
  PrintGraph_OnlineRun(nullptr, GraphDialog_OnlineGraphs(1)->Items[2]->DrawWindow, 1);
  EXPECT_EQ(DrawOperations_OnlineRun(), 0);
}

}  // namespace
