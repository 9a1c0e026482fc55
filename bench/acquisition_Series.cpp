// A series of 1000 sweeps run without an interface on a virtual clock: each
// sweep set up (records of 16 main and 16 averaged leak traces), its main
// pulse and two leak pulses simulated, read out, leak-subtracted and stored
// as int16 into a data file (page cache). The counters are the mean time of
// one sweep over the first and over the last 100 sweeps: a flat series has
// both alike. LongSweeps: a series of 4 sweeps of 16 inputs x 500,000
// points (40 s at 80 us, the fastest 16 inputs allow) with two leak pulses
// each, started and polled as the
// main loop does (StartSeries_StimRun, PollSeries_StimRun): the whole engine
// per sweep, set-up, the three simulated zuzevs, read-out, scaling, leak
// averaging and subtraction, storing.
#include "acquisition/ContAlloc.h"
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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kInputs = 16;
constexpr int32_t kSweeps = 1000;
constexpr int32_t kLeaks = 2;

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

struct Bench {
  std::vector<uint64_t> scratch = std::vector<uint64_t>(size_t{1} << 20);
  std::string path = "/tmp/qb-bench-series-" + std::to_string(getpid()) + ".dat";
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
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    NumberAdcChannels_JVTBase = kInputs;
    NumberDacChannels_JVTBase = 4;
    State_StimBase.maxSamplePoints = 50000;
    State_StimBase.maxStimPoints = 50000;
    State_StimBase.maxStimTraces = 2;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchSeriesHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * 8);
    State_StimBase.storeSwitch = true;
    Settings_Setup.ADBoard = 4;
    Settings_Setup.CurrentIn = 99;
    Settings_Setup.SubtractLeak = true;
    for (int32_t a = 0; a < kInputs; ++a) {
      AdcUnitsPerVolt_JVTBase[a] = 3200.0;
      IO_Digitizer.ad[a].scale = 1.0;
    }
    PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchSeriesPool.VX");
    PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
    CreateTrees_TreeTools(State_StimBase.handle);
    InstallClock_StimRun(VirtualClock);
    MakeSequence();
    OpenFile();
  }
  ~Bench() {
    Close_DataFile();
    std::remove(path.c_str());
  }

  // 16 recording channels on one stimulus: a 50 mV step, 5000 samples at
  // 100 µs (the fastest 16 inputs allow), leak pulses after the main pulse;
  // or the long sweeps: 500,000 samples at 10 µs.
  void MakeSequence(int32_t sweeps = kSweeps, double interval = 1e-4, double segment = 0.25) {
    sequence = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    StimulationRecord& s = *AsStimulation_Stim(sequence);
    FillDefaultStimulation_PgfPool(&s, "Bench");
    s.sampleInterval = interval;
    s.numberSweeps = sweeps;
    s.numberLeaks = kLeaks;
    s.leakDelay = 0.001;
    s.sweepInterval = 0.0;
    s.actualAdcChannels = kInputs;
    s.dataStartSegment = 0;
    s.checkPassed = true;
    for (int32_t a = 0; a < kInputs; ++a) {
      StimChannelRecord& c = *AsChannel_Stim(Create_Tree(PgfPoolTree_PgfBase, sequence));
      FillDefaultChannel_PgfPool(&c);
      c.linkedChannel = 1;
      c.dacChannel = 0;
      c.stimOutputKind = a == 0 ? static_cast<uint8_t>(StimOutputKind::Analog) : uint8_t{0};
      c.adcChannel = static_cast<int16_t>(a);
      c.leakOn = a == 0;
      c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreAverage);
      c.zeroSegment = 0;
      c.compression = 1;
      c.storeTrace = true;
      if (a != 0) continue;
      for (const double v : {0.0, 0.05}) {
        StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, Child_Stim(sequence, 1)));
        FillDefaultStimSegment_PgfPool(&s, &g);
        g.voltage = v;
        g.duration = segment;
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

  // Sets up and runs sweep n, polling every 1 ms of the virtual clock.
  bool Sweep(int32_t n) {
    char label[32] = "";
    if (!SetupSweep_StimRun(label, sequence, n == 1, n, true, false, true)) return false;
    double start = 0.0;
    if (!StartSweep_StimRun(n == 1, start, 0.0)) return false;
    for (int32_t poll = 0; poll < 100000; ++poll) {
      virtualNow += 1e-3;
      double last = 0.0, now = 0.0;
      bool running = true, busy = false;
      if (StillAcquiring_StimRun(last, now, running)) continue;
      if (!ResumeMainOrLeak_StimRun(now, busy, false, false)) return false;
      if (!busy) return AqDescr_StimRun.SweepComplete;
    }
    return false;
  }
};

Bench& Shared() {
  static Bench b;
  return b;
}

void Series(benchmark::State& state) {
  Bench& b = Shared();
  using Clock = std::chrono::steady_clock;
  double first = 0.0, last = 0.0;
  for (auto _ : state) {
    for (int32_t n = 1; n <= kSweeps; ++n) {
      const Clock::time_point t0 = Clock::now();
      if (!b.Sweep(n)) {
        state.SkipWithError("sweep failed");
        return;
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (n <= 100) first += ms;
      if (n > kSweeps - 100) last += ms;
    }
    bool repeat = false;
    EndOfSeries_StimRun(repeat, false);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["MB_stored"] = State_StimBase.handle.writePosition / 1e6;
  state.counters["first100_ms_per_sweep"] = first / runs / 100.0;
  state.counters["last100_ms_per_sweep"] = last / runs / 100.0;
}

BENCHMARK(Series)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int32_t kLongSweeps = 4;
constexpr int32_t kLongPoints = 500000;

void LongSweeps(benchmark::State& state) {
  Bench& b = Shared();
  State_StimBase.maxSamplePoints = kLongPoints;
  State_StimBase.maxStimPoints = 4 * kLongPoints;
  b.scratch.assign(static_cast<size_t>(kLongPoints), 0);
  State_StimBase.scratchVector = b.scratch.data();
  State_StimBase.scratchBytes = static_cast<int32_t>(b.scratch.size() * 8);
  b.MakeSequence(kLongSweeps, 8e-5, 20.0);
  DeallocateTraceAndAdcBuffers_ContAlloc();
  using Clock = std::chrono::steady_clock;
  double total = 0.0;
  int32_t sweeps = 0;
  for (auto _ : state) {
    char label[32] = "";
    const Clock::time_point t0 = Clock::now();
    if (!StartSeries_StimRun(b.sequence, label, true)) {
      state.SkipWithError("series refused");
      return;
    }
    // Polls every 0.5 s of the virtual clock: a 40 s zuzev is 80 polls.
    for (int32_t poll = 0; poll < 10000; ++poll) {
      virtualNow += 0.5;
      if (!PollSeries_StimRun(false)) break;
    }
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    sweeps += AqDescr_StimRun.SweepNumber;
  }
  TreeNode group = State_StimBase.handle.group;
  TreeNode last = Get_Tree(group, Entries_Tree(group));
  const bool whole = last != nullptr && Entries_Tree(last) == kLongSweeps &&
                     static_cast<PulsedTrace*>(Get_Tree(Get_Tree(last, 1), 1))->dataPoints == kLongPoints;
  if (!whole || sweeps < kLongSweeps * static_cast<int32_t>(state.iterations())) {
    state.SkipWithError("the series ended early");
    return;
  }
  state.counters["ms_per_sweep"] = total / sweeps;
  state.counters["MB_stored"] = State_StimBase.handle.writePosition / 1e6;
}

BENCHMARK(LongSweeps)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
