// A scan's drain of the board's data buffer into its traces: a full buffer
// (4097 points of three inputs) is drained into a reserved sweep, timed
// alternately with a plain loop that converts the same points with the same
// scaling and copies them into three arrays. The benchmark prints x_plain,
// the ratio (wanted: below 1.5).
#include "echem/SECMAq.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "tree/RunState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = kBufferPoints_SECMAq;
constexpr uint8_t kKinds[3] = {0, 5, 6};

float board_[kPoints][3];

uint16_t Status(int32_t, int32_t& other, int32_t& ready) {
  other = 0;
  ready = kPoints * kPointBytes_SECMGlobal;
  return 0;
}

uint16_t Fetch(int32_t, int32_t count, void* bytes) {
  std::memcpy(bytes, board_, static_cast<size_t>(count));
  return 0;
}

double DrainOnce() {
  const auto t0 = Clock::now();
  int32_t at = 0;
  benchmark::DoNotOptimize(DrainBuffer_SECMAq(1, at, 1, kPoints, kKinds, 3));
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double PlainOnce(std::vector<float> (&traces)[3], float (&host)[kPoints][3]) {
  const auto t0 = Clock::now();
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  get_data_buffer_SECMGlobal(ready, host, sizeof host);
  for (int32_t i = 0; i < kPoints; ++i) {
    traces[0][i] = static_cast<float>(scale_RT_value_SECMGlobal(host[i][0], kKinds[0]));
    traces[1][i] = static_cast<float>(scale_RT_value_SECMGlobal(host[i][1], kKinds[1] - 1));
    traces[2][i] = static_cast<float>(scale_RT_value_SECMGlobal(host[i][2], kKinds[2] - 1));
  }
  benchmark::DoNotOptimize(traces[2].data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ScanDrain(benchmark::State& state) {
  InitModule_SECMGlobal();
  InitModule_SECMBase();
  SetHardwareDefaults_109(HW_SECMGlobal);
  SECM_Demo_SECMGlobal = false;
  for (int32_t i = 0; i < kPoints; ++i)
    for (int32_t k = 0; k < 3; ++k) board_[i][k] = static_cast<float>(i * 3 + k) * 1e-3f;
  Backend_SECMBoard backend;
  backend.bufferStatus = Status;
  backend.getBuffer = Fetch;
  InstallBackend_SECMBoard(backend);
  InitModule_SECMAq();
  State_StimBase.acquiring = false;
  if (!Execute_SECMAq(3, kPoints, 1, "m")) {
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
  Stop_SECMAq();
  InstallBackend_SECMBoard({});
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["x_plain"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_ScanDrain);

}  // namespace
