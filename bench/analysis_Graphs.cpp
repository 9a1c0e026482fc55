// The analysis graphs' redraws: a trace-valued graph of 50 stored rows whose
// curves are 500,000-point traces read back from the data file on every
// redraw (timed alternately with a plain read of the same bytes, x_plain),
// and an ordinary graph of 10,000 rows of connected markers. Both are drawn
// into "Analysis Window 1" of 800 x 600 on the headless desktop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDesk.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunDraw.h"
#include "analysis/ParametricPlot.h"
#include "base/Buffer.h"
#include "base/TermIO.h"
#include "dialog/ModDialogLoop.h"
#include "display/DisplayBuffers.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

using Kind = AnalysisFunctionKind;

// Each tree, data-file name and pulsed root used below goes through this one handle in
// State_StimBase, so each Desk builds its trees in it and deletes them again when it is destroyed.
TreeHandle& H() { return State_StimBase.handle; }

// Desk sets up a headless 1024 x 768 desktop, the settings, the data buffers, a pulsed tree with
// one series and an analysis method whose graph 0 is shown in window 1. Its destructor shuts the
// analysis modules down before the trees and data file they use, and closes the desktop last.
struct Desk {
  std::vector<uint64_t> scratch;
  TreeNode group = nullptr, series = nullptr;
  BenchScratch scratchFolder{"graphs"};
  AnalysisMethodRecord* method = nullptr;

  // rows becomes OnlineSweeps, while OnlineMaxSwp is capped at 50: it is 50 for 10,000 rows and
  // also 50 for 50 rows. The method is made current before InitModule_OnlineRun and
  // Initialize_OnlineGraphs are called.
  explicit Desk(int32_t rows) {
    OpenHeadless_BenchDesk(1024, 768);
    SettingsRecord& s = Settings_Setup;
    s.Graph1Show = true;
    s.Graph1Width = 800;
    s.Graph1Height = 600;
    s.Graph1Top = 40;
    s.Graph2Show = false;
    s.OnlineSweeps = rows;
    s.OnlineMaxSwp = std::min(rows, 50);
    s.OnlineResults = 32;
    s.OnlineControl = 0;
    s.MultiChannels = 1;
    s.CompressVectors = true;
    s.SubtractZero = s.SubtractLeak = s.SubRefSeries = s.SubTBuffers = false;
    for (double& b : s.DigBandwidth) b = 0.0;
    // scratch is a member of Desk, so it lives as long as every draw made through this desk.
    DataBuffers_BenchDesk(500000, scratch);
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_Display();
    CreateTrees_TreeTools(H());
    // The first group of the fresh pulsed root holds the one series that every row is stored in
    // and drawn from.
    group = Get_Tree(H().pulsedRoot, 1);
    AddSeries_TreeTools(H().pulsedTree, group, series, 0);
    // 5.0 equals the length of one stored trace (500,000 points times 1e-5 s) and the 0 to 5 X
    // axis of the trace-valued graph.
    static_cast<PulsedSeries*>(series)->pageWidth = 5.0;
    // This builds a fresh analysis tree with one root and one method filled with defaults.
    // Function later appends functions under this method, so they are numbered in the order of the
    // Function calls.
    OnlinePool_OnlineBase = DefineTree_OnlineProcs("BenchGraphs.VX");
    TreeNode root = Create_Tree(OnlinePool_OnlineBase, nullptr);
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(root);
    method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, root));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
    OnlineMethod_OnlineBase = method;
    InitModule_OnlineRun();
    Initialize_OnlineRun();
    InitModule_ParametricPlot();
    InitModule_OnlineGraphs();
    Initialize_OnlineGraphs();
  }
  // The two globals are cleared before the pool they point into is shut down.
  ~Desk() {
    Shutdown_OnlineGraphs();
    Shutdown_ParametricPlot();
    Shutdown_OnlineRun();
    OnlineMethod_OnlineBase = nullptr;
    OnlineRoot_OnlineBase = nullptr;
    Shutdown_Tree(OnlinePool_OnlineBase);
    DeallocateRoot_DataFile(H().pulsedRoot);
    Close_DataFile();
    DeleteTrees_TreeTools(H());
    ShutAllModules_ModDialogLoop();
    InitModule_Display();
    Shutdown_Buffer();
    Close_Desktop();
  }

  // The new function's number is its place under the method: 1 for the first call and 2 for the
  // second. Graph(1, 2, ...) refers to these numbers. yTrace 1 selects the first trace of each
  // sweep.
  AnalysisFunctionRecord& Function(Kind kind) {
    auto& f = *AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
    FillDefaultFunction_OnlineProcs(&f, static_cast<int32_t>(kind));
    f.yTrace = 1;
    return f;
  }
  // Window 1 shows graph 0, whose first entry plots function x against function y in red. A
  // connected entry also gets marker 1, and an unconnected one gets marker 0.
  void Graph(int16_t x, int16_t y, bool connect) {
    OnlineRoot_OnlineBase->graphWindow[0] = 1;
    AnalysisGraphRecord& g = method->graphs[0];
    g.active = 1;
    g.overlay = g.overlaySweeps = true;
    GraphEntryRecord& e = g.entries[0];
    e.active = true;
    e.xFunction = x;
    e.yFunction = y;
    e.connect = connect;
    e.marker = connect ? 1 : 0;
    e.markerSize = 3;
    e.color = RGBColor{0xFFFF, 0, 0};
  }
  // Mode 0 is used with the given min and max, niceValues off and 5 tics.
  void Axis(AxisScalingRecord& a, double lo, double hi) {
    a.mode = 0;
    a.min = lo;
    a.max = hi;
    a.niceValues = false;
    a.ticCount = 5;
  }
  // Stores row r (sweep r + 1) and draws it, as the run does after a sweep.
  void Row(int32_t r, double x, double y) {
    // Rows count from 0 and sweeps from 1, so row r is stored and drawn as sweep r + 1. The fourth
    // DoDraw argument is true only for row 0.
    StartSweep_OnlineRun();
    // Function 1 receives x and every later function receives y.
    for (int32_t n = 1; n <= Entries_Tree(method); ++n)
      PutInMatrix_OnlineRun(*GetFunction_OnlineBase(method, n), n == 1 ? x : y, false, "v", "");
    SetLastShown_OnlineRun(series, r + 1);
    DoDraw_OnlineRun(series, nullptr, r + 1, r == 0, false, false, false, true, 1, 2);
  }
};

// 50 sweeps of one int16 trace of 500,000 samples, stored and released;
// the graph plots each trace against its time axis.
void BM_RedrawTraceValuedGraphOf50Rows(benchmark::State& state) {
  constexpr int32_t kRows = 50, kPoints = 500000;
  Desk desk(kRows);
  NewDataFile_BenchDesk(desk.scratchFolder, "Graphs.dat");
  std::vector<float> samples(kPoints);
  for (int32_t r = 0; r < kRows; ++r) {
    TreeNode sweep = nullptr;
    AddSweep_TreeTools(H().pulsedTree, desk.series, sweep, 0);
    TreeNode node = nullptr;
    AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
    auto& t = *static_cast<PulsedTrace*>(node);
    // Sample i of row r is sin(2e-5 i + r) times (1 + 0.01 r). The amplitude grows from 1.0 in row
    // 0 to 1.49 in row 49, inside the -1.6 to 1.6 Y axis.
    for (int32_t i = 0; i < kPoints; ++i) samples[i] = float(std::sin(i * 2e-5 + r) * (1 + 0.01 * r));
    t.traceCount = 1;
    t.displaySlot = 1;
    t.xInterval = 1e-5;
    // With a factor of 1e-4, the full int16 scale of 32767 is 3.2767, and a value of 1.49 is
    // stored as 14,900.
    t.yRange = 3.2767;
    t.dataPoints = kPoints;
    t.dataFormat = 0;
    t.dataFactor = t.scaleFactor = 1e-4;
    std::memcpy(t.xUnit, "s", 2);
    std::memcpy(t.yUnit, "V", 2);
    // samples points into the one reused vector only while StoreTrace_DataFile runs. It is then
    // cleared along with loadedPoints, so each redraw has to read the trace back from the data
    // file.
    t.samples = samples.data();
    t.loadedPoints = kPoints;
    StoreTrace_DataFile(node, false, false, true);
    t.samples = nullptr;
    t.loadedPoints = 0;
  }
  // TraceX and Trace become functions 1 and 2. Their range starts at point 0 and counts 500,000
  // points.
  for (Kind k : {Kind::TraceX, Kind::Trace}) {
    AnalysisFunctionRecord& f = desk.Function(k);
    f.cursorMode = 1;
    f.rangeFirst = 0;
    f.rangeCount = kPoints;
    f.doFit = false;
  }
  desk.Graph(1, 2, false);
  desk.Axis(desk.method->graphs[0].xScaling, 0, 5);
  desk.Axis(desk.method->graphs[0].yScaling, -1.6, 1.6);
  // All 50 rows are stored and drawn once before the timed loop, so the loop measures redraws
  // only.
  for (int32_t r = 0; r < kRows; ++r) desk.Row(r, 0, 0);
  // Each row's trace is read as 1,000,000 bytes (500,000 samples of 2 bytes) at its dataOffset.
  // pread leaves the file offset unchanged.
  const int fd = ::open(H().dataFileName, O_RDONLY);
  std::vector<char> plain(size_t(kPoints) * 2);
  double drawSeconds = 0, plainSeconds = 0;
  // t0 to t1 times the redraw and t1 to t2 times the plain reads. Both are summed over the
  // iterations, and x_plain is their ratio, or 0 if no plain time was measured.
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    DrawLast_OnlineRun(1);
    auto t1 = std::chrono::steady_clock::now();
    for (int32_t r = 1; r <= kRows; ++r) {
      // Sweep r of the series, and its first trace.
      const auto& t = *static_cast<PulsedTrace*>(Get_Tree(Get_Tree(desk.series, r), 1));
      benchmark::DoNotOptimize(::pread(fd, plain.data(), plain.size(), t.dataOffset));
    }
    auto t2 = std::chrono::steady_clock::now();
    drawSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  ::close(fd);
  // HighestRow_OnlineRun counts from 0, so 50 stored rows give 49.
  if (HighestRow_OnlineRun(0) != kRows - 1) state.SkipWithError("not all rows stored");
  state.counters["x_plain"] = plainSeconds > 0 ? drawSeconds / plainSeconds : 0;
  // Each redraw counts 50 x 500,000 = 25,000,000 points.
  state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kPoints);
}
BENCHMARK(BM_RedrawTraceValuedGraphOf50Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 rows of connected markers redrawn from the stored rows.
void BM_RedrawGraphOf10000Rows(benchmark::State& state) {
  constexpr int32_t kRows = 10000;
  Desk desk(kRows);
  // Row gives SweepCount X = r and Constant Y = sin(0.01 r). That spans -1 to 1 inside the -1.2 to
  // 1.2 Y axis, and r runs 0 to 9,999 inside the 0 to 10,000 X axis.
  desk.Function(Kind::SweepCount);
  desk.Function(Kind::Constant);
  desk.Graph(1, 2, true);
  desk.Axis(desk.method->graphs[0].xScaling, 0, kRows);
  desk.Axis(desk.method->graphs[0].yScaling, -1.2, 1.2);
  for (int32_t r = 0; r < kRows; ++r) desk.Row(r, r, std::sin(r * 0.01));
  // The counter is reset after the setup draws, so ops_per_redraw counts only the timed redraws.
  ResetDrawOperations_OnlineRun();
  for (auto _ : state) DrawLast_OnlineRun(1);
  if (HighestRow_OnlineRun(0) != kRows - 1) state.SkipWithError("not all rows stored");
  state.counters["ops_per_redraw"] =
      state.iterations() > 0 ? double(DrawOperations_OnlineRun()) / double(state.iterations()) : 0;
}
BENCHMARK(BM_RedrawGraphOf10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
