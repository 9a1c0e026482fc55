// Storing and loading 500,000-point traces with conversion between real32 in
// memory and each stored format, against a plain write and read of the same
// bytes; and loading one channel out of 4 or 16 interleaved channels.
#include "base/Buffer.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kPoints = 500000;

struct Bench {
  std::vector<uint64_t> scratch = std::vector<uint64_t>(kPoints * 16 / 8);
  std::vector<float> samples = std::vector<float>(kPoints);
  std::string path = "/tmp/qb-bench-trace-" + std::to_string(getpid()) + ".dat";

  Bench() {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_DataFile();
    State_StimBase.maxSamplePoints = kPoints;
    State_StimBase.dataBufferHeap = Create_Buffer("/BenchTraceHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * 8);
    for (int32_t i = 0; i < kPoints; ++i) samples[i] = static_cast<float>(1e-9 * std::sin(i * 0.001) * 30000);
  }
  ~Bench() {
    Close_DataFile();
    std::remove(path.c_str());
  }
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
  PulsedTrace Trace(uint8_t format) {
    PulsedTrace t{};
    t.dataFormat = format;
    t.dataFactor = t.scaleFactor = format < 2 ? 1e-12 : 1.0;
    t.samples = samples.data();
    t.loadedPoints = t.dataPoints = kPoints;
    return t;
  }
};

Bench& B() {
  static Bench bench;
  return bench;
}

void BM_StoreTrace(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  PulsedTrace t = b.Trace(static_cast<uint8_t>(state.range(0)));
  StoreTrace_DataFile(&t, false, false, true);
  for (auto _ : state) {
    if (!StoreTrace_DataFile(&t, true, false, true)) state.SkipWithError("store failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kPoints} * BytesPerPoint_DataFile(t.dataFormat));
}
BENCHMARK(BM_StoreTrace)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  const int32_t bytes = kPoints * static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    SetPosition_IOBytes(State_StimBase.handle.dataFile, 0, 256);
    if (!Write_IOBytes(State_StimBase.handle.dataFile, bytes, b.scratch.data())) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{bytes});
}
BENCHMARK(BM_PlainWrite)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_LoadTrace(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  PulsedTrace t = b.Trace(static_cast<uint8_t>(state.range(0)));
  StoreTrace_DataFile(&t, false, false, true);
  t.samples = nullptr;
  for (auto _ : state) {
    t.yRangeValid = false;
    if (!LoadRawTrace_DataFile(nullptr, &t, State_StimBase.dataBufferHeap, kPoints, 0, true, false)) {
      state.SkipWithError("load failed");
    }
  }
  DeallocateTrace_DataFile(&t);
  state.SetBytesProcessed(state.iterations() * int64_t{kPoints} * BytesPerPoint_DataFile(t.dataFormat));
}
BENCHMARK(BM_LoadTrace)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  const int32_t bytes = kPoints * static_cast<int32_t>(state.range(0));
  Write_IOBytes(State_StimBase.handle.dataFile, bytes, b.scratch.data());
  for (auto _ : state) {
    int32_t count = bytes;
    SetPosition_IOBytes(State_StimBase.handle.dataFile, 0, 256);
    if (!Read_IOBytes(State_StimBase.handle.dataFile, count, b.scratch.data())) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{bytes});
}
BENCHMARK(BM_PlainRead)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// One int16 channel of n channels interleaved sample by sample.
void BM_Deinterleave(benchmark::State& state) {
  Bench& b = B();
  b.Open();
  const int32_t channels = static_cast<int32_t>(state.range(0));
  std::vector<int16_t> file(static_cast<size_t>(kPoints) * channels);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<int16_t>(i);
  Write_IOBytes(State_StimBase.handle.dataFile, static_cast<int32_t>(file.size() * 2), file.data());
  PulsedTrace t = b.Trace(0);
  t.samples = nullptr;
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
  state.SetBytesProcessed(state.iterations() * int64_t{kPoints} * 2);
}
BENCHMARK(BM_Deinterleave)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
