// A burst of 682 amplifier commands (the most one cache holds: 2047 words)
// through the command port against the emulated JVT23, cached and sent as one
// stimulus, timed alternately with the yardstick of the same commands each
// played at once. Reports the wall-time ratio (x_each: how many cached bursts
// cost one uncached) and the emulated interface time of both, which is what
// the hardware would spend.
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int32_t kCommands = 682;

double Burst(bool caching, int32_t device, int64_t& emulatedNs) {
  SetProperties_VexaBoards(caching, false);
  const int64_t emuStart = Now_EmuClock();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kCommands; ++i) SendToYmp5Port_VexaBoards(9, static_cast<uint16_t>(i & 0x3FFF), false);
  FlushCache_VexaBoards();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  emulatedNs += Now_EmuClock() - emuStart;
  if (CommandLog_JvtEmu(device).size() != static_cast<size_t>(kCommands)) return -1.0;
  ClearCommandLog_JvtEmu(device);
  return seconds.count();
}

void BM_CommandBurst(benchmark::State& state) {
  Reset_JvtEmu();
  SetFramework_JvtBinding(&Framework_JvtEmu());
  const int32_t device = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  AttachCommandPort_JvtEmu(device, 9);
  InitModule_JVTBase();
  InitModule_JVT();
  InitModule_VexaBoards();
  // One-shots wait for the emulated time to move.
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  if (!InitInterface_JVT(1)) {
    state.SkipWithError("no interface");
    return;
  }
  double cached = 0.0;
  double each = 0.0;
  int64_t cachedNs = 0;
  int64_t eachNs = 0;
  for (auto _ : state) {
    const double subject = Burst(true, device, cachedNs);
    const double yardstick = Burst(false, device, eachNs);
    if (subject < 0.0 || yardstick < 0.0) {
      state.SkipWithError("commands lost");
      break;
    }
    state.SetIterationTime(subject);
    cached += subject;
    each += yardstick;
  }
  Shutdown_JVT();
  InstallCommandCacheHooks_JVT({});
  SetFramework_JvtBinding(nullptr);
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kCommands);
  state.counters["x_each"] = each / cached;
  state.counters["emu_ms_cached"] = cachedNs / n * 1e-6;
  state.counters["emu_ms_each"] = eachNs / n * 1e-6;
}
BENCHMARK(BM_CommandBurst)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
