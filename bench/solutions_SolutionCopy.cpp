// The copy of a sweep's solutions into the data file's tree over a long
// series: 10,000 sweeps, each asking for the same internal and external
// solution of a base of 30 solutions, as the acquisition does at every sweep
// start. The benchmark prints x_last, the time of the last 1,000 calls over
// that of the first 1,000: it stays near 1 (no growth with the sweeps).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "settings/Setup.h"
#include "solutions/SolFile.h"
#include "solutions/Solution.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSweeps = 10000;
constexpr int32_t kSpan = 1000;

void BuildBase() {
  if (!CreateDefaultTree_SolFile()) std::abort();
  for (int32_t n = 2; n <= 30; ++n) {
    auto* s = static_cast<SolutionRecord*>(Create_Tree(SolBase_SolFile.tree, SolBase_SolFile.root));
    if (s == nullptr) std::abort();
    s->number = n;
    std::snprintf(s->name, sizeof s->name, "Solution %d", n);
    for (int32_t c = 0; c < 6; ++c) Create_Tree(SolBase_SolFile.tree, s);
  }
}

void BM_SolutionCopy(benchmark::State& state) {
  InitAllModules_SolFile();
  Settings_Setup.SolBaseOn = true;
  BuildBase();
  double first = 0.0, last = 0.0;
  for (auto _ : state) {
    TreeHandle& h = State_StimBase.handle;
    if (!DefineSolTree_SolFile(h.solutionTree)) std::abort();
    h.solutionRoot = Create_Tree(h.solutionTree, nullptr);
    DefaultSolRoot_SolFile(h.solutionRoot);
    for (int32_t sweep = 0; sweep < kSweeps; ++sweep) {
      const auto t0 = Clock::now();
      if (!AddSolution_SolFile(1, 29, true)) std::abort();
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      if (sweep < kSpan) first += t;
      if (sweep >= kSweeps - kSpan) last += t;
    }
    Shutdown_Tree(h.solutionTree);
    h.solutionRoot = nullptr;
  }
  state.SetItemsProcessed(state.iterations() * kSweeps);
  state.counters["x_last"] = first > 0.0 ? last / first : 0.0;
  ShutdownSolBase_SolFile();
}
BENCHMARK(BM_SolutionCopy)->Unit(benchmark::kMillisecond);

}  // namespace
