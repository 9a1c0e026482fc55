// The exports' writers on a stored series: the ".asc" export of 100 sweeps
// of 4 traces of 100,000 samples through the display, timed beside a plain
// std::to_chars writer of the same values in the same layout (x_tochars),
// and the MAT-file export of 10 such sweeps beside scipy.io.savemat of the
// same 40 arrays (savemat_ms: the mean of five saves into new files, timed
// inside python3; x_savemat: our export's mean time over that).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/IOBytes.h"
#include "display/DisplayBuffers.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

constexpr int32_t kTraces = 4;
constexpr int32_t kPoints = 100000;
constexpr double kInterval = 1e-5;

TreeHandle& H() { return State_StimBase.handle; }

float Sample(int32_t sweep, int32_t trace, int32_t i) { return float(sweep * 1e-3 + trace * 1e-1 + (i % 977) * 1e-4); }

// A data file in a scratch folder with one series of stored sweeps.
struct DataSet {
  std::vector<uint64_t> scratch = std::vector<uint64_t>(1 << 20);
  std::string folder;
  TreeNode series = nullptr;

  explicit DataSet(int32_t sweeps) {
    char pattern[] = "/tmp/qb-bench-export-XXXXXX";
    folder = std::string(mkdtemp(pattern)) + "/";
    InitModule_Buffer();
    InitSettings_SetupProcs(false);
    Settings_Setup.ExportSweep = true;
    Settings_Setup.ExportStimulus = false;
    Settings_Setup.ExportOnline = 0;
    Settings_Setup.ASCIIHeaders = false;
    std::memcpy(Settings_Setup.ASCIISeparator, ", ", 3);
    State_StimBase.maxSamplePoints = kPoints;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchExportHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = int32_t(scratch.size() * 8);
    State_StimBase.alertsAllowed = false;
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_Display();
    InitAllModules_Export();
    CreateTrees_TreeTools(H());
    std::snprintf(H().dataFileName, sizeof H().dataFileName, "%sBench.dat", folder.c_str());
    Open_IOBytes(StrRef::FromC(H().dataFileName), nullptr, 27, H().dataFile);
    BundleHeader header{};
    WriteHeader_DataFile(header, H().dataFile, true, false);
    H().writable = true;
    ResetCurrWritePos_DataFile();
    AddSeries_TreeTools(H().pulsedTree, Get_Tree(H().pulsedRoot, 1), series, 0);
    static_cast<PulsedSeries*>(series)->pageWidth = kPoints * kInterval;
    for (int32_t w = 1; w <= sweeps; ++w) {
      TreeNode sweep = nullptr;
      AddSweep_TreeTools(H().pulsedTree, series, sweep, 0);
      for (int32_t k = 1; k <= kTraces; ++k) {
        TreeNode node = nullptr;
        AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
        auto& t = *static_cast<PulsedTrace*>(node);
        t.dataFormat = 2;
        t.dataFactor = t.scaleFactor = 1.0;
        t.xInterval = kInterval;
        t.yRange = 10;
        t.dataPoints = kPoints;
        t.displaySlot = k;
        std::memcpy(t.xUnit, "s", 2);
        void* block = nullptr;
        Allocate_Buffer(State_StimBase.dataBufferHeap, kPoints * 4, block);
        float* samples = static_cast<float*>(block);
        for (int32_t i = 0; i < kPoints; ++i) samples[i] = Sample(w, k, i);
        t.samples = samples;
        t.sampleBuffer = State_StimBase.dataBufferHeap;
        t.blockBytes = kPoints * 4;
        t.loadedPoints = kPoints;
        t.firstLoadedPoint = 0;
        StoreTrace_DataFile(node, false, false, true);
        DeallocateTrace_DataFile(node);
        t.loadedPoints = 0;
      }
    }
  }
  ~DataSet() {
    DeallocateRoot_DataFile(H().pulsedRoot);
    Close_DataFile();
    Shutdown_DataFile();
    DeleteTrees_TreeTools(H());
    InitModule_Display();
    State_StimBase.dataBufferHeap = nullptr;
    Shutdown_Buffer();
    std::filesystem::remove_all(folder);
  }

  void Export(ExportFormat format, const std::string& name) {
    Settings_Setup.ExportTarget = int8_t(format);
    std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%s%s", folder.c_str(), name.c_str());
    State_ExpBase.IsProtExport = State_ExpBase.AutoOverwrite = true;
    DoExportOf_Export(series);
  }
};

void AppendField(std::string& line, double value) {
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
  const std::size_t n = std::size_t(r.ptr - digits);
  line += ", ";
  if (n < 16) line.append(16 - n, ' ');
  line.append(digits, n);
}

// The same rows from the same values, formatted with std::to_chars and
// written in 64 KB pieces.
void PlainWriter(int32_t sweeps, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string out, line;
  for (int32_t w = 1; w <= sweeps; ++w) {
    for (int32_t i = 0; i < kPoints; ++i) {
      line.clear();
      const std::string row = std::to_string(i);
      line.append(7 - std::min<std::size_t>(7, row.size()), ' ');
      line += row;
      for (int32_t k = 1; k <= kTraces; ++k) {
        AppendField(line, i * kInterval);
        AppendField(line, Sample(w, k, i));
      }
      out += line;
      out += '\n';
      if (out.size() >= (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), f);
        out.clear();
      }
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

void BM_AsciiExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  DataSet set(sweeps);
  double tochars = 0;
  for (auto _ : state) {
    set.Export(ExportFormat::Ascii, "Bench.asc");
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
    std::filesystem::remove(set.folder + "Bench.asc");
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    PlainWriter(sweeps, set.folder + "Plain.asc");
    tochars += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(set.folder + "Plain.asc");
    state.ResumeTiming();
  }
  state.counters["x_tochars"] = benchmark::Counter(tochars / double(state.iterations()));
}
BENCHMARK(BM_AsciiExport)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MatExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  DataSet set(sweeps);
  double ours = 0;
  int32_t exports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(set.folder + "Bench.mat");  // each writes a new file, as savemat does
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    set.Export(ExportFormat::MatLab, "Bench.mat");
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++exports;
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
  }
  // The same arrays saved by scipy, timed in python.
  const std::string script =
      "import time, numpy, scipy.io\n"
      "m = scipy.io.loadmat('" + set.folder + "Bench.mat')\n"
      "a = {k: v for k, v in m.items() if not k.startswith('__')}\n"
      "import os\n"
      "total = 0\n"
      "for k in range(5):\n"
      "    f = '" + set.folder + "Scipy%d.mat' % k\n"
      "    t = time.perf_counter()\n"
      "    scipy.io.savemat(f, a)\n"
      "    total += time.perf_counter() - t\n"
      "    os.remove(f)\n"
      "print(total / 5)\n";
  std::FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
  double savemat = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%lf", &savemat) != 1) savemat = -1;
    pclose(p);
  }
  state.counters["savemat_ms"] = benchmark::Counter(savemat * 1e3);
  state.counters["x_savemat"] = benchmark::Counter(savemat > 0 && exports > 0 ? ours / exports / savemat : -1);
}
BENCHMARK(BM_MatExport)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
