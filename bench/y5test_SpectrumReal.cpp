// The probe noise spectrum of 50 blocks of 1024 samples (mean taken off,
// windowed, transformed, accumulated and compressed) against the same 50
// real FFTs and |X|^2 sums alone, timed in one run on the thread's CPU clock
// (a loaded machine stretches wall time, not work): the spectrum's own work
// around the transforms should cost little (ratio within 1.5).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "numerics/FFTReal.h"
#include "y5test/NoiseSpectrum.h"

namespace {

constexpr int32_t kPoints = 1024;
constexpr int32_t kBlocks = 50;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<int16_t> Noise() {
  std::vector<int16_t> samples(kPoints * kBlocks);
  uint32_t state = 1;
  for (int16_t& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<int16_t>(static_cast<int32_t>(state >> 20) - 2048);
  }
  return samples;
}

void BM_SpectrumRealVsFftAlone(benchmark::State& state) {
  const std::vector<int16_t> samples = Noise();
  std::vector<float> window(kPoints), re(kPoints), im(kPoints), acc(kPoints / 2 + 1);
  double power = 0;
  MakeWindow_SpectrumReal(kPoints, 128, window.data(), power);
  double spectrumSeconds = 0, fftSeconds = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    double meanSum = 0;
    Zero_SpectrumReal(acc.data(), kPoints / 2);
    for (int32_t b = 0; b < kBlocks; ++b) {
      AccumWithMeanAndWindow_SpectrumReal(samples.data() + b * kPoints, re.data(), im.data(), 1e-3, 1e-5, kPoints,
                                          window.data(), power, meanSum, acc.data());
    }
    CompressedSpectrum c{};
    Compress_SpectrumReal(acc.data(), meanSum / kBlocks, 1e-5, kPoints, kBlocks, c);
    benchmark::DoNotOptimize(c);
    const double t1 = CpuSeconds();
    Zero_SpectrumReal(acc.data(), kPoints / 2);
    for (int32_t b = 0; b < kBlocks; ++b) {
      const int16_t* block = samples.data() + b * kPoints;
      for (int32_t i = 0; i < kPoints; ++i) {
        re[i] = block[i];
        im[i] = 0;
      }
      Forward_FFTReal(kPoints, re.data(), im.data());
      for (int32_t i = 0; i < kPoints / 2; ++i) acc[i] += re[i] * re[i] + im[i] * im[i];
    }
    benchmark::DoNotOptimize(acc.data());
    const double t2 = CpuSeconds();
    spectrumSeconds += t1 - t0;
    fftSeconds += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["spectrum_ms"] = 1e3 * spectrumSeconds / n;
  state.counters["fft_alone_ms"] = 1e3 * fftSeconds / n;
  state.counters["ratio"] = fftSeconds > 0 ? spectrumSeconds / fftSeconds : 0;
}

}  // namespace

BENCHMARK(BM_SpectrumRealVsFftAlone)->Unit(benchmark::kMillisecond);
