// Vector kernels beside the memory traffic they really have, at 0.5 M
// elements (the arrays stay in the core's own caches), at 2 M elements (the
// arrays outgrow them) and at 64 M elements (far beyond the last-level cache,
// so main memory sets the pace).
//
// Every benchmark times the kernel and, alternately with it in every round,
// these yardsticks over the very same arrays:
// - x_memcpy: a memcpy of the kernel's bytes, that is of every array it reads
//   (the input arrays, copied out to a scratch buffer) and of every array it
//   writes (the output array, copied in from the scratch buffer). A reduction
//   thus stands beside one copy of its input, a conversion beside a copy of
//   its input plus a copy of its output.
//   x_memcpy_in times only the first part, one memcpy of the arrays the
//   kernel reads: for a conversion that moves as many bytes as the kernel
//   when source and destination have the same size (a reduction's two
//   counters are the same).
// - x_traffic: one plain pass that reads each array the kernel reads and one
//   that writes each array it writes, 32 bytes at a time. A reduction's
//   yardstick therefore only reads; a conversion's reads its source and
//   writes its destination. This is the strictest.
// Each counter is the kernel's time over the yardstick's: 1.0 is as fast as
// the yardstick. bytes_per_second counts every byte the kernel reads and
// writes.
#include "numerics/VectorCommon.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kInCache = 500000;
constexpr int64_t kPastCoreCache = 2000000;
constexpr int64_t kBeyondCache = int64_t{64} << 20;

// splitmix64: fast enough to fill 64 M elements in a blink.
uint64_t Next(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Source arrays are filled once per element type, size and seed and kept:
// the large ones take longer to fill than to measure.
template <typename T>
const std::vector<T>& Source(int64_t n, uint64_t seed) {
  static std::map<std::pair<int64_t, uint64_t>, std::unique_ptr<std::vector<T>>> pool;
  auto& slot = pool[{n, seed}];
  if (!slot) {
    slot = std::make_unique<std::vector<T>>(static_cast<size_t>(n));
    uint64_t s = seed;
    for (T& x : *slot) {
      const uint64_t r = Next(s);
      if constexpr (sizeof(T) == 2) {
        x = static_cast<T>(static_cast<int16_t>(r));
      } else {
        x = static_cast<T>(static_cast<double>(r >> 11) * 0x1.0p-52 - 1.0);  // uniform in [-1, 1)
      }
    }
  }
  return *slot;
}

struct Span {
  const void* p;
  int64_t bytes;
};

template <typename T>
Span Of(const std::vector<T>& v) {
  return Span{v.data(), static_cast<int64_t>(v.size() * sizeof(T))};
}

// The yardstick's passes are written in 32-byte vectors and built for AVX2
// like the kernels, so that they run alike at every optimisation level: an
// -O2 build must not make the kernels look better by slowing the yardstick.
typedef uint64_t Words __attribute__((vector_size(32)));

QB_VECTOR_CLONES uint64_t ReadPass(const Span& s) {
  const auto* p = static_cast<const uint8_t*>(s.p);
  const int64_t blocks = s.bytes / 64;
  Words a = {}, b = {};
  for (int64_t k = 0; k < blocks; ++k) {
    Words x, y;
    std::memcpy(&x, p + 64 * k, 32);
    std::memcpy(&y, p + 64 * k + 32, 32);
    a += x;
    b += y;
  }
  a += b;
  uint64_t sum = a[0] + a[1] + a[2] + a[3];
  for (int64_t k = blocks * 64; k < s.bytes; ++k) sum += p[k];
  return sum;
}

QB_VECTOR_CLONES void WritePass(const Span& s, uint64_t seed) {
  auto* p = static_cast<uint8_t*>(const_cast<void*>(s.p));
  const int64_t blocks = s.bytes / 64;
  Words a = Words{0, 1, 2, 3} + seed, b = a + 4;
  for (int64_t k = 0; k < blocks; ++k) {
    std::memcpy(p + 64 * k, &a, 32);
    std::memcpy(p + 64 * k + 32, &b, 32);
    a += 8;
    b += 8;
  }
  for (int64_t k = blocks * 64; k < s.bytes; ++k) p[k] = static_cast<uint8_t>(seed);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The memcpy yardstick's other side: one buffer as large as the kernel's
// largest array, its pages touched before any timing.
uint8_t* Scratch(int64_t bytes) {
  static std::vector<uint8_t> scratch;
  if (static_cast<int64_t>(scratch.size()) < bytes) scratch.assign(static_cast<size_t>(bytes), 1);
  return scratch.data();
}

template <typename Kernel>
void Measure(benchmark::State& state, Kernel kernel, std::vector<Span> reads, std::vector<Span> writes) {
  double kernelTime = 0.0, trafficTime = 0.0, copyTime = 0.0, copyInTime = 0.0;
  int64_t bytes = 0, largest = 0;
  for (const Span& s : reads) bytes += s.bytes, largest = std::max(largest, s.bytes);
  for (const Span& s : writes) bytes += s.bytes, largest = std::max(largest, s.bytes);
  uint8_t* scratch = Scratch(largest);
  uint64_t round = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    kernel();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    for (const Span& s : reads) benchmark::DoNotOptimize(ReadPass(s));
    for (const Span& s : writes) WritePass(s, ++round);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    for (const Span& s : reads) std::memcpy(scratch, s.p, static_cast<size_t>(s.bytes));
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    for (const Span& s : writes) std::memcpy(const_cast<void*>(s.p), scratch, static_cast<size_t>(s.bytes));
    benchmark::ClobberMemory();
    const auto t4 = Clock::now();
    kernelTime += Seconds(t0, t1);
    trafficTime += Seconds(t1, t2);
    copyInTime += Seconds(t2, t3);
    copyTime += Seconds(t2, t4);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["x_traffic"] = trafficTime > 0.0 ? kernelTime / trafficTime : 0.0;
  state.counters["x_memcpy"] = copyTime > 0.0 ? kernelTime / copyTime : 0.0;
  state.counters["x_memcpy_in"] = copyInTime > 0.0 ? kernelTime / copyInTime : 0.0;
}

int32_t Count(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }
bool Flag(const benchmark::State& state) { return state.range(1) != 0; }

// --- 16-bit integers ---

void BM_ScaleAndRound_VectorInt(benchmark::State& state) {
  const auto& src = Source<float>(state.range(0), 2);
  std::vector<int16_t> dst(src.size());
  const bool saturate = Flag(state);
  Measure(state, [&] { ScaleAndRound_VectorInt(src.data(), dst.data(), Count(state), 40000.0, 3.0, saturate); },
          {Of(src)}, {Of(dst)});
}

void BM_CopySkip_VectorInt(benchmark::State& state) {
  // One channel out of two interleaved ones: the whole source passes by.
  const auto& src = Source<int16_t>(2 * state.range(0), 1);
  std::vector<int16_t> dst(static_cast<size_t>(state.range(0)));
  Measure(state, [&] { CopySkip_VectorInt(src.data() + 1, dst.data(), Count(state), 2, 1); }, {Of(src)}, {Of(dst)});
}

void BM_Float_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  std::vector<float> dst(src.size());
  Measure(state, [&] { Float_VectorInt(src.data(), dst.data(), Count(state)); }, {Of(src)}, {Of(dst)});
}

void BM_Scale_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  std::vector<int16_t> dst(src.size());
  const bool saturate = Flag(state);
  Measure(state, [&] { Scale_VectorInt(src.data(), dst.data(), Count(state), 0.75, 12.0, saturate); }, {Of(src)},
          {Of(dst)});
}

void BM_Offset_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  std::vector<int16_t> dst(src.size());
  Measure(state, [&] { Offset_VectorInt(src.data(), dst.data(), Count(state), 100, true); }, {Of(src)}, {Of(dst)});
}

void BM_FloatAndScale_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  std::vector<float> dst(src.size());
  Measure(state, [&] { FloatAndScale_VectorInt(src.data(), dst.data(), Count(state), 3.05e-4, 10); }, {Of(src)},
          {Of(dst)});
}

void BM_Compress_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  std::vector<float> dst(src.size() / 8);
  Measure(state, [&] { Compress_VectorInt(src.data(), dst.data(), Count(state), 8, 1.0, 0.0); }, {Of(src)}, {Of(dst)});
}

void BM_Sum_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  Measure(state, [&] { benchmark::DoNotOptimize(Sum_VectorInt(src.data(), Count(state))); }, {Of(src)}, {});
}

void BM_Mean_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  Measure(state, [&] { benchmark::DoNotOptimize(Mean_VectorInt(src.data(), Count(state))); }, {Of(src)}, {});
}

void BM_Variance_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  double mean = 0.0;
  Measure(state, [&] { benchmark::DoNotOptimize(Variance_VectorInt(src.data(), Count(state), mean)); }, {Of(src)}, {});
}

void BM_Limits_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  const bool includeZeros = Flag(state);
  int32_t lo, hi, loI, hiI;
  Measure(state,
          [&] {
            Limits_VectorInt(src.data(), Count(state), lo, hi, loI, hiI, includeZeros);
            benchmark::DoNotOptimize(lo + hi + loI + hiI);
          },
          {Of(src)}, {});
}

void BM_Histogram_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  std::vector<float> bins(100);
  int32_t below, above;
  Measure(state, [&] { Histogram_VectorInt(src.data(), Count(state), 32768, 656, bins.data(), 100, below, above); },
          {Of(src)}, {Of(bins)});
}

void BM_Checksum32_VectorInt(benchmark::State& state) {
  const auto& src = Source<int16_t>(state.range(0), 1);
  Measure(state, [&] { benchmark::DoNotOptimize(Checksum32_VectorInt(src.data(), Count(state) * 2)); }, {Of(src)}, {});
}

// --- 32- and 64-bit reals, one template for both ---

template <typename T>
struct Real;
template <>
struct Real<float> {
  static void Scale(const float* s, float* d, int32_t n, double f, double o) { Scale_VectorReal(s, d, n, f, o); }
  static void Add(const float* a, const float* b, float* d, int32_t n) { Add_VectorReal(a, b, d, n); }
  static double Sum(const float* s, int32_t n, bool skip) { return Sum_VectorReal(s, n, skip); }
  static double Mean(const float* s, int32_t n, bool skip) { return Mean_VectorReal(s, n, skip); }
  static double Variance(const float* s, int32_t n, double& m) { return Variance_VectorReal(s, n, m); }
  static void Limits(const float* s, int32_t n, double& lo, double& hi, int32_t& li, int32_t& hi2, bool z) {
    Limits_VectorReal(s, n, lo, hi, li, hi2, z);
  }
  static void Histogram(const float* s, int32_t n, float* bins, int32_t& below, int32_t& above) {
    Histogram_VectorReal(s, n, 1.0, 0.02, bins, 100, below, above);
  }
  static void Compress(const float* s, float* d, int32_t n) { Compress_VectorReal(s, d, n, 10, 1.0, 0.0); }
};
template <>
struct Real<double> {
  static void Scale(const double* s, double* d, int32_t n, double f, double o) { Scale_VectorLongReal(s, d, n, f, o); }
  static void Add(const double* a, const double* b, double* d, int32_t n) { Add_VectorLongReal(a, b, d, n); }
  static double Sum(const double* s, int32_t n, bool skip) { return Sum_VectorLongReal(s, n, skip); }
  static double Mean(const double* s, int32_t n, bool skip) { return Mean_VectorLongReal(s, n, skip); }
  static double Variance(const double* s, int32_t n, double& m) { return Variance_VectorLongReal(s, n, m); }
  static void Limits(const double* s, int32_t n, double& lo, double& hi, int32_t& li, int32_t& hi2, bool z) {
    Limits_VectorLongReal(s, n, lo, hi, li, hi2, z);
  }
  static void Histogram(const double* s, int32_t n, double* bins, int32_t& below, int32_t& above) {
    Histogram_VectorLongReal(s, n, 1.0, 0.02, bins, 100, below, above);
  }
  static void Compress(const double* s, double* d, int32_t n) { Compress_VectorLongReal(s, d, n, 10, 1.0, 0.0); }
};

template <typename T>
void BM_Scale(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  std::vector<T> dst(src.size());
  Measure(state, [&] { Real<T>::Scale(src.data(), dst.data(), Count(state), 1.5, 0.25); }, {Of(src)}, {Of(dst)});
}

template <typename T>
void BM_Add(benchmark::State& state) {
  const auto& a = Source<T>(state.range(0), 2);
  const auto& b = Source<T>(state.range(0), 3);
  std::vector<T> dst(a.size());
  Measure(state, [&] { Real<T>::Add(a.data(), b.data(), dst.data(), Count(state)); }, {Of(a), Of(b)}, {Of(dst)});
}

template <typename T>
void BM_Sum(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  const bool skipInvalid = Flag(state);
  Measure(state, [&] { benchmark::DoNotOptimize(Real<T>::Sum(src.data(), Count(state), skipInvalid)); }, {Of(src)}, {});
}

template <typename T>
void BM_Mean(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  Measure(state, [&] { benchmark::DoNotOptimize(Real<T>::Mean(src.data(), Count(state), true)); }, {Of(src)}, {});
}

template <typename T>
void BM_Variance(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  double mean = 0.0;
  Measure(state, [&] { benchmark::DoNotOptimize(Real<T>::Variance(src.data(), Count(state), mean)); }, {Of(src)}, {});
}

template <typename T>
void BM_Limits(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  const bool includeZeros = Flag(state);
  double lo, hi;
  int32_t loI, hiI;
  Measure(state,
          [&] {
            Real<T>::Limits(src.data(), Count(state), lo, hi, loI, hiI, includeZeros);
            benchmark::DoNotOptimize(lo + hi + loI + hiI);
          },
          {Of(src)}, {});
}

template <typename T>
void BM_Histogram(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  std::vector<T> bins(100);
  int32_t below, above;
  Measure(state, [&] { Real<T>::Histogram(src.data(), Count(state), bins.data(), below, above); }, {Of(src)},
          {Of(bins)});
}

// The real kernels compress only whole groups: the count is cut to a multiple
// of the group size (else the kernel does nothing and the benchmark never
// reaches its minimum time).
template <typename T>
void BM_Compress(benchmark::State& state) {
  const auto& src = Source<T>(state.range(0), 2);
  const int32_t count = Count(state) - Count(state) % 10;
  std::vector<T> dst(static_cast<size_t>(count / 10));
  Measure(state, [&] { Real<T>::Compress(src.data(), dst.data(), count); },
          {Span{src.data(), count * int64_t{sizeof(T)}}}, {Of(dst)});
}

}  // namespace

#define SIZES Arg(kInCache)->Arg(kPastCoreCache)->Arg(kBeyondCache)->UseManualTime()->Unit(benchmark::kMicrosecond)
// Sizes with a second argument, a flag (saturate, includeZeros, skipInvalid).
#define SIZES_FLAG                \
  Args({kInCache, 0})             \
      ->Args({kInCache, 1})       \
      ->Args({kPastCoreCache, 0}) \
      ->Args({kPastCoreCache, 1}) \
      ->Args({kBeyondCache, 0})   \
      ->Args({kBeyondCache, 1})   \
      ->UseManualTime()           \
      ->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ScaleAndRound_VectorInt)->SIZES_FLAG;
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
BENCHMARK(BM_Scale<float>)->Name("BM_Scale_VectorReal")->SIZES;
BENCHMARK(BM_Add<float>)->Name("BM_Add_VectorReal")->SIZES;
BENCHMARK(BM_Sum<float>)->Name("BM_Sum_VectorReal")->SIZES_FLAG;
BENCHMARK(BM_Mean<float>)->Name("BM_Mean_VectorReal")->SIZES;
BENCHMARK(BM_Variance<float>)->Name("BM_Variance_VectorReal")->SIZES;
BENCHMARK(BM_Limits<float>)->Name("BM_Limits_VectorReal")->SIZES_FLAG;
BENCHMARK(BM_Histogram<float>)->Name("BM_Histogram_VectorReal")->SIZES;
BENCHMARK(BM_Compress<float>)->Name("BM_Compress_VectorReal")->SIZES;
BENCHMARK(BM_Scale<double>)->Name("BM_Scale_VectorLongReal")->SIZES;
BENCHMARK(BM_Add<double>)->Name("BM_Add_VectorLongReal")->SIZES;
BENCHMARK(BM_Sum<double>)->Name("BM_Sum_VectorLongReal")->SIZES_FLAG;
BENCHMARK(BM_Mean<double>)->Name("BM_Mean_VectorLongReal")->SIZES;
BENCHMARK(BM_Variance<double>)->Name("BM_Variance_VectorLongReal")->SIZES;
BENCHMARK(BM_Limits<double>)->Name("BM_Limits_VectorLongReal")->SIZES_FLAG;
BENCHMARK(BM_Histogram<double>)->Name("BM_Histogram_VectorLongReal")->SIZES;
BENCHMARK(BM_Compress<double>)->Name("BM_Compress_VectorLongReal")->SIZES;
