// The whole calibration of the emulated YMP16 board (seed 5) as the running
// program meets it: the emulated clock follows the host's (as the program
// sets it), the board's waits move that clock on without sleeping (as a
// headless run's clock does). x_virtual is the host time over the virtual
// time of the waits and sweeps it covers; a calibration must take less than
// a tenth of it. The interface's sweeps are where the host's clock can
// still hold the run: each lasts as long on the host as it covers.
#include "Y5BenchBoard.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"
#include "y5test/Y5AutoCal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using y5bench::EmuNow;
using y5bench::OpenBoard;

void BM_CalibrationOnTheHostClock(benchmark::State& state) {
  if (!OpenBoard()) {
    state.SkipWithError("no emulated board");
    return;
  }
  SetMode_EmuClock(EmuClockMode::Real);
  double wall = 0.0;
  double covered = 0.0;
  bool ok = true;
  for (auto _ : state) {
    const double start = EmuNow();
    const auto t0 = std::chrono::steady_clock::now();
    ok = CalibAll_NoVrefX2_Y5AutoCal() && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    covered += EmuNow() - start;
  }
  if (!ok) state.SkipWithError("the calibration failed");
  state.counters["s_virtual"] = covered / static_cast<double>(state.iterations());
  state.counters["x_virtual"] = covered > 0.0 ? wall / covered : 0.0;
  InstallClock_VexaBoards({});
  Shutdown_JVT();
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
  Reset_EmuClock();
}

}  // namespace

BENCHMARK(BM_CalibrationOnTheHostClock)->Unit(benchmark::kSecond)->Iterations(1);
