#include "hardware/SecmRtBoardEmu.h"

#include "hardware/EmuClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kUtilityTask = 16;
constexpr int32_t kScanTask = 18;
constexpr int32_t kSerialTask = 784;
constexpr double kTimerHz = 1189200.0;
constexpr uint16_t kUnknown = 1;
constexpr uint16_t kFault = 2;

template <typename T>
T Get(const uint8_t* area, int32_t offset) {
  T value{};
  std::memcpy(&value, area + offset, sizeof value);
  return value;
}

template <typename T>
void Put(uint8_t* area, int32_t offset, T value) {
  std::memcpy(area + offset, &value, sizeof value);
}

uint8_t* Params(SecmRtBoardEmu& board, int32_t task) {
  if (task == kUtilityTask) return board.utilityParams;
  if (task == kScanTask) return board.scanParams;
  return nullptr;
}

bool InArea(int32_t offset, int32_t count) {
  return offset >= 0 && count >= 0 && int64_t{offset} + count <= SecmRtBoardEmu::kAreaBytes;
}

// The counted axis's reading in µm, in its physical direction.
double CountedAxisUm(const SecmRtBoardEmu& board) {
  const int axis = std::clamp(board.counterInput, 0, 2);
  return board.encoderSign[axis] * Position_SecmPositionerEmu(board.positioner, axis) / 100.0;
}

void ResetCounter(SecmRtBoardEmu& board, int32_t value) {
  board.counterStart = value;
  board.counterAxisAtReset = CountedAxisUm(board);
}

void AppendPoint(SecmRtBoardEmu& board) {
  if (!board.bufferMade || static_cast<int32_t>(board.buffer.size()) + 12 > board.bufferSize) return;
  const float z = static_cast<float>(Position_SecmPiezoStageEmu(board.stage, 2));
  const float point[3] = {board.adInput, board.regulationInput, z};
  const auto* bytes = reinterpret_cast<const uint8_t*>(point);
  board.buffer.insert(board.buffer.end(), bytes, bytes + sizeof point);
}

void StartLoop(SecmRtBoardEmu& board) {
  board.loopMode = board.scanParams[5];
  const double d = Get<uint16_t>(board.scanParams, 6);
  const double m = std::max<uint16_t>(Get<uint16_t>(board.scanParams, 8), 1);
  board.loopPeriodNs = std::max<int64_t>(static_cast<int64_t>(std::llround(d * m / kTimerHz * 1e9)), 1);
  board.loopSteps = Get<uint32_t>(board.utilityParams, 32);
  board.loopZStepMicrovolts = Get<int32_t>(board.utilityParams, 48);
  board.loopDone = 0;
  board.loopStartNs = Now_EmuClock();
  board.loopRunning = true;
  board.scanParams[4] = 1;
}

void StateRecord(SecmRtBoardEmu& board) {
  uint8_t* d = board.utilityData;
  Put<int32_t>(d, 0, Counter_SecmRtBoardEmu(board));
  Put<float>(d, 4, board.regulationInput);
  Put<int32_t>(d, 12, Microvolts_SecmPiezoStageEmu(board.stage, 2));
  Put<int32_t>(d, 16, Microvolts_SecmPiezoStageEmu(board.stage, 0));
  Put<int32_t>(d, 20, Microvolts_SecmPiezoStageEmu(board.stage, 1));
  Put<int16_t>(d, 26, 0);
  Put<float>(d, 36, board.adInput);
}

uint16_t UtilityProc(SecmRtBoardEmu& board, int32_t proc) {
  if (proc == board.failingUtilityProc) return kFault;
  switch (proc) {
    case 2: ResetCounter(board, 0); return 0;
    case 10: Drive_SecmPiezoStageEmu(board.stage, 2, Get<int32_t>(board.utilityData, 12)); return 0;
    case 11: Drive_SecmPiezoStageEmu(board.stage, 0, Get<int32_t>(board.utilityData, 16)); return 0;
    case 12: Drive_SecmPiezoStageEmu(board.stage, 1, Get<int32_t>(board.utilityData, 20)); return 0;
    case 16: ResetCounter(board, Get<int32_t>(board.utilityData, 0)); return 0;
    case 25: {
      const int32_t value = Counter_SecmRtBoardEmu(board);
      board.counterInput = std::clamp<int32_t>(Get<uint16_t>(board.utilityParams, 28), 0, 2);
      ResetCounter(board, value);
      return 0;
    }
    case 26: StateRecord(board); return 0;
    case 13: case 14: case 18: case 27: case 28: return 0;
    default: return kUnknown;
  }
}

}  // namespace

void Reset_SecmRtBoardEmu(SecmRtBoardEmu& board) {
  board = SecmRtBoardEmu{};
  Reset_SecmPositionerEmu(board.positioner);
  Reset_SecmPiezoStageEmu(board.stage);
}

void Run_SecmRtBoardEmu(SecmRtBoardEmu& board) {
  if (!board.loopRunning) return;
  const int64_t elapsed = Now_EmuClock() - board.loopStartNs;
  const auto due = static_cast<uint32_t>(std::min<int64_t>(elapsed / board.loopPeriodNs, board.loopSteps));
  for (; board.loopDone < due; ++board.loopDone) {
    const bool movesZ = board.loopMode == 4 || board.loopMode == 7;
    if (movesZ) {
      const int32_t now = Microvolts_SecmPiezoStageEmu(board.stage, 2);
      Drive_SecmPiezoStageEmu(board.stage, 2, now + board.loopZStepMicrovolts);
    }
    if (board.loopMode != 7) AppendPoint(board);
  }
  if (board.loopDone >= board.loopSteps && board.loopMode != 9) {
    board.loopRunning = false;
    board.scanParams[4] = 2;
  }
}

int32_t Counter_SecmRtBoardEmu(const SecmRtBoardEmu& board) {
  const double moved = CountedAxisUm(board) - board.counterAxisAtReset;
  return board.counterStart + static_cast<int32_t>(std::lround(moved / board.encoderResolutionUm));
}

uint16_t ReadParam_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, void* bytes, int32_t count) {
  Run_SecmRtBoardEmu(board);
  uint8_t* area = Params(board, task);
  if (area == nullptr || !InArea(offset, count)) return kUnknown;
  std::memcpy(bytes, area + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t WriteParam_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, const void* bytes,
                                   int32_t count) {
  Run_SecmRtBoardEmu(board);
  uint8_t* area = Params(board, task);
  if (area == nullptr || !InArea(offset, count)) return kUnknown;
  std::memcpy(area + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t GetData_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, int32_t count, void* bytes) {
  Run_SecmRtBoardEmu(board);
  if (task != kUtilityTask || !InArea(offset, count)) return kUnknown;
  std::memcpy(bytes, board.utilityData + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t SetData_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, int32_t count,
                                const void* bytes) {
  Run_SecmRtBoardEmu(board);
  if (task != kUtilityTask || !InArea(offset, count)) return kUnknown;
  std::memcpy(board.utilityData + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t CallProc_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t proc) {
  Run_SecmRtBoardEmu(board);
  ++board.procCalls;
  if (task == kUtilityTask) return UtilityProc(board, proc);
  if (task != kScanTask) return kUnknown;
  if (proc == 2) {
    StartLoop(board);
    return 0;
  }
  if (proc == 3) {
    board.loopRunning = false;
    board.scanParams[4] = 0;
    return 0;
  }
  return kUnknown;
}

uint16_t CallFunc_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t func, int32_t& a, int32_t& b,
                                 char* text, int32_t size) {
  Run_SecmRtBoardEmu(board);
  if (task != kSerialTask) return kUnknown;
  switch (func) {
    case 7:
      if (a < 0 || a > size) return kUnknown;
      Write_SecmPositionerEmu(board.positioner, text, static_cast<std::size_t>(a));
      return 0;
    case 16: b = static_cast<int32_t>(Waiting_SecmPositionerEmu(board.positioner)); return 0;
    case 17:
      b = static_cast<int32_t>(Read_SecmPositionerEmu(board.positioner, text,
                                                      static_cast<std::size_t>(std::clamp(b, 0, size))));
      return 0;
    default: return kUnknown;
  }
}

uint16_t CreateBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t size, int32_t& handle) {
  if (size <= 0) return kUnknown;
  board.bufferMade = true;
  board.bufferSize = size;
  board.buffer.clear();
  handle = 1;
  return 0;
}

uint16_t ClearBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle) {
  if (!board.bufferMade || handle != 1) return kUnknown;
  board.buffer.clear();
  return 0;
}

uint16_t BufferStatus_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle, int32_t& other, int32_t& ready) {
  Run_SecmRtBoardEmu(board);
  if (!board.bufferMade || handle != 1) return kUnknown;
  ready = static_cast<int32_t>(board.buffer.size());
  other = board.bufferSize - ready;
  return 0;
}

uint16_t GetBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle, int32_t count, void* bytes) {
  Run_SecmRtBoardEmu(board);
  if (!board.bufferMade || handle != 1 || count < 0) return kUnknown;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), board.buffer.size());
  std::memcpy(bytes, board.buffer.data(), n);
  board.buffer.erase(board.buffer.begin(), board.buffer.begin() + static_cast<std::ptrdiff_t>(n));
  return 0;
}

uint16_t Led_SecmRtBoardEmu(SecmRtBoardEmu& board, bool on) {
  board.ledOn = on;
  return 0;
}
