// Page bounds, the last page, and the Y window of a slot in each scaling
// mode, with the automatic window's hysteresis and the amplifier bands.
#include "display/tests/DisplayFixture.h"

namespace {

// Runs each page and scaling test on the display fixture.
class DisplayPages : public DisplayFixture {};

// One page-bounds case: fixed chooses whether a and b go to FixedXmin/FixedXmax or to
// StartTime/EndTime.
struct BoundsCase {
  bool fixed;
  double a, b;  // FixedXmin/FixedXmax or StartTime/EndTime
  double pageWidth;
  double page;
  double start, end;
};

TEST_F(DisplayPages, PageBoundsByWindowAndPage) {
  for (const BoundsCase& c : {BoundsCase{false, 0.2, 0.6, 1.0, 3, 1.0, 1.4}, BoundsCase{true, -0.1, 0.4, 1.0, 1, -0.1, 0.4},
                              BoundsCase{false, -0.1, 0.4, 1.0, 1, 0.0, 0.4}, BoundsCase{false, 0.3, 0.3, 1.0, 1, 0.3, 0.0},
                              BoundsCase{true, 0.0, 0.1, 5.0, 61, 6.0, 6.1}}) {
    Settings_Setup.FixedXWidth = c.fixed;
    (c.fixed ? Settings_Setup.FixedXmin : Settings_Setup.StartTime) = c.a;
    (c.fixed ? Settings_Setup.FixedXmax : Settings_Setup.EndTime) = c.b;
    State_Display.PageNumber = c.page;
    TreeNode series = NewSeries(c.pageWidth);
    double start = 0, end = 0;
    PageBounds_Display(series, start, end);
    EXPECT_NEAR(start, c.start, 1e-12) << c.a << " " << c.b << " page " << c.page;
    EXPECT_NEAR(end, c.end, 1e-12) << c.a << " " << c.b << " page " << c.page;
  }
}

// The window moves to start at 0 and keeps its width of 0.2, while the page number stays at 2.5.
TEST_F(DisplayPages, AbsolutePageKeepsWidthAndPage) {
  Settings_Setup.FixedXWidth = true;
  Settings_Setup.FixedXmin = 0.1;
  Settings_Setup.FixedXmax = 0.3;
  State_Display.PageNumber = 2.5;
  AbsolutePageNumber_Display();
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedXmin, 0.0);
  EXPECT_NEAR(Settings_Setup.FixedXmax, 0.2, 1e-15);
  EXPECT_DOUBLE_EQ(State_Display.PageNumber, 2.5);
}

// The shown trace lasts 25,000 × 100 µs = 2.5 s against a 1 s window, so the last page is 2.5. The
// hidden 4 s trace does not count.
TEST_F(DisplayPages, LastPageOfTheLongestVisibleTrace) {
  Settings_Setup.FixedXWidth = false;
  Settings_Setup.StartTime = 0;
  Settings_Setup.EndTime = 1;
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, std::vector<float>(25000, 0.0f), 1);  // 2.5 s at 100 µs
  TreeNode hidden = NewTrace(sweep, std::vector<float>(40000, 0.0f), 2);
  static_cast<PulsedTrace*>(hidden)->hidden = true;
  EXPECT_DOUBLE_EQ(GetLastPage_Display(series, sweep), 2.5);
}

// The series range is 0..10 and the gain 2, so the window is 5 wide around 5 (2.5..7.5). It is
// widened by 2 % of its width, 0.1, on each side to 2.4..7.6.
TEST_F(DisplayPages, AutomaticWindowFollowsTheSeriesRangeWithHysteresis) {
  Settings_Setup.AutoYScaling = true;
  Settings_Setup.AutoGain[1] = 2;
  Settings_Setup.AutoOffset[1] = 0;
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, Samples(11, [](int32_t i) { return double(i); }), 1);
  SetYScaling_Display(series, trace, true, false);
  const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
  EXPECT_NEAR(slot.YMin, 2.4, 1e-12);
  EXPECT_NEAR(slot.YMax, 7.6, 1e-12);
  auto& t = *static_cast<PulsedTrace*>(trace);
  t.seriesYMin = -0.1;  // lo 2.45, hi 7.55: inside the margin
  t.seriesYMax = 10.1;
  EXPECT_FALSE(NewSeriesYrange_Display(trace));
  EXPECT_NEAR(slot.YMin, 2.4, 1e-12);
  t.seriesYMin = 0;  // the data leave the window: it follows
  t.seriesYMax = 20;
  // A range of 0..20 gives 5..15 at gain 2, widened by 0.2 on each side.
  EXPECT_TRUE(NewSeriesYrange_Display(trace));
  EXPECT_NEAR(slot.YMax, 15 + 0.2, 1e-12);
}

// Three sweeps hold the same constant 3 V trace, so the series has no spread. With the traces' 10
// V range, the window becomes ±0.01.
TEST_F(DisplayPages, ConstantSeriesGetsAThousandthOfItsRange) {
  Settings_Setup.AutoYScaling = true;
  TreeNode series = NewSeries(1.0);
  TreeNode trace = nullptr;
  for (int32_t k = 0; k < 3; ++k) {
    trace = NewTrace(NewSweep(series), std::vector<float>(10, 3.0f), 1);
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.yMin = t.yMax = 3.0;
    t.yRangeValid = true;
  }
  FindSeriesYrange_Display(series, trace);
  EXPECT_NEAR(static_cast<PulsedTrace*>(trace)->seriesYMin, -0.01, 1e-12);
  EXPECT_NEAR(static_cast<PulsedTrace*>(trace)->seriesYMax, 0.01, 1e-12);
}

// Slot 1 has gain 2 and offset 0.25 on a 10 V range. The frozen zero line gives -7.5..2.5; without
// it the window is -10..0.
TEST_F(DisplayPages, GainAndOffsetWithAndWithoutFrozenZeroLine) {
  Settings_Setup.AutoYScaling = Settings_Setup.FixedYScale = false;
  Settings_Setup.DispGain[1] = 2;
  Settings_Setup.DispOffset[1] = 0.25;
  TreeNode series = NewSeries(1.0);
  TreeNode trace = NewTrace(NewSweep(series), std::vector<float>(10, 0.0f), 1, 0, 1e-4, 10.0);
  const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
  for (const auto& [freeze, lo, hi] : {std::tuple{true, -7.5, 2.5}, std::tuple{false, -10.0, 0.0}}) {
    Settings_Setup.FreezeZeroLine = freeze;
    SetYScaling_Display(series, trace, false, false);
    EXPECT_DOUBLE_EQ(slot.YMin, lo);
    EXPECT_DOUBLE_EQ(slot.YMax, hi);
  }
  // In the fixed mode, FixedYmin and FixedYmax are taken as they stand, whatever the gain and
  // offset.
  Settings_Setup.FixedYScale = true;
  Settings_Setup.FixedYmin[1] = -3;
  Settings_Setup.FixedYmax[1] = 4;
  SetYScaling_Display(series, trace, false, false);
  EXPECT_DOUBLE_EQ(slot.YMin, -3);
  EXPECT_DOUBLE_EQ(slot.YMax, 4);
}

// Three bands split the shared window -3..3 into thirds of 2: band 1 takes the top (1..3) and band
// 3 the bottom (-3..-1).
TEST_F(DisplayPages, BandsSplitTheWindowTopDown) {
  Settings_Setup.MultiChannels = 3;
  for (int32_t c = 1; c <= 3; ++c) {
    State_Display.DisplayBuffers[c].YMin = -3;
    State_Display.DisplayBuffers[c].YMax = 3;
  }
  double lo = 0, hi = 0;
  BandOf_Display(1, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 1);
  EXPECT_DOUBLE_EQ(hi, 3);
  BandOf_Display(3, lo, hi);
  EXPECT_DOUBLE_EQ(lo, -3);
  EXPECT_DOUBLE_EQ(hi, -1);
}

}  // namespace
