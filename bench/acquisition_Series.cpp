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
#include "AcqBenchDesk.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int32_t kInputs = 16;
constexpr int32_t kSweeps = 1000;
constexpr int32_t kLeaks = 2;

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

struct Bench {
  std::vector<uint64_t> scratch;
  BenchScratch folder{"series"};
  std::string path;
  TreeNode sequence = nullptr;

  Bench() {
    AcqBenchDesk desk;
    desk.tag = "series";
    desk.inputs = kInputs;
    desk.adcUnitsPerVolt = 3200.0;
    desk.clock = VirtualClock;
    path = Open_AcqBenchDesk(desk, scratch, folder);
    Settings_Setup.SubtractLeak = true;
    MakeSequence();
  }
  ~Bench() { Close_AcqBenchDesk(); }

  // 16 recording channels on one stimulus: a 50 mV step, 5000 samples at
  // 100 µs (the fastest 16 inputs allow), leak pulses after the main pulse;
  // or the long sweeps: 500,000 samples at 10 µs.
  void MakeSequence(int32_t sweeps = kSweeps, double interval = 1e-4, double segment = 0.25) {
    sequence = Sequence_AcqBenchDesk("Bench", kInputs, interval, {segment, segment});
    StimulationRecord& s = *AsStimulation_Stim(sequence);
    s.numberSweeps = sweeps;
    s.numberLeaks = kLeaks;
    s.leakDelay = 0.001;
    s.sweepInterval = 0.0;
    for (int32_t a = 1; a <= kInputs; ++a) {
      StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, a));
      c.leakOn = a == 1;
      c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreAverage);
    }
    AsSegment_Stim(Child_Stim(Child_Stim(sequence, 1), 2))->voltage = 0.05;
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
    const Clock::time_point t0 = Clock::now();
    // Polls every 0.5 s of the virtual clock: a 40 s zuzev is 80 polls.
    if (!RunSeries_AcqBenchDesk(b.sequence, virtualNow, 0.5)) {
      state.SkipWithError("series refused");
      return;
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
