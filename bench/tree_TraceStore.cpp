// Storing and loading traces of 500,000 and 5,000,000 points with conversion
// between real32 in memory and each stored format (0 int16, 1 int32,
// 2 real32, 3 real64), beside a plain write or read of the same bytes at the
// same place of the same file (page cache); and loading one channel out of 4
// or 16 interleaved channels.
//
// Every store and load is timed alternately with its plain write or read and
// the benchmark prints x_plain, its time over the plain I/O's time.
#include "BenchScratch.h"
#include "base/Buffer.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMaxPoints = 5000000;

// A single instance, reached through B(), is shared by every benchmark here. It holds the buffers,
// the scratch folder and the data file path, and sets up the run state to use them.
struct Bench {
  // Sixteen bytes a point: 10,000,000 words or 80,000,000 bytes, handed to the run state as its
  // scratch vector.
  std::vector<uint64_t> scratch = std::vector<uint64_t>(static_cast<size_t>(kMaxPoints) * 16 / 8);
  // Eight bytes a point, room for a real64 trace at kMaxPoints; the plain write and read go
  // through it.
  std::vector<uint8_t> plain = std::vector<uint8_t>(static_cast<size_t>(kMaxPoints) * 8);
  std::vector<float> samples = std::vector<float>(kMaxPoints);
  BenchScratch folder{"trace"};
  std::string path = folder.File("bench.dat");

  Bench() {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_DataFile();
    State_StimBase.maxSamplePoints = kMaxPoints;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchTraceHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * 8);
    // A current of up to 30 nA with some noise: within int16 at 1 pA per step.
    uint32_t noise = 1;
    // The seed is fixed, so the samples are the same on every run. The noise term spans -0.1 nA to
    // just under 0.1 nA, so with the 30 nA sine the peak is about 30,100 steps of 1 pA, under
    // int16's 32,767.
    for (int32_t i = 0; i < kMaxPoints; ++i) {
      noise = noise * 1664525u + 1013904223u;
      samples[i] = static_cast<float>(3e-8 * std::sin(i * 0.001) + 1e-10 * (static_cast<int32_t>(noise >> 16) - 32768) / 32768.0);
    }
  }
  // Closes the data file the last benchmark left open when the static instance is destroyed at
  // exit.
  ~Bench() {
    Close_DataFile();
  }
  ByteFile& File() { return State_StimBase.handle.dataFile; }
  // Each benchmark starts on a freshly written header, with the handle writable and trace data
  // placed from byte 256 on.
  void Open() {
    TreeHandle& h = State_StimBase.handle;
    Close_DataFile();
    std::strncpy(h.dataFileName, path.c_str(), sizeof h.dataFileName - 1);
    Open_IOBytes(h.dataFileName, nullptr, 27, h.dataFile);
    BundleHeader header{};
    WriteHeader_DataFile(header, h.dataFile, true, false);
    h.writable = true;
    h.writePosition = 256;
  }
  // Formats 0 and 1 store steps of 1 pA, while formats 2 and 3 store the values with a factor of
  // 1. The trace reads from the shared samples.
  PulsedTrace Trace(uint8_t format, int32_t points) {
    PulsedTrace t{};
    t.dataFormat = format;
    t.dataFactor = t.scaleFactor = format < 2 ? 1e-12 : 1.0;
    t.samples = samples.data();
    t.loadedPoints = t.dataPoints = points;
    return t;
  }
};

// Built on the first call only, so the 5,000,000 samples are computed once for all runs.
Bench& B() {
  static Bench bench;
  return bench;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Report(benchmark::State& state, double mine, double plain, int64_t bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["x_plain"] = plain > 0.0 ? mine / plain : 0.0;
}

// Arguments: format, points.
void BM_StoreTrace(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  const int32_t points = static_cast<int32_t>(state.range(1));
  PulsedTrace t = b.Trace(static_cast<uint8_t>(state.range(0)), points);
  // An untimed store runs before the loop. Whatever it leaves at the start of scratch is then
  // copied into plain, so the plain write puts out those bytes.
  StoreTrace_DataFile(&t, false, false, true);
  const int32_t bytes = points * BytesPerPoint_DataFile(t.dataFormat);
  std::memcpy(b.plain.data(), b.scratch.data(), bytes);
  double mine = 0.0, plain = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!StoreTrace_DataFile(&t, true, false, true)) state.SkipWithError("store failed");
    const auto t1 = Clock::now();
    // The plain write goes to the trace's own offset, so both writes land on the same pages of the
    // file.
    if (!SetPosition_IOBytes(b.File(), 0, t.dataOffset) || !Write_IOBytes(b.File(), bytes, b.plain.data())) {
      state.SkipWithError("write failed");
    }
    const auto t2 = Clock::now();
    mine += Seconds(t0, t1);
    plain += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, mine, plain, bytes);
}

// The trace is stored once, and then its samples pointer is cleared so the loads fill a block of
// their own rather than the shared samples.
void BM_LoadTrace(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  const int32_t points = static_cast<int32_t>(state.range(1));
  PulsedTrace t = b.Trace(static_cast<uint8_t>(state.range(0)), points);
  StoreTrace_DataFile(&t, false, false, true);
  t.samples = nullptr;
  const int32_t bytes = points * BytesPerPoint_DataFile(t.dataFormat);
  // The first load allocates the trace's block; later ones reuse it.
  LoadRawTrace_DataFile(nullptr, &t, State_StimBase.dataBufferHeap, points, 0, true, false);
  double mine = 0.0, plain = 0.0;
  for (auto _ : state) {
    // Cleared before each load so no iteration starts with a range the previous one left marked
    // valid.
    t.yRangeValid = false;
    const auto t0 = Clock::now();
    if (!LoadRawTrace_DataFile(nullptr, &t, State_StimBase.dataBufferHeap, points, 0, true, false)) {
      state.SkipWithError("load failed");
    }
    const auto t1 = Clock::now();
    int32_t count = bytes;
    if (!SetPosition_IOBytes(b.File(), 0, t.dataOffset) || !Read_IOBytes(b.File(), count, b.plain.data())) {
      state.SkipWithError("read failed");
    }
    const auto t2 = Clock::now();
    mine += Seconds(t0, t1);
    plain += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  DeallocateTrace_DataFile(&t);
  Report(state, mine, plain, bytes);
}

// Four formats by two sizes give eight runs each for store and load, all timed by hand.
#define FORMATS_AND_SIZES                                                                          \
  ArgsProduct({{0, 1, 2, 3}, {500000, kMaxPoints}})->ArgNames({"format", "points"})->UseManualTime() \
      ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_StoreTrace)->FORMATS_AND_SIZES;
BENCHMARK(BM_LoadTrace)->FORMATS_AND_SIZES;

// One int16 channel of n channels interleaved sample by sample.
void BM_Deinterleave(benchmark::State& state) {
  constexpr int32_t kPoints = 500000;
  Bench& b = B();
  b.Open();
  const int32_t channels = static_cast<int32_t>(state.range(0));
  std::vector<int16_t> file(static_cast<size_t>(kPoints) * channels);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<int16_t>(i);
  Write_IOBytes(b.File(), static_cast<int32_t>(file.size() * 2), file.data());
  PulsedTrace t = b.Trace(0, kPoints);
  t.samples = nullptr;
  // The data starts at byte 256 plus one int16. The load reads 2 bytes and then steps 2 × channels
  // bytes, so with 4 channels it takes every fourth int16, starting from the second.
  t.dataOffset = 256 + 2;
  t.dataKind = 1;
  t.interleaveSize = 2;
  t.interleaveSkip = 2 * channels;
  for (auto _ : state) {
    t.yRangeValid = false;
    if (!LoadRawTrace_DataFile(nullptr, &t, State_StimBase.dataBufferHeap, kPoints, 0, true, false)) {
      state.SkipWithError("load failed");
    }
  }
  DeallocateTrace_DataFile(&t);
  // Counts only the 2 bytes of each loaded point, not the whole interleaved file.
  state.SetBytesProcessed(state.iterations() * int64_t{kPoints} * 2);
}
BENCHMARK(BM_Deinterleave)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
