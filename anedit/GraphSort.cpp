/*
 * Sorts parallel X and Y float arrays by X in place, moving each Y with its X. A NaN X splits the
 * arrays into runs that are sorted separately. SortData_21 finds the runs, and SortRun
 * stable-sorts each one through a reused pair buffer.
 */
#include "anedit/GraphSort.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

void SortRun(float* x, float* y, int32_t count, std::vector<std::pair<float, float>>& pairs) {
  if (count < 2) return;
  pairs.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) pairs[size_t(i)] = {x[i], y[i]};
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int32_t i = 0; i < count; ++i) {
    x[i] = pairs[size_t(i)].first;
    y[i] = pairs[size_t(i)].second;
  }
}

}  // namespace

void SortData_21(float* x, float* y, int32_t count) {
  if (x == nullptr || y == nullptr || count < 2) return;
  std::vector<std::pair<float, float>> pairs;
  int32_t start = 0;
  // i == count closes the last run. For example, X {3, NaN, 2, 1} gives runs {3} and {2, 1}, which
  // becomes {1, 2}; the NaN stays at index 1.
  for (int32_t i = 0; i <= count; ++i) {
    if (i < count && !std::isnan(x[i])) continue;
    SortRun(x + start, y + start, i - start, pairs);
    start = i + 1;
  }
}
