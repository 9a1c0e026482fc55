// The whole calibration of the emulated YMP16 board (seed 5) as the running
// program meets it: the emulated clock follows the host's (as the program
// sets it), the board's waits move that clock on without sleeping (as a
// headless run's clock does). x_virtual is the host time over the virtual
// time of the waits and sweeps it covers; a calibration must take less than
// a tenth of it. The interface's sweeps are where the host's clock can
// still hold the run: each lasts as long on the host as it covers.
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/Y5AD.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5Tester.h"
#include "y5test/tests/Ymp16Board.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

void EmuWait(double seconds) { AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9))); }
double EmuNow() { return static_cast<double>(Now_EmuClock()) * 1e-9; }

bool OpenBoard() {
  Reset_JvtEmu();
  SetFramework_JvtBinding(&Framework_JvtEmu());
  InitModule_JVTBase();
  InitModule_JVT();
  InstallClock_VexaBoards(Clock_VexaBoards{EmuWait, EmuNow});
  InitModule_VexaBoards();
  InitModule_VexaEEPROM();
  InitModule_Y5AD();
  InitModule_Y5Base();
  InitModule_Y5Select();
  InitModule_Y5Selector();
  InitModule_Y5Set();
  InitModule_Y5Panel();
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
  const int32_t device = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  if (!AttachCommandPort_JvtEmu(device, 8)) return false;
  SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
  if (!InitInterface_Y5AD(2, 1, false)) return false;
  SendToHardware_Y5Set = true;
  if (!y5test::AttachYmp16Board(device, 5) ||
      !AttachYmp5ModelImon_JvtEmu(device, FrameworkInput_JVT(State_Y5Types.ImonAdc)) ||
      !SetYmp5ProbeCurrents_JvtEmu(device, Ymp5ProbeCurrentsEmu::On)) {
    return false;
  }
  InitAllModules_Y5Tester();
  InitHardware_Y5Set();
  return true;
}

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
