// Whole renders: written as PNG for a look, and one compared with a golden
// image (a font-free drawing, so that it does not change with FreeType).
#include <cmath>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "base/Strings.h"
#include "platform/Png.h"
#include "shell/FastGraph.h"
#include "shell/Graph.h"
#include "shell/GraphPoly.h"
#include "platform/tests/PictureFolder.h"

namespace {

class Render : public GraphicsFixture {
 protected:
  // Every test draws on a 480 by 320 surface, and the golden image must be the same size or the
  // size checks stop the comparison.
  void SetUp() override { Open(480, 320); }
  // The PNG is written before any check; a write error fails the expectation with Error_Png shown,
  // but the test goes on.
  std::string Save(const char* name) {
    const std::string path = pictures.Path(name);
    EXPECT_EQ(WritePng_Surface(surface, path.c_str()), 0) << Error_Png;
    return path;
  }
  PictureFolder_Test pictures;
};

TEST_F(Render, GraphWithTracesAndScaleBars) {
  GraphRecord g;
  double px0 = 0.15, py0 = 0.15, px1 = 0.95, py1 = 0.85;
  // The plot box covers 0.15 to 0.95 across and 0.15 to 0.85 up as fractions; the test stops here
  // because everything below draws into g.
  ASSERT_TRUE(Total_Graph(g, root, 0, px0, py0, px1, py1, 0, -2, 0.02, 2, 0, 0, 0, 0, 5, 5, "Time", "Current",
                          "s", "A", kHelvetica_Font, 14, kHelvetica_Font, 10));
  double lo = 0, hi = 0.02;
  int32_t ticks = 0;
  // lo and hi are rounded in place and a tick count for about 5 divisions comes back, so the
  // rescale below uses the rounded range.
  NiceValues_Graph(lo, hi, 5, ticks);
  g.xAxis.tickCount = ticks;
  g.xAxis.gridOn = true;
  g.yAxis.gridOn = true;
  g.xAxis.gridColor = {0xA000, 0xA000, 0xA000};
  g.yAxis.gridColor = {0xA000, 0xA000, 0xA000};
  Assign_Strings(g.title1.text, "Step response");
  // The x range comes from the rounded values and y stays at -2 to 2; this runs before DrawGraph
  // so the axes show it.
  RescaleGraphWindow_Graph(g, lo, -2, hi, 2, 0, 0);
  DrawGraph_Graph(g);
  std::vector<float> trace(200000);
  // The trace decays by exp(-2), about 0.135, by the last sample, with a small fast ripple on top;
  // 200000 samples are far more than the 480 pixel columns.
  for (std::size_t i = 0; i < trace.size(); ++i)
    trace[i] = float(1.5 * std::sin(i * 6e-5) * std::exp(-double(i) * 1e-5) + 0.05 * std::sin(i * 0.7));
  SetRGBForeColor_Graphics(g.plotArea, Blue_Graphics);
  PolylineReal_GraphPoly(g.plotArea, 0, 0, 0.02, trace.data(), int32_t(trace.size()), true, false, false);
  std::vector<double> sparse(40);
  // The points rise 0.07 apiece, from -1.5 to -1.5 + 0.07 * 39 = 1.23.
  for (std::size_t i = 0; i < sparse.size(); ++i) sparse[i] = -1.5 + 0.07 * double(i);
  SetRGBForeColor_Graphics(g.plotArea, Red_Graphics);
  SetMarker_Graphics(g.plotArea, 3);
  PolylineLongReal_GraphPoly(g.plotArea, 1, 0, 0.02, sparse.data(), 40, true, true, false);
  SetRGBForeColor_Graphics(g.plotArea, Black_Graphics);
  DrawScaleBar_Graph(g.plotArea, 0, 0.75, 0.1, 0.2, 0.25, "s", " A", 6, 6);
  const std::string path = Save("qb_render_graph.png");
  // The image is only saved for a look, so this ink count is the only check that the graph drew
  // anything.
  EXPECT_GT(Ink(), 3000);
}

TEST_F(Render, MarkersAndShapesMatchTheGolden) {
  // Six by four units make each cell of the six-column, three-row marker grid one unit wide, and
  // +0.5 centers a marker in its cell.
  SetScaling_Graphics(root, 0, 0, 6, 4);
  for (int32_t kind = 0; kind <= 5; ++kind) {
    SetMarker_Graphics(root, kind);
    SetMarkerSize_Graphics(root, 6);
    for (int32_t row = 0; row < 3; ++row) {
      SetLineSize_Graphics(root, row + 1);
      Marker_Graphics(root, kind + 0.5, row + 0.5);
    }
  }
  // The line size goes back to 1 so only the line type differs between the rows at y 3.2, 3.4, 3.6
  // and 3.8.
  SetLineSize_Graphics(root, 1);
  for (int32_t type = 0; type < 4; ++type) {
    SetLineType_Graphics(root, type);
    Line_Graphics(root, 0.2, 3.2 + 0.2 * type, 5.8, 3.2 + 0.2 * type);
  }
  // Type 0 is restored so the border rectangle is not drawn with the last dash type.
  SetLineType_Graphics(root, 0);
  SetRGBForeColor_Graphics(root, Green_Graphics);
  Rectangle_Graphics(root, 0.05, 0.05, 5.95, 3.95);
  const std::string path = Save("qb_render_markers.png");
  Surface golden;
  // The render is saved first, so its path can be named when the golden is missing.
  ASSERT_EQ(ReadPng_Surface(QB_SOURCE_DIR "/shell/tests/data/markers_golden.png", golden), 0) << "golden missing: " << path;
  ASSERT_EQ(golden.width, surface.width);
  ASSERT_EQ(golden.height, surface.height);
  int differing = 0;
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x) differing += GetPixel_Surface(golden, x, y) != At(x, y);
  EXPECT_EQ(differing, 0);
}

}  // namespace
