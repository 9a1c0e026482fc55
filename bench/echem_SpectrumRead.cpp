// One poll of a running shear-force spectrum that finds 4096 records
// waiting: they are read and stored at their points of the amplitude and
// phase traces, timed alternately with a plain loop that fetches the same
// records and copies them into two arrays. The benchmark prints x_plain,
// the ratio (wanted: below 1.5).
#include "echem/SECMAq.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "tree/RunState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each poll is expected to find exactly this many records.
constexpr int32_t kRecords = 4096;

float board_[kRecords][3];

// Reports every record as ready on each call, so every poll sees all 4096 waiting.
uint16_t Status(int32_t, int32_t& other, int32_t& ready) {
  other = 0;
  ready = kRecords * kPointBytes_SECMGlobal;
  return 0;
}

// count is a byte count, and the bytes are copied from the start of board_.
uint16_t Fetch(int32_t, int32_t count, void* bytes) {
  std::memcpy(bytes, board_, static_cast<size_t>(count));
  return 0;
}

// The point counters are reset before the clock starts, so every poll stores its records at the
// same points starting from zero.
double PollOnce() {
  SpectraParam_SECMShearForce.pointsTaken = SpectraParam_SECMShearForce.pointIndex = 0;
  const auto t0 = Clock::now();
  DoSpectraScan_SECMShearForce();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Goes through the same status and fetch calls and so through the installed backend; only the
// first two of the three columns are copied.
double PlainOnce(std::vector<float> (&traces)[2], float (&host)[kRecords][3]) {
  const auto t0 = Clock::now();
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  get_data_buffer_SECMGlobal(ready, host, sizeof host);
  for (int32_t i = 0; i < kRecords; ++i) {
    traces[0][i] = host[i][0];
    traces[1][i] = host[i][1];
  }
  benchmark::DoNotOptimize(traces[1].data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_SpectrumRead(benchmark::State& state) {
  InitModule_SECMGlobal();
  InitModule_SECMBase();
  SetHardwareDefaults_109(HW_SECMGlobal);
  HW_SECMGlobal.slotNumbers[4] = 10;
  SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
  SetInitSettings_SECMShearForce();
  // The clock always reads 0.0 and its setter does nothing.
  InstallClock_SECMGlobal([] { return 0.0; }, [](double) {});
  SECM_Demo_SECMGlobal = true;
  InitModule_SECMShearForce();
  InitModuleRun_SECMShearForce();
  Setup_SECMShearForce();
  InitModule_SECMAq();
  State_StimBase.acquiring = false;
  // 409.6 kHz at 10 samples a kHz: 4097 points, more than one poll brings.
  Spectrum_SECMShearForce = {200000.0, 609600.0, 0, 10, 0.0};
  StartSpectraScan_SECMShearForce();
  // More points than kRecords means one poll cannot finish the spectrum, so it is still running on
  // every timed poll.
  if (!IsSpectraRunning_SECMShearForce() || SpectraParam_SECMShearForce.points <= kRecords) {
    state.SkipWithError("no spectrum");
    return;
  }
  for (int32_t i = 0; i < kRecords; ++i)
    for (int32_t k = 0; k < 3; ++k) board_[i][k] = static_cast<float>(i * 3 + k) * 1e-3f;
  // Demo mode stays on while the spectrum is set up and started and is switched off only while the
  // backend is installed and timed.
  SECM_Demo_SECMGlobal = false;
  Backend_SECMBoard backend;
  backend.bufferStatus = Status;
  backend.getBuffer = Fetch;
  InstallBackend_SECMBoard(backend);
  static float host[kRecords][3];
  std::vector<float> traces[2] = {std::vector<float>(kRecords), std::vector<float>(kRecords)};
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += PollOnce();
    yardstick += PlainOnce(traces, host);
  }
  // Each poll starts at zero, so after the last one pointsTaken should equal exactly kRecords.
  if (SpectraParam_SECMShearForce.pointsTaken != kRecords) state.SkipWithError("records not stored");
  // Demo mode is switched back on before the spectrum is recorded, and then the backend and clock
  // are cleared with empty values.
  SECM_Demo_SECMGlobal = true;
  RecordSpectra_SECMShearForce();
  InstallBackend_SECMBoard({});
  InstallClock_SECMGlobal(nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["x_plain"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_SpectrumRead);

}  // namespace
