// The Igor export's writers: a binary wave of 5,000,000 32-bit reals beside
// a plain write of the same bytes into a new file (x_plain, seconds; x_ratio
// the wave's time over it), and the Igor text export of 100 sweeps of 4
// traces of 100,000 samples as text waves through the display beside a
// std::to_chars writer of the same values in the same lines (x_tochars,
// seconds; x_ratio).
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
#include "export/IgorBinary.h"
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
    char pattern[] = "/tmp/qb-bench-igor-XXXXXX";
    folder = std::string(mkdtemp(pattern)) + "/";
    InitModule_Buffer();
    InitSettings_SetupProcs(false);
    Settings_Setup.ExportSweep = true;
    Settings_Setup.ExportStimulus = false;
    Settings_Setup.ExportOnline = 0;
    Settings_Setup.ASCIIHeaders = false;
    std::memcpy(Settings_Setup.ASCIISeparator, ", ", 3);
    State_StimBase.maxSamplePoints = kPoints;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchIgorHeap", BufferOrganization::Heap);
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

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_IgorBinaryWave(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  std::vector<float> samples(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) samples[std::size_t(i)] = float(i % 977) * 1e-4f;
  char pattern[] = "/tmp/qb-bench-ibw-XXXXXX";
  const std::string folder = std::string(mkdtemp(pattern)) + "/";
  double wave = 0, plain = 0;
  // Each into a new file; the two take turns at going first, so that
  // neither always meets the room the other has just given back.
  auto writePlain = [&] {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen((folder + "plain.bin").c_str(), "wb");
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    std::fclose(f);
    plain += Seconds(start);
    std::filesystem::remove(folder + "plain.bin");
  };
  bool plainFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    if (plainFirst) writePlain();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!WriteWave_IgorBinary(samples.data(), n, WaveSampleType::Real32, WaveSampleType::Real32, false, 1e-5, "s",
                              "A", "bench", folder + "bench.ibw", false))
      state.SkipWithError("wave not written");
    wave += Seconds(start);
    state.PauseTiming();
    std::filesystem::remove(folder + "bench.ibw");
    if (!plainFirst) writePlain();
    plainFirst = !plainFirst;
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  state.counters["x_plain"] = benchmark::Counter(plain / double(state.iterations()));
  state.counters["x_ratio"] = benchmark::Counter(wave / plain);
}
BENCHMARK(BM_IgorBinaryWave)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void AppendValueLine(std::string& out, double value) {
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
  const std::size_t n = std::size_t(r.ptr - digits);
  if (n < 16) out.append(16 - n, ' ');
  out.append(digits, n);
  out += '\n';
}

// The same text waves from the same values, formatted with std::to_chars
// and written in 64 KB pieces.
void PlainWriter(int32_t sweeps, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string out = "IGOR\n\n";
  for (int32_t w = 1; w <= sweeps; ++w) {
    for (int32_t k = 1; k <= kTraces; ++k) {
      out += "WAVES Bench_1_1_" + std::to_string(w) + "_" + std::to_string(k) + "\nBEGIN\n";
      for (int32_t i = 0; i < kPoints; ++i) {
        AppendValueLine(out, Sample(w, k, i));
        if (out.size() >= (1 << 16)) {
          std::fwrite(out.data(), 1, out.size(), f);
          out.clear();
        }
      }
      out += "END\n\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

void BM_IgorTextExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  DataSet set(sweeps);
  Settings_Setup.IgorMode = 2;
  Settings_Setup.IgorGraph = false;
  Settings_Setup.IgorLayout = false;
  double igor = 0, tochars = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    set.Export(ExportFormat::Igor, "Bench.itx");
    igor += Seconds(start);
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
    state.PauseTiming();
    std::filesystem::remove(set.folder + "Bench.itx");
    start = std::chrono::steady_clock::now();
    PlainWriter(sweeps, set.folder + "Plain.itx");
    tochars += Seconds(start);
    std::filesystem::remove(set.folder + "Plain.itx");
    state.ResumeTiming();
  }
  state.counters["x_tochars"] = benchmark::Counter(tochars / double(state.iterations()));
  state.counters["x_ratio"] = benchmark::Counter(igor / tochars);
}
BENCHMARK(BM_IgorTextExport)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
