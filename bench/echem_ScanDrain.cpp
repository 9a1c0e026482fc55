// A scan's drain of the board's data buffer into its traces: a full buffer
// (4097 points of three inputs) is drained into a reserved sweep, timed
// alternately with a plain loop that converts the same points with the same
// scaling and copies them into three arrays. The benchmark prints x_plain,
// the ratio (wanted: below 1.5).
#include "SecmBenchBoard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using secmbench::kKinds;
constexpr int32_t kPoints = kBufferPoints_SECMAq;

double DrainOnce() {
  const auto t0 = Clock::now();
  int32_t at = 0;
  benchmark::DoNotOptimize(DrainBuffer_SECMAq(1, at, 1, kPoints, kKinds, 3));
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double PlainOnce(std::vector<float> (&traces)[3], float (&host)[kPoints][3]) {
  const auto t0 = Clock::now();
  secmbench::FetchAndConvert(host, sizeof host, kPoints, traces, 0);
  benchmark::DoNotOptimize(traces[2].data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ScanDrain(benchmark::State& state) {
  if (!secmbench::StartSweep(kPoints, kPoints)) {
    state.SkipWithError("no sweep");
    return;
  }
  static float host[kPoints][3];
  std::vector<float> traces[3] = {std::vector<float>(kPoints), std::vector<float>(kPoints),
                                  std::vector<float>(kPoints)};
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += DrainOnce();
    yardstick += PlainOnce(traces, host);
  }
  secmbench::StopSweep();
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["x_plain"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_ScanDrain);

}  // namespace
