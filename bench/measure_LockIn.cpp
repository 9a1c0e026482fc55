// The lock-in's computation of a 500,000-sample sweep beside a yardstick: a
// plain loop of the same multiply-adds over the same samples and reference
// tables (real and imaginary part, DC and the mean cycle). x_plain is the
// computation's time over the loop's, the tables, vectors and outputs
// included. The block-by-block feed of chunk-wise acquisition takes the same
// sweep in blocks of 300 samples, each carried over to the next as the
// continuous computation does; x_sweep is its time over the whole sweep's,
// measured alternately in the same run.
#include "measure/LockInCompute.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSamples = 500000;
constexpr double kInterval = 1e-5;

const std::vector<float>& Samples() {
  static const std::vector<float> samples = [] {
    std::vector<float> v(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) {
      v[static_cast<size_t>(i)] =
          static_cast<float>(1e-9 * std::sin(0.0628 * i) + 4e-11 * std::cos(0.0628 * i) - 4e-11);
    }
    return v;
  }();
  return samples;
}

LockInSetup SetupFor(int32_t perCycle) {
  LockInSetup s;
  s.mode = LockInMode::SineDC;
  s.cycle = perCycle * kInterval;
  s.sampleInterval = kInterval;
  s.theoAmplitude = 0.01;
  return s;
}

LockInSegment WholeSweep() {
  LockInSegment segment;
  segment.points = kSamples;
  segment.cyclic = true;
  segment.dV = -0.04;
  return segment;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The measured side runs from `start` to `split`, its reference from `split`
// to `end`, in the same iteration; the benchmark's own time is the measured
// side's.
struct TimedPair {
  double measured = 0.0, reference = 0.0;

  void Add(benchmark::State& state, Clock::time_point start, Clock::time_point split, Clock::time_point end) {
    measured += Seconds(start, split);
    reference += Seconds(split, end);
    state.SetIterationTime(Seconds(start, split));
  }
  double Ratio() const { return reference > 0.0 ? measured / reference : 0.0; }
};

// The multiply-adds of the averaging, nothing else.
double PlainLoop(const std::vector<float>& v, const std::vector<double>& sine, const std::vector<double>& cosine,
                 std::vector<float>& cycleSum) {
  const int32_t n = static_cast<int32_t>(sine.size());
  double re = 0.0, im = 0.0, dc = 0.0;
  for (int32_t p = 0, j = 0; p < kSamples; ++p) {
    const double x = v[static_cast<size_t>(p)];
    re += x * sine[static_cast<size_t>(j)];
    im += x * cosine[static_cast<size_t>(j)];
    dc += x;
    cycleSum[static_cast<size_t>(j)] += static_cast<float>(x);
    if (++j == n) j = 0;
  }
  return re + im + dc;
}

void BM_SweepBesidePlainLoop(benchmark::State& state) {
  const auto perCycle = static_cast<int32_t>(state.range(0));
  const std::vector<float>& samples = Samples();
  const LockInSetup setup = SetupFor(perCycle);
  std::vector<double> sine(static_cast<size_t>(perCycle)), cosine(static_cast<size_t>(perCycle));
  for (int32_t j = 0; j < perCycle; ++j) {
    sine[static_cast<size_t>(j)] = std::sin(2 * std::numbers::pi * j / perCycle);
    cosine[static_cast<size_t>(j)] = std::cos(2 * std::numbers::pi * j / perCycle);
  }
  std::vector<float> cycleSum(static_cast<size_t>(perCycle));
  TimedPair pair;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    LockInContext context;
    std::string error;
    context.Setup(setup, kSamples / perCycle, error);
    context.ComputeSweep({samples.data(), kSamples}, {WholeSweep()}, error);
    benchmark::DoNotOptimize(context.ComputeResults());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(PlainLoop(samples, sine, cosine, cycleSum));
    pair.Add(state, t0, t1, Clock::now());
  }
  state.counters["x_plain"] = pair.Ratio();
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SweepBesidePlainLoop)->Arg(100)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BlocksBesideWholeSweep(benchmark::State& state) {
  constexpr int32_t kPerCycle = 100, kBlock = 300;
  const std::vector<float>& samples = Samples();
  const LockInSetup setup = SetupFor(kPerCycle);
  std::vector<float> vectors(static_cast<size_t>(kVectors_LockInCompute) * (kSamples / kPerCycle));
  std::array<float*, kVectors_LockInCompute> buffers{};
  for (int32_t v = 0; v < kVectors_LockInCompute; ++v)
    buffers[static_cast<size_t>(v)] = &vectors[static_cast<size_t>(v) * (kSamples / kPerCycle)];
  std::vector<float> carried;
  carried.reserve(kBlock + kPerCycle);
  TimedPair pair;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      LockInContext context;
      std::string error;
      context.SetupOnBuffers(setup, buffers, kSamples / kPerCycle, error);
      context.BeginSegment(WholeSweep());
      carried.clear();
      for (int32_t start = 0; start < kSamples; start += kBlock) {
        const int32_t kept = static_cast<int32_t>(carried.size());
        const int32_t block = std::min(kBlock, kSamples - start);
        carried.insert(carried.end(), samples.begin() + start, samples.begin() + start + block);
        context.Chunk(carried.data(), static_cast<int32_t>(carried.size()), kept, block, true, 0.0, nullptr);
        carried.erase(carried.begin(), carried.end() - context.Leftover());
      }
      benchmark::DoNotOptimize(context.ComputeResults());
    }
    const auto t1 = Clock::now();
    {
      LockInContext context;
      std::string error;
      context.SetupOnBuffers(setup, buffers, kSamples / kPerCycle, error);
      context.ComputeSweep({samples.data(), kSamples}, {WholeSweep()}, error);
      benchmark::DoNotOptimize(context.ComputeResults());
    }
    pair.Add(state, t0, t1, Clock::now());
  }
  state.counters["x_sweep"] = pair.Ratio();
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_BlocksBesideWholeSweep)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
