// The stimulus editor's refresh after an edit (the check of the sequence,
// the fill of every item, the size figures, the window's redraw and the
// picture of all sweeps) of a heavy sequence: 32 analogue channels, 100
// sweeps, 50 segments a channel whose amplitudes rise every sweep, and on
// the shown channel a sine of 10^5 cycles. Timed alternately with the
// yardstick Check_CheckStim of the same sequence; x_check is the refresh's
// time over the check's.
#include "BenchDesk.h"

#include "dialog/ModDialog.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kChannels = 32;
constexpr int32_t kSweeps = 100;
constexpr int32_t kSegments = 50;
constexpr double kInterval = 5e-5;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Builds a pool holding one sequence and returns that sequence. Shutdown_PgfPool runs before the
// tree is defined, so each call starts from an empty pool.
TreeNode HeavySequence() {
  UiHooks_Tree quiet{};
  quiet.writeLine = [](StrRef) {};
  quiet.writeAlertLine = [](StrRef) {};
  quiet.okAlert = [](StrRef) {};
  // The hooks are installed first, so any line or alert raised during setup or the checks goes to
  // empty handlers.
  InstallUiHooks_TreeHooks(quiet);
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 8;
  MinSamplingTime_JVTBase = 1e-6;
  MaxSamplingTime_JVTBase = 1.0;
  SecPerTick_JVTBase = 1e-6;
  // These point limits lie well above the sine's 200,000 samples a sweep, so the sequence's size
  // stays within them.
  State_StimBase.maxSamplePoints = 2000000;
  State_StimBase.maxStimPoints = 4000000;
  State_StimBase.maxStimTraces = 9;
  for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  InitModule_StimFile();
  Shutdown_PgfPool();
  PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchPool.VX");
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
  TreeNode seq = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  StimulationRecord& s = *AsStimulation_Stim(seq);
  FillDefaultStimulation_PgfPool(&s, "Heavy");
  s.sampleInterval = kInterval;
  s.numberSweeps = kSweeps;
  s.numberLeaks = 0;
  for (int32_t c = 0; c < kChannels; ++c) {
    TreeNode ch = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& r = *AsChannel_Stim(ch);
    FillDefaultChannel_PgfPool(&r);
    // Channels 0 to 7 drive DACs 0 to 7 with output kind 1. Channels 8 to 31 wrap back onto DACs 0
    // to 7 with kind 0, and ADCs wrap the same way over 16.
    r.dacChannel = int16_t(c % 8);
    r.stimOutputKind = c < 8 ? 1 : 0;
    r.adcChannel = int16_t(c % 16);
    r.adcInputKind = 1;
    r.linkedChannel = 1;
    r.stimFlags = 0;
    r.sineCycle = 1e-4;
    r.sineAmplitude = 0.01;
    for (int32_t k = 1; k <= kSegments; ++k) {
      TreeNode g = Create_Tree(PgfPoolTree_PgfBase, ch);
      StimSegmentRecord& seg = *AsSegment_Stim(g);
      FillDefaultStimSegment_PgfPool(&s, &seg);
      seg.duration = 0.002;
      // Even-numbered segments sit at 0.01 and odd ones at -0.07, so neighbouring segments always
      // differ.
      seg.voltage = (k % 2 == 0) ? 0.01 : -0.07;
      seg.voltageIncrement = 0.001;
      if (c == 0 && k == 2) {
        seg.segClass = uint8_t(SegmentClass::Sine);
        // At 50 µs a sample, each 2 ms segment is 40 samples and this 10 s sine is 200,000.
        seg.duration = 10.0;  // 10^5 cycles of 100 µs
      }
    }
  }
  // The sequence is marked as already checked before the dialog sees it.
  s.checkPassed = true;
  return seq;
}

void BM_RefreshAfterEdit(benchmark::State& state) {
  OpenHeadless_BenchDesk(1024, 768);
  Settings_Setup.PgfPictMode = 0;
  Settings_Setup.PgfViewKind = 0;
  InitModule_PgfSelect();
  InitModules_PgfDialog();
  TreeNode seq = HeavySequence();
  // A failed window or a failed first check marks the run as skipped, and the timed loop then does
  // not run.
  if (!Initialize_PgfDialog()) state.SkipWithError("no window");
  Show_ModDialog(&Dialog_PgfDialog);
  bool report = true;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, false)) state.SkipWithError(ErrorMessage_CheckStim);
  // The edited segment is the first one of the first channel, created at k = 1 with -0.07.
  StimSegmentRecord& edited = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), 1));
  double mine = 0, check = 0;
  for (auto _ : state) {
    // Alternates the voltage so every refresh follows a real change: -0.07 becomes -0.08, then
    // -0.06, then -0.08 again, never the value just left.
    edited.voltage = edited.voltage < -0.07 ? -0.06 : -0.08;
    const auto t0 = Clock::now();
    UpdateAll_PgfBase();
    const auto t1 = Clock::now();
    bool first = false;
    benchmark::DoNotOptimize(Check_CheckStim(PgfPoolTree_PgfBase, seq, first, false, false));
    const auto t2 = Clock::now();
    mine += Seconds(t0, t1);
    check += Seconds(t1, t2);
    // Under UseManualTime only the refresh counts toward the reported time; the check's time goes
    // only into x_check.
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["x_check"] = check > 0 ? mine / check : 0;
  // This is the mean check time in milliseconds: 1.5 s of checks over 100 iterations gives 15.
  state.counters["check_ms"] = state.iterations() > 0 ? 1000 * check / double(state.iterations()) : 0;
  Shutdown_PgfDialog();
  Shutdown_PgfPool();
}

}  // namespace

BENCHMARK(BM_RefreshAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);
