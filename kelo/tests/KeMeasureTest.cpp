// The offset search: how many readings and adjustments it takes, and that
// one converging only on its last (27th) reading still counts as failure.
#include "kelo/KeMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
