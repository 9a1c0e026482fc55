// Vector kernels over acquisition-sized arrays (500,000 and 2,000,000
// elements) beside a plain copy of the same bytes: bytes_per_second counts
// every byte read and written, so a kernel within 1.5x of the copy's rate is
// within 1.5x of the memory-bandwidth bound.
//
// Each kernel names its yardstick in the "copy" label: the memcpy of the
// array it reads (Copy16, Copy32 or Copy64 at the same element count, or
// CopyTwice64 for kernels that read two arrays). Compare within one run only:
// the machine's load moves both.
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<int16_t> Samples16(int64_t n) {
  std::mt19937 gen(1);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (auto& x : v) x = static_cast<int16_t>(dist(gen));
  return v;
}

template <typename T>
std::vector<T> SamplesReal(int64_t n) {
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<T> v(static_cast<size_t>(n));
  for (auto& x : v) x = static_cast<T>(dist(gen));
  return v;
}

int32_t Count(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }

void Bytes(benchmark::State& state, int64_t perElement, const char* copy) {
  state.SetBytesProcessed(state.iterations() * state.range(0) * perElement);
  state.SetLabel(copy);
}

// Baselines: a plain copy of n elements of 2, 4 and 8 bytes (read + write).
template <typename T>
void BM_Copy(benchmark::State& state) {
  std::vector<T> src(static_cast<size_t>(state.range(0)), T(1));
  std::vector<T> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(T));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2 * static_cast<int64_t>(sizeof(T)));
}

void BM_Copy16(benchmark::State& state) { BM_Copy<int16_t>(state); }
void BM_Copy32(benchmark::State& state) { BM_Copy<float>(state); }
void BM_Copy64(benchmark::State& state) { BM_Copy<double>(state); }

// Two arrays of 8 bytes per element, for the kernels that read two sources.
void BM_CopyTwice64(benchmark::State& state) {
  std::vector<double> a(static_cast<size_t>(state.range(0)), 1.0), b(a.size(), 2.0);
  std::vector<double> c(a.size()), d(a.size());
  for (auto _ : state) {
    std::memcpy(c.data(), a.data(), a.size() * 8);
    std::memcpy(d.data(), b.data(), b.size() * 8);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 32);
}

// --- 16-bit integers ---

void BM_ScaleAndRound_VectorInt(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  std::vector<int16_t> dst(src.size());
  for (auto _ : state) {
    ScaleAndRound_VectorInt(src.data(), dst.data(), Count(state), 40000.0, 3.0, true);
    benchmark::ClobberMemory();
  }
  Bytes(state, 6, "Copy32");
}

void BM_ScaleAndRoundWrap_VectorInt(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  std::vector<int16_t> dst(src.size());
  for (auto _ : state) {
    ScaleAndRound_VectorInt(src.data(), dst.data(), Count(state), 30000.0, 3.0, false);
    benchmark::ClobberMemory();
  }
  Bytes(state, 6, "Copy32");
}

void BM_CopySkip_VectorInt(benchmark::State& state) {
  // One channel out of two interleaved ones.
  auto src = Samples16(2 * state.range(0));
  std::vector<int16_t> dst(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CopySkip_VectorInt(src.data() + 1, dst.data(), Count(state), 2, 1);
    benchmark::ClobberMemory();
  }
  Bytes(state, 6, "Copy32");
}

void BM_Float_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  std::vector<float> dst(src.size());
  for (auto _ : state) {
    Float_VectorInt(src.data(), dst.data(), Count(state));
    benchmark::ClobberMemory();
  }
  Bytes(state, 6, "Copy16");
}

void BM_Scale_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  std::vector<int16_t> dst(src.size());
  const bool saturate = state.range(1) != 0;
  for (auto _ : state) {
    Scale_VectorInt(src.data(), dst.data(), Count(state), 0.75, 12.0, saturate);
    benchmark::ClobberMemory();
  }
  Bytes(state, 4, "Copy16");
}

void BM_Offset_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  std::vector<int16_t> dst(src.size());
  for (auto _ : state) {
    Offset_VectorInt(src.data(), dst.data(), Count(state), 100, true);
    benchmark::ClobberMemory();
  }
  Bytes(state, 4, "Copy16");
}

void BM_FloatAndScale_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  std::vector<float> dst(src.size());
  for (auto _ : state) {
    FloatAndScale_VectorInt(src.data(), dst.data(), Count(state), 3.05e-4, 10);
    benchmark::ClobberMemory();
  }
  Bytes(state, 6, "Copy16");
}

void BM_Compress_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  std::vector<float> dst(src.size() / 8 + 1);
  for (auto _ : state) {
    Compress_VectorInt(src.data(), dst.data(), Count(state), 8, 1.0, 0.0);
    benchmark::ClobberMemory();
  }
  Bytes(state, 2, "Copy16");
}

void BM_Sum_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Sum_VectorInt(src.data(), Count(state)));
  Bytes(state, 2, "Copy16");
}

void BM_Mean_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Mean_VectorInt(src.data(), Count(state)));
  Bytes(state, 2, "Copy16");
}

void BM_Variance_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  double mean;
  for (auto _ : state) benchmark::DoNotOptimize(Variance_VectorInt(src.data(), Count(state), mean));
  Bytes(state, 2, "Copy16");
}

void BM_Limits_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  const bool includeZeros = state.range(1) != 0;
  int32_t lo, hi, loI, hiI;
  for (auto _ : state) {
    Limits_VectorInt(src.data(), Count(state), lo, hi, loI, hiI, includeZeros);
    benchmark::DoNotOptimize(lo + hi + loI + hiI);
  }
  Bytes(state, 2, "Copy16");
}

void BM_Histogram_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  std::vector<float> bins(100);
  int32_t below, above;
  for (auto _ : state) {
    Histogram_VectorInt(src.data(), Count(state), 32768, 656, bins.data(), 100, below, above);
    benchmark::ClobberMemory();
  }
  Bytes(state, 2, "Copy16");
}

void BM_Checksum32_VectorInt(benchmark::State& state) {
  auto src = Samples16(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Checksum32_VectorInt(src.data(), Count(state) * 2));
  Bytes(state, 2, "Copy16");
}

// --- 32-bit reals ---

void BM_Scale_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  std::vector<float> dst(src.size());
  for (auto _ : state) {
    Scale_VectorReal(src.data(), dst.data(), Count(state), 1.5, 0.25);
    benchmark::ClobberMemory();
  }
  Bytes(state, 8, "Copy32");
}

void BM_Add_VectorReal(benchmark::State& state) {
  auto a = SamplesReal<float>(state.range(0));
  auto b = SamplesReal<float>(state.range(0));
  std::vector<float> dst(a.size());
  for (auto _ : state) {
    Add_VectorReal(a.data(), b.data(), dst.data(), Count(state));
    benchmark::ClobberMemory();
  }
  Bytes(state, 12, "Copy64");
}

void BM_Sum_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  const bool skipInvalid = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(Sum_VectorReal(src.data(), Count(state), skipInvalid));
  Bytes(state, 4, "Copy32");
}

void BM_Mean_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Mean_VectorReal(src.data(), Count(state), true));
  Bytes(state, 4, "Copy32");
}

void BM_Variance_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  double mean;
  for (auto _ : state) benchmark::DoNotOptimize(Variance_VectorReal(src.data(), Count(state), mean));
  Bytes(state, 4, "Copy32");
}

void BM_Limits_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  const bool includeZeros = state.range(1) != 0;
  double lo, hi;
  int32_t loI, hiI;
  for (auto _ : state) {
    Limits_VectorReal(src.data(), Count(state), lo, hi, loI, hiI, includeZeros);
    benchmark::DoNotOptimize(lo + hi + loI + hiI);
  }
  Bytes(state, 4, "Copy32");
}

void BM_Histogram_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  std::vector<float> bins(100);
  int32_t below, above;
  for (auto _ : state) {
    Histogram_VectorReal(src.data(), Count(state), 1.0, 0.02, bins.data(), 100, below, above);
    benchmark::ClobberMemory();
  }
  Bytes(state, 4, "Copy32");
}

void BM_Compress_VectorReal(benchmark::State& state) {
  auto src = SamplesReal<float>(state.range(0));
  std::vector<float> dst(src.size() / 10 + 1);
  for (auto _ : state) {
    Compress_VectorReal(src.data(), dst.data(), Count(state), 10, 1.0, 0.0);
    benchmark::ClobberMemory();
  }
  Bytes(state, 4, "Copy32");
}

// --- 64-bit reals ---

void BM_Scale_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  std::vector<double> dst(src.size());
  for (auto _ : state) {
    Scale_VectorLongReal(src.data(), dst.data(), Count(state), 1.5, 0.25);
    benchmark::ClobberMemory();
  }
  Bytes(state, 16, "Copy64");
}

void BM_Add_VectorLongReal(benchmark::State& state) {
  auto a = SamplesReal<double>(state.range(0));
  auto b = SamplesReal<double>(state.range(0));
  std::vector<double> dst(a.size());
  for (auto _ : state) {
    Add_VectorLongReal(a.data(), b.data(), dst.data(), Count(state));
    benchmark::ClobberMemory();
  }
  Bytes(state, 24, "CopyTwice64");
}

void BM_Sum_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  const bool skipInvalid = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(Sum_VectorLongReal(src.data(), Count(state), skipInvalid));
  Bytes(state, 8, "Copy64");
}

void BM_Mean_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Mean_VectorLongReal(src.data(), Count(state), true));
  Bytes(state, 8, "Copy64");
}

void BM_Variance_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  double mean;
  for (auto _ : state) benchmark::DoNotOptimize(Variance_VectorLongReal(src.data(), Count(state), mean));
  Bytes(state, 8, "Copy64");
}

void BM_Limits_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  const bool includeZeros = state.range(1) != 0;
  double lo, hi;
  int32_t loI, hiI;
  for (auto _ : state) {
    Limits_VectorLongReal(src.data(), Count(state), lo, hi, loI, hiI, includeZeros);
    benchmark::DoNotOptimize(lo + hi + loI + hiI);
  }
  Bytes(state, 8, "Copy64");
}

void BM_Histogram_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  std::vector<double> bins(100);
  int32_t below, above;
  for (auto _ : state) {
    Histogram_VectorLongReal(src.data(), Count(state), 1.0, 0.02, bins.data(), 100, below, above);
    benchmark::ClobberMemory();
  }
  Bytes(state, 8, "Copy64");
}

void BM_Compress_VectorLongReal(benchmark::State& state) {
  auto src = SamplesReal<double>(state.range(0));
  std::vector<double> dst(src.size() / 10 + 1);
  for (auto _ : state) {
    Compress_VectorLongReal(src.data(), dst.data(), Count(state), 10, 1.0, 0.0);
    benchmark::ClobberMemory();
  }
  Bytes(state, 8, "Copy64");
}

}  // namespace

#define SIZES Arg(500000)->Arg(2000000)
// Sizes with a second argument, a flag (saturate, includeZeros, skipInvalid).
#define SIZES_FLAG Args({500000, 0})->Args({500000, 1})->Args({2000000, 0})->Args({2000000, 1})
BENCHMARK(BM_Copy16)->SIZES;
BENCHMARK(BM_Copy32)->SIZES;
BENCHMARK(BM_Copy64)->SIZES;
BENCHMARK(BM_CopyTwice64)->SIZES;
BENCHMARK(BM_ScaleAndRound_VectorInt)->SIZES;
BENCHMARK(BM_ScaleAndRoundWrap_VectorInt)->SIZES;
BENCHMARK(BM_CopySkip_VectorInt)->SIZES;
BENCHMARK(BM_Float_VectorInt)->SIZES;
BENCHMARK(BM_Scale_VectorInt)->SIZES_FLAG;
BENCHMARK(BM_Offset_VectorInt)->SIZES;
BENCHMARK(BM_FloatAndScale_VectorInt)->SIZES;
BENCHMARK(BM_Compress_VectorInt)->SIZES;
BENCHMARK(BM_Sum_VectorInt)->SIZES;
BENCHMARK(BM_Mean_VectorInt)->SIZES;
BENCHMARK(BM_Variance_VectorInt)->SIZES;
BENCHMARK(BM_Limits_VectorInt)->SIZES_FLAG;
BENCHMARK(BM_Histogram_VectorInt)->SIZES;
BENCHMARK(BM_Checksum32_VectorInt)->SIZES;
BENCHMARK(BM_Scale_VectorReal)->SIZES;
BENCHMARK(BM_Add_VectorReal)->SIZES;
BENCHMARK(BM_Sum_VectorReal)->SIZES_FLAG;
BENCHMARK(BM_Mean_VectorReal)->SIZES;
BENCHMARK(BM_Variance_VectorReal)->SIZES;
BENCHMARK(BM_Limits_VectorReal)->SIZES_FLAG;
BENCHMARK(BM_Histogram_VectorReal)->SIZES;
BENCHMARK(BM_Compress_VectorReal)->SIZES;
BENCHMARK(BM_Scale_VectorLongReal)->SIZES;
BENCHMARK(BM_Add_VectorLongReal)->SIZES;
BENCHMARK(BM_Sum_VectorLongReal)->SIZES_FLAG;
BENCHMARK(BM_Mean_VectorLongReal)->SIZES;
BENCHMARK(BM_Variance_VectorLongReal)->SIZES;
BENCHMARK(BM_Limits_VectorLongReal)->SIZES_FLAG;
BENCHMARK(BM_Histogram_VectorLongReal)->SIZES;
BENCHMARK(BM_Compress_VectorLongReal)->SIZES;
