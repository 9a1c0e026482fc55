// A ten-minute continuous recording of 16 inputs at 80 us (the fastest 16
// inputs allow), run without an interface on a virtual clock and polled
// every 50 ms of it as the main loop does: each poll reads the new samples
// out of the ring, scales them into the trace buffers and writes them as
// int16 into a data file (page cache). The counters: the recorded time as a
// multiple of the wall time it took (x_real_time, on one core), the samples
// per second, the bytes stored, the peak resident memory before and after the
// run, and whether every sample arrived in its place.
//
// Emulated/Jvt23 and Emulated/Kyv44: a continuous recording of the same kind
// through the emulated interface, all eight inputs at the highest rate the
// interface gives them, of a fixed number of samples; Emulated/GapFreeJvt23
// and Emulated/GapFreeKyv44: as many samples in a gap-free series of 16
// sweeps back to back, the interface fed the stimulus stream while it runs.
// Every input numbers the frames, and every stored trace must hold each
// frame's sample once, in order, all from the same frame on, every sweep
// from the frame after the sweep before (else the benchmark fails). In every
// round the same recording is run also without the interface (the samples
// simulated), the two in turn; the counters are the medians of the rounds:
// samples per second of the process's processor time (all its threads,
// the KYV44 driver's polling thread too) through the emulator (MS_per_s)
// and simulated (sim_MS_per_s), the emulated processor time over the
// simulated one (x_simulated), and the recorded time over the wall time
// through the emulator (x_real_time: below 1 the emulated path could not
// keep up with the rate it records at). Processor time, not wall time, for
// the ratio: a simulated run lasts a tenth of a second, and on a loaded
// machine the wall time of so short a run is mostly other programs'.
// Every run records into a new data file, so that repetitions and any
// choice of cases give figures; a case whose samples are not all in place
// makes the program's exit status 1.
#include "AcqBenchDesk.h"

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "hardware/NumberedInput.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/StimGen.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kInputs = 16;
constexpr double kInterval = 8e-5;
constexpr double kSeconds = 600.0;

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

void NumberedSource(int32_t input, int64_t first, int32_t count, int16_t* samples) {
  for (int32_t k = 0; k < count; ++k) samples[k] = Sample_NumberedInput(input, first + k);
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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

  // Every trace of `sweep` holds `points` points, and point k of every
  // trace is its input's sample of frame c + k, the same c for all; read from
  // the interleaved blocks the traces grow in. `first`, when not negative,
  // is the c wanted, else it becomes the c found.
  bool AllSamplesInPlace(TreeNode sweep, int64_t points, int64_t& first) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> v;
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
      if (t.dataPoints != points) return false;
      const int64_t size = t.interleaveSize > 0 ? t.interleaveSize : int64_t{t.dataPoints} * 2;
      int16_t want = 0;
      for (int64_t k = 0; k < t.dataPoints;) {
        const int64_t at = k * 2;
        const int64_t m = std::min<int64_t>((size - at % size) / 2, t.dataPoints - k);
        v.resize(static_cast<size_t>(m));
        in.seekg(t.dataOffset + at / size * t.interleaveSkip + at % size);
        in.read(reinterpret_cast<char*>(v.data()), m * 2);
        if (!in) return false;
        if (k == 0) {
          const int64_t c = Frame_NumberedInput(n - 1, v[0]);
          if (first >= 0 && c != first % 30011) return false;
          first = c;
          want = v[0];
        }
        for (int64_t j = 0; j < m; ++j) {
          if (v[static_cast<size_t>(j)] != want) return false;
          want = Next_NumberedInput(want);
        }
        k += m;
      }
    }
    return true;
  }

};

// The cases that failed: Google Benchmark reports them but exits with 0.
int32_t failures = 0;
void Fail(benchmark::State& state, const std::string& text) {
  ++failures;
  state.SkipWithError(text.c_str());
}

// One engine for every case: its data trees are set up once a process.
Bench& Shared() {
  static Bench b;
  return b;
}

void TenMinutes(benchmark::State& state) {
  Bench& b = Shared();
  const double before = PeakMB();
  using Clock = std::chrono::steady_clock;
  double wall = 0.0;
  for (auto _ : state) {
    b.path = NewDataFile_AcqBenchDesk(b.folder);
    const Clock::time_point t0 = Clock::now();
    if (!RunSeries_AcqBenchDesk(b.sequence, virtualNow, 0.05)) {
      Fail(state, "series refused");
      return;
    }
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const auto points = static_cast<int64_t>((kSeconds + 0.01) / kInterval + 0.5);
  TreeNode group = State_StimBase.handle.group;
  TreeNode series = Get_Tree(group, Entries_Tree(group));
  int64_t first = 0;
  if (series == nullptr || Entries_Tree(series) != 1 || !b.AllSamplesInPlace(Get_Tree(series, 1), points, first)) {
    Fail(state, "samples lost or misplaced");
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

constexpr int32_t kEmulatedInputs = 8;
constexpr int64_t kEmulatedSamples = 16'000'000;
constexpr int32_t kGapFreeSweeps = 16;
constexpr int32_t kRounds = 5;

double Median(std::array<double, kRounds> v) {
  std::sort(v.begin(), v.end());
  return v[kRounds / 2];
}

// The recordings of the emulated cases: one continuous sweep, or a gap-free
// series of sweeps back to back.
enum class Recording : uint8_t { Continuous, GapFree };

// Eight recording channels at the highest rate the interface gives them,
// `kEmulatedSamples` in all: one continuous sweep or `kGapFreeSweeps`
// gap-free sweeps; `points` of each trace.
TreeNode EmulatedSequence(Recording recording, const Bench& b, int64_t& points) {
  const int32_t sweeps = recording == Recording::GapFree ? kGapFreeSweeps : 1;
  points = kEmulatedSamples / kEmulatedInputs / sweeps;
  TreeNode sequence = Sequence_AcqBenchDesk("Emulated", kEmulatedInputs, 1.0, {0.01, 1.0});
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  s.sampleInterval = MinSamplingTime_JVTBase;
  s.sampleInterval = NearestSampleInterval_StimGen(sequence);
  s.numberSweeps = sweeps;
  s.numberLeaks = 0;
  s.sweepInterval = 0.0;
  s.actualDacChannels = 1;
  for (int32_t a = 1; a <= kEmulatedInputs; ++a) {
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, a));
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    c.leakOn = false;
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
  }
  StimSegmentRecord& last = *AsSegment_Stim(Child_Stim(Child_Stim(sequence, 1), 2));
  last.duration = static_cast<double>(points) * s.sampleInterval - 0.01;
  if (recording == Recording::Continuous) {
    last.segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  } else {
    s.gapFree = true;
    s.noContinuousRedraw = true;
    std::snprintf(Settings_Setup.TempPath, sizeof Settings_Setup.TempPath, "%s", b.folder.Folder().c_str());
  }
  return sequence;
}

// The series recorded last holds its sweeps whole; emulated, each the
// frames after the sweep before's, all from one frame on.
bool SeriesInPlace(Bench& b, Recording recording, int64_t points, bool simulated) {
  TreeNode group = State_StimBase.handle.group;
  TreeNode series = Get_Tree(group, Entries_Tree(group));
  const int32_t sweeps = recording == Recording::GapFree ? kGapFreeSweeps : 1;
  if (series == nullptr || Entries_Tree(series) != sweeps) return false;
  // A simulated gap-free sweep records its output, held at 0: only its
  // length tells.
  if (simulated && recording == Recording::GapFree) {
    for (int32_t n = 1; n <= sweeps; ++n) {
      TreeNode sweep = Get_Tree(series, n);
      for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
        if (static_cast<const PulsedTrace*>(Get_Tree(sweep, k))->dataPoints != points) return false;
      }
    }
    return true;
  }
  int64_t first = simulated ? 0 : -1;
  for (int32_t n = 1; n <= sweeps; ++n) {
    if (!b.AllSamplesInPlace(Get_Tree(series, n), points, first)) return false;
    first += points;
  }
  return true;
}

void Emulated(benchmark::State& state, AcqBenchInterface kind, Recording recording) {
  Bench& b = Shared();
  std::string error;
  if (!OpenInterface_AcqBenchDesk(kind, b.folder, error)) {
    CloseInterface_AcqBenchDesk();
    Fail(state, "no emulated interface: " + error);
    return;
  }
  int64_t points = 0;
  TreeNode sequence = EmulatedSequence(recording, b, points);
  const double interval = AsStimulation_Stim(sequence)->sampleInterval;
  using Clock = std::chrono::steady_clock;
  std::array<double, kRounds> emulated{}, simulated{}, wall{};
  const char* failure = nullptr;
  for (auto _ : state) {
    for (int32_t r = 0; r < kRounds && failure == nullptr; ++r) {
      for (int32_t side = 0; side < 2 && failure == nullptr; ++side) {
        const bool simulate = (side + r) % 2 == 1;
        b.path = NewDataFile_AcqBenchDesk(b.folder);
        const Clock::time_point t0 = Clock::now();
        const double cpu0 = ProcessSeconds();
        const bool ran = RunSeries_AcqBenchDesk(sequence, virtualNow, 0.05, simulate);
        (simulate ? simulated : emulated)[static_cast<size_t>(r)] = ProcessSeconds() - cpu0;
        if (!simulate) wall[static_cast<size_t>(r)] = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ran) {
          failure = "series refused";
        } else if (!SeriesInPlace(b, recording, points, simulate)) {
          failure = simulate ? "simulated samples lost or misplaced" : "emulated samples lost or misplaced";
        }
      }
    }
  }
  CloseInterface_AcqBenchDesk();
  Settings_Setup.TempPath[0] = '\0';
  if (failure != nullptr) {
    Fail(state, std::string(failure) + ": " + Notebook_AcqBenchDesk());
    return;
  }
  std::array<double, kRounds> ratio{};
  for (int32_t r = 0; r < kRounds; ++r) ratio[static_cast<size_t>(r)] = emulated[r] / simulated[r];
  const double samples = static_cast<double>(kEmulatedSamples);
  state.counters["interval_us"] = interval * 1e6;
  state.counters["MS_per_s"] = samples / Median(emulated) / 1e6;
  state.counters["sim_MS_per_s"] = samples / Median(simulated) / 1e6;
  state.counters["x_simulated"] = Median(ratio);
  state.counters["x_real_time"] = samples / kEmulatedInputs * interval / Median(wall);
  state.counters["samples_ok"] = 1;
}

BENCHMARK_CAPTURE(Emulated, Jvt23, AcqBenchInterface::Jvt23, Recording::Continuous)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Emulated, Kyv44, AcqBenchInterface::Kyv44, Recording::Continuous)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Emulated, GapFreeJvt23, AcqBenchInterface::Jvt23, Recording::GapFree)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Emulated, GapFreeKyv44, AcqBenchInterface::Kyv44, Recording::GapFree)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return failures == 0 ? 0 : 1;
}
