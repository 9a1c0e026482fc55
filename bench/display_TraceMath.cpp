// Samples per second of a virtual trace over a sweep of 500,000-point traces:
// the quoted per-sample form (read once, then run per sample), the same
// formula in the operator form (one pass over the arrays per operator), and
// for scale the quoted formula read again for every sample.
#include "display/DisplayBuffers.h"
#include "display/ParserProcs.h"
#include "display/TraceMath.h"
#include "numerics/Parser.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kPoints = 500000;

struct Sweep {
  TreeNode node = nullptr;
  std::vector<float> samples[3];
};

Sweep& Fixture() {
  static Sweep s = [] {
    Sweep w;
    InitModule_Pulsed();
    TreeHandle& h = State_StimBase.handle;
    if (!CreateTrees_TreeTools(h)) std::abort();
    TreeNode series = nullptr;
    if (!AddSeries_TreeTools(h.pulsedTree, Get_Tree(h.pulsedRoot, 1), series, 0)) std::abort();
    if (!AddSweep_TreeTools(h.pulsedTree, series, w.node, 0)) std::abort();
    for (int32_t i = 0; i < 3; ++i) {
      TreeNode trace = nullptr;
      if (!AddTrace_TreeTools(h.pulsedTree, w.node, trace, 0)) std::abort();
      w.samples[i].resize(kPoints);
      for (int32_t k = 0; k < kPoints; ++k) w.samples[i][k] = float(std::sin(1e-3 * k * (i + 1)));
      PulsedTrace& t = *TraceRecord_Display(trace);
      t.samples = w.samples[i].data();
      t.loadedPoints = t.dataPoints = kPoints;
      t.displaySlot = i + 1;
      t.xInterval = 1e-5;
    }
    return w;
  }();
  return s;
}

void Run(benchmark::State& state, const char* formula) {
  Sweep& w = Fixture();
  char error[256] = {};
  for (auto _ : state) {
    if (!Compute_TraceMath(StrRef::FromC(formula), nullptr, 3, w.node, true, error)) state.SkipWithError(error);
    benchmark::DoNotOptimize(w.samples[2].data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_QuotedForm(benchmark::State& state) { Run(state, "\"tr[1]*2+tr[2]/4\""); }
void BM_OperatorForm(benchmark::State& state) { Run(state, "T1*2+T2/4"); }

// What reading the text for every sample would cost.
void BM_QuotedTextReadPerSample(benchmark::State& state) {
  Sweep& w = Fixture();
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceSymbols = true;
  args.Sweep = w.node;
  args.TraceAccess = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  char text[] = "tr[1]*2+tr[2]/4";
  char error[128] = {};
  for (auto _ : state) {
    for (int32_t k = 0; k < kPoints; ++k) {
      args.Index = k;
      double value = 0;
      int32_t position = 0;
      StringToReal_Parser(text, value, error, position, ParserExtension_ParserProcs, &args);
      w.samples[2][k] = float(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

BENCHMARK(BM_QuotedForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OperatorForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedTextReadPerSample)->Unit(benchmark::kMillisecond)->Iterations(2);
