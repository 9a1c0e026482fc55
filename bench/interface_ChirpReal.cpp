// The chirp transform as calibration, self-test and the lock-in run it on an
// averaged period (n = 256 and 1024): one forward FFT plus the per-bin polar
// form and corrections. Timed alternately with the bare forward FFT of the
// same data, so the ratio x_fft shows what the corrections add.
#include "interface/ADMeasure.h"
#include "interface/ChirpReal.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "numerics/FFTReal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

void BM_Transform(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  InitModule_JVTBase();
  InitModule_JVT();
  InitModule_ADMeasure();
  GetCorrections_ADMeasure(1, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                           SampleCorrection_ADMeasure);
  std::vector<float> buffer(static_cast<size_t>(4 * n));
  MakeChirp_ChirpReal(n, buffer.data(), 4 * n - 1);
  const std::vector<float> response(buffer.begin() + 2 * n, buffer.begin() + 3 * n);
  std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  double subject = 0.0;
  double yardstick = 0.0;
  for (auto _ : state) {
    re = response;
    auto t0 = std::chrono::steady_clock::now();
    TransformResponseExt_ChirpReal(n, 1.0, -270.0, 0, 0, 1e-5, re.data(), im.data(), re.data(), im.data(), 2);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    re = response;
    std::fill(im.begin(), im.end(), 0.0f);
    auto t2 = std::chrono::steady_clock::now();
    Forward_FFTReal(n, re.data(), im.data());
    auto t3 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    subject += std::chrono::duration<double>(t1 - t0).count();
    yardstick += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["us_transform"] = 1e6 * subject / static_cast<double>(state.iterations());
  state.counters["x_fft"] = yardstick > 0.0 ? subject / yardstick : 0.0;
}

}  // namespace

BENCHMARK(BM_Transform)->Arg(256)->Arg(1024);
