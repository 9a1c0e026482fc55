// The results of one sweep stored after 100, 1,000 and 10,000 rows: 32
// function results into the matrix and the notebook texts, then a row into
// each of four graphs of four entries, normalised by the maximum, by the
// minimum and maximum, sorted by X, and sorted and normalised. The Y values
// rise with every sweep, so every sweep brings a new extreme. The per-sweep
// time should not grow with the rows stored. A second case stores rows with
// X in random order, where each sorted entry sinks past half the rows on
// average.
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "base/TermIO.h"
#include "settings/Setup.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

constexpr int32_t kFunctions = 32;
constexpr int32_t kGraphs = 4;

struct Bench {
  Bench() {
    UiHooks_Tree ui{};
    ui.writeLine = [](StrRef) {};
    ui.writeAlertLine = [](StrRef) {};
    ui.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(ui);
    InstallNotebookHooks_TermIO(NotebookHooks_TermIO{});
    Settings_Setup.OnlineResults = kFunctions;
    Settings_Setup.OnlineMaxSwp = 10;
    Settings_Setup.OnlineExtend = false;
    Settings_Setup.NotebookDigits = 8;
    Settings_Setup.IncludeAnaHeaders = true;
    std::strcpy(Settings_Setup.ASCIISeparator, "  ");
    OnlinePool_OnlineBase = DefineTree_OnlineProcs("BenchResults.VX");
    TreeNode root = Create_Tree(OnlinePool_OnlineBase, nullptr);
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(root);
    method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, root));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
    for (int32_t n = 1; n <= kFunctions; ++n) {
      AnalysisFunctionRecord& f = *AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
      FillDefaultFunction_OnlineProcs(&f, static_cast<int32_t>(AnalysisFunctionKind::Constant));
      f.toNotebook = true;
    }
    const uint8_t normalize[kGraphs] = {1, 2, 0, 2};
    const bool sort[kGraphs] = {false, false, true, true};
    for (int32_t g = 0; g < kGraphs; ++g) {
      method->graphs[g].active = true;
      method->graphs[g].normalize = normalize[g];
      method->graphs[g].sort = sort[g];
      for (int32_t e = 0; e < 4; ++e) {
        method->graphs[g].entries[e].active = true;
        method->graphs[g].entries[e].xFunction = 1;
        method->graphs[g].entries[e].yFunction = static_cast<int16_t>(2 + e + 4 * g);
      }
    }
  }

  // One sweep's results with X = x and every Y rising with the sweep.
  void Sweep(double x, double y, bool restart) {
    NewSeries_OnlineRun = restart;
    StartSweep_OnlineRun();
    for (int32_t n = 1; n <= kFunctions; ++n) {
      AnalysisFunctionRecord& f = *GetFunction_OnlineBase(method, n);
      PutInMatrix_OnlineRun(f, n == 1 ? x : y * n, false, "Value", "A");
    }
    for (int32_t g = 0; g < kGraphs; ++g) StoreFunctionResultsToGraph_OnlineRun(*method, nullptr, 1, g, restart);
  }

  AnalysisMethodRecord* method = nullptr;
};

void Run(benchmark::State& state, bool randomX) {
  static Bench bench;
  const auto rows = static_cast<int32_t>(state.range(0));
  Settings_Setup.OnlineSweeps = rows;
  InitModule_OnlineRun();
  Initialize_OnlineRun();
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> any(0.0, 1e6);
  double sweep = 0;
  for (int32_t r = 0; r < rows; ++r, ++sweep) bench.Sweep(randomX ? any(rng) : sweep, sweep, r == 0);
  for (auto _ : state) {
    bench.Sweep(randomX ? any(rng) : sweep, sweep, false);
    ++sweep;
  }
  state.counters["rows"] = HighestRow_OnlineRun(0) + 1;
  Shutdown_OnlineRun();
}

void BM_StoreSweepResults(benchmark::State& state) { Run(state, false); }
void BM_StoreSweepResultsRandomX(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_StoreSweepResults)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreSweepResultsRandomX)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
