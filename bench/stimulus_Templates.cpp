// Generating the DA templates of one sweep at MaxStimPoints (2,000,000
// samples per channel: a step, a ramp, a sine and a square, with leak pulses
// and their mirror), beside a yardstick pass with the same memory traffic
// (fill the real32 work array and convert it to 16-bit samples, three times
// for main, leak and mirrored leak). x_traffic is the generation's time over
// the yardstick's.
//
// BM_CheckCarriedHolding checks a sequence of N sweeps whose channel carries
// the last amplitude over to the next sweep's holding: the check's ranges
// look at every sweep's holding, which must cost one pass over the sweeps,
// not one per sweep (ns_per_sweep stays flat as N grows).
//
// BM_SeriesOfSweeps runs ten sweeps as the acquisition does, asking the
// validity cache first: with a template that is the same in every sweep only
// sweep 1 is computed (recomputed = 1), with a rising step every sweep is
// (recomputed = 10).
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPoints = 2000000;
constexpr double kInterval = 1e-5;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

TreeNode AddSegment(TreeNode channel, SegmentClass kind, double voltage, int32_t samples) {
  TreeNode n = Create_Tree(PgfPoolTree_PgfBase, channel);
  StimSegmentRecord& s = *AsSegment_Stim(n);
  FillDefaultStimSegment_PgfPool(nullptr, &s);
  s.segClass = static_cast<uint8_t>(kind);
  s.voltage = voltage;
  s.duration = samples * kInterval;
  return n;
}

// A pool of one sequence of `channels` analogue channels, 10 sweeps.
TreeNode Sequence(int32_t channels, bool rising) {
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef) {};
  hooks.writeAlertLine = [](StrRef) {};
  hooks.okAlert = [](StrRef) {};
  InstallUiHooks_TreeHooks(hooks);
  InitModule_StimFile();
  InitModule_StimGen();
  State_StimBase.maxStimPoints = kPoints;
  State_StimBase.maxStimTraces = 5;
  for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
  Shutdown_PgfPool();
  PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchPool.VX");
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
  TreeNode seq = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  StimulationRecord& s = *AsStimulation_Stim(seq);
  FillDefaultStimulation_PgfPool(&s, "Bench");
  s.sampleInterval = kInterval;
  s.numberSweeps = 10;
  s.numberLeaks = 4;
  for (int32_t c = 0; c < channels; ++c) {
    TreeNode ch = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& r = *AsChannel_Stim(ch);
    FillDefaultChannel_PgfPool(&r);
    r.dacChannel = static_cast<int16_t>(c);
    r.stimFlags = 0;
    r.ownTiming = true;
    r.leakOn = true;
    r.leakAlternate = true;
    r.sineCycle = 1e-3;
    r.squareCycle = 2e-3;
    AddSegment(ch, SegmentClass::Constant, -0.08, 200000);
    TreeNode step = AddSegment(ch, SegmentClass::Constant, 0.02, 400000);
    if (rising) AsSegment_Stim(step)->voltageIncrement = 0.005;
    AddSegment(ch, SegmentClass::Ramp, -0.1, 600000);
    AddSegment(ch, SegmentClass::Sine, 0.0, 400000);
    AddSegment(ch, SegmentClass::Square, -0.05, 400000);
  }
  ComputeStimFixed_CheckStim(seq);
  return seq;
}

// Writes and reads what one channel's generation writes and reads.
void Yardstick(std::vector<float>& work, std::vector<int16_t>& out, int32_t channels) {
  for (int32_t c = 0; c < channels; ++c) {
    std::fill(work.begin(), work.end(), 0.02f);
    for (int32_t set = 0; set < 3; ++set)
      std::transform(work.begin(), work.end(), out.begin() + static_cast<std::ptrdiff_t>(set) * (kPoints + 16),
                     [](float v) { return static_cast<int16_t>(std::lround(v * 3200.0f)); });
  }
  benchmark::DoNotOptimize(out.data());
}

void BM_SweepTemplates(benchmark::State& state) {
  const auto channels = static_cast<int32_t>(state.range(0));
  TreeNode seq = Sequence(channels, true);
  std::vector<float> work(kPoints + 16);
  std::vector<int16_t> out(3 * static_cast<std::size_t>(kPoints + 16));
  int32_t total = 0, leak = 0, n = 1;
  if (!Stimulus_StimGen(seq, 1, total, leak, 0, 0, true)) state.SkipWithError("no template");
  double mine = 0.0, traffic = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!Stimulus_StimGen(seq, n, total, leak, 0, 0, true)) state.SkipWithError("no template");
    const auto t1 = Clock::now();
    Yardstick(work, out, channels);
    const auto t2 = Clock::now();
    mine += Seconds(t0, t1);
    traffic += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
    n = n % 10 + 1;
  }
  state.counters["samples"] = total;
  state.counters["x_traffic"] = traffic > 0.0 ? mine / traffic : 0.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(total) * channels);
  Shutdown_StimGen();
  Shutdown_PgfPool();
}
BENCHMARK(BM_SweepTemplates)->Arg(1)->Arg(2)->ArgName("channels")->UseManualTime()->Unit(benchmark::kMillisecond);

// Arguments: rising (0 the same template in every sweep, 1 a step that rises).
void BM_SeriesOfSweeps(benchmark::State& state) {
  TreeNode seq = Sequence(1, state.range(0) != 0);
  int32_t total = 0, leak = 0;
  int64_t recomputed = 0, series = 0;
  for (auto _ : state) {
    InvalidateSeq_StimGen();
    for (int32_t n = 1; n <= 10; ++n) {
      if (ValidSeq_StimGen(seq, n)) continue;
      if (!Stimulus_StimGen(seq, n, total, leak, 0, 0, true)) state.SkipWithError("no template");
      ++recomputed;
    }
    ++series;
  }
  state.counters["recomputed"] = series > 0 ? static_cast<double>(recomputed) / static_cast<double>(series) : 0.0;
  Shutdown_StimGen();
  Shutdown_PgfPool();
}
BENCHMARK(BM_SeriesOfSweeps)->Arg(0)->Arg(1)->ArgName("rising")->Unit(benchmark::kMillisecond);

void BM_CheckCarriedHolding(benchmark::State& state) {
  Sequence(1, false);
  const auto sweeps = static_cast<int32_t>(state.range(0));
  TreeNode seq = Child_Stim(PgfPoolRoot_PgfBase, 1);
  AsStimulation_Stim(seq)->numberSweeps = sweeps;
  AsStimulation_Stim(seq)->numberLeaks = 0;
  TreeNode ch = Child_Stim(seq, 1);
  AsChannel_Stim(ch)->holdLastSeg = true;
  AsChannel_Stim(ch)->leakOn = false;
  AsSegment_Stim(Child_Stim(ch, 1))->voltageSource = Holding_Source;
  AsSegment_Stim(Child_Stim(ch, 2))->voltageIncrement = 1e-6;
  State_StimBase.maxStimPoints = 100000000;
  State_StimBase.maxSamplePoints = 100000000;
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  for (auto _ : state) {
    bool report = false;
    if (!Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, false)) state.SkipWithError(ErrorMessage_CheckStim);
  }
  state.counters["ns_per_sweep"] =
      benchmark::Counter(static_cast<double>(sweeps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  State_StimBase.maxStimPoints = kPoints;
  Shutdown_PgfPool();
}
BENCHMARK(BM_CheckCarriedHolding)->Arg(2000)->Arg(20000)->Arg(200000)->ArgName("sweeps")->Unit(benchmark::kMillisecond);

}  // namespace
