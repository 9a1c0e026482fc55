// The oscilloscope's hot paths: a sweep of 8 traces of 500,000 samples drawn
// into an 800 x 600 Oscilloscope (the traces' samples in memory), a page of
// 16 traces of 1,000,000 samples redrawn frame after frame, timed alternately
// with a vectorised per-column minimum and maximum of the same samples
// (x_minmax) and with a plain read of them (read_GB_per_s: the memory speed
// that bounds the frames), and loading and scaling one page of a
// 1,000,000-point int16 trace from its data file, timed alternately with a
// plain read of the same bytes (x_plain).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchDesk.h"
#include "base/Buffer.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "numerics/VectorCommon.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

TreeHandle& H() { return State_StimBase.handle; }

// A headless desktop with the Oscilloscope open at 800 x 600, and a tree of
// one series whose sweeps get traces held in memory.
struct Scope {
  std::vector<uint64_t> scratch;
  TreeNode group = nullptr;
  BenchScratch scratchFolder{"display"};

  explicit Scope(int32_t maxPoints) {
    OpenHeadless_BenchDesk(1024, 768);
    Settings_Setup.DrawKind[1] &= uint16_t(~(1u << 10));
    Settings_Setup.FixedYScale = true;
    Settings_Setup.GridMode = 1;
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      Settings_Setup.FixedYmin[i] = -2;
      Settings_Setup.FixedYmax[i] = 2;
    }
    Settings_Setup.OsciShow = true;
    Settings_Setup.OsciWidth = 800;
    Settings_Setup.OsciHeight = 600;
    Settings_Setup.OsciTop = 40;
    DataBuffers_BenchDesk(maxPoints, scratch);
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_Display();
    InitModule_OsciDialog();
    Initialize_OsciDialog();
    CreateTrees_TreeTools(H());
    group = Get_Tree(H().pulsedRoot, 1);
  }
  ~Scope() {
    DeallocateRoot_DataFile(H().pulsedRoot);
    Close_DataFile();
    DeleteTrees_TreeTools(H());
    ShutAllModules_ModDialogLoop();
    InitModule_Display();
    Shutdown_Buffer();
    Close_Desktop();
  }

  void OpenFile(const char* name) {
    NewDataFile_BenchDesk(scratchFolder, name);
  }
  // Stores the sweep's traces as int16 and lets them go: drawing reads them.
  void StoreAndRelease(TreeNode sweep) {
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, i));
      t.dataFormat = 0;
      t.dataFactor = t.scaleFactor = 1e-4;
      StoreTrace_DataFile(Get_Tree(sweep, i), false, false, true);
      t.samples = nullptr;
      t.loadedPoints = 0;
    }
  }
  TreeNode Series(double pageWidth) {
    TreeNode s = nullptr;
    AddSeries_TreeTools(H().pulsedTree, group, s, 0);
    static_cast<PulsedSeries*>(s)->pageWidth = pageWidth;
    return s;
  }
  // A sweep of `traces` traces of n samples each, held in memory.
  TreeNode Sweep(TreeNode series, int32_t traces, int32_t n, std::vector<std::vector<float>>& store) {
    TreeNode sweep = nullptr;
    AddSweep_TreeTools(H().pulsedTree, series, sweep, 0);
    for (int32_t k = 0; k < traces; ++k) {
      TreeNode node = nullptr;
      AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
      auto& t = *static_cast<PulsedTrace*>(node);
      store.emplace_back(size_t(n));
      std::vector<float>& v = store.back();
      for (int32_t i = 0; i < n; ++i) v[i] = float(std::sin(i * 3e-5 + k) + 0.2 * std::sin(i * 0.37));
      t.displaySlot = k + 1;
      t.xInterval = 1.0 / n;
      t.yRange = 2;
      t.dataPoints = n;
      t.samples = v.data();
      t.loadedPoints = n;
    }
    return sweep;
  }
};

void BM_EightTracesOfHalfAMillionInto800x600(benchmark::State& state) {
  Scope scope(500000);
  std::vector<std::vector<float>> store;
  TreeNode series = scope.Series(1.0);
  TreeNode sweep = scope.Sweep(series, 8, 500000, store);
  for (auto _ : state) Sweep_Display(scope.group, series, sweep, false, false, false);
  state.SetItemsProcessed(state.iterations() * 8 * 500000);
}
BENCHMARK(BM_EightTracesOfHalfAMillionInto800x600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of a page: the minimum and maximum of every column's samples
// (`perColumn` of them, 800 columns) in 8-lane vectors, four vectors a step,
// built for AVX2 like the drawing code.
using vectorcommon::Float8;

QB_VECTOR_CLONES void ColumnMinMax(const float* x, int32_t columns, int32_t perColumn, float* out) {
  for (int32_t c = 0; c < columns; ++c, x += perColumn) {
    Float8 lo[4], hi[4];
    for (int32_t j = 0; j < 4; ++j) lo[j] = hi[j] = Float8{} + x[0];
    int32_t k = 0;
    for (; k + 32 <= perColumn; k += 32) {
      for (int32_t j = 0; j < 4; ++j) {
        Float8 v;
        vectorcommon::Load(v, x + k + 8 * j);
        lo[j] = v < lo[j] ? v : lo[j];
        hi[j] = v > hi[j] ? v : hi[j];
      }
    }
    float l = x[0], h = x[0];
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t i = 0; i < 8; ++i) {
        l = lo[j][i] < l ? lo[j][i] : l;
        h = hi[j][i] > h ? hi[j][i] : h;
      }
    for (; k < perColumn; ++k) {
      l = x[k] < l ? x[k] : l;
      h = x[k] > h ? x[k] : h;
    }
    out[2 * c] = l;
    out[2 * c + 1] = h;
  }
}

// The machine's own read speed for the page: a plain read of the samples in
// 8-lane vectors, four a step, summed so that no load can be left out.
QB_VECTOR_CLONES float ReadAll(const float* x, int32_t n) {
  Float8 sum[4] = {};
  int32_t k = 0;
  for (; k + 32 <= n; k += 32) {
    for (int32_t j = 0; j < 4; ++j) {
      Float8 v;
      vectorcommon::Load(v, x + k + 8 * j);
      sum[j] += v;
    }
  }
  float total = 0;
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 8; ++i) total += sum[j][i];
  for (; k < n; ++k) total += x[k];
  return total;
}

// The page's traces are stored as int16 in a data file and loaded once; each
// frame is the redraw of the page from the display slots, as after a change
// of scaling.
void BM_PageOfSixteenTracesOfAMillion(benchmark::State& state) {
  Scope scope(1000000);
  scope.OpenFile("Page.dat");
  std::vector<std::vector<float>> store;
  TreeNode series = scope.Series(1.0);
  TreeNode sweep = scope.Sweep(series, 16, 1000000, store);
  scope.StoreAndRelease(sweep);
  store.clear();
  Sweep_Display(scope.group, series, sweep, true, false, false);
  constexpr int32_t kColumns = 800;
  std::vector<float> extremes(2 * kColumns);
  double drawSeconds = 0, minMaxSeconds = 0, readSeconds = 0, readBytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    DrawLast_OsciProcs();
    auto t1 = std::chrono::steady_clock::now();
    for (int32_t i = 1; i <= 16; ++i) {
      const auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, i));
      ColumnMinMax(t.samples, kColumns, t.loadedPoints / kColumns, extremes.data());
      benchmark::DoNotOptimize(extremes.data());
    }
    auto t2 = std::chrono::steady_clock::now();
    for (int32_t i = 1; i <= 16; ++i) {
      const auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, i));
      benchmark::DoNotOptimize(ReadAll(t.samples, t.loadedPoints));
      readBytes += double(t.loadedPoints) * sizeof(float);
    }
    auto t3 = std::chrono::steady_clock::now();
    drawSeconds += std::chrono::duration<double>(t1 - t0).count();
    minMaxSeconds += std::chrono::duration<double>(t2 - t1).count();
    readSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 16));
  if (t.loadedPoints != 1000000 || !State_Display.LastSweepValid) state.SkipWithError("not the whole page");
  state.counters["frames_per_s"] = drawSeconds > 0 ? double(state.iterations()) / drawSeconds : 0;
  state.counters["x_minmax"] = minMaxSeconds > 0 ? drawSeconds / minMaxSeconds : 0;
  state.counters["read_GB_per_s"] = readSeconds > 0 ? readBytes / readSeconds / 1e9 : 0;
}
BENCHMARK(BM_PageOfSixteenTracesOfAMillion)->Unit(benchmark::kMillisecond)->UseManualTime();

// One page (0.5 s of 10 s at 10 µs: 50,000 samples, 100,000 bytes) of a
// million-point int16 trace loaded into its slot and Y-scaled, against a
// plain pread of the same bytes.
void BM_LoadAndScaleAPageOfAnInt16Trace(benchmark::State& state) {
  Scope scope(500000);
  scope.OpenFile("Page.dat");
  const std::string path = std::string(H().dataFileName);
  TreeNode series = scope.Series(10.0);
  std::vector<std::vector<float>> store;
  TreeNode sweep = scope.Sweep(series, 1, 1000000, store);
  TreeNode trace = Get_Tree(sweep, 1);
  auto& t = *static_cast<PulsedTrace*>(trace);
  t.xInterval = 1e-5;
  t.yRange = 3.2767;
  scope.StoreAndRelease(sweep);
  Settings_Setup.FixedXWidth = true;
  Settings_Setup.FixedXmin = 0;
  Settings_Setup.FixedXmax = 0.5;
  Settings_Setup.FixedYScale = false;
  State_Display.PageNumber = 15;
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> plain(100000);
  const off_t offset = t.dataOffset + 700000 * 2;
  double loadSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    FlushTrace_Display(1);
    LoadTrace_Display(series, sweep, trace, true);
    SetYScaling_Display(series, trace, false, false);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(::pread(fd, plain.data(), plain.size(), offset));
    auto t2 = std::chrono::steady_clock::now();
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  ::close(fd);
  if (t.firstLoadedPoint != 700000 || t.loadedPoints != 50000) state.SkipWithError("not the page");
  state.counters["x_plain"] = plainSeconds > 0 ? loadSeconds / plainSeconds : 0;
  state.SetBytesProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LoadAndScaleAPageOfAnInt16Trace)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
