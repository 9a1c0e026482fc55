// The Gaussian filter's worst case, 249 coefficients on each side (499 taps)
// over 500,000 samples, and the continuous mode: 16 traces each filtering an
// arriving chunk with its own delayed filter record.
#include "numerics/Filter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

template <typename T>
void BM_WorstCase(benchmark::State& state) {
  GaussFilterRecord record;
  double fc = 0.004216;
  SetGaussFilterParam_Filter(record, fc, 0.0, false);
  const int32_t n = 500000;
  std::vector<T> x(n), y(n);
  // The int64_t product keeps k * 7919 in range: at k = 499999 it is about 3.96e9, past int32_t's
  // limit.
  for (int32_t k = 0; k < n; ++k)
    x[k] = static_cast<T>(std::sin(0.001 * k) + ((static_cast<int64_t>(k) * 7919) % 17) * 0.01);
  for (auto _ : state) {
    bool ok;
    // A four-byte T takes the single-precision filter and any other T the double one.
    if constexpr (sizeof(T) == 4) {
      ok = RealParam_Filter(record, x.data(), y.data(), n);
    } else {
      ok = LongrealParam_Filter(record, x.data(), y.data(), n);
    }
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  // Each round counts 499 multiply-accumulates per sample, 249.5 million in all, and kIsRate
  // divides the total by the elapsed time.
  state.counters["MMAC/s"] = benchmark::Counter(499.0 * n * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_ContinuousChunks(benchmark::State& state) {
  const int32_t traces = 16, chunk = static_cast<int32_t>(state.range(0));
  std::vector<GaussFilterRecord> records(traces);
  for (GaussFilterRecord& r : records) {
    double fc = 0.02;
    SetGaussFilterParam_Filter(r, fc, 2.0, true);
    r.historyBeforeStart = true;
    r.skipTail = true;
  }
  // Every record got the same settings, so the first one's n holds for all traces.
  const int32_t n = records[0].n;
  // Each trace owns chunk + n input samples, with n extra samples before its chunk, while the
  // output holds only the chunks.
  std::vector<float> x(traces * (chunk + n)), y(traces * chunk);
  for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(std::sin(0.01 * k));
  for (auto _ : state) {
    for (int32_t t = 0; t < traces; ++t) {
      // The input pointer skips the trace's first n samples, so the filter starts at the chunk
      // with those samples just ahead of it.
      RealParam_Filter(records[t], x.data() + t * (chunk + n) + n, y.data() + t * chunk, chunk);
    }
    benchmark::ClobberMemory();
  }
  // Items are output samples: 16 traces of 1000 give 16000 per round.
  state.SetItemsProcessed(state.iterations() * traces * chunk);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_WorstCase, float)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WorstCase, double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinuousChunks)->Arg(1000)->Arg(10000);
