// A ten-minute continuous recording of 16 inputs at 80 us (the fastest 16
// inputs allow), run without an interface on a virtual clock and polled
// every 50 ms of it as the main loop does: each poll reads the new samples
// out of the ring, scales them into the trace buffers and writes them as
// int16 into a data file (page cache). The counters: the recorded time as a
// multiple of the wall time it took (x_real_time, on one core), the samples
// per second, the bytes stored, the peak resident memory before and after the
// run, and whether every sample arrived in its place.
#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "base/Buffer.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/DataFile.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kInputs = 16;
constexpr double kInterval = 8e-5;
constexpr double kSeconds = 600.0;

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

int16_t Numbered(int32_t input, int64_t s) { return static_cast<int16_t>((s + 7919 * input) % 30011 - 15000); }

void NumberedSource(int32_t input, int64_t first, int32_t count, int16_t* samples) {
  for (int32_t k = 0; k < count; ++k) samples[k] = Numbered(input, first + k);
}

double PeakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Bench {
  std::vector<uint64_t> scratch = std::vector<uint64_t>(size_t{1} << 17);  // 1 MB
  std::string path = "/tmp/qb-bench-continuous-" + std::to_string(getpid()) + ".dat";
  TreeNode sequence = nullptr;

  Bench() {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_StimFile();
    InitModule_StimGen();
    InitModule_Continuous();
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    NumberAdcChannels_JVTBase = kInputs;
    NumberDacChannels_JVTBase = 4;
    State_StimBase.maxSamplePoints = 500000;
    State_StimBase.maxStimPoints = 2000000;
    State_StimBase.maxStimTraces = 2;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchContinuousHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * 8);
    State_StimBase.storeSwitch = true;
    Settings_Setup.ADBoard = 4;
    Settings_Setup.CurrentIn = 99;
    Settings_Setup.MaxFileBytes = 0;
    for (int32_t a = 0; a < kInputs; ++a) {
      AdcUnitsPerVolt_JVTBase[a] = 1.0;
      IO_Digitizer.ad[a].scale = 1.0;
    }
    PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchContinuousPool.VX");
    PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
    CreateTrees_TreeTools(State_StimBase.handle);
    InstallClock_StimRun(VirtualClock);
    InstallSimulatedSource_Continuous(NumberedSource);
    MakeSequence();
    OpenFile();
  }
  ~Bench() {
    Close_DataFile();
    std::remove(path.c_str());
  }

  // 16 recording channels: 10 ms at holding, then a continuous segment.
  void MakeSequence() {
    sequence = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    StimulationRecord& s = *AsStimulation_Stim(sequence);
    FillDefaultStimulation_PgfPool(&s, "Continuous");
    s.sampleInterval = kInterval;
    s.numberSweeps = 1;
    s.numberLeaks = 0;
    s.actualAdcChannels = kInputs;
    s.dataStartSegment = 0;
    s.noContinuousRedraw = false;
    s.checkPassed = true;
    for (int32_t a = 0; a < kInputs; ++a) {
      StimChannelRecord& c = *AsChannel_Stim(Create_Tree(PgfPoolTree_PgfBase, sequence));
      FillDefaultChannel_PgfPool(&c);
      c.linkedChannel = 1;
      c.dacChannel = 0;
      c.stimOutputKind = a == 0 ? static_cast<uint8_t>(StimOutputKind::Analog) : uint8_t{0};
      c.adcChannel = static_cast<int16_t>(a);
      c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      c.leakOn = false;
      c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
      c.zeroSegment = 0;
      c.compression = 1;
      c.storeTrace = true;
      if (a != 0) continue;
      for (const double d : {0.01, kSeconds}) {
        StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, Child_Stim(sequence, 1)));
        FillDefaultStimSegment_PgfPool(&s, &g);
        g.voltage = 0.0;
        g.duration = d;
        if (d == kSeconds) g.segClass = static_cast<uint8_t>(SegmentClass::Continuous);
      }
    }
  }

  void OpenFile() {
    TreeHandle& h = State_StimBase.handle;
    std::strncpy(h.dataFileName, path.c_str(), sizeof h.dataFileName - 1);
    Open_IOBytes(h.dataFileName, nullptr, 27, h.dataFile);
    BundleHeader header{};
    WriteHeader_DataFile(header, h.dataFile, true, false);
    h.writable = true;
    h.dataFileKind = DataFileKind::Dat1;
    ResetCurrWritePos_DataFile();
  }

  // Every stored point of every trace is its sample number's value, read
  // from the interleaved blocks the traces grow in.
  bool AllSamplesInPlace(TreeNode sweep) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> v;
    const int64_t expected = static_cast<int64_t>((kSeconds + 0.01) / kInterval + 0.5);
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
      if (t.dataPoints != expected) return false;
      const int64_t size = t.interleaveSize > 0 ? t.interleaveSize : int64_t{t.dataPoints} * 2;
      for (int64_t k = 0; k < t.dataPoints;) {
        const int64_t at = k * 2;
        const int64_t m = std::min<int64_t>((size - at % size) / 2, t.dataPoints - k);
        v.resize(static_cast<size_t>(m));
        in.seekg(t.dataOffset + at / size * t.interleaveSkip + at % size);
        in.read(reinterpret_cast<char*>(v.data()), m * 2);
        if (!in) return false;
        for (int64_t j = 0; j < m; ++j) {
          if (v[static_cast<size_t>(j)] != Numbered(n - 1, k + j)) return false;
        }
        k += m;
      }
    }
    return true;
  }
};

void TenMinutes(benchmark::State& state) {
  Bench b;
  const double before = PeakMB();
  using Clock = std::chrono::steady_clock;
  double wall = 0.0;
  for (auto _ : state) {
    char label[32] = "";
    const Clock::time_point t0 = Clock::now();
    if (!StartSeries_StimRun(b.sequence, label, true)) {
      state.SkipWithError("series refused");
      return;
    }
    for (int64_t poll = 0; poll < 100000; ++poll) {
      virtualNow += 0.05;
      if (!PollSeries_StimRun(false)) break;
    }
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  TreeNode group = State_StimBase.handle.group;
  TreeNode series = Get_Tree(group, Entries_Tree(group));
  if (series == nullptr || Entries_Tree(series) != 1 || !b.AllSamplesInPlace(Get_Tree(series, 1))) {
    state.SkipWithError("samples lost or misplaced");
    return;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["x_real_time"] = (kSeconds + 0.01) * runs / wall;
  state.counters["MS_per_s"] = (kSeconds + 0.01) / kInterval * kInputs * runs / wall / 1e6;
  state.counters["MB_stored"] = State_StimBase.handle.writePosition / 1e6;
  state.counters["peak_MB_before"] = before;
  state.counters["peak_MB_after"] = PeakMB();
  state.counters["samples_ok"] = 1;
}

BENCHMARK(TenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
