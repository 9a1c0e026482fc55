// An emulated real-time controller board of the SECM: the parameter and data
// areas of its utility task (16) and scan task (18) addressed by offset, the
// procedures the host calls on them, the data buffer the scan loop fills, the
// position counter, and the serial-line task (784) whose functions relay
// command lines to an emulated stage controller. The board's analog outputs
// drive an emulated piezo stage. The scan loop runs on the emulated clock:
// every board call first catches the loop up to the present.
//
// A cold board starts as a real one does: its library opened, the board
// reset, its CPU connected and operating system loaded, the programs
// installed as their tasks (the utility program 665 as 16, the scan program
// 785 as 18, the serial programs 40967 and 40968 as 768 and 784), the module
// drivers loaded by slot, and the serial line set to 38400 baud, 8 data bits
// and opened; until then its tasks answer status 1 and the stage controller
// stays out of reach. A warm board (the default) is ready at once.
//
// Status 0 is success; 1 an unknown task, offset or procedure; 2 a fault the
// test switched on. Not thread-safe: one caller at a time.
#pragma once

#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"

#include <climits>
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
  // The approach (mode 6): the regulation signal when it started and at the
  // last step. It steps the Z piezo by 16/40 µV a period until the signal
  // has changed by the break value (16/100) from where it started (the
  // approach state at 16/68 then 2, the buffer's point holding the input,
  // the signal and its last step's change) or the piezo left its travel (4).
  double approachStart = 0.0, approachLast = 0.0;
  // A line along a motor axis is paced by the position counter: a point
  // each time the probe has gone another countsPerPoint from where the
  // loop started (the first at once); other loops by the timer.
  double countsPerPoint = 0.0;
  int32_t counterAtLoopStart = 0;
  // What the inputs read: the measured input and the regulation input.
  float adInput = 0.5f;
  // The model sample under the probe: a plane that reads adInput with a
  // disk of radius diskRadiusUm (0: none) around (diskX, diskY) that reads
  // diskInput; the probe stands at the stage's X and Y travel (on the
  // stage, not from the controller's zero) plus the piezo stage's, in µm.
  // The buffer's points and the state block's input both read it.
  double diskX = 0.0, diskY = 0.0, diskRadiusUm = 0.0;
  float diskInput = 1.0f;
  float regulationInput = 0.0f;
  // The shear-force oscillator, set by utility procedure 18 (selector at
  // offset 58: 0 the frequency, 1 the amplitude; the µV at 60), driven at
  // oscVolts × oscHzPerVolt. Its lock-in reads the tip's resonance:
  // amplitude freeAmplitude·k / sqrt(1 + u²) V and phase k·(90° − atan u),
  // u = (f − resonanceHz) / halfWidthHz, where k = 1 − exp(−gap / decayUm)
  // falls to 0 as the tip meets the model surface.
  double oscHzPerVolt = 100000.0;
  double oscVolts = 0.0;
  double oscAmplitudeVolts = 0.0;
  double resonanceHz = 432000.0;
  double halfWidthHz = 4000.0;
  double freeAmplitude = 2.0;
  double decayUm = 1.0;
  // The model surface in the Z piezo's travel (µm) under the probe at X, Y
  // (as for the sample): surfaceZ + tiltX·X + tiltY·Y; the gap is the Z
  // piezo's travel above it. By default out of the piezo's reach.
  double surfaceZ = -80.0, tiltX = 0.0, tiltY = 0.0;
  // The measured input near the surface: with a positive length the sample's
  // current falls with the gap g as 1 − exp(−g / feedbackDecayUm), to 0 where
  // the tip meets the surface (an insulating sample's hindered diffusion);
  // 0 leaves it as the sample reads.
  double feedbackDecayUm = 0.0;
  // With gapFollowsZZ the gap also follows the stage's Z axis from where it
  // stood at zzReferenceUm (µm on the stage), so a tip stepped down by the
  // motor comes nearer the model surface; off, only the Z piezo counts.
  bool gapFollowsZZ = false;
  double zzReferenceUm = 0.0;
  // The board's abort switch: the running loop ends at the next call, after
  // the points due by then, with scan state 3 (aborted).
  bool abortLoop = false;
  // A board whose loop runs slower than it was set: each period this many
  // times as long (1: on time).
  double periodScale = 1.0;
  // The extremes of the Z piezo's output the host has set (µV, procedure 10):
  // what was commanded, which the stage may not follow past its ends.
  int32_t zCommandHigh = INT32_MIN, zCommandLow = INT32_MAX;
  // The collision guard's lifts (loop mode 12) since the board was reset.
  int32_t collisions = 0;
  bool ledOn = false;
  // Fault: this procedure of task 16 (or -1 none) answers status 2.
  int32_t failingUtilityProc = -1;
  int32_t procCalls = 0;

  // Start-up of a cold board.
  static constexpr int kSerialBytes = 512;
  static constexpr int kSlots = 16;
  bool cold = false;
  bool libOpen = false;
  bool boardReset = false;
  int32_t cpuHandle = 0;  // 0 until connected
  bool osLoaded = false;
  uint16_t installed[4] = {};  // program numbers running as tasks 16, 18, 768, 784
  int32_t moduleCode[kSlots] = {};  // driver code loaded per slot
  bool serialStarted = false;
  bool serialOpen = false;
  uint8_t serialParams[kSerialBytes] = {};  // task 784
  // What the installed programs report (major, minor) and the first word of
  // an AD module's range.
  uint16_t utilityVersion[2] = {15, 2};
  uint16_t scanVersion[2] = {15, 0};
  uint16_t adRange = 102;
  // Faults: the library opening fails this many times with this status; the
  // board reset fails this many times; this program or this slot's driver
  // does not load.
  int32_t libFailures = 0;
  uint16_t libFailure = 0xFFFD;
  int32_t resetFailures = 0;
  uint16_t failingProgram = 0;
  int32_t failingSlot = -1;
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

// The library and the board's start-up. Texts are written into arrays of
// at least 14 characters.
uint16_t InitLib_SecmRtBoardEmu(SecmRtBoardEmu& board);
uint16_t ExitLib_SecmRtBoardEmu(SecmRtBoardEmu& board);
void LibVersion_SecmRtBoardEmu(char* version, char* date);
uint16_t ResetBoard_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t number, int32_t argument);
uint16_t ConnectCpu_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t number, int32_t& handle);
uint16_t LoadOs_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t cpu, const char* source);
uint16_t OsVersion_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t cpu, char* version, char* date);
uint16_t Slot_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t cpu, int32_t& slot, int32_t& layer);
// Installs a program file as `task`; the file name must be the program's own.
uint16_t Install_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t cpu, const char* path, uint16_t program,
                                uint16_t task);
uint16_t ProgramVersion_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t cpu, int32_t task, char* version);
uint16_t LoadDriver_SecmRtBoardEmu(SecmRtBoardEmu& board, int32_t cpu, int32_t slot, int32_t code, int32_t& handle);
uint16_t DriverVersion_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t module, int32_t& version);
uint16_t OpenChannel_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t module, int32_t channel,
                                    const uint16_t* description);
uint16_t ReadChannel_SecmRtBoardEmu(const SecmRtBoardEmu& board, int32_t module, int32_t channel, int32_t count,
                                    void* bytes);

// Catches the scan loop up to the emulated clock. Loop mode 9 tracks the
// surface: each step moves the Z piezo by (set point − signal) × g / 100 µm,
// the set point a 32-bit real at utility offset 100, g at 104, the signal
// chosen by the regulation kind at 69 (1 the lock-in amplitude, 2 its
// phase, else the regulation input); the piezo at an end of its travel
// ends the loop with scan state 3. Loop mode 10 sweeps the oscillator from
// C µV (utility offset 36) by A µV (40) a point and buffers each point's
// amplitude, phase and 0.
void Run_SecmRtBoardEmu(SecmRtBoardEmu& board);
// The gap between the tip and the model surface (µm) and what the lock-in
// reads there at the oscillator's frequency.
double Gap_SecmRtBoardEmu(const SecmRtBoardEmu& board);
void LockIn_SecmRtBoardEmu(const SecmRtBoardEmu& board, double& amplitude, double& phase);
// The counter as the board holds it now.
int32_t Counter_SecmRtBoardEmu(const SecmRtBoardEmu& board);
