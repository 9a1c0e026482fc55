/*
 * Checks that SortData_21 reorders point pairs in place by ascending X, carrying each Y along with
 * its X. The table covers equal X that keep their order, a single point, negative and already
 * sorted input, and a NaN X that stays in its slot while the runs on each side of it sort
 * separately, so {3, 1, NaN, 9, 4} becomes {1, 3, NaN, 4, 9}.
 */
#include "anedit/GraphSort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::vector<float> x, y, sortedX, sortedY;
};

TEST(GraphSortTest, PointsSortByXKeepingTheirY) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"recorded 3 1 2", {3, 1, 2}, {30, 10, 20}, {1, 2, 3}, {10, 20, 30}},
      {"equal X keep their order", {2, 1, 2, 1}, {1, 2, 3, 4}, {1, 1, 2, 2}, {2, 4, 1, 3}},
      {"one point", {5}, {6}, {5}, {6}},
      {"a NaN X stays and parts sort apart", {3, 1, nan, 9, 4}, {1, 2, 3, 4, 5}, {1, 3, nan, 4, 9}, {2, 1, 3, 5, 4}},
      {"negative and already sorted", {-2, -1, 0}, {1, 2, 3}, {-2, -1, 0}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<float> x = c.x, y = c.y;
    SortData_21(x.data(), y.data(), int32_t(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
      // A NaN never compares equal, so slots that expect NaN are checked with isnan instead of
      // EXPECT_EQ; the Y beside them must still match exactly.
      if (std::isnan(c.sortedX[i]))
        EXPECT_TRUE(std::isnan(x[i])) << c.what << " at " << i;
      else
        EXPECT_EQ(x[i], c.sortedX[i]) << c.what << " at " << i;
      EXPECT_EQ(y[i], c.sortedY[i]) << c.what << " at " << i;
    }
  }
}

}  // namespace
