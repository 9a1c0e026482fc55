// Throughput of the emulated interfaces: how many samples per second of host
// time a stream through the loop-back (membrane and noise) costs, compared
// with the 200 kHz a real interface delivers at its shortest interval.
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Every emulated cell in these benchmarks is the typical cell with its noise set to 1e-3.
ModelCellParams NoisyMembrane() {
  ModelCellParams p = TypicalCell_ModelCell();
  p.noise = 1e-3;
  return p;
}

void BM_Jvt23Stream(benchmark::State& state) {
  Reset_JvtEmu();
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  SetCell_JvtEmu(id, 0, NoisyMembrane());
  const JvtFramework& f = Framework_JvtEmu();
  alignas(8) unsigned char record[64];
  f.JVT23_Open(record, 0);
  f.JVT23_Initialize(record, 0);
  f.JVT23_InitializeAcquisition(record);
  const uint16_t word = 0x4000 | 0x8000;  // output 0, input 0, last entry
  f.JVT23_SetSequence(record, 1, &word);
  f.JVT23_SetSamplingInterval(record, 4, 0);  // 5 microseconds
  const int32_t block = 2000;                 // 10 ms
  std::vector<int16_t> out(block, 3200), in(block);
  // The output FIFO gets one block before Start, so output data is already queued when streaming
  // begins.
  f.JVT23_WriteFIFO(record, block, out.data());
  f.JVT23_Start(record, 0, 1, 1, 1);
  for (auto _ : state) {
    // 10,000,000 ns is 10 ms, which is 2000 samples at the 5 microsecond interval.
    AdvanceClock_EmuClock(10'000'000);
    int32_t n = 0;
    f.JVT23_GetFIFOReadAvailable(record, &n);
    // This takes one fewer than the number available and caps it at block; for example, 2101
    // available gives 2000. The same count is written back so the output FIFO keeps pace with the
    // input.
    n = n - 1 < block ? n - 1 : block;
    f.JVT23_ReadFIFO(record, n, in.data());
    f.JVT23_WriteFIFO(record, n, out.data());
    benchmark::DoNotOptimize(in.data());
  }
  // Items are counted as a full block per iteration, even if fewer samples were read.
  state.SetItemsProcessed(state.iterations() * block);
  f.JVT23_Close(record);
  Reset_JvtEmu();
}
BENCHMARK(BM_Jvt23Stream);

void BM_Kyv3200EightInputs(benchmark::State& state) {
  Reset_JvtEmu();
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  for (int32_t c = 0; c < 4; ++c) SetCell_JvtEmu(id, c, NoisyMembrane());
  const JvtFramework& f = Framework_JvtEmu();
  void* h = nullptr;
  f.JVT_OpenDevice(2, 0, 1, &h);
  JvtInitRecord init{};
  init.constant = kJvtInitConstant;
  f.JVT_InitDevice(h, &init);
  f.JVT_SetSoftKey(h, kJvtSoftKey);
  JvtChannelInfo infos[8] = {};
  for (int32_t c = 0; c < 8; ++c) {
    infos[c].channel = c;
    infos[c].kind = 1;
    infos[c].mode = 0x21;
    infos[c].interval = 2e-5;  // 4 slots
    // The delay steps by 5 microseconds for each pair of channels: channels 0 and 1 get 0, 2 and 3
    // get 5 us, up to 6 and 7 at 15 us.
    infos[c].delay = (c / 2) * 5e-6;
    infos[c].ticks = 1;
  }
  f.JVT_SetChannels(h, 8, infos);
  f.JVT_UpdateChannels(h);
  JvtStartInfo start{};
  f.JVT_Start(h, &start);
  // 500 samples at 20 us each is 10 ms, which matches the clock advance per iteration.
  const int32_t block = 500;  // 10 ms per channel
  std::vector<int16_t> buffers(8 * block);
  for (auto _ : state) {
    AdvanceClock_EmuClock(10'000'000);
    // The records are rebuilt each iteration, giving each channel its own block-sized slice of
    // buffers.
    JvtChannelData records[8] = {};
    for (int32_t c = 0; c < 8; ++c) {
      records[c].channel = static_cast<int16_t>(c);
      records[c].value = block;
      records[c].buffer = buffers.data() + c * block;
    }
    f.JVT_ReadWriteFIFO(h, 8, records);
    benchmark::DoNotOptimize(buffers.data());
  }
  state.SetItemsProcessed(state.iterations() * 8 * block);
  f.JVT_CloseDevice(h);
  // Resetting at both ends leaves no devices from one benchmark in the next.
  Reset_JvtEmu();
}
BENCHMARK(BM_Kyv3200EightInputs);

}  // namespace
