// Our forward transform beside FFTW's split-array (separate real and
// imaginary arrays) in-place transform of the same input, for every power of
// two N = 2 .. 2^20, in double and in single precision: both forward
// (exponent sign -1), neither normalised.
//
// Below 2^12 points one transform is too short for the clock, so a round
// transforms a batch of records one after the other (4096 points in all),
// each side the same batch.
// Every benchmark times ours and FFTW's alternately on the same input and
// prints x_fftw, our time over FFTW's. All estimate-plan benchmarks run
// before any measure-plan one: planning with FFTW_MEASURE leaves wisdom
// behind that later estimate plans would pick up.
//
// Each round starts from a fresh copy of the input; a transform repeated in
// place would grow its data until it transforms infinities and NaN. The copy
// is outside the timed part.
//
// FFTW is a benchmark-only dependency: this file compiles to nothing unless
// the build defines QB_HAVE_FFTW and links fftw3 and fftw3f.
#ifdef QB_HAVE_FFTW

#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
std::vector<T> Signal(int32_t n, double phase) {
  std::vector<T> v(n);
  for (int32_t k = 0; k < n; ++k) v[k] = static_cast<T>(std::sin(0.01 * k + phase) + 0.1 * std::cos(0.7 * k));
  return v;
}

// The two precisions' FFTW interfaces and our transform behind one name.
template <typename T>
struct Fft;

template <>
struct Fft<double> {
  using Plan = fftw_plan;
  static Plan MakePlan(int n, double* re, double* im, unsigned flags) {
    fftw_iodim dim{n, 1, 1};
    return fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, flags);
  }
  static void Execute(Plan p, double* re, double* im) { fftw_execute_split_dft(p, re, im, re, im); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
  static void Ours(int32_t n, double* re, double* im) { Forward_FFTLongReal(n, re, im); }
};

template <>
struct Fft<float> {
  using Plan = fftwf_plan;
  static Plan MakePlan(int n, float* re, float* im, unsigned flags) {
    fftwf_iodim dim{n, 1, 1};
    return fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, flags);
  }
  static void Execute(Plan p, float* re, float* im) { fftwf_execute_split_dft(p, re, im, re, im); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
  static void Ours(int32_t n, float* re, float* im) { Forward_FFTReal(n, re, im); }
};

template <typename T>
void Compare(benchmark::State& state, unsigned flags) {
  using F = Fft<T>;
  const int32_t n = int32_t{1} << state.range(0);
  const int32_t batch = n < 4096 ? 4096 / n : 1;
  // Records start 64 bytes apart at least, so each has the alignment of the
  // first, which FFTW's plan for new arrays requires.
  const int32_t stride = n < 16 ? 16 : n;
  const std::vector<T> inRe = Signal<T>(batch * stride, 0.0), inIm = Signal<T>(batch * stride, 1.0);
  std::vector<T> re(inRe.size()), im(inIm.size());
  // A measure plan overwrites its arrays while planning; the input is
  // copied in afterwards.
  typename F::Plan plan = F::MakePlan(n, re.data(), im.data(), flags);
  if (plan == nullptr) {
    state.SkipWithError("FFTW could not plan");
    return;
  }
  double ours = 0.0, theirs = 0.0;
  for (auto _ : state) {
    std::copy(inRe.begin(), inRe.end(), re.begin());
    std::copy(inIm.begin(), inIm.end(), im.begin());
    const auto t0 = Clock::now();
    for (int32_t b = 0; b < batch; ++b) F::Ours(n, re.data() + b * stride, im.data() + b * stride);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::copy(inRe.begin(), inRe.end(), re.begin());
    std::copy(inIm.begin(), inIm.end(), im.begin());
    const auto t2 = Clock::now();
    for (int32_t b = 0; b < batch; ++b) F::Execute(plan, re.data() + b * stride, im.data() + b * stride);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    ours += mine;
    theirs += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(mine);
  }
  F::Destroy(plan);
  state.counters["fftw_us"] = benchmark::Counter(theirs * 1e6 / static_cast<double>(state.iterations()) / batch);
  state.counters["x_fftw"] = theirs > 0.0 ? ours / theirs : 0.0;
}

void BM_Estimate64(benchmark::State& state) { Compare<double>(state, FFTW_ESTIMATE); }
void BM_Estimate32(benchmark::State& state) { Compare<float>(state, FFTW_ESTIMATE); }
void BM_Measure64(benchmark::State& state) { Compare<double>(state, FFTW_MEASURE); }
void BM_Measure32(benchmark::State& state) { Compare<float>(state, FFTW_MEASURE); }

}  // namespace

// Registration order is run order: estimate plans first. The argument is log2 N.
// The time printed is that of a round: one batch of records.
BENCHMARK(BM_Estimate64)->DenseRange(1, 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Estimate32)->DenseRange(1, 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Measure64)->DenseRange(1, 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Measure32)->DenseRange(1, 20)->UseManualTime()->Unit(benchmark::kMicrosecond);

#endif  // QB_HAVE_FFTW
