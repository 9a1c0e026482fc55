// The C-fast lookup table measured on the emulated YMP16 board (three
// sections x 14 time constants x 6 averaged square waves of 1344 samples,
// each repeated at half amplitude while its answer passes 6 V), timed
// alternately with as many bare acquisitions of that length from the
// emulator as the table took: x_acquire shows what the table's own work
// adds to the sweeps it needs. And the calibration of the board's
// compensation circuits, on a clock that moves 20 us a call: x_virtual is
// its wall time over the virtual time it covers.
#include "Y5BenchBoard.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5MakeAuto.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using y5bench::EmuNow;
using y5bench::OpenBoard;

void BM_MakeCFastTable(benchmark::State& state) {
  if (!OpenBoard()) {
    state.SkipWithError("no emulated board");
    return;
  }
  constexpr int32_t kSamples = 1344;
  std::vector<int16_t> out(kSamples, 0), in(kSamples, 0);
  for (int32_t i = 0; i < kSamples; ++i) out[static_cast<size_t>(i)] = (i / 16) % 2 == 0 ? 320 : -320;
  SetMux_Y5Panel(14);
  double subject = 0.0;
  double yardstick = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(MakeCFastTable_Y5MakeAuto(false));
    auto t1 = std::chrono::steady_clock::now();
    const Y5State& s = State_Y5Types;
    auto t2 = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < Sweeps_Y5MakeAuto; ++k) {
      double interval = 5e-6;
      StimAndSample_Y5AD(s.StimDac, s.MuxAdc, interval, out.data(), in.data(), kSamples, false, true);
    }
    auto t3 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    subject += std::chrono::duration<double>(t1 - t0).count();
    yardstick += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["ms_table"] = 1e3 * subject / static_cast<double>(state.iterations());
  state.counters["x_acquire"] = yardstick > 0.0 ? subject / yardstick : 0.0;
  state.counters["sweeps"] = Sweeps_Y5MakeAuto;
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  Shutdown_JVT();
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
}

void BM_Calibration(benchmark::State& state) {
  if (!OpenBoard()) {
    state.SkipWithError("no emulated board");
    return;
  }
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  double wall = 0.0;
  double covered = 0.0;
  for (auto _ : state) {
    const double start = GetTime_VexaBoards();
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CalibAll_NoVrefX2_Y5AutoCal());
    auto t1 = std::chrono::steady_clock::now();
    wall += std::chrono::duration<double>(t1 - t0).count();
    covered += GetTime_VexaBoards() - start;
  }
  state.counters["s_virtual"] = covered / static_cast<double>(state.iterations());
  state.counters["x_virtual"] = covered > 0.0 ? wall / covered : 0.0;
  Shutdown_JVT();
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
}

}  // namespace

BENCHMARK(BM_MakeCFastTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Calibration)->Unit(benchmark::kMillisecond)->Iterations(1);
