// The Replay window's hot paths on a headless desktop. A page of the tree
// view drawn from sweep 50 of a series of 100,000 sweeps, alternately with
// one from sweep 50 of a series of 100 sweeps in the same tree (x_small: the
// large file's time over the small one's), and from the middle of the large
// series (x_middle: its icons' numbers have five digits, not two). A root
// replay of 10,000 sweeps of 4 traces stored in a data file, with the Replay
// window following each sweep, into a display without its Oscilloscope: the
// display loads every trace into its slot and lays out its grids, but has no
// window to paint, so what is timed is the replay's walk and not pixels. The
// mean time per sweep of its last 1,000 sweeps over that of its first 1,000
// (x_flat), the whole replay over loading the same traces into the display
// slots alone, in the same run (x_load), and over the display's own walk of
// the same sweeps (x_draw).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDesk.h"
#include "base/Buffer.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/OsciDialog.h"
#include "platform/Desktop.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

using Clock = std::chrono::steady_clock;

TreeHandle& H() { return State_StimBase.handle; }

// A headless desktop with the Replay window, with or without a small
// Oscilloscope, and a data file of one group.
struct Desk {
  std::vector<uint64_t> scratch;
  TreeNode group = nullptr;
  BenchScratch scratchFolder{"replay"};

  explicit Desk(bool oscilloscope) {
    OpenHeadless_BenchDesk(1024, 768);
    SettingsRecord& s = Settings_Setup;
    s.DrawKind[1] &= uint16_t(~(1u << 10));
    s.OsciShow = oscilloscope;
    s.TreeShow = true;
    s.OsciWidth = 100;
    s.OsciHeight = 100;
    s.OsciTop = 40;
    s.TreeLeft = 500;
    s.TreeTop = 40;
    s.TreeWidth = 400;
    s.TreeHeight = 500;
    s.LowShow = 0;
    s.HighShow = 3;
    s.Tracing = 3;
    s.ShowLevel = 4;
    s.ShowTreeInfo = s.AutoShow = false;
    s.FixedXWidth = true;
    // Samples are written without a sync per trace: the set-up of 40,000
    // traces takes seconds, not minutes.
    s.FileFlush = 0;
    DataBuffers_BenchDesk(100000, scratch);
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_Display();
    InitModule_OsciDialog();
    if (oscilloscope) Initialize_OsciDialog();
    CreateTrees_TreeTools(H());
    group = Get_Tree(H().pulsedRoot, 1);
    NewDataFile_BenchDesk(scratchFolder, "Replay.dat");
    InitModules_TreeProcs();
    Initialize_TreeProcs();
  }
  ~Desk() {
    Shutdown_TreeDialog();
    DeallocateRoot_DataFile(H().pulsedRoot);
    Close_DataFile();
    DeleteTrees_TreeTools(H());
    ShutAllModules_ModDialogLoop();
    InitModule_Display();
    Shutdown_Buffer();
    Close_Desktop();
  }

  TreeNode Series(int32_t sweeps, int32_t traces, int32_t points) {
    TreeNode series = nullptr;
    AddSeries_TreeTools(H().pulsedTree, group, series, 0);
    static_cast<PulsedSeries*>(series)->pageWidth = 0.01;
    std::vector<float> samples(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i) samples[size_t(i)] = 0.001f * float(i % 50);
    for (int32_t w = 0; w < sweeps; ++w) {
      TreeNode sweep = nullptr;
      AddSweep_TreeTools(H().pulsedTree, series, sweep, 0);
      for (int32_t k = 1; k <= traces; ++k) {
        TreeNode node = nullptr;
        AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
        auto& t = *static_cast<PulsedTrace*>(node);
        t.dataFormat = 0;
        t.dataFactor = t.scaleFactor = 1e-4;
        t.xInterval = 1e-4;
        t.yRange = 10.0;
        t.dataPoints = t.loadedPoints = points;
        t.displaySlot = k;
        std::memcpy(t.yUnit, "V", 2);
        std::memcpy(t.xUnit, "s", 2);
        t.samples = samples.data();
        StoreTrace_DataFile(node, false, false, true);
        t.samples = nullptr;
        t.loadedPoints = 0;
      }
    }
    return series;
  }
};

void BM_TreeViewPage(benchmark::State& state) {
  Desk desk(true);
  TreeNode small = desk.Series(100, 0, 0);
  TreeNode large = desk.Series(100000, 0, 0);
  double seconds[3] = {};
  const TreeNode starts[3] = {Get_Tree(small, 50), Get_Tree(large, 50), Get_Tree(large, 50000)};
  for (auto _ : state) {
    for (int32_t i = 0; i < 3; ++i) {
      const auto t0 = Clock::now();
      NewSelection_TreeProcs(starts[i], true);
      seconds[i] += std::chrono::duration<double>(Clock::now() - t0).count();
    }
  }
  state.counters["x_small"] = seconds[1] / seconds[0];
  state.counters["x_middle"] = seconds[2] / seconds[0];
}
BENCHMARK(BM_TreeViewPage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

std::vector<Clock::time_point> stamps;
bool Stamp() {
  stamps.push_back(Clock::now());
  return false;
}

double MeanStep(size_t from, size_t to) {
  return std::chrono::duration<double>(stamps[to] - stamps[from]).count() / double(to - from);
}

void BM_RootReplay(benchmark::State& state) {
  constexpr int32_t kSweeps = 10000;
  Desk desk(false);
  TreeNode series = desk.Series(kSweeps, 4, 100);
  Hooks_TreeProcs hooks{};
  hooks.aborted = Stamp;
  InstallHooks_TreeProcs(hooks);
  double flat = 0, load = 0, draw = 0;
  int32_t rounds = 0;
  for (auto _ : state) {
    stamps.clear();
    NewSelection_TreeProcs(H().pulsedRoot, true);
    const auto t0 = Clock::now();
    ShowAndAnalyze_TreeProcs(true, true);
    const double replay = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto t1 = Clock::now();
    for (int32_t w = 1; w <= kSweeps; ++w) {
      TreeNode sweep = Get_Tree(series, w);
      for (int32_t k = 1; k <= 4; ++k) LoadTrace_Display(series, sweep, Get_Tree(sweep, k), true);
    }
    const double loading = std::chrono::duration<double>(Clock::now() - t1).count();
    const auto t2 = Clock::now();
    for (int32_t w = 1; w <= kSweeps; ++w) Sweep_Display(desk.group, series, Get_Tree(series, w), true, false, true);
    const double drawing = std::chrono::duration<double>(Clock::now() - t2).count();
    if (stamps.size() == size_t(kSweeps)) {
      flat += MeanStep(kSweeps - 1001, kSweeps - 1) / MeanStep(0, 1000);
      load += replay / loading;
      draw += replay / drawing;
      ++rounds;
    }
  }
  state.counters["sweeps"] = double(stamps.size());
  state.counters["x_flat"] = rounds > 0 ? flat / rounds : 0;
  state.counters["x_load"] = rounds > 0 ? load / rounds : 0;
  state.counters["x_draw"] = rounds > 0 ? draw / rounds : 0;
}
BENCHMARK(BM_RootReplay)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
