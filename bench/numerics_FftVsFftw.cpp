// Our forward transform beside FFTW's estimate-mode plan of the same split
// (separate real and imaginary arrays) in-place transform, N = 2^10 .. 2^20.
// FFTW is a benchmark-only dependency: this file compiles to nothing unless
// the build defines QB_HAVE_FFTW and links fftw3 and fftw3f.
#ifdef QB_HAVE_FFTW

#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

template <typename T>
std::vector<T> Signal(int32_t n) {
  std::vector<T> v(n);
  for (int32_t k = 0; k < n; ++k) v[k] = static_cast<T>(std::sin(0.01 * k) + 0.1 * std::cos(0.7 * k));
  return v;
}

void BM_Ours64(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> re = Signal<double>(n), im(n, 0.0);
  for (auto _ : state) {
    Forward_FFTLongReal(n, re.data(), im.data());
    benchmark::ClobberMemory();
  }
}

void BM_Fftw64(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> re = Signal<double>(n), im(n, 0.0);
  fftw_iodim dim{n, 1, 1};
  fftw_plan plan =
      fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(), re.data(), im.data(), FFTW_ESTIMATE);
  for (auto _ : state) {
    fftw_execute_split_dft(plan, re.data(), im.data(), re.data(), im.data());
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}

void BM_Ours32(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<float> re = Signal<float>(n), im(n, 0.0f);
  for (auto _ : state) {
    Forward_FFTReal(n, re.data(), im.data());
    benchmark::ClobberMemory();
  }
}

void BM_Fftw32(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> re = Signal<float>(n), im(n, 0.0f);
  fftwf_iodim dim{n, 1, 1};
  fftwf_plan plan =
      fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(), re.data(), im.data(), FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute_split_dft(plan, re.data(), im.data(), re.data(), im.data());
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
}

}  // namespace

BENCHMARK(BM_Ours64)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Fftw64)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Ours32)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Fftw32)->RangeMultiplier(4)->Range(1 << 10, 1 << 20);

#endif  // QB_HAVE_FFTW
