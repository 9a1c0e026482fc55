// The tree operations' hot paths on a headless desktop without windows.
// Averaging 100 marked series of one 500,000-point real32 trace into a new
// series, over reading each source and writing one trace of that length the
// same number of times in the same run (x_load: at most 1.5). A 500,000-line
// ".asc" import into a trace and the export of its shown samples, each over
// numpy.loadtxt and numpy.savetxt on the same file and numbers, timed in the
// same run by /usr/bin/python3 (x_numpy: at most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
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
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimTree.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

using Clock = std::chrono::steady_clock;
// Samples per trace; this also sizes the data buffers and sets the shown window's end at 500,000 ×
// 1e-5 = 5 s.
constexpr int32_t kPoints = 500000;

TreeHandle& H() { return State_StimBase.handle; }
// Seconds elapsed since t0.
double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Desk {
  std::vector<uint64_t> scratch;
  TreeNode group = nullptr;
  BenchScratch scratchFolder{"treeops"};

  Desk() {
    OpenHeadless_BenchDesk(800, 600);
    SettingsRecord& s = Settings_Setup;
    // Both windows stay hidden, and the subtractions and digital bandwidths are turned off before
    // any module starts.
    s.OsciShow = s.TreeShow = false;
    s.FileFlush = 0;
    s.SubtractZero = s.SubtractLeak = s.SubRefSeries = s.SubTBuffers = false;
    for (double& b : s.DigBandwidth) b = 0.0;
    DataBuffers_BenchDesk(kPoints, scratch);
    InitModule_StimTree();
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_Display();
    InitModule_OsciDialog();
    CreateTrees_TreeTools(H());
    group = Get_Tree(H().pulsedRoot, 1);
    NewDataFile_BenchDesk(scratchFolder, "Ops.dat");
    InitModules_TreeProcs();
  }
  // The tear-down releases the root's loaded data and closes the file before the trees are
  // deleted, then stops the modules, the buffers and the desktop.
  ~Desk() {
    DeallocateRoot_DataFile(H().pulsedRoot);
    Close_DataFile();
    DeleteTrees_TreeTools(H());
    ClearTreeCodecs_TreeTools();
    ShutAllModules_ModDialogLoop();
    InitModule_Display();
    Shutdown_Buffer();
    Close_Desktop();
  }

  // A marked series of one sweep of one real32 trace of `points` samples.
  TreeNode Series(int32_t points, float level) {
    // Each call generates a stimulus, and the sweep's stimIndex is set to the stimulus root's
    // entry count, which is its last entry.
    GenDefStimulus_PgfPool(H().stimTree, H().stimRoot, "Bench");
    TreeNode series = nullptr, sweep = nullptr, node = nullptr;
    AddSeries_TreeTools(H().pulsedTree, group, series, 0);
    AddSweep_TreeTools(H().pulsedTree, series, sweep, 0);
    static_cast<PulsedSweep*>(sweep)->stimIndex = Entries_Tree(H().stimRoot);
    AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
    auto& t = *static_cast<PulsedTrace*>(node);
    t.dataFormat = 2;
    t.dataFactor = t.scaleFactor = 1.0;
    t.xInterval = 1e-5;
    t.yRange = 10.0;
    t.averageCount = 1;
    t.dataPoints = t.loadedPoints = points;
    t.displaySlot = 1;
    std::memcpy(t.yUnit, "V", 2);
    std::memcpy(t.xUnit, "s", 2);
    std::vector<float> samples(static_cast<size_t>(points));
    // Each series is offset by its level: series 3 at i = 1000 holds 3 + 0.001 × 23 = 3.023.
    for (int32_t i = 0; i < points; ++i) samples[size_t(i)] = level + 1e-3f * float(i % 977);
    // The samples point into the local vector only while the trace is stored; they are cleared
    // afterwards because the vector is freed on return.
    t.samples = samples.data();
    StoreTrace_DataFile(node, false, false, true);
    t.samples = nullptr;
    t.loadedPoints = 0;
    // The series, sweep and trace are all marked so that the averaging picks them up.
    for (TreeNode n : {series, sweep, node}) SetMark_Tree(n, true);
    return series;
  }
};

void BM_AverageSeries(benchmark::State& state) {
  constexpr int32_t kSeries = 100;
  Desk desk;
  std::vector<TreeNode> traces;
  for (int32_t s = 0; s < kSeries; ++s) {
    TreeNode series = desk.Series(kPoints, float(s));
    traces.push_back(Get_Tree(Get_Tree(series, 1), 1));
  }
  // The group is marked and selected, so the averaging covers its marked series.
  SetMark_Tree(desk.group, true);
  H().selectedTarget = desk.group;
  std::vector<float> samples;
  double ratio = 0;
  int32_t rounds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    AverageSeries_TreeProcs();
    const double averaging = Since(t0);
    const auto t1 = Clock::now();
    // The baseline reads each of the 100 sources and writes one trace of the same length per
    // source, into the first trace each time.
    for (TreeNode trace : traces) {
      ReadTraceSamples_TreeProcs(GetParent_Tree(trace), trace, samples, kPoints);
      ReplaceTraceSamples_TreeProcs(traces.front(), samples.data(), kPoints, false);
    }
    const double alone = Since(t1);
    // The ratio is taken per round and then averaged, so x_load is the mean of the three rounds'
    // ratios.
    ratio += averaging / alone;
    ++rounds;
  }
  state.counters["x_load"] = rounds > 0 ? ratio / rounds : 0;
  // The skips counted by the last average; a nonzero value means that some sources were left out
  // of the mean.
  state.counters["skipped"] = LastAverageSkips_TreeProcs.unreadable + LastAverageSkips_TreeProcs.unmatched;
}
BENCHMARK(BM_AverageSeries)->Unit(benchmark::kMillisecond)->Iterations(3);

// numpy's load and save of the same numbers, in seconds.
std::pair<double, double> Numpy(const std::string& path) {
  // The path is pasted into single-quoted Python strings, and the saved copy goes to the same name
  // with ".np" appended.
  const std::string command =
      "/usr/bin/python3 -c \"import time, numpy as np\n"
      "t = time.perf_counter(); v = np.loadtxt('" + path + "'); a = time.perf_counter() - t\n"
      "t = time.perf_counter(); np.savetxt('" + path + ".np', v, fmt='%14.7E'); b = time.perf_counter() - t\n"
      "print(a, b)\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  double load = 0, save = 0;
  // Both times stay 0 when the pipe cannot open or the printed line does not give two numbers, and
  // the callers report a ratio of 0 in that case.
  if (pipe && std::fscanf(pipe.get(), "%lf %lf", &load, &save) != 2) load = save = 0;
  return {load, save};
}

void BM_AsciiImportExport(benchmark::State& state) {
  Desk desk;
  TreeNode series = desk.Series(kPoints, 0.25f);
  TreeNode sweep = Get_Tree(series, 1);
  TreeNode trace = Get_Tree(sweep, 1);
  // The trace is selected and its relatives set up before the export reads from the display.
  NewSelection_TreeProcs(trace, false);
  Relatives_TreeProcs(trace);
  const std::string first = desk.scratchFolder.File("first.asc");
  const std::string second = desk.scratchFolder.File("second.asc");
  // The shown window spans the whole trace.
  GetTraceData_Display(series, sweep, trace, true);
  // Slot 1 is the trace's displaySlot; the window from 0 to 5 s covers every sample.
  DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
  slot.XStart = 0.0;
  slot.XEnd = kPoints * 1e-5;
  // first.asc is written once before the loop; it is both the import source and numpy's input.
  ExportTraceToFile_TreeProcs(1, StrRef(first));
  double importing = 0, exporting = 0, numpyLoad = 0, numpySave = 0;
  int32_t rounds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The import replaces the trace's samples, so each round reloads the display and resets the
    // window before exporting.
    const bool imported = ImportTraceFromASCIIFile_TreeProcs(StrRef(first), trace, false);
    importing += Since(t0);
    GetTraceData_Display(series, sweep, trace, true);
    slot.XStart = 0.0;
    slot.XEnd = kPoints * 1e-5;
    const auto t1 = Clock::now();
    const bool exported = ExportTraceToFile_TreeProcs(1, StrRef(second));
    exporting += Since(t1);
    // numpy is timed by the Python process, outside this program's own timers.
    const auto [load, save] = Numpy(first);
    numpyLoad += load;
    numpySave += save;
    if (!imported || !exported) state.SkipWithError("import or export failed");
    ++rounds;
  }
  state.counters["import_s"] = importing / rounds;
  state.counters["export_s"] = exporting / rounds;
  state.counters["x_numpy_load"] = numpyLoad > 0 ? importing / numpyLoad : 0;
  state.counters["x_numpy_save"] = numpySave > 0 ? exporting / numpySave : 0;
}
BENCHMARK(BM_AsciiImportExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
