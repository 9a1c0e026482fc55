// The offset search: how many readings and adjustments it takes, and that
// one converging only on its last (27th) reading still counts as failure.
// The shape of the resistance measurements' square wave.
#include "kelo/KeMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A monitor whose reading is the remaining offset until the given reading,
// from which on it reads zero.
int32_t settleAt = 0;
int32_t reads = 0;
std::vector<double> applied;

void Apply(double offset) { applied.push_back(offset); }
double Read() {
  ++reads;
  return reads >= settleAt ? 0.0 : 0.01;
}

struct SearchCase {
  int32_t settleAt;
  bool converged;
  int32_t readings;
};

TEST(KeMeasureTest, SearchTakesAtMost27Readings) {
  const SearchCase cases[] = {{1, true, 1}, {5, true, 5}, {26, true, 26}, {27, false, 27}, {1000, false, 27}};
  for (const SearchCase& c : cases) {
    settleAt = c.settleAt;
    reads = 0;
    applied.clear();
    ZeroSearch_KeMeasure search;
    search.apply = Apply;
    search.read = Read;
    search.tolerance = 1e-3;
    EXPECT_EQ(Search_KeMeasure(search), c.converged) << c.settleAt;
    EXPECT_EQ(search.readings, c.readings) << c.settleAt;
    ASSERT_EQ(static_cast<int32_t>(applied.size()), c.readings) << c.settleAt;
    // Each adjustment adds the reading before it.
    EXPECT_NEAR(applied.back(), 0.01 * (c.readings - 1), 1e-12) << c.settleAt;
  }
}

TEST(KeMeasureTest, SquareWaveShapeAndItsParameterErrors) {
  struct Case {
    int32_t cycles;
    double fraction;
    bool ok;
    int32_t half, averaged, samples;
    const char* error;
  };
  const Case cases[] = {
      {10, 0.5, true, 50, 25, 1200, ""},
      // The last sample of a half period is never averaged.
      {10, 1.0, true, 50, 49, 1200, ""},
      {10, 0.01, false, 50, 0, 1200, "Parameter error: less than 4 points to average"},
      {10, 0.005, false, 0, 0, 0, "Parameter error: fraction must be >= 0.01 and <= 1.0"},
      {10, 1.5, false, 0, 0, 0, "Parameter error: fraction must be >= 0.01 and <= 1.0"},
      {200, 0.5, false, 2, 1, 808, "Parameter error: less than 4 points to average"},
      {-2, 0.5, false, 0, 0, 0, "Parameter error: less than 4 points to average"},
      {-7, 0.5, false, 0, 0, 0, "Parameter error: less than 4 points to average"},
  };
  for (const Case& c : cases) {
    char error[128] = {};
    SquareWave_KeMeasure shape;
    EXPECT_EQ(SquareShape_KeMeasure(c.cycles, c.fraction, shape, StrVar(error)), c.ok) << c.cycles << " " << c.fraction;
    EXPECT_EQ(shape.half, c.half) << c.cycles << " " << c.fraction;
    EXPECT_EQ(shape.averaged, c.averaged) << c.cycles << " " << c.fraction;
    EXPECT_EQ(shape.samples, c.samples) << c.cycles << " " << c.fraction;
    EXPECT_STREQ(error, c.error) << c.cycles << " " << c.fraction;
  }
}

}  // namespace
