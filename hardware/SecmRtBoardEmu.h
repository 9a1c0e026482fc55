// An emulated real-time controller board of the SECM: the parameter and data
// areas of its utility task (16) and scan task (18) addressed by offset, the
// procedures the host calls on them, the data buffer the scan loop fills, the
// position counter, and the serial-line task (784) whose functions relay
// command lines to an emulated stage controller. The board's analog outputs
// drive an emulated piezo stage. The scan loop runs on the emulated clock:
// every board call first catches the loop up to the present.
//
// Status 0 is success; 1 an unknown task, offset or procedure; 2 a fault the
// test switched on. Not thread-safe: one caller at a time.
#pragma once

#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"

#include <cstdint>
#include <vector>

struct SecmRtBoardEmu {
  static constexpr int kAreaBytes = 256;
  uint8_t utilityParams[kAreaBytes] = {};  // task 16
  uint8_t scanParams[kAreaBytes] = {};     // task 18
  uint8_t utilityData[kAreaBytes] = {};    // task 16's data area
  SecmPositionerEmu positioner;
  SecmPiezoStageEmu stage;
  // Position counter: the value it was reset to, the counted axis (0 X, 1 Y,
  // 2 Z) and that axis's reading then; counts per µm from the resolution, in
  // the physical direction of each axis (+1 or -1).
  int32_t counterStart = 0;
  int32_t counterInput = 0;
  double counterAxisAtReset = 0.0;
  double encoderResolutionUm = 0.0025;
  int32_t encoderSign[3] = {1, 1, 1};
  // The data buffer: 12-byte points of three 32-bit reals.
  bool bufferMade = false;
  int32_t bufferSize = 0;
  std::vector<uint8_t> buffer;
  // The scan loop.
  bool loopRunning = false;
  uint8_t loopMode = 0;
  uint32_t loopSteps = 0;
  uint32_t loopDone = 0;
  int64_t loopStartNs = 0;
  int64_t loopPeriodNs = 0;
  int32_t loopZStepMicrovolts = 0;
  // What the inputs read: the measured input and the regulation input.
  float adInput = 0.5f;
  float regulationInput = 0.0f;
  bool ledOn = false;
  // Fault: this procedure of task 16 (or -1 none) answers status 2.
  int32_t failingUtilityProc = -1;
  int32_t procCalls = 0;
};

void Reset_SecmRtBoardEmu(SecmRtBoardEmu& board);

uint16_t ReadParam_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, void* bytes, int32_t count);
uint16_t WriteParam_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, const void* bytes,
                                   int32_t count);
uint16_t GetData_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, int32_t count, void* bytes);
uint16_t SetData_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t offset, int32_t count,
                                const void* bytes);
uint16_t CallProc_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t proc);
// Serial task 784: function 7 sends `a` bytes of text, 16 tells in b how many
// bytes wait, 17 reads up to b of them into text (b: how many it read).
uint16_t CallFunc_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t task, int32_t func, int32_t& a, int32_t& b,
                                 char* text, int32_t size);
uint16_t CreateBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t size, int32_t& handle);
uint16_t ClearBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle);
uint16_t BufferStatus_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle, int32_t& other, int32_t& ready);
uint16_t GetBuffer_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t handle, int32_t count, void* bytes);
uint16_t Led_SecmRtBoardEmu(SecmRtBoardEmu& board, bool on);

// Catches the scan loop up to the emulated clock.
void Run_SecmRtBoardEmu(SecmRtBoardEmu& board);
// The counter as the board holds it now.
int32_t Counter_SecmRtBoardEmu(const SecmRtBoardEmu& board);
