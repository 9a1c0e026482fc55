// Forward complex transforms of N = 2^10 .. 2^20 points in both precisions,
// as the online analysis, the self-test spectra and the chirp code run them.
#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

template <typename T, void (*Forward)(int32_t, T*, T*)>
void BM_Forward(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<T> re0(n), re(n), im(n);
  for (int32_t k = 0; k < n; ++k) re0[k] = static_cast<T>(std::sin(0.01 * k) + 0.1 * std::cos(0.7 * k));
  for (auto _ : state) {
    state.PauseTiming();
    re = re0;
    std::fill(im.begin(), im.end(), T(0));
    state.ResumeTiming();
    Forward(n, re.data(), im.data());
    benchmark::ClobberMemory();
  }
  // The conventional figure of merit: 5 N log2 N flops per transform.
  state.counters["mflops"] =
      benchmark::Counter(5.0 * n * std::log2(n) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Forward, float, Forward_FFTReal)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
BENCHMARK_TEMPLATE(BM_Forward, double, Forward_FFTLongReal)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
