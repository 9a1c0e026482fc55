// Samples per second the polling path moves and scales on one core: a
// transfer step from the interface FIFO into the input ring and out of the
// output ring, the facade's read of the ring into per-channel arrays, the
// scaling to volts, and the stimulus appended for the next block. Reported
// as a multiple of the fastest interface rate with every channel on (the
// JVT23 at 5 us per sequence entry: 200 kS/s).
#include "interface/ADTimerTask.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr double kFastestRate = 200000.0;
constexpr int32_t kAdcs = 8;
constexpr int32_t kDacs = 4;
constexpr int32_t kFrames = 2048;  // per step: about 80 ms at the fastest rate

// The interface FIFO as a plain memory copy, so the figure is the path's
// own cost.
std::vector<int16_t> fifoData(kAdcs * kFrames);
int32_t fifoAvailable = 0;
int32_t FifoAvailable() { return fifoAvailable; }
void FifoRead(int16_t* buffer, int32_t count) {
  std::memcpy(buffer, fifoData.data(), static_cast<size_t>(count) * sizeof(int16_t));
  fifoAvailable -= count;
}
void FifoWrite(const int16_t* buffer, int32_t count, bool, bool) { benchmark::DoNotOptimize(buffer[count - 1]); }
bool FifoFailed() { return false; }

void BM_PollingPathAllChannels(benchmark::State& state) {
  InitModule_JVTBase();
  InstallFifoProcs_ADTimerTask({FifoAvailable, FifoRead, FifoWrite, FifoFailed});
  for (size_t i = 0; i < fifoData.size(); ++i) fifoData[i] = static_cast<int16_t>(i * 7);
  const int32_t cacheSamples = kAdcs * kFrames * 4;
  std::vector<int16_t> cache(static_cast<size_t>(cacheSamples) + 64);
  std::vector<int16_t> in[kAdcs];
  std::vector<double> volts[kAdcs];
  int16_t* inPtr[kAdcs];
  for (int32_t c = 0; c < kAdcs; ++c) {
    in[c].resize(kFrames);
    volts[c].resize(kFrames);
    inPtr[c] = in[c].data();
  }
  std::vector<int16_t> out[kAdcs];
  const int16_t* outPtr[kAdcs];
  for (int32_t c = 0; c < kAdcs; ++c) {
    out[c].assign(kFrames, static_cast<int16_t>(c));
    outPtr[c] = out[c].data();
  }
  // The sequence has 8 entries; the 4 outputs fill up to 8 as the facade
  // does, so the output frame is 8 samples as well.
  Start_ADTimerTask(cache.data(), 0, cacheSamples, cacheSamples, cacheSamples, kAdcs, 5e-6, kAdcs, true);
  int64_t samples = 0;
  for (auto _ : state) {
    fifoAvailable = kAdcs * kFrames;
    bool overflow = false;
    int32_t lost = 0;
    GetAvailableData_ADTimerTask(overflow, lost);
    int32_t count = kFrames;
    ReadData_ADTimerTask(count, 1, 1, kAdcs, kAdcs, inPtr);
    for (int32_t c = 0; c < kAdcs; ++c) {
      for (int32_t k = 0; k < count; ++k) volts[c][k] = AdcUnitsToVolts_JVT(c, in[c][k]);
    }
    AppendData_ADTimerTask(count, 1, kAdcs, outPtr);
    benchmark::DoNotOptimize(volts[kAdcs - 1][count - 1]);
    samples += static_cast<int64_t>(count) * kAdcs;
  }
  Stop_ADTimerTask();
  InstallFifoProcs_ADTimerTask({});
  state.SetItemsProcessed(samples);
  state.counters["x_fastest_rate"] =
      benchmark::Counter(static_cast<double>(samples) / kFastestRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollingPathAllChannels)->Unit(benchmark::kMillisecond);

// The same through the facade against the emulated JVT23: the emulator's
// own time is included, so this is the floor of a whole emulated run.
void BM_EmulatedJvt23Stream(benchmark::State& state) {
  Reset_JvtEmu();
  SetFramework_JvtBinding(&Framework_JvtEmu());
  AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  InitModule_JVTBase();
  InitModule_JVT();
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  if (!InitInterface_JVT(1)) {
    state.SkipWithError("no interface");
    return;
  }
  SetMode_EmuClock(EmuClockMode::Virtual);
  constexpr int32_t kBlock = 65536;
  std::vector<int16_t> out[kDacs];
  std::vector<int16_t> in[kAdcs];
  const int16_t* outPtr[kDacs];
  int16_t* inPtr[kAdcs];
  for (int32_t c = 0; c < kDacs; ++c) {
    out[c].assign(kBlock, static_cast<int16_t>(c * 100));
    outPtr[c] = out[c].data();
  }
  for (int32_t c = 0; c < kAdcs; ++c) {
    in[c].resize(kBlock);
    inPtr[c] = in[c].data();
  }
  const int16_t dacList[kDacs] = {0, 1, 2, 3};
  const int16_t adcList[kAdcs] = {0, 1, 2, 3, 4, 5, 6, 7};
  StimAndSampleRequest r;
  r.dacCount = kDacs;
  r.adcCount = kAdcs;
  r.dacSamples = kBlock;
  r.adcSamples = kBlock;
  r.flags = kDacOutput_JVT;
  r.dacList = dacList;
  r.adcList = adcList;
  r.dacData = outPtr;
  r.adcData = inPtr;
  r.stimulusComplete = false;
  r.continuous = true;
  double interval = 40e-6;
  bool immediate = false;
  StartStimAndSample_JVT(r, interval, immediate);
  int64_t samples = 0;
  for (auto _ : state) {
    AdvanceClock_EmuClock(50'000'000);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    AvailableStimAndSample_JVT(available, running, timeout);
    if (!running) {
      state.SkipWithError("stopped");
      break;
    }
    ReadStimAndSample_JVT(kAdcs, available, false, inPtr);
    AppendToFIFO_JVT(kDacs, available, false, outPtr);
    samples += static_cast<int64_t>(available) * kAdcs;
  }
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  Shutdown_JVT();
  state.SetItemsProcessed(samples);
  state.counters["x_fastest_rate"] =
      benchmark::Counter(static_cast<double>(samples) / kFastestRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatedJvt23Stream)->Unit(benchmark::kMillisecond);

}  // namespace
