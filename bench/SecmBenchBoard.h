// The SECM board as the scan benchmarks feed it: a data buffer that always
// holds the same points of three inputs, a reserved sweep of three traces
// to drain them into, and the plain conversion the benchmarks time beside
// the drain.
#pragma once

#include "echem/SECMAq.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "tree/RunState.h"

#include <cstring>
#include <vector>

namespace secmbench {

inline constexpr uint8_t kKinds[3] = {0, 5, 6};
inline std::vector<float> board;  // points x 3 inputs, as the board sends them

inline uint16_t Status(int32_t, int32_t& other, int32_t& ready) {
  other = 0;
  ready = static_cast<int32_t>(board.size() / 3) * kPointBytes_SECMGlobal;
  return 0;
}

inline uint16_t Fetch(int32_t, int32_t count, void* bytes) {
  std::memcpy(bytes, board.data(), static_cast<size_t>(count));
  return 0;
}

// The buffer answers `bufferPoints` points every poll; a sweep of
// `sweepPoints` points of three traces is reserved. FALSE when it cannot be.
inline bool StartSweep(int32_t bufferPoints, int32_t sweepPoints) {
  InitModule_SECMGlobal();
  InitModule_SECMBase();
  SetHardwareDefaults_109(HW_SECMGlobal);
  SECM_Demo_SECMGlobal = false;
  board.resize(static_cast<size_t>(bufferPoints) * 3);
  for (size_t i = 0; i < board.size(); ++i) board[i] = static_cast<float>(i) * 1e-3f;
  Backend_SECMBoard backend;
  backend.bufferStatus = Status;
  backend.getBuffer = Fetch;
  InstallBackend_SECMBoard(backend);
  InitModule_SECMAq();
  State_StimBase.acquiring = false;
  return Execute_SECMAq(3, sweepPoints, 1, "m");
}

inline void StopSweep() {
  Stop_SECMAq();
  InstallBackend_SECMBoard({});
}

// The yardstick: fetches what the buffer holds and converts `n` of its
// points with the drain's scaling into the three arrays from `at` on.
inline void FetchAndConvert(float (*host)[3], size_t hostBytes, int32_t n, std::vector<float> (&traces)[3],
                            int32_t at) {
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  get_data_buffer_SECMGlobal(ready, host, static_cast<int32_t>(hostBytes));
  for (int32_t j = 0; j < n; ++j) {
    traces[0][at + j] = static_cast<float>(scale_RT_value_SECMGlobal(host[j][0], kKinds[0]));
    traces[1][at + j] = static_cast<float>(scale_RT_value_SECMGlobal(host[j][1], kKinds[1] - 1));
    traces[2][at + j] = static_cast<float>(scale_RT_value_SECMGlobal(host[j][2], kKinds[2] - 1));
  }
}

}  // namespace secmbench
