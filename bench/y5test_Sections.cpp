// Every self-test section of one emulated YMP16 board (seed 5) with the
// true current clamp, in the order "Full Test" runs them, as the running
// program meets them: the connection tests and the test DAC's
// sample-and-hold, the amplifier's sections, the current-clamp tracking at
// 0.5 GOhm, the current-clamp test at 10 MOhm and the probe tests, the
// alerts answered at once and the bench doing what they ask. The emulated
// clock follows the host's, the board's waits move it on without sleeping.
// x_virtual is the host time over the virtual time the sections cover (the
// integrator's auto-zero alone is 100 s of it); they must take less than a
// quarter of it.
#include "Y5BenchBoard.h"
#include "amptest/TestBase.h"
#include "hardware/EmuClock.h"
#include "interface/EmulatedBench.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5/Y5Panel.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5TestCFast.h"
#include "y5test/Y5TestCurrentMonitor.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestProbe.h"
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
  bool (*const sections[])(Y5MainResults&) = {
      External_Y5TestExternal, TestDacSH_Y5TestExternal, CurrentMonitor_Y5Tester, Filter2_Y5Tester,
      Integrator_Y5Tester,     StimulusPath_Y5Tester,     CFastAndSlow_Y5Tester,   CCTrack_Y5CCTest};
  for (auto* section : sections) ok = section(main) && ok;
  ok = Request10MOhmResistor_Y5TestProbe() && CCTest_Y5Tester(main) && ok;
  return All_Y5TestProbe(main, false, false) && ok;
}

// The desk the alerts and the test window need, headless, and the bench
// that answers them; a board with the true current clamp and its four
// gains.
bool OpenBench() {
  DesktopOptions options;
  options.backend = "headless";
  if (Open_Desktop(options) != kDesktopOk) return false;
  Reset_Responder();
  if (!Initialize_Graphics()) return false;
  InitModule_DialogUtils();
  if (!OpenBoard()) return false;
  InitModule_TestBase();
  InitModule_Y5TestGraphics();
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
  AmplKind_Y5Base = 3;
  HardwareVersion_Y5Base = static_cast<uint16_t>((HardwareVersion_Y5Base & ~0x0008) | 0x01B0);
  CopyY5BaseFields_Y5Panel();
  return true;
}

void BM_SectionsOnTheHostClock(benchmark::State& state) {
  if (!OpenBench()) {
    state.SkipWithError("no emulated board or desk");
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
    main.ccTrackMax = 5;
    const double start = EmuNow();
    const auto t0 = std::chrono::steady_clock::now();
    ok = AllSections(mux, main) && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    covered += EmuNow() - start;
  }
  if (!ok) state.SkipWithError("a section failed");
  state.counters["s_virtual"] = covered / static_cast<double>(state.iterations());
  state.counters["x_virtual"] = covered > 0.0 ? wall / covered : 0.0;
  InstallAnsweredProc_Alert(nullptr);
  InstallClock_VexaBoards({});
  Shutdown_JVT();
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
  Reset_EmuClock();
  Close_Desktop();
  Reset_Responder();
}

}  // namespace

BENCHMARK(BM_SectionsOnTheHostClock)->Unit(benchmark::kSecond)->Iterations(1);
