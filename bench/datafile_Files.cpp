// The two costs data-file management must keep low: opening a data set of
// 10,000 traces (all trees loaded, checks and Y ranges), and appending one
// sweep to a series that already holds many, which must cost the same for
// the 30,000th sweep as for the tenth (only the new records are written).
#include "BenchScratch.h"
#include "FileBench.h"
#include "base/Buffer.h"
#include "base/Strings.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

void Setup() { SetUp_FileBench("/BenchFileIO", 100000); }

void Teardown() {
  CloseFiles_FileIO(false);
  DeleteTrees_TreeTools(State_StimBase.handle);
}

TreeNode AddSeries() {
  TreeHandle& h = State_StimBase.handle;
  TreeNode group = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
  TreeNode series = nullptr;
  AddSeries_TreeTools(h.pulsedTree, group, series, 0);
  Create_Tree(h.stimTree, h.stimRoot);
  TreeNode ampl = Create_Tree(h.amplTree, h.amplRoot);
  const int32_t number = Entries_Tree(h.amplRoot);
  static_cast<AmplTreeSeries*>(ampl)->seriesNumber = number;
  static_cast<PulsedSeries*>(series)->amplStateRef = number;
  return series;
}

// A sweep of `traces` int16 traces whose samples are stored at once.
TreeNode AddSweep(TreeNode series, int32_t traces, int32_t points, int32_t stimIndex) {
  TreeHandle& h = State_StimBase.handle;
  TreeNode sweep = nullptr;
  AddSweep_TreeTools(h.pulsedTree, series, sweep, 0);
  static_cast<PulsedSweep*>(sweep)->stimIndex = stimIndex;
  std::vector<float> samples(points);
  for (int32_t i = 0; i < points; ++i) samples[i] = 0.001f * static_cast<float>(i % 500);
  for (int32_t k = 0; k < traces; ++k) {
    TreeNode trace = nullptr;
    AddTrace_TreeTools(h.pulsedTree, sweep, trace, 0);
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.dataFactor = t.scaleFactor = 0.001;
    t.dataPoints = t.loadedPoints = points;
    t.samples = samples.data();
    t.blockBytes = 0;
    StoreTrace_DataFile(trace, false, false, true);
    t.samples = nullptr;
    t.loadedPoints = 0;
  }
  return sweep;
}

bool Create(const std::string& path) {
  Put_FilePaths(Settings_Setup.DataFile, path);
  return OpenFiles_FileIO(true, false, 2, true);
}

// Appending one sweep (two traces) to a series that holds range(0) sweeps;
// range(1) makes each append durable ("FileFlush" on). The series is built
// before the timed loop, and every round of appends is taken back (the extra
// sweeps deleted, the trees stored whole, the write position restored) so
// the series never grows beyond range(0) + kRound sweeps. Only the append is
// timed; "vs10" is its time over the time at 10 sweeps with the same flush.
constexpr int64_t kRound = 200;
std::map<int64_t, double> appendAt10;

void TakeBack(TreeNode series, int64_t keep, int32_t writePosition) {
  TreeHandle& h = State_StimBase.handle;
  while (Entries_Tree(series) > keep) {
    TreeNode sweep = Get_Tree(series, Entries_Tree(series));
    Delete_Tree(h.pulsedTree, sweep);
  }
  h.writePosition = writePosition;
  StoreTreeFiles_74();
}

void BM_AppendSweep(benchmark::State& state) {
  const BenchScratch dir("datafile");
  Setup();
  Settings_Setup.FileFlush = 0;
  if (!Create(dir.File("Append.dat"))) state.SkipWithError("create failed");
  const int64_t size = state.range(0);
  TreeNode series = AddSeries();
  for (int64_t i = 0; i < size; ++i) AddSweep(series, 2, 64, 1);
  StoreTreeFiles_74();
  const int32_t writePosition = State_StimBase.handle.writePosition;
  FlushAppends_TreeFiles = state.range(1) != 0;
  TreeNode group = GetParent_Tree(series);
  const int64_t round = std::min(size, kRound);
  double total = 0.0;
  bool appended = true;
  for (auto _ : state) {
    TreeNode sweep = AddSweep(series, 2, 64, 1);
    const auto start = std::chrono::steady_clock::now();
    AppendSweep_FileIO(group, series, sweep, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    appended = appended && IsStored_TreeFiles(sweep);
    if (Entries_Tree(series) >= size + round) TakeBack(series, size, writePosition);
  }
  if (!appended) state.SkipWithError("sweep not appended");
  const double mean = total / static_cast<double>(state.iterations());
  if (size == 10) appendAt10[state.range(1)] = mean;
  const auto base = appendAt10.find(state.range(1));
  if (base != appendAt10.end() && base->second > 0.0) state.counters["vs10"] = mean / base->second;
  FlushAppends_TreeFiles = false;
  Teardown();
}
BENCHMARK(BM_AppendSweep)
    ->Args({10, 0})->Args({1000, 0})->Args({3000, 0})->Args({10000, 0})->Args({30000, 0})
    ->Args({10, 1})->Args({30000, 1})
    ->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

// Opening a closed bundle of 100 series x 10 sweeps x 10 traces of 200 points.
void BM_OpenDataFile10000Traces(benchmark::State& state) {
  const BenchScratch dir("datafile");
  Setup();
  Settings_Setup.FileFlush = 0;
  const std::string path = dir.File("Open.dat");
  if (!Create(path)) state.SkipWithError("create failed");
  for (int32_t s = 1; s <= 100; ++s) {
    TreeNode series = AddSeries();
    for (int32_t w = 0; w < 10; ++w) AddSweep(series, 10, 200, s);
  }
  CloseFiles_FileIO(true);
  for (auto _ : state) {
    Put_FilePaths(Settings_Setup.DataFile, path);
    if (!OpenFiles_FileIO(true, false, 5, true)) state.SkipWithError("open failed");
    state.PauseTiming();
    CloseFiles_FileIO(false);
    state.ResumeTiming();
  }
  state.counters["traces"] = 10000;
  Teardown();
}
BENCHMARK(BM_OpenDataFile10000Traces)->Unit(benchmark::kMillisecond);

}  // namespace
