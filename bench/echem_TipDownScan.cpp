// A tip down's ramp in shift mode: 5001 points of three inputs arrive two a
// fetch, as a poll brings them, each written once from the trace's end down,
// and the ramp is brought to the front of its sweep when it ends. Timed
// alternately with a plain loop that fetches the same batches and converts
// and stores each point once into three arrays. The benchmark prints
// x_plain, the ratio (wanted: below 1.5).
#include "echem/SECMAq.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMTipDown.h"
#include "tree/RunState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 5001;
constexpr int32_t kBatch = 2;
constexpr uint8_t kKinds[3] = {0, 5, 6};

float board_[kBatch][3];

uint16_t Status(int32_t, int32_t& other, int32_t& ready) {
  other = 0;
  ready = kBatch * kPointBytes_SECMGlobal;
  return 0;
}

uint16_t Fetch(int32_t, int32_t count, void* bytes) {
  std::memcpy(bytes, board_, static_cast<size_t>(count));
  return 0;
}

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
  for (int32_t i = 0; i < kPoints;) {
    int32_t other = 0, ready = 0;
    Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
    get_data_buffer_SECMGlobal(ready, host, sizeof host);
    for (int32_t j = 0; j < kBatch && i < kPoints; ++j, ++i) {
      traces[0][i] = static_cast<float>(scale_RT_value_SECMGlobal(host[j][0], kKinds[0]));
      traces[1][i] = static_cast<float>(scale_RT_value_SECMGlobal(host[j][1], kKinds[1] - 1));
      traces[2][i] = static_cast<float>(scale_RT_value_SECMGlobal(host[j][2], kKinds[2] - 1));
    }
  }
  benchmark::DoNotOptimize(traces[2].data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_TipDownShiftRamp(benchmark::State& state) {
  InitModule_SECMGlobal();
  InitModule_SECMBase();
  SetHardwareDefaults_109(HW_SECMGlobal);
  SECM_Demo_SECMGlobal = false;
  for (int32_t i = 0; i < kBatch; ++i)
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
  static float host[kBufferPoints_SECMAq][3];
  std::vector<float> traces[3] = {std::vector<float>(kPoints), std::vector<float>(kPoints),
                                  std::vector<float>(kPoints)};
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += RampOnce();
    yardstick += PlainOnce(traces, host);
  }
  Stop_SECMAq();
  InstallBackend_SECMBoard({});
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["x_plain"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_TipDownShiftRamp);

}  // namespace
