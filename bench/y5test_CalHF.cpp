// The HF compensation calibration of the medium range on the emulated YMP16
// board (the convolution scan, the direct scans with six measured rows a
// grid point, the simplex of up to 141 measurements, each a compressed
// response of 10261 samples), timed alternately with as many bare
// acquisitions of that square wave from the emulator as the calibration
// measured: x_acquire shows what the calibration's own work adds to the
// sweeps it needs (within 2 is the aim).
#include "Y5BenchBoard.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/Y5AD.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalHF.h"
#include "y5test/Y5TestRecords.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using y5bench::OpenBoard;

void BM_CalibrateHFRange(benchmark::State& state) {
  if (!OpenBoard()) {
    state.SkipWithError("no emulated board");
    return;
  }
  constexpr int32_t kHalf = 513, kCycles = 8, kSamples = 2 * kHalf * (kCycles + 2) + 1;
  std::vector<int16_t> out(kSamples, 0), in(kSamples, 0);
  double subject = 0.0, yardstick = 0.0;
  int32_t sweeps = 0;
  bool passed = true;
  for (auto _ : state) {
    InitModule_Y5CalHF();
    Y5HFResults results{};
    results.range[1].maxPeakDeviation = 0.02;
    auto t0 = std::chrono::steady_clock::now();
    passed = CompleteCalibration_Y5CalHF(results.range, true, false) && passed;
    auto t1 = std::chrono::steady_clock::now();
    sweeps = Search_Y5CalHF.sweeps;
    // The same square wave through the state the calibration left.
    const Y5State& s = State_Y5Types;
    double volts = 10;
    MakeSquareWave_ADMeasure(VoltsToDacUnits_JVT(s.TestDac, volts), kHalf, kCycles, out.data(), kSamples - 1);
    auto t2 = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < sweeps; ++k) {
      double interval = 20e-6;
      StimAndSample_Y5AD(s.TestDac, s.MuxAdc, interval, out.data(), in.data(), kSamples, true, true);
    }
    auto t3 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    subject += std::chrono::duration<double>(t1 - t0).count();
    yardstick += std::chrono::duration<double>(t3 - t2).count();
  }
  if (!passed) state.SkipWithError("the range missed its peak deviation");
  state.counters["ms_range"] = 1e3 * subject / static_cast<double>(state.iterations());
  state.counters["x_acquire"] = yardstick > 0.0 ? subject / yardstick : 0.0;
  state.counters["sweeps"] = sweeps;
  Shutdown_Y5CalHF();
  Shutdown_JVT();
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
}

}  // namespace

BENCHMARK(BM_CalibrateHFRange)->Unit(benchmark::kMillisecond)->Iterations(2);
