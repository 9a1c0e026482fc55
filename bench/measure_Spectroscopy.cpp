// The spectroscopy computation of one acquired sweep (three chirps of N
// points averaged, the transfer function, the spectra into the sweep's
// chirp traces) beside a yardstick: one real FFT of N points plus the
// averaging pass over the same samples. x_fft is the computation's time
// over the yardstick's, measured alternately in the same run on the
// thread's CPU clock, so that a loaded machine's preemptions count for
// neither side.
#include "measure/ChirpSettings.h"
#include "measure/ChirpSweep.h"
#include "measure/ChirpTemplate.h"
#include "numerics/FFTReal.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <time.h>

namespace {

// The calling thread's CPU time.
struct Clock {
  using time_point = std::chrono::nanoseconds;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
};

constexpr double kInterval = 1e-5;
constexpr int32_t kChirps = 3;
constexpr int32_t kPerCycle = 8;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A pool of one sequence whose channel plays kChirps spectroscopy chirps of
// n points and records the response, and a sweep holding that response and
// its admittance and phase traces.
struct Sweep {
  explicit Sweep(int32_t n) : n(n) {
    InitModule_StimFile();
    Shutdown_PgfPool();
    PgfPoolTree_PgfBase = DefineTree_PgfPool("PoolBuf.VX");
    PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
    FillDefaultRoot_PgfPool(AsRoot_Stim(PgfPoolRoot_PgfBase));
    sequence = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    StimulationRecord& s = *AsStimulation_Stim(sequence);
    FillDefaultStimulation_PgfPool(&s, StrRef("Chirp"));
    s.sampleInterval = kInterval;
    s.numberSweeps = 1;
    s.numberLeaks = 0;
    s.usesChirp = true;
    TreeNode channel = Create_Tree(PgfPoolTree_PgfBase, sequence);
    StimChannelRecord& c = *AsChannel_Stim(channel);
    FillDefaultChannel_PgfPool(&c);
    c.stimOutputKind = 1;
    c.adcInputKind = 1;
    c.linkedChannel = 1;
    c.stimFlags |= Spectroscopy_StimFlags;
    c.chirpMode = static_cast<uint8_t>(ChirpMode::Spectroscopy);
    c.chirpAmplitude = 0.01;
    c.chirpParam2 = 1.0 / (n * kInterval);
    c.chirpParam3 = 1.0 / (kPerCycle * kInterval);
    c.chirpParam4 = kPerCycle;
    for (int32_t k = 0; k < kChirps; ++k) {
      StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, channel));
      FillDefaultStimSegment_PgfPool(&s, &g);
      g.voltage = -0.04;
      g.duration = n * kInterval;
      g.segClass = static_cast<uint8_t>(SegmentClass::Chirp);
    }
    const float* unit = SpectroscopyTemplate_Chirp(n);
    response.resize(static_cast<size_t>(kChirps) * n);
    for (size_t i = 0; i < response.size(); ++i) response[i] = static_cast<float>(1e-9 * unit[i % n] - 8e-11);
    InitModule_Pulsed();
    tree = Define_Tree("BenchChirp.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    TreeNode root = Create_Tree(tree, nullptr);
    series = Create_Tree(tree, Create_Tree(tree, root));
    sweep = Create_Tree(tree, series);
    admittance.resize(static_cast<size_t>(n / kPerCycle));
    phase.resize(admittance.size());
    Trace(response.data(), static_cast<int32_t>(response.size()), 1, 0);
    Trace(admittance.data(), static_cast<int32_t>(admittance.size()), 4, 23);
    Trace(phase.data(), static_cast<int32_t>(phase.size()), 4, 22);
  }
  ~Sweep() {
    Shutdown_Tree(tree);
    Shutdown_PgfPool();
    ReleaseAnalysis_Chirp();
    ReleaseTemplate_Chirp();
  }
  void Trace(float* samples, int32_t points, int adcMode, int16_t kind) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(Create_Tree(tree, sweep));
    t.samples = samples;
    t.loadedPoints = t.dataPoints = points;
    t.adChannel = 1;
    t.daChannel = 1;
    t.adcMode = static_cast<char>(adcMode);
    t.sourceNumber = kind;
    t.traceCount = t.displaySlot = Entries_Tree(sweep);
    t.xInterval = kInterval;
    t.averageCount = 1;
    if (adcMode == 4) t.dataKind = Virtual_DataKind;
  }

  int32_t n;
  TreeNode sequence = nullptr;
  Tree tree = nullptr;
  TreeNode series = nullptr, sweep = nullptr;
  std::vector<float> response, admittance, phase;
};

// The averaging pass over the chirps and one real FFT of the average.
float Yardstick(const std::vector<float>& response, int32_t n, std::vector<float>& re, std::vector<float>& im) {
  std::fill(re.begin(), re.end(), 0.0f);
  std::fill(im.begin(), im.end(), 0.0f);
  for (int32_t c = 0; c < kChirps; ++c)
    for (int32_t i = 0; i < n; ++i) re[static_cast<size_t>(i)] += response[static_cast<size_t>(c) * n + i];
  for (int32_t i = 0; i < n; ++i) re[static_cast<size_t>(i)] /= kChirps;
  Forward_FFTReal(n, re.data(), im.data());
  return re[1];
}

void BM_SweepBesideFft(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Settings_Setup.SpectroscopyOn = true;
  Settings_Setup.SubtractZero = false;
  Reset_ChirpSettings(ChirpSettings_Chirp);
  Sweep w(n);
  std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  // The first computation makes the template's spectrum, kept for the
  // following sweeps.
  ComputeSweep_Chirp(w.series, w.sweep, w.sequence, false);
  double measured = 0.0, reference = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ComputeSweep_Chirp(w.series, w.sweep, w.sequence, false));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(Yardstick(w.response, n, re, im));
    const auto t2 = Clock::now();
    measured += Seconds(t0, t1);
    reference += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["x_fft"] = reference > 0.0 ? measured / reference : 0.0;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SweepBesideFft)->Arg(1024)->Arg(16384)->Arg(262144)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
