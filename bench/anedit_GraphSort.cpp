// Sorting a parametric curve of 500,000 points by X before it is stored as a
// trace pair, timed alternately with std::stable_sort of the same (X, Y)
// pairs on the same data (x_stable_sort, our time over theirs), which must
// stay within a factor of 1.5. The X values are a noisy sweep back and
// forth, as an I-V curve of a ramp up and down gives them, with runs of
// equal X.
#include "anedit/GraphSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kPoints = 500000;
constexpr double kLimit = 1.5;

struct Curve {
  Curve() : x(kPoints), y(kPoints) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 2.0f);
    for (int32_t i = 0; i < kPoints; ++i) {
      const float phase = float(i % 20000) / 20000.0f;
      const float ramp = phase < 0.5f ? phase * 2.0f : 2.0f - phase * 2.0f;
      x[size_t(i)] = std::round(-100.0f + 200.0f * ramp + noise(random));
      y[size_t(i)] = float(i);
    }
  }
  std::vector<float> x, y;
};

const Curve& Data() {
  static const Curve curve;
  return curve;
}

using Clock = std::chrono::steady_clock;

// Each iteration sorts the curve with our sort and then the same pairs with
// std::stable_sort; the time shown is ours, x_stable_sort our time over
// theirs. Beyond the limit, or with another order than theirs, the run is
// marked as an error.
void BM_SortData(benchmark::State& state) {
  const Curve& c = Data();
  std::vector<float> x, y;
  std::vector<std::pair<float, float>> pairs(kPoints);
  // Untimed rounds first, so that in a run of a single iteration neither side
  // pays for the first touch of its memory or the allocator's first sizing.
  for (int32_t round = 0; round < 3; ++round) {
    x = c.x;
    y = c.y;
    SortData_21(x.data(), y.data(), kPoints);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  double ours = 0.0, theirs = 0.0;
  for (auto _ : state) {
    x = c.x;
    y = c.y;
    for (int32_t i = 0; i < kPoints; ++i) pairs[size_t(i)] = {c.x[size_t(i)], c.y[size_t(i)]};
    const auto t0 = Clock::now();
    SortData_21(x.data(), y.data(), kPoints);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    ours += mine;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
  }
  for (int32_t i = 0; i < kPoints; ++i)
    if (x[size_t(i)] != pairs[size_t(i)].first || y[size_t(i)] != pairs[size_t(i)].second) {
      state.SkipWithError("not the order of std::stable_sort");
      return;
    }
  const double ratio = theirs > 0.0 ? ours / theirs : 0.0;
  state.counters["stable_sort_ms"] = benchmark::Counter(theirs * 1e3 / static_cast<double>(state.iterations()));
  state.counters["x_stable_sort"] = ratio;
  if (ratio > kLimit) state.SkipWithError("slower than 1.5 times std::stable_sort");
}
BENCHMARK(BM_SortData)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
