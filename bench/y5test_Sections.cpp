// The self-test's sections of one emulated YMP16 board (seed 5) that run
// without a person at the bench, as the running program meets them: the
// emulated clock follows the host's, the board's waits move it on without
// sleeping. x_virtual is the host time over the virtual time the sections
// cover (the integrator's auto-zero alone is 100 s of it); they must take
// less than a quarter of it.
#include "Y5BenchBoard.h"
#include "amptest/TestBase.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5TestCFast.h"
#include "y5test/Y5TestCurrentMonitor.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5TestRecords.h"
#include "y5test/Y5TestStimulus.h"
#include "y5test/Y5Tester.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using y5bench::EmuNow;
using y5bench::OpenBoard;

bool AllSections(Y5MuxResults& mux, Y5MainResults& main) {
  bool ok = Mux_Y5Tester(mux.mux, true);
  bool (*const sections[])(Y5MainResults&) = {CurrentMonitor_Y5Tester, Filter2_Y5Tester, Integrator_Y5Tester,
                                               StimulusPath_Y5Tester, CFastAndSlow_Y5Tester, CCTest_Y5Tester};
  for (auto* section : sections) ok = section(main) && ok;
  return ok;
}

void BM_SectionsOnTheHostClock(benchmark::State& state) {
  if (!OpenBoard()) {
    state.SkipWithError("no emulated board");
    return;
  }
  Pausing_TestBase = false;
  SetMode_EmuClock(EmuClockMode::Real);
  double wall = 0.0;
  double covered = 0.0;
  bool ok = true;
  for (auto _ : state) {
    Y5MuxResults mux{};
    Y5MainResults main{};
    const double start = EmuNow();
    const auto t0 = std::chrono::steady_clock::now();
    ok = AllSections(mux, main) && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    covered += EmuNow() - start;
  }
  if (!ok) state.SkipWithError("a section failed");
  state.counters["s_virtual"] = covered / static_cast<double>(state.iterations());
  state.counters["x_virtual"] = covered > 0.0 ? wall / covered : 0.0;
  InstallClock_VexaBoards({});
  Shutdown_JVT();
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
  Reset_EmuClock();
}

}  // namespace

BENCHMARK(BM_SectionsOnTheHostClock)->Unit(benchmark::kSecond)->Iterations(1);
