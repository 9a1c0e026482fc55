// Storing and loading whole pulsed trees, and appending one sweep to an open
// ".pul" file: the append must cost the same at sweep 10 as at sweep 10,000.
#include "BenchScratch.h"
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The scratch folder and path are made once, on the first call, and shared by every benchmark
// here; each one removes the file when done.
const std::string& Path() {
  static const BenchScratch scratch("tree");
  static const std::string path = scratch.File("bench.pul");
  return path;
}

// Defines a new, empty pulsed tree under the given heap name, with the file conversion routines.
// Loads use a different heap name from the built tree.
Tree Fresh(const char* heap) {
  InitModule_PulsedFile();
  return Define_Tree(StrRef::FromC(heap), Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                     FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
}

TreeNode AddSweep(Tree tree, TreeNode series, int32_t traces) {
  TreeNode sweep = Create_Tree(tree, series);
  // The number comes from the series' entry count, read after the create.
  static_cast<PulsedSweep*>(sweep)->sweepCount = Entries_Tree(series);
  for (int32_t t = 1; t <= traces; ++t) {
    auto* trace = static_cast<PulsedTrace*>(Create_Tree(tree, sweep));
    trace->traceCount = t;
    trace->dataFactor = 1e-12;
  }
  return sweep;
}

// One group of `series` series, each of `sweeps` sweeps with 9 traces.
Tree Build(int32_t series, int32_t sweeps, int64_t& nodes) {
  Tree tree = Fresh("BenchPulsed.VX");
  TreeNode root = Create_Tree(tree, nullptr);
  TreeNode group = Create_Tree(tree, root);
  // Counts the root and group, then one node per series and ten per sweep (the sweep and its 9
  // traces). For example, 100 series of 1,000 sweeps give 2 + 100 + 1,000,000 = 1,000,102 nodes.
  nodes = 2;
  for (int32_t s = 0; s < series; ++s) {
    TreeNode ser = Create_Tree(tree, group);
    ++nodes;
    for (int32_t w = 0; w < sweeps; ++w) {
      AddSweep(tree, ser, 9);
      nodes += 10;
    }
  }
  return tree;
}

int64_t FileBytes() {
  FILE* f = std::fopen(Path().c_str(), "rb");
  // A missing file counts as 0 bytes.
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  const int64_t n = std::ftell(f);
  std::fclose(f);
  return n;
}

void BM_StoreTree(benchmark::State& state) {
  int64_t nodes = 0;
  Tree tree = Build(100, static_cast<int32_t>(state.range(0)), nodes);
  for (auto _ : state) {
    // Each iteration rewrites the same file; a nonzero result skips the run with the tree's error
    // text.
    if (Store_TreeFiles(StrRef(Path()), nullptr, tree, true) != 0) state.SkipWithError(Error_Tree);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  // The file size is read once after the loop and counted for every iteration.
  state.SetBytesProcessed(state.iterations() * FileBytes());
  Shutdown_Tree(tree);
  std::remove(Path().c_str());
}
BENCHMARK(BM_StoreTree)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTree(benchmark::State& state) {
  int64_t nodes = 0;
  Tree built = Build(100, static_cast<int32_t>(state.range(0)), nodes);
  Store_TreeFiles(StrRef(Path()), nullptr, built, true);
  // Only the stored file is kept, so each iteration loads into a fresh tree of its own.
  Shutdown_Tree(built);
  for (auto _ : state) {
    Tree tree = Fresh("BenchLoaded.VX");
    int32_t levels = 0;
    int32_t sizes[Levels_Pulsed] = {};
    TreeNode root = nullptr;
    if (Load_TreeFiles(StrRef(Path()), nullptr, tree, levels, sizes, root) != 0) state.SkipWithError(Error_Tree);
    // Freeing the loaded tree is left out of the timing.
    state.PauseTiming();
    Shutdown_Tree(tree);
    state.ResumeTiming();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetBytesProcessed(state.iterations() * FileBytes());
  std::remove(Path().c_str());
}
BENCHMARK(BM_LoadTree)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Appends a sweep of 4 traces to a stored series that already has N sweeps;
// the second argument 1 makes every append durable before its count.
void BM_AppendSweep(benchmark::State& state) {
  // Set from the second argument and set back to true at the end, so code run afterwards finds it
  // true again.
  FlushAppends_TreeFiles = state.range(1) != 0;
  Tree tree = Fresh("BenchAppend.VX");
  TreeNode root = Create_Tree(tree, nullptr);
  TreeNode series = Create_Tree(tree, Create_Tree(tree, root));
  // The series starts with N sweeps and is stored once before any append.
  for (int64_t w = 0; w < state.range(0); ++w) AddSweep(tree, series, 4);
  Store_TreeFiles(StrRef(Path()), nullptr, tree, false);
  for (auto _ : state) {
    // Only the append is timed. Every iteration adds one more sweep, so the series keeps growing
    // past N.
    state.PauseTiming();
    TreeNode sweep = AddSweep(tree, series, 4);
    state.ResumeTiming();
    if (Append_TreeFiles(tree, sweep) != 0) state.SkipWithError(Error_Tree);
  }
  Shutdown_Tree(tree);
  std::remove(Path().c_str());
  FlushAppends_TreeFiles = true;
}
// Runs 10 and 10,000 sweeps, each with and without the flush.
BENCHMARK(BM_AppendSweep)
    ->Args({10, 0})
    ->Args({10000, 0})
    ->Args({10, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
