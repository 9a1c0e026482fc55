// A tip down's ramp in shift mode: 5001 points of three inputs arrive two a
// fetch, as a poll brings them, each written once from the trace's end down,
// and the ramp is brought to the front of its sweep when it ends. Timed
// alternately with a plain loop that fetches the same batches and converts
// and stores each point once into three arrays. The benchmark prints
// x_plain, the ratio (wanted: below 1.5).
#include "SecmBenchBoard.h"
#include "echem/SECMTipDown.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using secmbench::kKinds;
constexpr int32_t kPoints = 5001;
constexpr int32_t kBatch = 2;

double RampOnce() {
  const auto t0 = Clock::now();
  int32_t at = kPoints - 1;
  for (int32_t received = 0; received < kPoints;)
    received += DrainBuffer_SECMAq(1, at, -1, kPoints - received, kKinds, 3);
  for (int32_t k = 0; k < 3; ++k) ShiftRamp_SECMTipDown(Series_SECMAq.sweeps[0].traces[k], kPoints - 1);
  benchmark::DoNotOptimize(Series_SECMAq.sweeps[0].traces[2].data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double PlainOnce(std::vector<float> (&traces)[3], float (&host)[kBufferPoints_SECMAq][3]) {
  const auto t0 = Clock::now();
  for (int32_t i = 0; i < kPoints; i += kBatch)
    secmbench::FetchAndConvert(host, sizeof host, std::min(kBatch, kPoints - i), traces, i);
  benchmark::DoNotOptimize(traces[2].data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_TipDownShiftRamp(benchmark::State& state) {
  if (!secmbench::StartSweep(kBatch, kPoints)) {
    state.SkipWithError("no sweep");
    return;
  }
  static float host[kBufferPoints_SECMAq][3];
  std::vector<float> traces[3] = {std::vector<float>(kPoints), std::vector<float>(kPoints),
                                  std::vector<float>(kPoints)};
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += RampOnce();
    yardstick += PlainOnce(traces, host);
  }
  secmbench::StopSweep();
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["x_plain"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_TipDownShiftRamp);

}  // namespace
