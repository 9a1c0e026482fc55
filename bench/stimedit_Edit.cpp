// One segment edit of a large sequence: 32 channels of common timing, 100
// sweeps, 50 segments each, one of them a sine of 100000 cycles. The edit
// inserts a segment in every channel and deletes it again, each followed by
// the stimulus check as the editor runs it with checking on.
//
// BM_Check is the check alone; BM_InsertDelete one insert and one delete
// with their checks (two checks per iteration), its x_check the time of one
// edit over one check: the editing itself should add little to the check.
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kChannels = 32;
constexpr int32_t kSegments = 50;
constexpr int32_t kSweeps = 100;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

TreeNode Sequence() {
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef) {};
  hooks.writeAlertLine = [](StrRef) {};
  hooks.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(hooks);
  SetAutoAnswer_Responder(AutoAnswer::Always);
  InitModule_StimFile();
  SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  MinSamplingTime_JVTBase = 1e-7;
  SecPerTick_JVTBase = 1e-7;
  for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  State_StimBase.maxSamplePoints = 500000;
  State_StimBase.maxStimPoints = 2000000;
  Shutdown_PgfPool();
  PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchPool.VX");
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
  TreeNode seq = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  StimulationRecord& s = *AsStimulation_Stim(seq);
  FillDefaultStimulation_PgfPool(&s, "Bench");
  s.sampleInterval = 1e-4;
  s.numberSweeps = kSweeps;
  for (int32_t c = 0; c < kChannels; ++c) {
    TreeNode ch = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& r = *AsChannel_Stim(ch);
    FillDefaultChannel_PgfPool(&r);
    r.stimFlags = 0;
    r.stimOutputKind = c < 4 ? 1 : 0;
    r.dacChannel = static_cast<int16_t>(c < 4 ? c : 0);
    r.adcChannel = static_cast<int16_t>(c % 16);
    r.linkedChannel = c < 4 ? c + 1 : 1;
    r.sineCycle = 1e-5;
    r.sineAmplitude = 0.01;
    for (int32_t k = 0; k < kSegments; ++k) {
      StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, ch));
      FillDefaultStimSegment_PgfPool(&s, &g);
      g.voltage = 0.001 * k;
      g.voltageIncrement = 0.0005;
      g.duration = 0.001;
      if (c == 0 && k == 25) {
        g.segClass = static_cast<uint8_t>(SegmentClass::Sine);
        g.duration = 1.0;  // 100000 cycles
      }
    }
  }
  return seq;
}

bool Check(TreeNode seq) {
  bool report = false;
  return Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, false);
}

void BM_Check(benchmark::State& state) {
  TreeNode seq = Sequence();
  const bool passed = Check(seq);
  for (auto _ : state) benchmark::DoNotOptimize(Check(seq));
  state.counters["passed"] = passed ? 1 : 0;
  Shutdown_PgfPool();
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_InsertDelete(benchmark::State& state) {
  TreeNode seq = Sequence();
  PgfScope scope = PoolScope_PgfProcs(true);
  double check = 0.0;
  double edits = 0.0;
  int64_t rounds = 0;
  bool passed = true;
  for (auto _ : state) {
    const auto a = Clock::now();
    passed &= InsertSegmentInSequence_PgfProcs(scope, seq, 1, 20, false, DefaultClass_PgfProcs);
    passed &= DeleteSegmentFromSequence_PgfProcs(scope, seq, 1, 20);
    const auto b = Clock::now();
    benchmark::DoNotOptimize(Check(seq));
    const auto c = Clock::now();
    edits += Seconds(a, b) / 2.0;
    check += Seconds(b, c);
    ++rounds;
  }
  state.counters["passed"] = passed ? 1 : 0;
  state.counters["segments"] = Count_Stim(Child_Stim(seq, kChannels));
  state.counters["x_check"] = rounds > 0 && check > 0.0 ? edits / check : 0.0;
  Shutdown_PgfPool();
}
BENCHMARK(BM_InsertDelete)->Unit(benchmark::kMillisecond);

}  // namespace
