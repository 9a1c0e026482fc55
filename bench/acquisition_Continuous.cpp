// A ten-minute continuous recording of 16 inputs at 80 us (the fastest 16
// inputs allow), run without an interface on a virtual clock and polled
// every 50 ms of it as the main loop does: each poll reads the new samples
// out of the ring, scales them into the trace buffers and writes them as
// int16 into a data file (page cache). The counters: the recorded time as a
// multiple of the wall time it took (x_real_time, on one core), the samples
// per second, the bytes stored, the peak resident memory before and after the
// run, and whether every sample arrived in its place.
#include "AcqBenchDesk.h"

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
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
  std::vector<uint64_t> scratch;
  BenchScratch folder{"continuous"};
  std::string path;
  TreeNode sequence = nullptr;

  Bench() {
    AcqBenchDesk desk;
    desk.tag = "continuous";
    desk.inputs = kInputs;
    desk.maxSamplePoints = 500000;
    desk.maxStimPoints = 2000000;
    desk.clock = VirtualClock;
    path = Open_AcqBenchDesk(desk, scratch, folder);
    InitModule_Continuous();
    Settings_Setup.MaxFileBytes = 0;
    InstallSimulatedSource_Continuous(NumberedSource);
    MakeSequence();
  }
  ~Bench() { Close_AcqBenchDesk(); }

  // 16 recording channels: 10 ms at holding, then a continuous segment.
  void MakeSequence() {
    sequence = Sequence_AcqBenchDesk("Continuous", kInputs, kInterval, {0.01, kSeconds});
    StimulationRecord& s = *AsStimulation_Stim(sequence);
    s.numberSweeps = 1;
    s.numberLeaks = 0;
    s.noContinuousRedraw = false;
    for (int32_t a = 1; a <= kInputs; ++a) {
      StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, a));
      c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      c.leakOn = false;
      c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
    }
    AsSegment_Stim(Child_Stim(Child_Stim(sequence, 1), 2))->segClass = static_cast<uint8_t>(SegmentClass::Continuous);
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
    const Clock::time_point t0 = Clock::now();
    if (!RunSeries_AcqBenchDesk(b.sequence, virtualNow, 0.05)) {
      state.SkipWithError("series refused");
      return;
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
