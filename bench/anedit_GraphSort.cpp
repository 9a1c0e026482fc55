// Sorting a parametric curve of 500,000 points by X before it is stored as a
// trace pair, beside std::stable_sort of the same (X, Y) pairs on the same
// data: the two should stay within a factor of 1.5. The X values are a noisy
// sweep back and forth, as an I-V curve of a ramp up and down gives them,
// with runs of equal X.
#include "anedit/GraphSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kPoints = 500000;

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

void BM_SortData(benchmark::State& state) {
  const Curve& c = Data();
  std::vector<float> x, y;
  for (auto _ : state) {
    state.PauseTiming();
    x = c.x;
    y = c.y;
    state.ResumeTiming();
    SortData_21(x.data(), y.data(), kPoints);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SortData)->Unit(benchmark::kMillisecond);

void BM_StableSortPairs(benchmark::State& state) {
  const Curve& c = Data();
  std::vector<std::pair<float, float>> pairs(kPoints);
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < kPoints; ++i) pairs[size_t(i)] = {c.x[size_t(i)], c.y[size_t(i)]};
    state.ResumeTiming();
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(pairs.data());
  }
}
BENCHMARK(BM_StableSortPairs)->Unit(benchmark::kMillisecond);

}  // namespace
