// The per-sweep analysis of one acquired sweep: 32 functions over the whole
// of four 500,000-point traces (extrema with the cubic refinement, with and
// without baseline correction, means, integrals, variances, charges,
// regressions, threshold times, amplitudes and counts, operators), their
// results into the matrix and the notebook texts, and a row into each of two
// graphs. The time is that of one sweep.
//
// AnalysisSweepVsNumpy times the same sweeps in rounds, each followed by
// numpy doing the same 32 measurements on the same traces
// (bench/analysis_Sweep.py, its start and numpy's import not timed); x_numpy
// is our time over numpy's.
#include "ScriptSeconds.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "base/Buffer.h"
#include "base/TermIO.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 500,000 points at 1e-5 s make 5 s, the sum of the three stimulus segments of 0.5, 4.0 and 0.5 s.
constexpr int32_t kPoints = 500000;
constexpr int32_t kTraces = 4;

using Kind = AnalysisFunctionKind;

// Bench holds one series with one sweep of four traces kept in memory, a stimulation with one
// channel of three segments, and an analysis method of 32 functions and two graphs. It is built
// once and reused.
struct Bench {
  std::vector<std::vector<float>> samples;
  TreeNode series = nullptr, sweep = nullptr, stimulation = nullptr;
  int32_t count = 0;  // sweeps analysed

  // The UI hooks' lambdas discard every line and alert, and the notebook hooks are empty.
  Bench() {
    UiHooks_Tree ui{};
    ui.writeLine = [](StrRef) {};
    ui.writeAlertLine = [](StrRef) {};
    ui.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(ui);
    InstallNotebookHooks_TermIO(NotebookHooks_TermIO{});
    // maxSamplePoints matches the trace length. The heap buffer created here becomes each trace's
    // sampleBuffer.
    State_StimBase.maxSamplePoints = kPoints;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchAnalysisHeap", BufferOrganization::Heap);
    Settings_Setup.OnlineSweeps = 1000;
    // There is room for 64 results, while 32 functions are defined below.
    Settings_Setup.OnlineResults = 64;
    Settings_Setup.OnlineMaxSwp = 10;
    Settings_Setup.NotebookDigits = 8;
    Settings_Setup.IncludeAnaHeaders = true;
    Settings_Setup.OnlineControl = 0;
    Settings_Setup.WipeAtStart = false;
    std::strcpy(Settings_Setup.ASCIISeparator, "  ");
    InitModule_OnlineRun();
    Initialize_OnlineRun();

    // This builds a stimulation with one channel of three segments at 1e-5 s. Segment 2, the 4 s
    // one, is set as both the relevant X and the relevant Y segment.
    PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchAnalysisPool.VX");
    PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
    stimulation = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    StimulationRecord& s = *AsStimulation_Stim(stimulation);
    FillDefaultStimulation_PgfPool(&s, "Bench");
    s.sampleInterval = 1e-5;
    s.numberSweeps = 1;
    TreeNode channel = Create_Tree(PgfPoolTree_PgfBase, stimulation);
    StimChannelRecord& c = *AsChannel_Stim(channel);
    FillDefaultChannel_PgfPool(&c);
    c.linkedChannel = 1;
    c.relevantXSegment = c.relevantYSegment = 2;
    for (const double d : {0.5, 4.0, 0.5}) {
      StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, channel));
      FillDefaultStimSegment_PgfPool(&s, &g);
      g.duration = d;
    }

    TreeHandle& h = State_StimBase.handle;
    CreateTrees_TreeTools(h);
    // The series goes under the handle's group. Its one sweep gets sweepCount 1 here, and
    // AnalyseOneSweep rewrites it for each analysed sweep.
    AddSeries_TreeTools(h.pulsedTree, h.group, series, 0);
    AddSweep_TreeTools(h.pulsedTree, series, sweep, 0);
    static_cast<PulsedSweep*>(sweep)->sweepCount = 1;
    samples.resize(kTraces);
    for (int32_t k = 1; k <= kTraces; ++k) {
      std::vector<float>& y = samples[static_cast<size_t>(k - 1)];
      y.resize(kPoints);
      for (int32_t i = 0; i < kPoints; ++i) {
        // Trace k is a Gaussian 15,000 points wide, centred at 200,000 + 20,000 k (220,000 for
        // trace 1, 280,000 for trace 4). It sits on a 0.2 baseline with a 0.05 ripple of about 628
        // points, and everything is scaled by 1e-9.
        const double x = (i - 200000.0 - 20000.0 * k) / 15000.0;
        y[static_cast<size_t>(i)] = static_cast<float>(1e-9 * (0.2 + std::exp(-x * x) + 0.05 * std::sin(i * 0.01)));
      }
      TreeNode node = nullptr;
      AddTrace_TreeTools(h.pulsedTree, sweep, node, k);
      PulsedTrace& t = *static_cast<PulsedTrace*>(node);
      t.traceCount = t.displaySlot = k;
      t.adChannel = t.daChannel = 1;
      t.xInterval = 1e-5;
      // samples points into Bench.samples, which outlives every sweep. blockBytes is 500,000 x 4 =
      // 2,000,000 bytes of float. loadedPoints equals dataPoints.
      t.samples = y.data();
      t.sampleBuffer = State_StimBase.dataBufferHeap;
      t.blockBytes = kPoints * 4;
      t.loadedPoints = t.dataPoints = kPoints;
      std::strcpy(t.yUnit, "A");
      std::strcpy(t.xUnit, "s");
    }

    OnlinePool_OnlineBase = DefineTree_OnlineProcs("BenchAnalysis.VX");
    TreeNode root = Create_Tree(OnlinePool_OnlineBase, nullptr);
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(root);
    OnlineMethod_OnlineBase = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, root));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, OnlineMethod_OnlineBase);
    // These are 32 kinds. Maximum, Extremum, Mean, Integral, Variance, Slope, AnodicQ, ThreshTime
    // and ThreshC each appear twice.
    const Kind kinds[] = {Kind::Maximum,   Kind::Minimum,   Kind::Extremum,  Kind::Mean,     Kind::Integral,
                          Kind::Variance,  Kind::Slope,     Kind::Tau,       Kind::AnodicQ,  Kind::CathodicQ,
                          Kind::PeakTime,  Kind::MaxTime,   Kind::ThreshTime, Kind::ThreshC, Kind::ThreshY,
                          Kind::Intercept, Kind::Maximum,   Kind::Extremum,  Kind::Mean,     Kind::Integral,
                          Kind::Variance,  Kind::MinTime,   Kind::ThreshTime, Kind::ThreshC, Kind::Slope,
                          Kind::AnodicQ,   Kind::SweepCount, Kind::Time,     Kind::Add,      Kind::Divide,
                          Kind::Log,       Kind::Constant};
    int32_t n = 0;
    for (Kind k : kinds) {
      ++n;
      AnalysisFunctionRecord& f =
          *AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase));
      FillDefaultFunction_OnlineProcs(&f, static_cast<int32_t>(k));
      // Function n reads trace (n - 1) % 4 + 1, so functions 1, 5, 9 and so on read trace 1, and
      // function 18 reads trace 2.
      f.yTrace = static_cast<int16_t>((n - 1) % kTraces + 1);
      f.cursorMode = 1;  // the whole 500,000-point trace
      // 0.7e-9 lies between the 0.2e-9 baseline and the peak of about 1.2e-9.
      f.constant = 0.7e-9;
      // ThreshTime is functions 13 and 23.
      f.leftOperand = k == Kind::ThreshTime ? 3 : 1;
      // Only function 18, the second Extremum, has baselineMode 1. Function 3 keeps the default.
      if (k == Kind::Extremum && n > 16) f.baselineMode = 1;
      // These are functions 29, 30 and 31.
      if (k == Kind::Add || k == Kind::Divide || k == Kind::Log) {
        f.leftOperand = 1;
        f.rightOperand = 4;
      }
    }
    AnalysisMethodRecord& m = *OnlineMethod_OnlineBase;
    // X is function 27, SweepCount. Graph 0 is normalised with mode 1 and plots functions 1 to 4.
    // Graph 1 uses mode 2, is sorted and plots functions 5 to 8.
    for (int32_t g = 0; g < 2; ++g) {
      m.graphs[g].active = true;
      m.graphs[g].normalize = static_cast<uint8_t>(g + 1);
      m.graphs[g].sort = g == 1;
      for (int32_t e = 0; e < 4; ++e) {
        m.graphs[g].entries[e].active = true;
        m.graphs[g].entries[e].xFunction = 27;
        m.graphs[g].entries[e].yFunction = static_cast<int16_t>(1 + e + 4 * g);
      }
    }
  }
};

// The Bench is built on the first call and shared by both benchmarks, so its sweep count carries
// over from one to the other.
Bench& World() {
  static Bench bench;
  return bench;
}

// The count is raised and written into the sweep as its sweepCount. The fourth argument is true
// only when the count becomes 1. Result 1 is passed to DoNotOptimize.
void AnalyseOneSweep(Bench& bench) {
  static_cast<PulsedSweep*>(bench.sweep)->sweepCount = ++bench.count;
  OnlineAnalysis_OnlineRun(bench.series, bench.sweep, bench.stimulation, bench.count == 1, false);
  benchmark::DoNotOptimize(GetLastResult_OnlineRun(1));
}

void BM_AnalysisSweep(benchmark::State& state) {
  Bench& bench = World();
  for (auto _ : state) AnalyseOneSweep(bench);
  int32_t valid = 0;
  // A function counts as measured only if its last result is finite.
  for (int32_t n = 1; n <= 32; ++n) valid += std::isfinite(GetLastResult_OnlineRun(n)) ? 1 : 0;
  state.counters["functions"] = 32;
  state.counters["measured"] = valid;
  state.counters["points"] = kPoints;
}
// Sweeps are repeated for at least 2 s.
BENCHMARK(BM_AnalysisSweep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// numpy's seconds for the rounds of the 32 measurements, summed; 0 when the
// script cannot run.
double NumpySeconds(int32_t rounds) {
  // The script receives the round count as its argument.
  return ScriptSeconds_Bench(QB_SOURCE_DIR "/bench/analysis_Sweep.py " + std::to_string(rounds), rounds);
}

void BM_AnalysisSweepVsNumpy(benchmark::State& state) {
  // Each iteration times 4 sweeps. SetIterationTime gets the time per sweep, for example 0.2 s
  // over 4 sweeps gives 0.05 s.
  constexpr int32_t kRounds = 4;
  Bench& bench = World();
  AnalyseOneSweep(bench);  // the first sweep of the series sets up what later ones reuse
  double ours = 0.0, numpy = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t r = 0; r < kRounds; ++r) AnalyseOneSweep(bench);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The script runs after seconds has been taken, so its time is not part of ours.
    const double reference = NumpySeconds(kRounds);
    if (reference <= 0.0) state.SkipWithError("bench/analysis_Sweep.py did not run");
    ours += seconds;
    numpy += reference;
    state.SetIterationTime(seconds / kRounds);
  }
  // Example: numpy totalling 2 s over 5 iterations of 4 rounds gives 2 / 20 s = 100 ms. x_numpy is
  // the ratio of the two sums over the same rounds.
  state.counters["numpy_ms"] = numpy > 0 ? 1e3 * numpy / (kRounds * static_cast<double>(state.iterations())) : 0;
  state.counters["x_numpy"] = numpy > 0 ? ours / numpy : 0;
}
// The reported time is the manual per-sweep value. 5 iterations mean 20 timed sweeps and 5 script
// runs.
BENCHMARK(BM_AnalysisSweepVsNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
