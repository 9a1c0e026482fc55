/*
 * Tests the polyline code in `GraphPoly`, which draws sampled data into a window and keeps the
 * drawn shape in numbered slots so that `Draw_GraphPoly` can redraw it. Each slot holds pairs of
 * int16 entries. In vector mode a pair is a point's column and row. In block mode, where many
 * samples share a pixel column, a pair is that column's two row extremes. The tests cover the
 * switch between the modes, that every sample of a block column counts, that a redraw reproduces
 * the streamed picture, NaN gaps, clipping, y limits, single samples, picture devices and invalid
 * slots.
 */
#include "shell/GraphPoly.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "GraphicsFixture.h"

namespace {

class GraphPoly : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    // 102 pixels wide: the x range 0..1 spans 100 pixels (x factor 100).
    area = CreateWindowInt_Graphics(root, 0, 0, 102, 100);
    ASSERT_NE(area, nullptr);
  }
  const PolylineSlot& Slot(int32_t i) const { return area->slots[i]; }
  // Returns half `k` (0 or 1) of entry `i`; the meaning of the pair depends on the slot's mode.
  int16_t Entry(int32_t slot, int32_t i, int32_t k) const { return Slot(slot).points[2 * i + k]; }
  GraphicsWindow area = nullptr;
};

TEST_F(GraphPoly, MillionSamplesGoIntoBlocksOfWholeColumns) {
  // One million samples over 98 pixels is far denser than one per column, so the slot is in block
  // mode. It begins one past the window's left edge (51) and holds 99 entries.
  GraphicsWindow wide = CreateWindowInt_Graphics(root, 50, 0, 150, 100);  // C = 101, x range over 98 pixels
  std::vector<float> s(1000000);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(0.5 + 0.4 * std::sin(i * 1e-4));
  PolylineReal_GraphPoly(wide, 0, 0, 1, s.data(), int32_t(s.size()), true, false, false);
  const PolylineSlot& slot = wide->slots[0];
  EXPECT_FALSE(slot.vectorMode);
  EXPECT_EQ(slot.startColumn, 51);
  EXPECT_LE(slot.count, 101);
  EXPECT_EQ(slot.count, 99);  // 98 blocks of 10204 samples and one of 8008
  EXPECT_GT(Ink(), 98);
}

// Columns of 600 samples (blocks): a sample anywhere in a column, inside the
// whole vectors or after them, shapes the column as it would as its first
// sample, and a NaN sample is passed over unless it comes first.
template <class T>
std::vector<int16_t> BlockEntries(GraphicsWindow area, const std::vector<T>& s) {
  // Only the matching `if constexpr` branch is compiled, so each sample type reaches its own
  // polyline routine. A copy of the 2 × count entries is returned.
  const int32_t n = int32_t(s.size());
  if constexpr (std::is_same_v<T, float>) PolylineReal_GraphPoly(area, 0, 0, 1, s.data(), n, true, false, false);
  if constexpr (std::is_same_v<T, double>) PolylineLongReal_GraphPoly(area, 0, 0, 1, s.data(), n, true, false, false);
  if constexpr (std::is_same_v<T, int16_t>) PolylineInt16_GraphPoly(area, 0, 0, 1, s.data(), n, true, false, false);
  const PolylineSlot& slot = area->slots[0];
  return std::vector<int16_t>(slot.points, slot.points + 2 * slot.count);
}

template <class T>
void CheckColumnExtremes(GraphicsWindow area) {
  // 100 columns of 600 samples each. The spikes go into column 10.
  constexpr int32_t kPerColumn = 600, kColumn = 10;
  SetScaling_Graphics(area, 0, -1, 1, 1);
  SetScalingInt_Graphics(area, 0, -100, 1, 100);
  // Int16 samples use a unit of 100, matching the integer scaling of -100..100, so every type
  // draws the same sine curve.
  const double unit = std::is_same_v<T, int16_t> ? 100.0 : 1.0;
  std::vector<T> base(100 * kPerColumn);
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = T(unit * 0.5 * std::sin(double(i) * 7e-3));
  const std::vector<int16_t> plain = BlockEntries(area, base);
  ASSERT_FALSE(area->slots[0].vectorMode);
  std::vector<T> spikes = {T(0.9 * unit), T(-0.9 * unit)};
  if constexpr (!std::is_same_v<T, int16_t>) {
    spikes.push_back(std::numeric_limits<T>::infinity());
    spikes.push_back(-std::numeric_limits<T>::infinity());
    spikes.push_back(std::numeric_limits<T>::quiet_NaN());
  }
  const int32_t first = kColumn * kPerColumn;
  for (const T spike : spikes) {
    std::vector<T> s = base;
    s[first] = spike;
    const std::vector<int16_t> atFirst = BlockEntries(area, s);
    // `spike != spike` holds only for NaN. A NaN as a column's first sample marks that column
    // invalid, while a finite spike there must change the entries.
    if (spike != spike) {
      EXPECT_EQ(atFirst[2 * kColumn], kInvalid_GraphPoly);
    } else {
      EXPECT_NE(atFirst, plain) << double(spike);
    }
    // Every position is tried within 40 samples of the column's edges, and every 17th in between.
    // A finite spike anywhere must give the entries it gives as the first sample; a NaN elsewhere
    // must change nothing.
    for (int32_t p = 1; p < kPerColumn; p += p < 40 || p > 560 ? 1 : 17) {
      s = base;
      s[first + p] = spike;
      EXPECT_EQ(BlockEntries(area, s), spike == spike ? atFirst : plain) << double(spike) << " at " << p;
    }
  }
}

TEST_F(GraphPoly, EverySampleOfABlockColumnCountsWherever) {
  CheckColumnExtremes<float>(area);
  CheckColumnExtremes<double>(area);
  CheckColumnExtremes<int16_t>(area);
}

// Columns of many samples are stroked while they are read, each joined to
// the one before: the picture is the one a redraw from the slot's entries
// gives, on the screen and in a picture, with markers, gaps and either
// direction.
TEST_F(GraphPoly, BlockColumnsDrawWhatTheirEntriesRedraw) {
  // 1024 samples a column; every third column lifted clear of its
  // neighbours, so that joins stretch the columns around it.
  constexpr std::size_t kPerColumn = 1024;
  std::vector<float> s(100 * kPerColumn);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = float(0.4 + 0.3 * std::sin(double(i) * 3e-5) + (i / kPerColumn % 3 == 0 ? 0.15 : 0));
  // Columns 20 to 22 are NaN, leaving a gap in the trace.
  for (std::size_t i = 20 * kPerColumn; i < 23 * kPerColumn; ++i) s[i] = NAN;
  struct Case {
    int32_t device;
    bool markers;
    double xStart, xSpan;
  };
  // Device 0 is the screen and device 3 a picture device. The cases mix markers and also run the
  // samples right to left (start 1, span -1).
  const Case cases[] = {{0, false, 0, 1}, {0, true, 0, 1}, {3, false, 0, 1}, {0, false, 1, -1}, {3, true, 1, -1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetOutputDevice_Graphics(root, c.device, {}));
    EraseRect_Painter(port, surface.Bounds());
    PolylineReal_GraphPoly(area, 2, c.xStart, c.xSpan, s.data(), int32_t(s.size()), true, c.markers, false);
    ASSERT_FALSE(Slot(2).vectorMode);
    ASSERT_GE(Slot(2).count, 99);
    // The streamed picture is kept, the surface is erased, and the slot is redrawn; not a single
    // pixel may differ.
    const std::vector<Pixel> drawn = surface.pixels;
    EraseRect_Painter(port, surface.Bounds());
    Draw_GraphPoly(area, 2);
    ASSERT_EQ(surface.pixels.size(), drawn.size());
    int32_t differing = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) differing += surface.pixels[i] != drawn[i];
    EXPECT_EQ(differing, 0) << c.device << " " << c.markers << " " << c.xSpan;
    EXPECT_GT(Ink(), 100 * 3);
    SetOutputDevice_Graphics(root, 0, {});
  }
}

TEST_F(GraphPoly, TwoSamplesPerColumnTouchTheirNeighbours) {
  // 200 samples over 100 columns, two per column: each column's range must reach within one row of
  // the next, so the trace stays joined.
  std::vector<double> s(200);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.5 + 0.45 * std::sin(i * 0.2);
  PolylineLongReal_GraphPoly(area, 1, 0, 1, s.data(), 200, true, false, false);
  const PolylineSlot& slot = Slot(1);
  ASSERT_FALSE(slot.vectorMode);
  EXPECT_GE(slot.count, 99);
  EXPECT_LE(slot.count, 101);
  for (int32_t i = 0; i + 1 < slot.count; ++i) {
    const int32_t lo0 = std::min(Entry(1, i, 0), Entry(1, i, 1)), hi0 = std::max(Entry(1, i, 0), Entry(1, i, 1));
    const int32_t lo1 = std::min(Entry(1, i + 1, 0), Entry(1, i + 1, 1)),
                  hi1 = std::max(Entry(1, i + 1, 0), Entry(1, i + 1, 1));
    EXPECT_LE(lo1, hi0 + 1) << "column " << i;
    EXPECT_LE(lo0, hi1 + 1) << "column " << i;
  }
  // The drawn trace has no gap: every column between the ends holds ink.
  for (int32_t x = slot.startColumn; x < slot.startColumn + slot.count; ++x)
    EXPECT_GT(Count(kBlackPixel, {x, 0, x + 1, 100}), 0) << x;
}

TEST_F(GraphPoly, SparseSamplesAreVectors) {
  // 50 samples across 100 pixels is sparse enough for vector mode. The first points fall at
  // columns 1 and 3.
  std::vector<float> s(50, 0.5f);
  PolylineReal_GraphPoly(area, 2, 0, 1, s.data(), 50, true, false, false);
  EXPECT_TRUE(Slot(2).vectorMode);
  EXPECT_EQ(Slot(2).count, 49);
  EXPECT_EQ(Entry(2, 0, 0), 1);
  EXPECT_EQ(Entry(2, 1, 0), 3);
}

TEST_F(GraphPoly, VectorThresholdSitsAt0_99997) {
  // With a factor of 1 and two samples, spans of twice 0.99997 and twice 0.99998 fall on either
  // side of the switch to vector mode.
  SetScaling_Graphics(area, 0, 0, 100, 1);  // x factor 1
  const float s[2] = {0.5f, 0.5f};
  struct Case {
    double span;
    bool vector;
  };
  for (const Case c : {Case{2 * 0.99997, false}, Case{2 * 0.99998, true}, Case{2.0, true}}) {
    PolylineReal_GraphPoly(area, 3, 0, c.span, s, 2, true, false, false);
    EXPECT_EQ(Slot(3).vectorMode, c.vector) << c.span;
  }
}

TEST_F(GraphPoly, NaNBreaksTheLine) {
  std::vector<float> s(50, 0.5f);
  // The NaN makes entry 25's row invalid. There is no ink right of points 24 and 25, while the
  // segment after 22 and the one after 26 are drawn.
  s[25] = NAN;
  PolylineReal_GraphPoly(area, 0, 0, 1, s.data(), 50, true, false, false);
  EXPECT_EQ(Entry(0, 25, 1), kInvalid_GraphPoly);
  const int32_t row = Entry(0, 0, 1);
  EXPECT_EQ(At(Entry(0, 22, 0) + 1, row), kBlackPixel);
  EXPECT_EQ(At(Entry(0, 24, 0) + 1, row), kWhitePixel);
  EXPECT_EQ(At(Entry(0, 25, 0) + 1, row), kWhitePixel);
  EXPECT_EQ(At(Entry(0, 26, 0) + 1, row), kBlackPixel);
}

TEST_F(GraphPoly, ClippingOnTheLeftAndNothingFromTheRight) {
  std::vector<float> s(300, 0.5f);
  // The data begins half a span left of the area and is clipped, so the slot starts within one
  // column of the area's left edge.
  PolylineReal_GraphPoly(area, 0, -0.5, 1.5, s.data(), 300, true, false, false);
  EXPECT_LE(std::abs(Slot(0).startColumn - area->left), 1);
  EXPECT_GT(Slot(0).count, 0);
  EraseRect_Painter(port, surface.Bounds());
  // Data starting at x = 2 lies wholly to the right of the area, so no entries are made and
  // nothing is drawn.
  PolylineReal_GraphPoly(area, 1, 2, 1, s.data(), 300, true, false, false);
  EXPECT_EQ(Slot(1).count, 0);
  EXPECT_EQ(Ink(), 0);
  // Descending data starting left of the area draw nothing either.
  PolylineReal_GraphPoly(area, 1, -1, -1, s.data(), 300, true, false, false);
  EXPECT_EQ(Ink(), 0);
}

TEST_F(GraphPoly, YLimitsHoldValuesOnTheLimitRows) {
  SetPolylineYLimits_GraphPoly(area, 4, 0.2, 0.8);
  std::vector<float> s(50);
  // Samples alternate between -5 and 5, far outside the 0.2..0.8 limits, so every entry must land
  // on one of the two limit rows.
  for (int i = 0; i < 50; ++i) s[i] = i % 2 ? 5.f : -5.f;
  PolylineReal_GraphPoly(area, 4, 0, 1, s.data(), 50, true, false, false);
  int32_t low = 0, high = 0;
  WindowToLocal_Graphics(area, 0, 0.2, low, low);
  WindowToLocal_Graphics(area, 0, 0.8, high, high);
  for (int32_t i = 0; i <= Slot(4).count; ++i) EXPECT_EQ(Entry(4, i, 1), i % 2 ? high : low) << i;
  // Equal limits of 0 reset them to ±32766, so the 5 sample then lands more than 300 rows above
  // the top.
  SetPolylineYLimits_GraphPoly(area, 4, 0, 0);
  EXPECT_EQ(Slot(4).yLimits[0], 32766);
  EXPECT_EQ(Slot(4).yLimits[1], -32766);
  PolylineReal_GraphPoly(area, 4, 0, 1, s.data(), 50, true, false, false);
  EXPECT_LT(Entry(4, 1, 1), -300);
}

TEST_F(GraphPoly, SingleSampleRules) {
  const float f = 0.5f;
  const int16_t i16 = 0;
  SetMarker_Graphics(area, 1);
  // One sample with lines only draws nothing. With markers it draws marker 1's 17 pixels and puts
  // the slot in vector mode.
  PolylineReal_GraphPoly(area, 0, 0.5, 0.01, &f, 1, true, false, false);
  EXPECT_EQ(Ink(), 0);
  PolylineReal_GraphPoly(area, 0, 0.5, 0.01, &f, 1, false, true, false);
  EXPECT_EQ(Ink(), 17);
  EXPECT_TRUE(Slot(0).vectorMode);
  EraseRect_Painter(port, surface.Bounds());
  // A single int16 sample with both flags set still turns the slot's lines off.
  PolylineInt16_GraphPoly(area, 1, 0, 1, &i16, 1, true, true, false);
  EXPECT_EQ(Ink(), 17);
  EXPECT_FALSE(Slot(1).lines);
}

TEST_F(GraphPoly, ColumnsSlantOnPictureDevices) {
  std::vector<float> s(200);
  // Samples alternate between 0.2 and 0.8, so each column spans the whole gap from row 20 to row
  // 80.
  for (int i = 0; i < 200; ++i) s[i] = i % 2 ? 0.8f : 0.2f;
  PolylineReal_GraphPoly(area, 0, 0, 1, s.data(), 200, true, false, false);
  // The last column's segment: straight on the screen, ending one column on
  // in a picture.
  const int32_t x = Slot(0).startColumn + Slot(0).count - 1;
  EXPECT_EQ(At(x, 50), kBlackPixel);
  EXPECT_EQ(At(x + 1, 30), kWhitePixel);
  EraseRect_Painter(port, surface.Bounds());
  ASSERT_TRUE(SetOutputDevice_Graphics(root, 3, {}));
  Draw_GraphPoly(area, 0);
  SetOutputDevice_Graphics(root, 0, {});
  // Redrawn on device 3, the last column's segment slants into the next column instead of standing
  // straight.
  EXPECT_EQ(At(x, 70), kBlackPixel);
  EXPECT_EQ(At(x + 1, 30), kBlackPixel);
  EXPECT_EQ(At(x, 30), kBlackPixel);  // drawn by the column before, which also slants
}

TEST_F(GraphPoly, RedrawClearAndBadSlots) {
  std::vector<float> s(50, 0.5f);
  // Slot 40 and slot -1 are refused and draw nothing, while 39 is accepted.
  PolylineReal_GraphPoly(area, 40, 0, 1, s.data(), 50, true, false, false);
  PolylineReal_GraphPoly(area, -1, 0, 1, s.data(), 50, true, false, false);
  EXPECT_EQ(Ink(), 0);
  PolylineReal_GraphPoly(area, 39, 0, 1, s.data(), 50, true, false, false);
  const int ink = Ink();
  EraseRect_Painter(port, surface.Bounds());
  Draw_GraphPoly(area, 39);
  EXPECT_EQ(Ink(), ink);
  Clear_GraphPoly(area, 39);
  EraseRect_Painter(port, surface.Bounds());
  Draw_GraphPoly(area, 39);
  EXPECT_EQ(Ink(), 0);
  // A zero count or null samples draw nothing.
  PolylineReal_GraphPoly(area, 0, 0, 1, s.data(), 0, true, false, false);
  PolylineReal_GraphPoly(area, 0, 0, 1, nullptr, 50, true, false, false);
  EXPECT_EQ(Ink(), 0);
}

TEST_F(GraphPoly, PolyvectorsSkipInvalidPointsAndMarkerLists) {
  const double x[4] = {0, 0.5, NAN, 1};
  const double y[4] = {0.5, 0.5, 0.5, 0.5};
  // The NaN x at index 2 drops that point and breaks the path: the segment from 0 to 0.5 is drawn,
  // but nothing is drawn between 0.5 and 1.
  PolyvectorLongReal_GraphPoly(area, x, y, 4, false);
  EXPECT_EQ(At(1, 50), kBlackPixel);
  EXPECT_EQ(At(51, 50), kBlackPixel);
  EXPECT_EQ(At(75, 50), kWhitePixel);
  EraseRect_Painter(port, surface.Bounds());
  SetMarker_Graphics(area, 1);
  // The invalid point gets no marker either. The markers at 0.5 and 1 show at row 46.
  MarkerListLongReal_GraphPoly(area, x, y, 4, false);
  EXPECT_EQ(At(51, 46), kBlackPixel);
  EXPECT_EQ(At(101, 46), kBlackPixel);
  const int16_t ix[2] = {-32767, 32767}, iy[2] = {0, 0};
  EraseRect_Painter(port, surface.Bounds());
  // The int16 extremes are clipped to the area, and the line still crosses it from column 1 to
  // column 100.
  PolyvectorInt16_GraphPoly(area, ix, iy, 2, false);
  EXPECT_EQ(At(1, 50), kBlackPixel);
  EXPECT_EQ(At(100, 50), kBlackPixel);
}

}  // namespace

namespace {

TEST_F(GraphPoly, TinyStepsAndWildPositionsDrawNothingAndStayDefined) {
  std::vector<float> s(100, 0.5f);
  // Spans and starts that are tiny, huge, NaN or infinite leave the slot empty and put no ink on
  // the screen.
  PolylineReal_GraphPoly(area, 0, -1e300, 1e-300, s.data(), 100, true, false, false);
  PolylineReal_GraphPoly(area, 0, 1e300, 1, s.data(), 100, true, false, false);
  PolylineReal_GraphPoly(area, 0, NAN, 1, s.data(), 100, true, false, false);
  PolylineReal_GraphPoly(area, 0, 0, INFINITY, s.data(), 100, true, false, false);
  EXPECT_EQ(Slot(0).count, 0);
  EXPECT_EQ(Ink(), 0);
  const double wild[2] = {1e12, -1e12};
  const double ys[2] = {0.5, 0.5};
  // Points a trillion units out on either side still give a line through the middle of the area.
  PolyvectorLongReal_GraphPoly(area, wild, ys, 2, false);
  EXPECT_EQ(At(50, 50), kBlackPixel);
}

}  // namespace
