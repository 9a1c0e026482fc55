// Replaying a stored series: 10,000 sweeps of one 1,000-point trace, written
// sweep by sweep as an acquisition appends them, the data set closed and
// opened read-only, then each sweep's trace loaded one after the other into
// its display slot as a replay shows it (LoadTrace_Display: the samples read
// by LoadTrace_DataFile, scaled to real32, corrections applied).
//
// BM_SweepLoads times the loads alone (per_load: seconds). BM_SweepLoadsVsH5py
// times rounds of the 10,000 loads, each followed by h5py reading the same
// 10,000 rows of 1,000 points from a dataset chunked by row
// (bench/datafile_SweepLoads.py, its start, its import and its file written
// untimed); x_h5py is our time over h5py's. Argument 0 stores int16 (the
// acquisition's default; h5py scales each row into float32 amperes as our
// load does), 2 stores real32 (both sides take the reals as stored).
#include "BenchScratch.h"
#include "FileBench.h"
#include "ScriptSeconds.h"
#include "base/Buffer.h"
#include "datafile/FileIOHooks.h"
#include "display/DisplayBuffers.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSweeps = 10000;
constexpr int32_t kPoints = 1000;
constexpr double kFactor = 1e-12;  // amperes per stored int16 step

constexpr int32_t kMaxPoints = 8000;

void Setup() {
  SetUp_FileBench("/BenchSweepLoads", kMaxPoints);
  Settings_Setup.FileFlush = 0;
  InitModule_Display();
}

// The stored value of point i of sweep s; the script stores the same.
int32_t StoredValue(int32_t s, int32_t i) { return (s * 7 + i * 13) % 2001 - 1000; }

// A data set of kSweeps sweeps of one trace in the given format, appended
// sweep by sweep and closed; false when any step failed.
bool Write(const std::string& path, uint8_t format) {
  Put_FilePaths(Settings_Setup.DataFile, path);
  if (!OpenFiles_FileIO(true, false, 2, true)) return false;
  TreeHandle& h = State_StimBase.handle;
  TreeNode group = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
  TreeNode series = nullptr;
  if (!AddSeries_TreeTools(h.pulsedTree, group, series, 0)) return false;
  Create_Tree(h.stimTree, h.stimRoot);
  std::vector<float> samples(kPoints);
  for (int32_t s = 0; s < kSweeps; ++s) {
    TreeNode sweep = nullptr;
    TreeNode trace = nullptr;
    if (!AddSweep_TreeTools(h.pulsedTree, series, sweep, 0) || !AddTrace_TreeTools(h.pulsedTree, sweep, trace, 1)) {
      return false;
    }
    static_cast<PulsedSweep*>(sweep)->stimIndex = 1;
    for (int32_t i = 0; i < kPoints; ++i) samples[i] = static_cast<float>(kFactor * StoredValue(s, i));
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.dataFormat = format;
    t.dataFactor = t.scaleFactor = format == kInt16_DataFormat ? kFactor : 1.0;
    t.xInterval = 1e-5;
    t.dataPoints = t.loadedPoints = kPoints;
    t.samples = samples.data();
    if (!StoreTrace_DataFile(trace, false, false, true)) return false;
    t.samples = nullptr;
    t.loadedPoints = 0;
    AppendSweep_FileIO(group, series, sweep, false);
  }
  CloseFiles_FileIO(true);
  Put_FilePaths(Settings_Setup.DataFile, path);
  return OpenFiles_FileIO(true, false, 5, true);
}

// Every sweep's trace of the open data set loaded into its display slot, as
// a replay shows it; the number of samples loaded.
int64_t LoadAll() {
  const TreeHandle& h = State_StimBase.handle;
  const TreeNode group = Get_Tree(h.pulsedRoot, 1);
  const TreeNode series = Get_Tree(group, 1);
  int64_t loaded = 0;
  for (int32_t s = 1; s <= Entries_Tree(series); ++s) {
    const TreeNode sweep = Get_Tree(series, s);
    const TreeNode trace = Get_Tree(sweep, 1);
    if (!LoadTrace_Display(series, sweep, trace, true)) return -1;
    loaded += static_cast<PulsedTrace*>(trace)->loadedPoints;
  }
  return loaded;
}

// The samples of the last sweep loaded, in its trace's display slot, equal
// what was stored, scaled.
bool LastSweepLoadedRight() {
  const TreeNode series = Get_Tree(Get_Tree(State_StimBase.handle.pulsedRoot, 1), 1);
  const auto& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, kSweeps), 1));
  const float* samples = State_Display.DisplayBuffers[t.displaySlot].Samples;
  for (int32_t i = 0; i < kPoints; ++i) {
    if (samples[i] != static_cast<float>(kFactor * StoredValue(kSweeps - 1, i))) return false;
  }
  return true;
}

// h5py's seconds for the rounds, summed; 0 when the script cannot run.
double H5pySeconds(const std::string& folder, uint8_t format, int32_t rounds) {
  return ScriptSeconds_Bench(QB_SOURCE_DIR "/bench/datafile_SweepLoads.py '" + folder + "' " +
                                 (format == kInt16_DataFormat ? "int16 " : "real32 ") + std::to_string(rounds),
                             rounds);
}

// The data set written, opened read-only and loaded once (the loads of a
// replay that follow find every Y range known).
void Prepare(benchmark::State& state, const BenchScratch& dir, uint8_t format) {
  Setup();
  if (!Write(dir.File("Loads.dat"), format)) state.SkipWithError("data set not written");
  if (LoadAll() != int64_t{kSweeps} * kPoints || !LastSweepLoadedRight()) state.SkipWithError("loads failed");
}

void Finish() {
  CloseFiles_FileIO(false);
  DeleteTrees_TreeTools(State_StimBase.handle);
}

// The loads alone, for a steady time per load.
void BM_SweepLoads(benchmark::State& state) {
  const BenchScratch dir("sweeploads");
  Prepare(state, dir, static_cast<uint8_t>(state.range(0)));
  for (auto _ : state) {
    if (LoadAll() != int64_t{kSweeps} * kPoints) state.SkipWithError("loads failed");
  }
  state.counters["per_load"] =
      benchmark::Counter(kSweeps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Finish();
}

void BM_SweepLoadsVsH5py(benchmark::State& state) {
  constexpr int32_t kRounds = 2;
  const uint8_t format = static_cast<uint8_t>(state.range(0));
  const BenchScratch dir("sweeploads");
  Prepare(state, dir, format);
  double ours = 0.0, h5py = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    bool loaded = true;
    for (int32_t r = 0; r < kRounds; ++r) loaded = LoadAll() == int64_t{kSweeps} * kPoints && loaded;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!loaded) state.SkipWithError("loads failed");
    const double reference = H5pySeconds(dir.Folder(), format, kRounds);
    if (reference <= 0.0) state.SkipWithError("bench/datafile_SweepLoads.py did not run");
    ours += seconds;
    h5py += reference;
    state.SetIterationTime(seconds / kRounds);
  }
  const double loads = static_cast<double>(kRounds) * kSweeps * static_cast<double>(state.iterations());
  state.counters["us_per_load"] = 1e6 * ours / loads;
  state.counters["h5py_us"] = 1e6 * h5py / loads;
  state.counters["x_h5py"] = h5py > 0 ? ours / h5py : 0;
  Finish();
}

#define FORMATS Arg(kInt16_DataFormat)->Arg(kReal32_DataFormat)->ArgName("format")->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SweepLoads)->FORMATS->MinTime(1.0);
BENCHMARK(BM_SweepLoadsVsH5py)->FORMATS->UseManualTime()->Iterations(5);

}  // namespace
