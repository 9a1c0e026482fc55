// The read-out of one sweep of 16 traces x 500,000 points: raw 16-bit samples
// of 16 inputs become scaled real32 traces (one piece each, or compressed by
// 4 with the mean of each group), with a leak trace per input accumulated
// from four leak pulses, averaged and subtracted; then the same with the 16
// traces and their leak traces stored as int16 into a data file (page
// cache). The time is that of one sweep; after each sweep a memcpy of the
// same raw bytes (each input's buffer once a pulse, into a buffer of its own)
// is timed, and x_memcpy is the sweep's time over the copy's.
#include "BenchScratch.h"
#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "acquisition/SweepReadout.h"
#include "base/Buffer.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/DataFile.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPoints = 500000;
constexpr int32_t kInputs = 16;

struct Bench {
  std::vector<uint64_t> scratch = std::vector<uint64_t>(static_cast<size_t>(kPoints));  // 4 MB
  BenchScratch folder{"readout"};
  std::string path = folder.File("bench.dat");
  TreeNode sweep = nullptr;

  Bench() {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_StimFile();
    State_StimBase.maxSamplePoints = kPoints;
    State_StimBase.maxStimPoints = kPoints;
    State_StimBase.maxStimTraces = 2;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchReadoutHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * 8);
    Settings_Setup.ADBoard = 4;
    Settings_Setup.CurrentIn = 99;
    for (int32_t a = 0; a < kInputs; ++a) {
      AdcUnitsPerVolt_JVTBase[a] = 3200.0;
      IO_Digitizer.ad[a].scale = 1e-9;
    }
    PgfPoolTree_PgfBase = DefineTree_PgfPool("BenchPool.VX");
    PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
    CreateTrees_TreeTools(State_StimBase.handle);
  }
  ~Bench() {
    Close_DataFile();
  }

  // One sequence of 16 recording channels on one stimulus, 5 s at 10 µs, and
  // a sweep with a main and an averaged leak trace per input.
  void Sequence(int32_t compression, uint16_t flags) {
    TreeNode seq = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    StimulationRecord& s = *AsStimulation_Stim(seq);
    FillDefaultStimulation_PgfPool(&s, "Bench");
    s.sampleInterval = 1e-5;
    s.numberSweeps = 1;
    s.numberLeaks = 4;
    s.actualAdcChannels = kInputs;
    s.dataStartSegment = 0;
    for (int32_t a = 0; a < kInputs; ++a) {
      TreeNode channel = Create_Tree(PgfPoolTree_PgfBase, seq);
      StimChannelRecord& c = *AsChannel_Stim(channel);
      FillDefaultChannel_PgfPool(&c);
      c.linkedChannel = 1;
      c.adcChannel = static_cast<int16_t>(a);
      c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreAverage);
      c.zeroSegment = 1;
      c.compression = compression;
      c.compressionFlags = flags;
      for (const double d : {0.5, 4.5}) {
        StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, channel));
        FillDefaultStimSegment_PgfPool(&s, &g);
        g.duration = d;
      }
    }
    AllocateAdcAndTraceBuffers_ContAlloc(seq);
    AcquisitionDescriptor& d = AqDescr_StimRun;
    InitAqDescr_StimRun();
    d.PoolSequence = d.FileSequence = seq;
    TreeHandle& h = State_StimBase.handle;
    TreeNode series = nullptr;
    AddSeries_TreeTools(h.pulsedTree, h.group, series, 0);
    AddSweep_TreeTools(h.pulsedTree, series, sweep, 0);
    d.CurrentGroup = h.group;
    d.CurrentSeries = series;
    d.CurrentSweep = sweep;
    d.SweepNumber = 1;
    d.MainPoints = d.LeakPoints = kPoints;
    d.StoreSeries = true;
    d.RegularRun = true;
    for (int32_t a = 0; a < kInputs; ++a) {
      d.AdcList[a] = static_cast<int16_t>(a);
      d.AdcBufferList[a] = AdcBufferAdr_ContAlloc(a);
      int16_t* raw = AdcBufferAdr_ContAlloc(a);
      for (int32_t i = 0; i < kPoints; ++i) raw[i] = static_cast<int16_t>((i * 7 + a) % 20000 - 10000);
    }
    for (int32_t k = 1; k <= 2 * kInputs; ++k) {
      TreeNode node = nullptr;
      AddTrace_TreeTools(h.pulsedTree, sweep, node, k);
      PulsedTrace& t = *static_cast<PulsedTrace*>(node);
      const bool leak = k > kInputs;
      const int32_t input = leak ? k - kInputs : k;
      t.traceCount = t.displaySlot = k;
      t.adChannel = t.daChannel = input;
      t.dataFormat = 0;
      t.dataFactor = t.scaleFactor = 1e-12;
      t.dataKind = leak ? Leak_DataKind : 0;
      t.leakCount = leak ? 0 : 1;
      t.leakTraces = leak ? input : input + kInputs;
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

  // The main pulse and four leak pulses of one sweep.
  bool Sweep() {
    AcquisitionDescriptor& d = AqDescr_StimRun;
    bool ok = true;
    for (int32_t leak = 0; leak <= 4; ++leak) {
      d.LeakIndex = leak;
      d.SweepComplete = leak == 4;
      ok = ok && ReadOutZuzev_SweepReadout(kPoints);
    }
    return ok;
  }
};

Bench& World() {
  static Bench bench;
  return bench;
}

void ReadOut(benchmark::State& state, int32_t compression, uint16_t flags, bool store) {
  Bench& b = World();
  b.Sequence(compression, flags);
  if (store) b.OpenFile();
  const int32_t start = State_StimBase.handle.writePosition;
  std::vector<std::vector<int16_t>> copies(kInputs, std::vector<int16_t>(kPoints));
  double sweepSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    State_StimBase.handle.writePosition = start;  // the same place of the file every sweep
    const auto t0 = std::chrono::steady_clock::now();
    if (!b.Sweep()) state.SkipWithError("read-out failed");
    const auto t1 = std::chrono::steady_clock::now();
    for (int32_t pulse = 0; pulse <= 4; ++pulse) {
      for (int32_t a = 0; a < kInputs; ++a) {
        std::memcpy(copies[a].data(), AdcBufferAdr_ContAlloc(a), sizeof(int16_t) * kPoints);
      }
      benchmark::ClobberMemory();
    }
    const auto t2 = std::chrono::steady_clock::now();
    sweepSeconds += std::chrono::duration<double>(t1 - t0).count();
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["x_memcpy"] = copySeconds > 0 ? sweepSeconds / copySeconds : 0;
  if (store) Close_DataFile();
  // Raw samples read out per second: a main and four leak pulses of 16 inputs.
  state.SetItemsProcessed(state.iterations() * 5 * kInputs * int64_t{kPoints});
}

BENCHMARK_CAPTURE(ReadOut, whole, 1, 0, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(ReadOut, compressed4_mean, 4, Mean_CompressionFlags, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(ReadOut, whole_stored, 1, 0, true)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
